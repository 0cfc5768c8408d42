/*
 * Describes Shortcut to the connector framework: the form fields, the state picker, the account
 * summary and a table of monitor kinds. Each table entry pairs a kind's texts and column names
 * with four functions: build the monitor, list the card's facts, make an item from a saved row,
 * and make it from live data. The session method supplies the client, made from the sign-in's
 * token. The picker and the state monitor remember state names by ID, and the card looks them up.
 */
#include "Services/Shortcut/ShortcutProvider.h"

#include "Services/Shortcut/ShortcutItems.h"

using namespace Qt::StringLiterals;

namespace {

// The ID goes into a request path, so only the digits 0 to 9 pass; QChar::isDigit would also let
// other scripts' digits through. A missing, empty or mixed value such as 12a throws.
QString shortcutRowID(const SavedFields &row)
{
    const auto id = row[u"ID"_s];
    bool digits = id && !id->isEmpty();
    for (const QChar c : id.value_or(QString()))
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        throw ShortcutError::invalid(u"This alert's row does not say which Shortcut item it is."_s);
    return *id;
}

// The row is checked before signIn runs, so a row without a usable ID costs no sign-in and no
// request.
ItemDetail shortcutLiveStory(const SavedFields &row, bool moved, const std::function<ShortcutSession()> &signIn)
{
    const QString id = shortcutRowID(row);
    const ShortcutSession session = signIn();
    const auto story = session.client.get<ShortcutStory>(u"stories/"_s + id, {}, u"story"_s);
    return ShortcutItems::story(story, ShortcutRows::names(session.client), moved);
}

ItemDetail shortcutLiveIteration(const SavedFields &row, const std::function<ShortcutSession()> &signIn)
{
    const QString id = shortcutRowID(row);
    const ShortcutSession session = signIn();
    const auto iteration = session.client.get<ShortcutIteration>(u"iterations/"_s + id, {}, u"iteration"_s);
    // Leaves the descriptions out, which keeps the answer smaller for an iteration with many
    // stories.
    const auto stories = session.client.get<QList<ShortcutStory>>(
        u"iterations/"_s + id + u"/stories"_s, {{u"includes_description"_s, u"false"_s}}, std::nullopt);
    return ShortcutItems::iteration(iteration, stories, ShortcutRows::names(session.client));
}

// Shows the remembered name of the state, or "state 500000011" when the cache has none. The key
// shortcut.state must be the one that shortcutStates and ShortcutMonitor::run store under.
QList<ItemDetailFact> shortcutStateCard(const QString &text, const CardContext &context)
{
    const ShortcutStateFilters state(text);
    return {{u"State"_s, context.find(state.state, {u"shortcut.state"_s}).value_or(u"state "_s + state.state)},
            {u"Moved within"_s, TimeWindow::words(state.within)}};
}

// Each choice carries the state's ID and the workflow's name beside the state's own, which tells
// apart states of the same name. Listing also fills the name cache, if there is one, so a card can
// name a state before its monitor has run.
QList<Choice> shortcutStates(const ShortcutSession &session, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    for (const ShortcutWorkflow &workflow :
         session.client.get<QList<ShortcutWorkflow>>(u"workflows"_s, {}, std::nullopt)) {
        for (const ShortcutWorkflow::State &state : workflow.states) {
            const QString stateID = QString::number(state.id);
            if (session.names)
                session.names->remember(state.name, stateID, {u"shortcut.state"_s}, session.place);
            choices.append(Choice{stateID, state.name, workflow.name});
        }
    }
    return choices;
}

QList<ConnectorField> shortcutFields()
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"shortcut"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Workspace"_s),
        ConnectorField(u"token"_s, u"API token"_s, u"Paste the token"_s,
                       u"Shortcut \u203A Settings \u203A Your Account \u203A API Tokens \u203A Generate Token. One "_s
                       u"token per workspace; any member but an Observer can make one. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

// The monitor of a kind's request, read from the query's one line.
template <typename Request>
std::unique_ptr<ServiceMonitor<ShortcutSession>> shortcutMonitor(const QString &text, const QDateTime &now)
{
    // Request's constructor does the parsing and may throw, so no monitor is made from a query it
    // refuses. Joining the lines first lets the words stand on separate lines: state:5 above
    // within:1d reads as state:5 within:1d.
    return std::make_unique<ShortcutMonitor>(Request(ShortcutRequests::oneLine(text)), now);
}

} // namespace

// The cache is kept as a plain pointer and handed to sessions, so it must outlive them and the
// provider.
ShortcutProvider::ShortcutProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : ListingServiceProvider(std::move(store),
                             {.id = u"shortcut"_s,
                              .name = u"Shortcut"_s,
                              .queryLanguage = u"Shortcut search"_s,
                              .suggestedName = u"shortcut"_s,
                              .connector = ServiceConnector::fixedHost({}, ShortcutNames::webHost(), u"API token"_s),
                              .fields = shortcutFields(),
                              .kinds = &kinds,
                              .unwritten = u"Not written yet"_s,
                              .pickers = {{u"states"_s, shortcutStates}},
                              .listsBeforeSignIn = true,
                              .names = names,
                              .now = std::move(now)}),
      m_http(std::move(http)), m_names(names)
{
}

// Built once, on the first call, and shared from then on. Column names in identityColumns,
// freshnessColumn and rowLine must match those in ShortcutRows. ID with MOVED tells two moves of
// one story apart, where ID alone stands for the story.
const KindTable<ShortcutSession> &ShortcutProvider::kinds()
{
    using SignIn = std::function<ShortcutSession()>;
    static const KindTable<ShortcutSession> table(
        {
            {MonitorKind{.id = u"shortcut.stories"_s,
                         .title = u"Stories"_s,
                         .subtitle = u"Know when stories start matching a search."_s,
                         .symbol = u"doc.text.magnifyingglass"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"owner:me !is:done !is:archived"_s,
                         .queryHint = u"Shortcut's search operators, as in its search bar: owner:, requester:, is:, "_s
                                      u"state:, type:, label:, team:, epic:, iteration:, updated:. owner:me and "_s
                                      u"requester:me name you. The first 1,000 matches are read."_s,
                         .noun = {u"story"_s, u"stories"_s},
                         .rowLine = u"{KEY} {TITLE}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<ShortcutSession>> {
                 // Not built through shortcutMonitor: ShortcutSearch takes whatever text it is
                 // given, and ShortcutRequests::search is what refuses an empty one.
                 return std::make_unique<ShortcutMonitor>(ShortcutRequests::search(text), now);
             },
             [](const QString &text) {
                 // Shows the joined line with owner:me as written; the member ID is put in only
                 // when the monitor runs.
                 return QList<ItemDetailFact>{{u"Search"_s, ShortcutRequests::search(text).query}};
             },
             [](const SavedFields &row) { return ShortcutItems::story(row, false); },
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveStory(row, false, signIn); }},
            {MonitorKind{.id = u"shortcut.state"_s,
                         .title = u"Entered a state"_s,
                         .subtitle = u"Stories moving into a workflow state."_s,
                         .symbol = u"arrow.right.to.line"_s,
                         .identityColumns = {u"ID"_s, u"MOVED"_s},
                         .queryPlaceholder = u"state:500000011"_s,
                         .queryHint = u"state: a workflow state's ID (pick it in the form); optionally within:1d, 3d, "_s
                                      u"7d or 14d (7d unless given), how far back a move counts."_s,
                         .freshnessColumn = u"MOVED"_s,
                         .noun = {u"story"_s, u"stories"_s},
                         .rowLine = u"{KEY} {TITLE}"_s},
             shortcutMonitor<ShortcutStateFilters>,
             shortcutStateCard, [](const SavedFields &row) { return ShortcutItems::story(row, true); },
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveStory(row, true, signIn); }},
            {MonitorKind{.id = u"shortcut.iteration"_s,
                         .title = u"Iteration ending"_s,
                         .subtitle = u"A started iteration about to end, with its open stories."_s,
                         .symbol = u"calendar.badge.clock"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"within:3d"_s,
                         .queryHint = u"within:1d, 2d, 3d or 7d (3d unless given): how soon the end of a started "_s
                                      u"iteration counts."_s,
                         .noun = {u"iteration"_s, u"iterations"_s},
                         .defaultInterval = 3600,
                         .rowLine = u"{NAME}: {OPEN} open"_s},
             shortcutMonitor<ShortcutIterationFilters>,
             [](const QString &text) {
                 // Reads the filters rather than showing the raw text, so a query that leaves
                 // within out shows the 3d default.
                 return QList<ItemDetailFact>{{u"Iterations"_s, u"Started, ending within "_s
                                                                    + TimeWindow::words(ShortcutIterationFilters(text).within)}};
             },
             [](const SavedFields &row) { return ShortcutItems::iteration(row); },
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveIteration(row, signIn); }},
        },
        KindErrors<ShortcutError>{u"Shortcut item"_s});
    return table;
}

