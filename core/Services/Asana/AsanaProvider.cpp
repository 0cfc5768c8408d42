/*
 * Joins the Asana connector to the application: its form fields, its four kinds of monitor, its
 * pickers and its sign-in. Each kind is an entry of one table, built by asanaKind from a
 * description and a query, and bundles the parser, the card text, the item of a saved row and the
 * live read. A sign-in becomes an AsanaSession, which the checks, live reads and pickers all run
 * with. Names of workspaces and projects met on the way are put in the shared name cache, from
 * which the cards later show names instead of ids.
 */
#include "Services/Asana/AsanaProvider.h"

#include "Connectors/TaskDue.h"
#include "Services/Asana/AsanaItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// The filters of a kind's query, and the project a project monitor needs.
AsanaFilters asanaFilters(const AsanaQuery &query, const QString &text)
{
    // The query's keys and its one-project rule go to the filter parser together with the text, so
    // each kind accepts only what its query describes.
    AsanaFilters filters(query.keys, query.oneProject, text);
    // AsanaMonitor::run takes the first project without checking, so a project monitor with none
    // has to be stopped here. The message shows the example id as a pattern to follow.
    if (query.oneProject && filters.projects.isEmpty())
        throw AsanaError::invalid(u"Name the project: project:"_s + AsanaNames::exampleID()
                                  + u". Pick it from the list."_s);
    return filters;
}

// Both the returned function and the monitors it makes hold `query` by reference. The query must
// therefore live as long as the kind table and every monitor parsed from it.
ServiceKind<AsanaSession>::Parser asanaParser(const AsanaQuery &query)
{
    return [&query](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<AsanaSession>> {
        return std::make_unique<AsanaMonitor>(query, asanaFilters(query, text), now);
    };
}

ItemDetail asanaLive(const SavedFields &row, const AsanaQuery &query, const std::function<AsanaSession()> &signIn)
{
    // The gid is checked before signIn() is called, so a row without a usable id costs no request.
    // The dereference below relies on unknownRow() not returning.
    const auto gid = row[u"GID"_s];
    if (!AsanaAPI::isID(gid))
        AsanaProvider::kinds().unknownRow();
    // Only comment rows have a STORY_ID, and it marks the comment that raised the alert. For task
    // rows the cell is missing and nothing is highlighted.
    return AsanaItems::task(*gid, query, row[u"STORY_ID"_s], signIn());
}

// The facts of a monitor: where, and what it watches.
QList<ItemDetailFact> asanaCard(const AsanaQuery &query, const QString &text, const CardContext &context)
{
    // The filters are built directly and not through asanaFilters, so the card of a project
    // monitor without a project reads "none" instead of throwing.
    const AsanaFilters filters(query.keys, query.oneProject, text);
    QStringList projects;
    // A project whose name isn't cached is shown by its id, for example "project
    // 1202178852626547".
    for (const QString &gid : filters.projects)
        projects.append(context.find(gid, {u"asana.project"_s}).value_or(u"project "_s + gid));
    if (query.oneProject)
        return {{u"Project"_s, projects.isEmpty() ? u"none"_s : projects.first()}};
    // Named projects take precedence over a given workspace, being the narrower of the two; with
    // neither, the text stands for the user's own workspace.
    QString in = u"Your workspace"_s;
    if (!projects.isEmpty())
        in = projects.join(u", "_s);
    else if (filters.workspace)
        in = context(*filters.workspace, {u"asana.workspace"_s});
    // What is watched follows the kind: the due window, the comments with their look-back time, or
    // else the plain assigned list. `mentionsOnly` changes only the wording before the dot.
    QString watching;
    if (query.dueOnly)
        watching = DueWindow::text(filters.within);
    else if (query.comments)
        watching = (filters.mentionsOnly ? u"Mentions of you"_s : u"Comments by others"_s) + u" \u00B7 last "_s
                   + AsanaFilters::hoursText(filters.sinceHours);
    else
        watching = u"Assigned to you, incomplete"_s;
    return {{u"In"_s, in}, {u"Watching"_s, watching}};
}

// The cache is optional, so a session without one skips the step. Names are stored under the
// session's connector name and the kind of thing they belong to.
void asanaRemember(const AsanaSession &session, const std::optional<QString> &name, const QString &gid,
                   const QString &thing)
{
    if (session.names)
        session.names->remember(name, gid, {thing}, session.place);
}

// The workspaces come with the one "users/me" request, so no paging is needed. The search text is
// not applied here: the picker gets the full list, with the gid as the label of an unnamed
// workspace.
QList<Choice> asanaWorkspaces(const AsanaSession &session, const ChoiceList &, const QString &)
{
    QList<Choice> choices;
    for (const AsanaNamed &workspace : AsanaAccount::me(session.client).workspaces.value_or(QList<AsanaNamed>())) {
        asanaRemember(session, workspace.name, workspace.gid, u"asana.workspace"_s);
        choices.append(Choice{workspace.gid, workspace.name.value_or(workspace.gid), std::nullopt});
    }
    return choices;
}

QList<Choice> asanaProjects(const AsanaSession &session, const ChoiceList &list, const QString &)
{
    // An empty value means that no workspace was picked yet. It has to become nullopt, because
    // AsanaAccount::workspace would take an empty string as a given id; with nullopt it falls back
    // to the user's only workspace or throws pickWorkspace.
    const QString given = list.within.value(u"workspace"_s);
    const QString workspace = AsanaAccount::workspace(given.isEmpty() ? std::nullopt : std::optional<QString>(given),
                                                      AsanaAccount::me(session.client));
    // Archived projects are left out by the request itself. Only `items` is used below, so a list
    // cut off at the page cap is offered as far as it was read.
    const auto projects = AsanaAPI::pages<AsanaNamed>(
        session.client, u"projects"_s,
        {{u"workspace"_s, workspace}, {u"archived"_s, u"false"_s}, {u"opt_fields"_s, u"name"_s}}, u"workspace"_s,
        Paging::defaultCap);
    QList<Choice> choices;
    for (const AsanaNamed &project : projects.items) {
        // The name is cached before the search is applied, so projects that don't match the typed
        // text are remembered as well.
        asanaRemember(session, project.name, project.gid, u"asana.project"_s);
        if (PickerSearch::matches(list.search, project.name))
            choices.append(Choice{project.gid, project.name.value_or(project.gid), std::nullopt});
    }
    return choices;
}

// The entry of a task kind: its run, card, the task of a saved row and the task read afresh.
ServiceKind<AsanaSession> asanaKind(MonitorKind kind, const AsanaQuery &query)
{
    // A task row needs the query, to choose its layout, and the clock, to judge whether it is due
    // or overdue at the moment of display.
    SavedItem item = [&query](const SavedFields &row, const ItemClock &clock) {
        return AsanaItems::task(row, query, clock.now, clock.zone);
    };
    // Comment rows have other columns, and their item depends on neither the query nor the clock,
    // so the whole function is replaced.
    if (query.comments)
        item = [](const SavedFields &row) { return AsanaItems::comment(row); };
    // The live read serves all four kinds, since comment rows also carry the GID of their task.
    // Signing in is passed on as a function, so it happens only once asanaLive has accepted the
    // row.
    return {std::move(kind), asanaParser(query),
            [&query](const QString &text, const CardContext &context) { return asanaCard(query, text, context); },
            std::move(item),
            [&query](const SavedFields &row, const std::function<AsanaSession()> &signIn) {
                return asanaLive(row, query, signIn);
            }};
}

// Both fields are required. The token is declared as a secret, unlike the name, and its help text
// takes the console address from AsanaNames so that the address is kept in one place.
QList<ConnectorField> asanaFields()
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"asana"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal access token"_s, u"Your personal access token"_s,
                       u"Asana's developer console ("_s + AsanaNames::consoleAddress()
                           + u") \u203A Personal access tokens \u203A Create new token, with a description. It can "_s
                             u"do what you can; Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}


} // namespace

