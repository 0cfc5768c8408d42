#include "Services/Shortcut/ShortcutProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Shortcut/ShortcutItems.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind shortcutKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                         QStringList identity, const QString &placeholder, const QString &hint,
                         std::optional<QString> freshness, MonitorKind::Noun noun, std::optional<qint64> interval,
                         const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"shortcut"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = rowLine;
    return k;
}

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
    const auto stories = session.client.get<QList<ShortcutStory>>(
        u"iterations/"_s + id + u"/stories"_s, {{u"includes_description"_s, u"false"_s}}, std::nullopt);
    return ShortcutItems::iteration(iteration, stories, ShortcutRows::names(session.client));
}

} // namespace

ShortcutProvider::ShortcutProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                   NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now))
{
}

const MonitorKind &ShortcutProvider::stories()
{
    static const MonitorKind kind = shortcutKind(
        u"shortcut.stories"_s, u"Stories"_s, u"Know when stories start matching a search."_s,
        u"doc.text.magnifyingglass"_s, {u"ID"_s}, u"owner:me !is:done !is:archived"_s,
        u"Shortcut's search operators, as in its search bar: owner:, requester:, is:, state:, type:, label:, team:, "_s
        u"epic:, iteration:, updated:. owner:me and requester:me name you. The first 1,000 matches are read."_s,
        std::nullopt, {u"story"_s, u"stories"_s}, std::nullopt, u"{KEY} {TITLE}"_s);
    return kind;
}

const MonitorKind &ShortcutProvider::stateEntered()
{
    static const MonitorKind kind = shortcutKind(
        u"shortcut.state"_s, u"Entered a state"_s, u"Stories moving into a workflow state."_s,
        u"arrow.right.to.line"_s, {u"ID"_s, u"MOVED"_s}, u"state:500000011"_s,
        u"state: a workflow state's ID (pick it in the form); optionally within:1d, 3d, 7d or 14d (7d unless "_s
        u"given), how far back a move counts."_s,
        u"MOVED"_s, {u"story"_s, u"stories"_s}, std::nullopt, u"{KEY} {TITLE}"_s);
    return kind;
}

const MonitorKind &ShortcutProvider::iterationEnding()
{
    static const MonitorKind kind = shortcutKind(
        u"shortcut.iteration"_s, u"Iteration ending"_s, u"A started iteration about to end, with its open stories."_s,
        u"calendar.badge.clock"_s, {u"ID"_s}, u"within:3d"_s,
        u"within:1d, 2d, 3d or 7d (3d unless given): how soon the end of a started iteration counts."_s,
        std::nullopt, {u"iteration"_s, u"iterations"_s}, 3600, u"{NAME}: {OPEN} open"_s);
    return kind;
}

const KindTable<ShortcutSession> &ShortcutProvider::kinds()
{
    using SignIn = std::function<ShortcutSession()>;
    const auto parser = [](const QString &id) {
        return [id](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<ShortcutSession>> {
            return std::make_unique<ShortcutMonitor>(ShortcutRequests::parse(id, text), now);
        };
    };
    static const KindTable<ShortcutSession> table(
        {
            {&stories, parser(u"shortcut.stories"_s), {}, {},
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveStory(row, false, signIn); }},
            {&stateEntered, parser(u"shortcut.state"_s), {}, {},
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveStory(row, true, signIn); }},
            {&iterationEnding, parser(u"shortcut.iteration"_s), {}, {},
             [](const SavedFields &row, const SignIn &signIn) { return shortcutLiveIteration(row, signIn); }},
        },
        [](const QString &kind) { throw ShortcutError::unknownKind(kind); });
    return table;
}

QString ShortcutProvider::id() const { return u"shortcut"_s; }
QString ShortcutProvider::name() const { return u"Shortcut"_s; }
QString ShortcutProvider::queryLanguage() const { return u"Shortcut search"_s; }
QList<MonitorKind> ShortcutProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> ShortcutProvider::fields() const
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