// The clock is read anew for each session, and the connector's name becomes the place under which
// state names are remembered.
ShortcutSession ShortcutProvider::session(const SignIn &signIn) const
{
    return ShortcutSession{ShortcutAPI::client(signIn.token, m_http), m_names, signIn.connector.name, now()};
}

// One request fills the summary. Its first line is the name and @mention, or @mention alone; the
// workspace follows as Name (slug), with an unset part left out.
ConnectorIdentity ShortcutProvider::identity(const ShortcutSession &session) const
{
    const ShortcutMe me = session.client.get<ShortcutMe>(u"member"_s, {}, std::nullopt);
    QStringList summary{me.name ? QString(*me.name + u" @"_s + me.mentionName) : QString(u"@"_s + me.mentionName)};
    if (me.workspace2) {
        QStringList line;
        if (me.workspace2->name)
            line.append(*me.workspace2->name);
        if (me.workspace2->urlSlug)
            line.append(u"("_s + *me.workspace2->urlSlug + u")"_s);
        summary.append(line.join(u' '));
    }
    // Only adds a warning; the identity is returned either way. The role is lowered first, so
    // Observer matches too, and an unset role adds nothing.
    if (me.role && me.role->toLower() == u"observer"_s)
        summary.append(u"Observer: Shortcut may refuse this token's requests; ask to be made a Member."_s);
    return ConnectorIdentity{summary, std::nullopt};
}