// The base is given `kinds` as a function, so the table is built when first asked for, not here.
// The same name cache goes to the base and to m_names: the base gets it with its declaration,
// while session() and identity() use the member.
AsanaProvider::AsanaProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                             NowFunction now, QTimeZone timeZone)
    : ListingServiceProvider(std::move(store),
                             {.id = u"asana"_s,
                              .name = u"Asana"_s,
                              .queryLanguage = u"Asana filters"_s,
                              .suggestedName = u"asana"_s,
                              .connector = ServiceConnector::fixedHost(
                                  QString::fromUtf8(AsanaNames::apiBase().toEncoded()), AsanaNames::webHost(),
                                  u"personal access token"_s),
                              .fields = asanaFields(),
                              .kinds = &kinds,
                              .pickers = {{u"workspaces"_s, asanaWorkspaces}, {u"projects"_s, asanaProjects}},
                              .names = names,
                              .now = std::move(now),
                              .timeZone = std::move(timeZone)}),
      m_http(std::move(http)), m_names(names)
{
}

const KindTable<AsanaSession> &AsanaProvider::kinds()
{
    // Built once, on the first call, and shared from then on. Columns named in a kind must exist
    // in that kind's column list. The due kind identifies a row by GID and DUE_ON, so a task moved
    // from 2024-05-03 to 2024-05-06 counts as a new row, while the other task kinds go by GID
    // alone. Project and comment kinds name CREATED as their freshness column; the assigned kind
    // has none, as an old task can be newly assigned.
    static const KindTable<AsanaSession> table(
        {
            asanaKind({.id = u"asana.assigned"_s,
                       .title = u"Assigned to me"_s,
                       .subtitle = u"A task newly assigned to you."_s,
                       .symbol = u"person.crop.circle.badge.checkmark"_s,
                       .identityColumns = {u"GID"_s},
                       .queryPlaceholder = u"assignee:me"_s,
                       .queryHint = u"assignee:me, then optionally workspace: (the only one unless given) and "_s
                                    u"project: (one or more IDs). Your incomplete tasks."_s,
                       .noun = {u"task"_s, u"tasks"_s},
                       .defaultInterval = 300,
                       .rowLine = u"{TASK} {PROJECT}"_s},
                      AsanaQueries::assigned()),
            asanaKind({.id = u"asana.due"_s,
                       .title = u"Due and overdue"_s,
                       .subtitle = u"Your tasks overdue or due soon; each alerts again when its due date moves."_s,
                       .symbol = u"calendar.badge.exclamationmark"_s,
                       .identityColumns = {u"GID"_s, u"DUE_ON"_s},
                       .queryPlaceholder = u"assignee:me within:1d"_s,
                       .queryHint = u"assignee:me, then optionally within: 0d (today) to 14d (1d unless given), "_s
                                    u"workspace: and project:. Overdue tasks always count."_s,
                       .noun = {u"due task"_s, u"due tasks"_s},
                       .rowLine = u"{TASK} {DUE_ON}"_s},
                      AsanaQueries::due()),
            asanaKind({.id = u"asana.project"_s,
                       .title = u"New tasks in a project"_s,
                       .subtitle = u"A task added to a project, by anyone."_s,
                       .symbol = u"plus.circle"_s,
                       .identityColumns = {u"GID"_s},
                       .queryPlaceholder = u"project:"_s + AsanaNames::exampleID(),
                       .queryHint = u"project: one project's ID (pick it from the list). Its incomplete tasks."_s,
                       .freshnessColumn = u"CREATED"_s,
                       .noun = {u"new task"_s, u"new tasks"_s},
                       .defaultInterval = 300,
                       .rowLine = u"{TASK} {SECTION}"_s},
                      AsanaQueries::project()),
            asanaKind({.id = u"asana.comments"_s,
                       .title = u"Comments on my tasks"_s,
                       .subtitle = u"Someone comments on a task assigned to you, or @-mentions you there."_s,
                       .symbol = u"text.bubble"_s,
                       .identityColumns = {u"STORY_ID"_s},
                       .queryPlaceholder = u"assignee:me since:24h"_s,
                       .queryHint = u"assignee:me, then optionally since: 1h to 7d (24h unless given), workspace:, "_s
                                    u"project: and only:mentions. Comments by others on your incomplete tasks; "_s
                                    u"mentions on other tasks are not in Asana's API."_s,
                       .freshnessColumn = u"CREATED"_s,
                       .noun = {u"comment"_s, u"comments"_s},
                       .defaultInterval = 300,
                       .rowLine = u"{AUTHOR} on {TASK}"_s},
                      AsanaQueries::comments()),
        },
        KindErrors<AsanaError>{u"Asana task"_s});
    return table;
}

