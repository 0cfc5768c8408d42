/*
 * Serves ClickUp as a connector: it declares the sign-in form, three kinds of monitor and three
 * pickers, and opens a session from a saved token. Query text goes through ClickUpFilters both
 * when a monitor is built and when its card is drawn, so the two read the words alike. The pickers
 * step down from Workspaces to spaces to lists and file the names they meet in the session's
 * NameCache. The cards look ids up under the same labels, such as clickup.space, and fall back to
 * the bare id. The sign-in test files Workspace names too, which is why it must use the place the
 * saved connector will have.
 */
#include "Services/ClickUp/ClickUpProvider.h"

#include "Connectors/TaskDue.h"
#include "Services/ClickUp/ClickUpItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// Adds a demand ClickUpFilters does not make by itself: a kind that watches one list must name it.
// The check sits here, where a monitor is built, and not in the filters, because clickUpListCard
// still has to draw a query without a list as "none". The other kinds pass with no list at all.
ClickUpFilters clickUpFilters(const ClickUpQuery &query, const QString &text)
{
    ClickUpFilters filters(query, text);
    if (query.oneList && filters.lists.isEmpty())
        throw ClickUpError::invalid(u"Name the list: list:"_s + ClickUpNames::exampleID()
                                    + u". Pick it from the list."_s);
    return filters;
}

ServiceKind<ClickUpSession>::Parser clickUpParser(const ClickUpQuery &query)
{
    // The lambda holds query by reference and the ClickUpMonitor it makes keeps a reference as
    // well, so the query must outlive both. The function-local statics of ClickUpQueries do; a
    // temporary ClickUpQuery passed in here would dangle.
    return [&query](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<ClickUpSession>> {
        return std::make_unique<ClickUpMonitor>(query, clickUpFilters(query, text), now);
    };
}

struct ClickUpSpaces : Wire::Record<ClickUpSpaces> {
    QList<ClickUpNamed> spaces;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"spaces", &ClickUpSpaces::spaces)); }
};
// Both fields are optional; clickUpListChoices leaves a missing name out of the detail and reads
// missing lists as none.
struct ClickUpFolder : Wire::Record<ClickUpFolder> {
    std::optional<QString> name;
    std::optional<QList<ClickUpNamed>> lists;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &ClickUpFolder::name), Wire::field(u"lists", &ClickUpFolder::lists));
    }
};
struct ClickUpFolders : Wire::Record<ClickUpFolders> {
    QList<ClickUpFolder> folders;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"folders", &ClickUpFolders::folders)); }
};
struct ClickUpLists : Wire::Record<ClickUpLists> {
    QList<ClickUpNamed> lists;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"lists", &ClickUpLists::lists)); }
};

// The facts of an assigned or due monitor: where, and what it watches.
QList<ItemDetailFact> clickUpTasksCard(const ClickUpQuery &query, const QString &text, const CardContext &context)
{
    // Parses the saved text afresh, under the rules of the card's own kind, so text that breaks a
    // filter rule throws here just as it does when the monitor is built.
    const ClickUpFilters filters(query, text);
    QStringList places;
    for (const QString &space : filters.spaces)
        places.append(context.find(space, {u"clickup.space"_s}).value_or(u"space "_s + space));
    for (const QString &list : filters.lists)
        places.append(context.find(list, {u"clickup.list"_s}).value_or(u"list "_s + list));
    // The narrowest place named wins: spaces and lists hide the Workspace, which shows only when
    // neither is given. With nothing named, the general wording stays, as the only Workspace is
    // then looked up at check time.
    QString in = u"Your Workspace"_s;
    if (!places.isEmpty())
        in = places.join(u", "_s);
    else if (filters.workspace)
        in = context(*filters.workspace, {u"clickup.workspace"_s});
    QStringList statuses;
    // Taken by value because replace changes the string in place; the stored in_progress is shown
    // as "in progress".
    for (QString status : filters.statuses)
        statuses.append(status.replace(u'_', u' '));
    const QString statusText = statuses.isEmpty() ? u"Open"_s : statuses.join(u", "_s);
    // Both branches are wrapped in QString so that ?: sees one type even where + yields a string
    // builder.
    const QString watching = query.dueOnly
                                 ? QString(DueWindow::text(filters.within) + u" \u00B7 "_s + statusText)
                                 : QString(u"Assigned to you \u00B7 "_s + statusText);
    return {{u"In"_s, in}, {u"Watching"_s, watching}};
}