QString ShortcutProvider::suggestedName(const FormValues &) const { return u"shortcut"_s; }
QMap<QString, QString> ShortcutProvider::address(const FormValues &) const { return {}; }
QStringList ShortcutProvider::destinationFields() const { return {}; }
QString ShortcutProvider::tokenName() const { return u"API token"_s; }
void ShortcutProvider::refuse(const QString &sentence) const { throw ShortcutError::invalid(sentence); }

void ShortcutProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw ShortcutError::noConnector(name, available);
}

std::optional<QString> ShortcutProvider::detail(const StoredConnector &) const { return ShortcutNames::webHost(); }

ShortcutSession ShortcutProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    return ShortcutSession{ShortcutAPI::client(signedIn.token, m_http), m_names, signedIn.connector.name, m_now()};
}

ConnectorIdentity ShortcutProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const ShortcutMe me = ShortcutAPI::client(token, m_http).get<ShortcutMe>(u"member"_s, {}, std::nullopt);
    QStringList summary{me.name ? QString(*me.name + u" @"_s + me.mentionName) : QString(u"@"_s + me.mentionName)};
    if (me.workspace2) {
        QStringList line;
        if (me.workspace2->name)
            line.append(*me.workspace2->name);
        if (me.workspace2->urlSlug)
            line.append(u"("_s + *me.workspace2->urlSlug + u")"_s);
        summary.append(line.join(u' '));
    }
    if (me.role && me.role->toLower() == u"observer"_s)
        summary.append(u"Observer: Shortcut may refuse this token's requests; ask to be made a Member."_s);
    return ConnectorIdentity{summary, std::nullopt};
}

QueryAnswer ShortcutProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result =
        kinds().run(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
    return answer;
}

std::optional<QString> ShortcutProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> ShortcutProvider::context(const WatchDefinition &definition) const
{
    const QString text = ShortcutRequests::oneLine(definition.body);
    std::optional<ShortcutRequest> request;
    try {
        request = ShortcutRequests::parse(definition.kind, definition.body);
    } catch (const QuenlarkError &) {
        return {{u"Query"_s, text.isEmpty() ? u"Not written yet"_s : text}};
    }
    if (const auto *search = std::get_if<ShortcutSearch>(&*request))
        return {{u"Search"_s, search->query}};
    if (const auto *state = std::get_if<ShortcutStateFilters>(&*request)) {
        QString place;
        if (definition.connection)
            place = *definition.connection;
        else if (const auto stored = store().connector(id(), std::nullopt))
            place = stored->name;
        const auto cached = m_names ? m_names->name(state->state, {u"shortcut.state"_s}, place) : std::nullopt;
        return {{u"State"_s, cached.value_or(u"state "_s + state->state)},
                {u"Moved within"_s, TimeWindow::words(state->within)}};
    }
    return {{u"Iterations"_s,
             u"Started, ending within "_s + TimeWindow::words(std::get<ShortcutIterationFilters>(*request).within)}};
}

QList<Choice> ShortcutProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"states"_s)
        throw ShortcutError::invalid(u"Shortcut has no list named "_s + list.name + u"."_s);
    const ShortcutSession signedIn = session(connector);
    CheckScope check;
    QList<Choice> choices;
    for (const ShortcutWorkflow &workflow :
         signedIn.client.get<QList<ShortcutWorkflow>>(u"workflows"_s, {}, std::nullopt)) {
        for (const ShortcutWorkflow::State &state : workflow.states) {
            const QString stateID = QString::number(state.id);
            if (m_names)
                m_names->remember(state.name, stateID, {u"shortcut.state"_s}, signedIn.place);
            choices.append(Choice{stateID, state.name, workflow.name});
        }
    }
    return choices;
}

std::optional<ItemDetail> ShortcutProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const SavedFields row(fields);
    if (kind == u"shortcut.stories"_s || kind == u"shortcut.state"_s)
        return ShortcutItems::story(row, kind == u"shortcut.state"_s);
    if (kind == u"shortcut.iteration"_s)
        return ShortcutItems::iteration(row);
    return std::nullopt;
}

ItemDetail ShortcutProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                    const std::optional<QString> &connector) const
{
    // The row is checked before the kind's requests, the kind before the row.
    return kinds().detail(SavedFields(fields), kind, [&] { return session(connector); });
}