// Each call makes a new client from the token and reads the clock again, so everything done within
// one session is judged against the same moment.
AsanaSession AsanaProvider::session(const SignIn &signIn) const
{
    return AsanaSession{AsanaAPI::client(signIn.token, m_http), m_names, signIn.connector.name, now(),
                        declared().timeZone};
}

ConnectorIdentity AsanaProvider::identity(const AsanaSession &session) const
{
    // This request needs a working token, so a wrong one surfaces here as an exception before any
    // name is cached.
    const AsanaMe me = AsanaAccount::me(session.client);
    // Cached under the name as the draft will store it, so the monitors of
    // the saved connector find these names.
    QString place = session.place;
    // A name of blanks or line breaks alone counts as missing and becomes "asana", the suggested
    // name. Any other name is used as typed, without trimming.
    if (Text::trimmedWhitespaceAndNewlines(place).isEmpty())
        place = u"asana"_s;
    const QList<AsanaNamed> workspaces = me.workspaces.value_or(QList<AsanaNamed>());
    QStringList names;
    for (const AsanaNamed &workspace : workspaces) {
        // Remembering is skipped without a cache, but the name is still listed in the text below.
        if (m_names)
            m_names->remember(workspace.name, workspace.gid, {u"asana.workspace"_s}, place);
        names.append(workspace.name.value_or(workspace.gid));
    }
    // Name and email may each be absent. Joining a list puts the dot between them only when both
    // are there.
    QStringList who;
    if (me.name)
        who.append(*me.name);
    if (me.email)
        who.append(*me.email);
    // The singular label is for exactly one workspace; an account with zero reads "Workspaces:
    // none".
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), (workspaces.size() == 1 ? u"Workspace: "_s : u"Workspaces: "_s)
                                                          + (names.isEmpty() ? u"none"_s : names.join(u", "_s))},
                             std::nullopt};
}