QList<ItemDetailFact> clickUpListCard(const QString &text, const CardContext &context)
{
    const ClickUpFilters filters(ClickUpQueries::list(), text);
    // Guards the first() calls below, which need a list that is not empty.
    if (filters.lists.isEmpty())
        return {{u"List"_s, u"none"_s}};
    return {{u"List"_s, context.find(filters.lists.first(), {u"clickup.list"_s}).value_or(u"list "_s + filters.lists.first())}};
}

// Files a name under the session's place, the connector's name. A session may carry no cache, and
// then the name is simply dropped. The sign-in test does not come through here, because it may
// have to file under another place than the session's.
void clickUpRemember(const ClickUpSession &session, const std::optional<QString> &name, const QString &id,
                     const QString &thing)
{
    if (session.names)
        session.names->remember(name, id, {thing}, session.place);
}

// The spaces of the Workspace the list names (the only one unless named).
QList<ClickUpNamed> clickUpSpaces(const ClickUpSession &session, const ChoiceList &list)
{
    // A missing key and an empty value both come out as an empty string, and both must become
    // nullopt: only then does ClickUpAccount::workspace look for the only team instead of
    // returning the empty text as an id.
    const QString given = list.within.value(u"workspace"_s);
    const std::optional<QString> workspace = given.isEmpty() ? std::nullopt : std::optional<QString>(given);
    // A given id comes back as it was typed, so the isID test must stay ahead of the request
    // below, which builds its path from it.
    const QString team = ClickUpAccount::workspace(workspace, session.client);
    // A typed Workspace id is checked as the filters check it.
    if (!ClickUpAPI::isID(team))
        throw ClickUpError::invalid(u"workspace:"_s + team + u" is not a Workspace ID, like workspace:"_s
                                    + ClickUpNames::exampleID() + u"."_s);
    const QList<ClickUpNamed> read =
        session.client
            .get<ClickUpSpaces>(u"team/"_s + team + u"/space"_s, {{u"archived"_s, u"false"_s}}, u"Workspace "_s + team)
            .spaces;
    // Done here, not in the pickers, so that listing spaces and listing lists both fill the cache
    // with space names.
    for (const ClickUpNamed &space : read)
        clickUpRemember(session, space.name, space.id, u"clickup.space"_s);
    return read;
}

// Offers every team the token can see, whatever the ChoiceList holds, since nothing wider narrows
// it. A team without a name is titled by its id.
QList<Choice> clickUpWorkspaceChoices(const ClickUpSession &session, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    for (const ClickUpNamed &team : ClickUpAccount::teams(session.client)) {
        clickUpRemember(session, team.name, team.id, u"clickup.workspace"_s);
        choices.append(Choice{team.id, team.name.value_or(team.id), std::nullopt});
    }
    return choices;
}

QList<Choice> clickUpSpaceChoices(const ClickUpSession &session, const ChoiceList &list, const QString &)
{
    QList<Choice> choices;
    for (const ClickUpNamed &space : clickUpSpaces(session, list))
        choices.append(Choice{space.id, space.name.value_or(space.id), std::nullopt});
    return choices;
}

// Reads the spaces, then makes two calls for each: one for its folders with their lists, one for
// the lists outside folders. Ten spaces thus take 1 + 2 x 10 = 21 calls, besides a lookup of the
// Workspace when none is given. Search text does not lower that number, as it is matched against
// the answers. A failure in one space ends the whole picker, with no partial result.
QList<Choice> clickUpListChoices(const ClickUpSession &session, const ChoiceList &list, const QString &)
{
    QList<Choice> choices;
    const auto add = [&](const ClickUpNamed &entry, const std::optional<QString> &detail) {
        // Comes before the search test, so a list the search leaves out still has its name cached
        // for the cards.
        clickUpRemember(session, entry.name, entry.id, u"clickup.list"_s);
        const QString title = entry.name.value_or(entry.id);
        // The detail is matched as well as the title, so typing the name of a space or folder
        // finds the lists inside it.
        const bool kept = PickerSearch::matches(list.search, title)
                          || PickerSearch::matches(list.search, detail.value_or(QString()));
        if (kept)
            choices.append(Choice{entry.id, title, detail});
    };
    for (const ClickUpNamed &space : clickUpSpaces(session, list)) {
        // Ids read from an answer enter a path only when they pass the check typed ids pass.
        const QString spaceID = ClickUpAPI::checkedID(space.id, u"space"_s);
        const QList<ClickUpFolder> folders =
            session.client
                .get<ClickUpFolders>(u"space/"_s + spaceID + u"/folder"_s, {{u"archived"_s, u"false"_s}}, u"space"_s)
                .folders;
        // Lists that sit directly in the space; the folder answer does not hold them, so without
        // this call they could not be picked.
        const QList<ClickUpNamed> loose =
            session.client
                .get<ClickUpLists>(u"space/"_s + spaceID + u"/list"_s, {{u"archived"_s, u"false"_s}}, u"space"_s)
                .lists;
        for (const ClickUpNamed &entry : loose)
            add(entry, space.name);
        for (const ClickUpFolder &folder : folders) {
            // Joins just the names that exist: space Product and folder Autumn give "Product /
            // Autumn", and with either one missing the other stands alone without a stray slash.
            QStringList detail;
            if (space.name)
                detail.append(*space.name);
            if (folder.name)
                detail.append(*folder.name);
            for (const ClickUpNamed &entry : folder.lists.value_or(QList<ClickUpNamed>()))
                add(entry, detail.join(u" / "_s));
        }
    }
    return choices;
}

// The entry of a kind: its run, card, the task of a saved row and the task read afresh.
ServiceKind<ClickUpSession> clickUpKind(MonitorKind kind, const ClickUpQuery &query, CardFacts card)
{
    // Copied out as a plain bool, so the two item closures below hold nothing of the query.
    const bool dueFirst = query.dueOnly;
    return {std::move(kind), clickUpParser(query), std::move(card),
            [dueFirst](const SavedFields &row, const ItemClock &clock) {
                // Builds the item from the saved row and the clock alone; no session is passed, so
                // this path needs no sign-in.
                return ClickUpItems::task(row, dueFirst, clock.now, clock.zone);
            },
            [dueFirst](const SavedFields &row, const std::function<ClickUpSession()> &signIn) {
                const auto id = row[u"ID"_s];
                // The saved row may lack an ID, and this test has to come first for two reasons:
                // the id is dereferenced below, and signIn should not run for a row that cannot
                // name its task.
                if (!ClickUpAPI::isID(id))
                    throw ClickUpError::invalid(u"This alert's row does not say which ClickUp task it is."_s);
                return ClickUpItems::task(*id, dueFirst, signIn());
            }};
}

// The form asks for a name and a token but no host, because the constructor declares a fixed one.
QList<ConnectorField> clickUpFields()
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"clickup"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal API token"_s, ClickUpNames::tokenPrefix() + u"\u2026"_s,
                       u"ClickUp \u203A your avatar \u203A Settings \u203A Apps \u203A API Token \u203A Generate, then "_s
                       u"Copy. It never expires and can do what you can; Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}


} // namespace

// The kinds go in as a function pointer, so the table is built when first asked for and not here.
// The NameCache is borrowed, not owned: it may be null, and otherwise must outlive the provider.
// It is handed to the base and also kept in m_names, for session() and identity().
ClickUpProvider::ClickUpProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now, QTimeZone timeZone)
    : ListingServiceProvider(std::move(store),
                             {.id = u"clickup"_s,
                              .name = u"ClickUp"_s,
                              .queryLanguage = u"ClickUp filters"_s,
                              .suggestedName = u"clickup"_s,
                              .connector = ServiceConnector::fixedHost(
                                  QString::fromUtf8(ClickUpNames::apiBase().toEncoded()), ClickUpNames::webDomain(),
                                  u"personal API token"_s),
                              .fields = clickUpFields(),
                              .kinds = &kinds,
                              .pickers = {{u"workspaces"_s, clickUpWorkspaceChoices},
                                          {u"spaces"_s, clickUpSpaceChoices},
                                          {u"lists"_s, clickUpListChoices}},
                              .names = names,
                              .now = std::move(now),
                              .timeZone = std::move(timeZone)}),
      m_http(std::move(http)), m_names(names)
{
}

const KindTable<ClickUpSession> &ClickUpProvider::kinds()
{
    // Built once, on the first call, and shared after that. The identity columns tell one alert
    // from another: the due kind adds DUE_ON to ID, so a task moved from Monday to Friday becomes
    // a new row, while the other kinds know a task by ID alone. Every kind needs ID for another
    // reason too: clickUpKind reads it from the saved row to fetch the task again.
    static const KindTable<ClickUpSession> table(
        {
            clickUpKind({.id = u"clickup.assigned"_s,
                         .title = u"Assigned to me"_s,
                         .subtitle = u"A task assigned to you, or one of yours entering a status you pick."_s,
                         .symbol = u"person.crop.circle.badge.checkmark"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"assignee:me status:in_progress"_s,
                         .queryHint = u"assignee:me, then optionally workspace: (the only one unless given), space: "_s
                                      u"and list: (one or more IDs), and status: names with _ for spaces (every open "_s
                                      u"status unless given)."_s,
                         .noun = {u"task"_s, u"tasks"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{TASK} {STATUS}"_s},
                        ClickUpQueries::assigned(),
                        [](const QString &text, const CardContext &context) {
                            // The card function gets only text and context, so the lambda supplies
                            // the query that clickUpTasksCard needs to tell its two kinds apart.
                            return clickUpTasksCard(ClickUpQueries::assigned(), text, context);
                        }),
            clickUpKind({.id = u"clickup.due"_s,
                         .title = u"Due and overdue"_s,
                         .subtitle = u"Your tasks overdue or due soon; each alerts again when its due date moves."_s,
                         .symbol = u"calendar.badge.exclamationmark"_s,
                         .identityColumns = {u"ID"_s, u"DUE_ON"_s},
                         .queryPlaceholder = u"assignee:me within:1d"_s,
                         .queryHint = u"assignee:me, then optionally within: 0d (today) to 14d (1d unless given), "_s
                                      u"workspace:, space:, list: and status:. Overdue tasks always count."_s,
                         .noun = {u"due task"_s, u"due tasks"_s},
                         .rowLine = u"{TASK} {DUE_ON}"_s},
                        ClickUpQueries::due(),
                        [](const QString &text, const CardContext &context) {
                            // The due query lets within: through the parser and makes the card
                            // lead with the time window.
                            return clickUpTasksCard(ClickUpQueries::due(), text, context);
                        }),
            clickUpKind({.id = u"clickup.list"_s,
                         .title = u"New tasks in a list"_s,
                         .subtitle = u"A task created in a list, by anyone."_s,
                         .symbol = u"plus.circle"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"list:"_s + ClickUpNames::exampleID(),
                         .queryHint = u"list: one list's ID (pick it from the list). Tasks created in the last 7 "_s
                                      u"days, subtasks too."_s,
                         .freshnessColumn = u"CREATED"_s,
                         .noun = {u"new task"_s, u"new tasks"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{TASK} {LIST}"_s},
                        ClickUpQueries::list(), clickUpListCard),
        },
        KindErrors<ClickUpError>{u"ClickUp task"_s});
    return table;
}

// Takes the time once, so all the work done with one session shares the same "now"; a session kept
// for later checks would judge them by an old clock.
ClickUpSession ClickUpProvider::session(const SignIn &signIn) const
{
    return ClickUpSession{ClickUpAPI::client(signIn.token, m_http), m_names, signIn.connector.name, now(),
                          declared().timeZone};
}

ConnectorIdentity ClickUpProvider::identity(const ClickUpSession &session) const
{
    // Both reads come before any name is stored, so a failure in either leaves the cache as it
    // was.
    const ClickUpUser user = ClickUpAccount::user(session.client);
    const QList<ClickUpNamed> teams = ClickUpAccount::teams(session.client);
    // Cached under the name as the draft stores it, so the saved connector's monitors find them.
    QString place = session.place;
    // Trimming serves only to spot a blank name, which falls back to the same "clickup" the form
    // suggests. Any other name is kept exactly as given, outer spaces included.
    if (Text::trimmedWhitespaceAndNewlines(place).isEmpty())
        place = u"clickup"_s;
    QStringList names;
    for (const ClickUpNamed &team : teams) {
        if (m_names)
            m_names->remember(team.name, team.id, {u"clickup.workspace"_s}, place);
        names.append(team.name.value_or(team.id));
    }
    QStringList who;
    if (user.username)
        who.append(*user.username);
    if (user.email)
        who.append(*user.email);
    // One team gives "Workspace: Design", two give "Workspaces: Design, Sales" and none gives
    // "Workspaces: none". The line above it is empty when the user has neither a username nor an
    // email.
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), (teams.size() == 1 ? u"Workspace: "_s : u"Workspaces: "_s)
                                                          + (names.isEmpty() ? u"none"_s : names.join(u", "_s))},
                             std::nullopt};
}
