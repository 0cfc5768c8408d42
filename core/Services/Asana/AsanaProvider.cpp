#include "Services/Asana/AsanaProvider.h"

#include "Connectors/TaskDue.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Asana/AsanaItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind asanaKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                      QStringList identity, const QString &placeholder, const QString &hint,
                      std::optional<QString> freshness, MonitorKind::Noun noun, std::optional<qint64> interval,
                      const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"asana"_s;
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

// The filters of a kind's query, and the project a project monitor needs.
AsanaFilters asanaFilters(const QString &kind, const QString &text)
{
    const bool oneProject = kind == u"asana.project"_s;
    AsanaFilters filters(AsanaFilters::keys(kind), oneProject, text);
    if (oneProject && filters.projects.isEmpty())
        throw AsanaError::invalid(u"Name the project: project:"_s + AsanaNames::exampleID()
                                  + u". Pick it from the list."_s);
    return filters;
}

ServiceKind<AsanaSession>::Parser asanaParser(const QString &kind)
{
    return [kind](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<AsanaSession>> {
        return std::make_unique<AsanaMonitor>(kind, asanaFilters(kind, text), now);
    };
}

[[noreturn]] void asanaUnknownRow()
{
    throw AsanaError::invalid(u"This alert's row does not say which Asana task it is."_s);
}

ItemDetail asanaLive(const SavedFields &row, const QString &kind, const std::function<AsanaSession()> &signIn)
{
    const auto gid = row[u"GID"_s];
    if (!AsanaAPI::isID(gid))
        asanaUnknownRow();
    return AsanaItems::task(*gid, kind, row[u"STORY_ID"_s], signIn());
}

} // namespace

AsanaProvider::AsanaProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                             NowFunction now, QTimeZone timeZone)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now)),
      m_timeZone(std::move(timeZone))
{
}

const MonitorKind &AsanaProvider::assigned()
{
    static const MonitorKind kind = asanaKind(
        u"asana.assigned"_s, u"Assigned to me"_s, u"A task newly assigned to you."_s,
        u"person.crop.circle.badge.checkmark"_s, {u"GID"_s}, u"assignee:me"_s,
        u"assignee:me, then optionally workspace: (the only one unless given) and project: (one or more IDs). "_s
        u"Your incomplete tasks."_s,
        std::nullopt, {u"task"_s, u"tasks"_s}, 300, u"{TASK} {PROJECT}"_s);
    return kind;
}

const MonitorKind &AsanaProvider::due()
{
    static const MonitorKind kind = asanaKind(
        u"asana.due"_s, u"Due and overdue"_s,
        u"Your tasks overdue or due soon; each alerts again when its due date moves."_s,
        u"calendar.badge.exclamationmark"_s, {u"GID"_s, u"DUE_ON"_s}, u"assignee:me within:1d"_s,
        u"assignee:me, then optionally within: 0d (today) to 14d (1d unless given), workspace: and project:. "_s
        u"Overdue tasks always count."_s,
        std::nullopt, {u"due task"_s, u"due tasks"_s}, std::nullopt, u"{TASK} {DUE_ON}"_s);
    return kind;
}

const MonitorKind &AsanaProvider::projectTasks()
{
    static const MonitorKind kind = asanaKind(
        u"asana.project"_s, u"New tasks in a project"_s, u"A task added to a project, by anyone."_s,
        u"plus.circle"_s, {u"GID"_s}, u"project:"_s + AsanaNames::exampleID(),
        u"project: one project's ID (pick it from the list). Its incomplete tasks."_s, u"CREATED"_s,
        {u"new task"_s, u"new tasks"_s}, 300, u"{TASK} {SECTION}"_s);
    return kind;
}

const MonitorKind &AsanaProvider::comments()
{
    static const MonitorKind kind = asanaKind(
        u"asana.comments"_s, u"Comments on my tasks"_s,
        u"Someone comments on a task assigned to you, or @-mentions you there."_s, u"text.bubble"_s,
        {u"STORY_ID"_s}, u"assignee:me since:24h"_s,
        u"assignee:me, then optionally since: 1h to 7d (24h unless given), workspace:, project: and "_s
        u"only:mentions. Comments by others on your incomplete tasks; mentions on other tasks are not in "_s
        u"Asana's API."_s,
        u"CREATED"_s, {u"comment"_s, u"comments"_s}, 300, u"{AUTHOR} on {TASK}"_s);
    return kind;
}

const KindTable<AsanaSession> &AsanaProvider::kinds()
{
    using SignIn = std::function<AsanaSession()>;
    const auto taskKind = [](const MonitorKind &(*kind)(), const QString &id) {
        return ServiceKind<AsanaSession>{
            kind, asanaParser(id), {}, {},
            [id](const SavedFields &row, const SignIn &signIn) { return asanaLive(row, id, signIn); }};
    };
    static const KindTable<AsanaSession> table(
        {taskKind(&assigned, u"asana.assigned"_s), taskKind(&due, u"asana.due"_s),
         taskKind(&projectTasks, u"asana.project"_s), taskKind(&comments, u"asana.comments"_s)},
        [](const QString &kind) { throw AsanaError::unknownKind(kind); });
    return table;
}

QString AsanaProvider::id() const { return u"asana"_s; }
QString AsanaProvider::name() const { return u"Asana"_s; }
QString AsanaProvider::queryLanguage() const { return u"Asana filters"_s; }
QList<MonitorKind> AsanaProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> AsanaProvider::fields() const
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

QString AsanaProvider::suggestedName(const FormValues &) const { return u"asana"_s; }

QMap<QString, QString> AsanaProvider::address(const FormValues &) const
{
    return {{u"api"_s, QString::fromUtf8(AsanaNames::apiBase().toEncoded())}};
}

QStringList AsanaProvider::destinationFields() const { return {}; }
QString AsanaProvider::tokenName() const { return u"personal access token"_s; }
void AsanaProvider::refuse(const QString &sentence) const { throw AsanaError::invalid(sentence); }

void AsanaProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw AsanaError::noConnector(name, available);
}

std::optional<QString> AsanaProvider::detail(const StoredConnector &) const { return AsanaNames::webHost(); }

AsanaSession AsanaProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // The saved "api" setting is never read: the token only ever goes to Asana's own host.
    return AsanaSession{AsanaAPI::client(signedIn.token, m_http), m_names, signedIn.connector.name, m_now(),
                        m_timeZone};
}

ConnectorIdentity AsanaProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const AsanaMe me = AsanaAccount::me(AsanaAPI::client(token, m_http));
    // Cached under the name as the draft will store it, so the monitors of
    // the saved connector find these names.
    QString place = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (Text::trimmedWhitespaceAndNewlines(place).isEmpty())
        place = u"asana"_s;
    const QList<AsanaNamed> workspaces = me.workspaces.value_or(QList<AsanaNamed>());
    QStringList names;
    for (const AsanaNamed &workspace : workspaces) {
        if (m_names)
            m_names->remember(workspace.name, workspace.gid, {u"asana.workspace"_s}, place);
        names.append(workspace.name.value_or(workspace.gid));
    }
    QStringList who;
    if (me.name)
        who.append(*me.name);
    if (me.email)
        who.append(*me.email);
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), (workspaces.size() == 1 ? u"Workspace: "_s : u"Workspaces: "_s)
                                                          + (names.isEmpty() ? u"none"_s : names.join(u", "_s))},
                             std::nullopt};
}

QueryAnswer AsanaProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
    return answer;
}

std::optional<QString> AsanaProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> AsanaProvider::context(const WatchDefinition &definition) const
{
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString query = Text::trimmedSpacesAndTabs(lines.join(u' '));
    std::optional<AsanaFilters> filters;
    try {
        filters = AsanaFilters(AsanaFilters::keys(definition.kind), definition.kind == u"asana.project"_s, query);
    } catch (const QuenlarkError &) {
        if (query.isEmpty())
            return {};
        return {{u"Query"_s, query}};
    }
    QString place = u"asana"_s;
    if (definition.connection)
        place = *definition.connection;
    else if (const auto stored = store().connector(id(), std::nullopt))
        place = stored->name;
    const auto cached = [&](const QString &gid, const QString &thing) -> std::optional<QString> {
        return m_names ? m_names->name(gid, {thing}, place) : std::nullopt;
    };
    QStringList projects;
    for (const QString &gid : filters->projects)
        projects.append(cached(gid, u"asana.project"_s).value_or(u"project "_s + gid));
    if (definition.kind == u"asana.project"_s)
        return {{u"Project"_s, projects.isEmpty() ? u"none"_s : projects.first()}};
    QString in = u"Your workspace"_s;
    if (!projects.isEmpty())
        in = projects.join(u", "_s);
    else if (filters->workspace)
        in = cached(*filters->workspace, u"asana.workspace"_s).value_or(*filters->workspace);
    QString watching;
    if (definition.kind == u"asana.due"_s)
        watching = DueWindow::text(filters->within);
    else if (definition.kind == u"asana.comments"_s)
        watching = (filters->mentionsOnly ? u"Mentions of you"_s : u"Comments by others"_s) + u" \u00B7 last "_s
                   + AsanaFilters::hoursText(filters->sinceHours);
    else
        watching = u"Assigned to you, incomplete"_s;
    return {{u"In"_s, in}, {u"Watching"_s, watching}};
}

QList<Choice> AsanaProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const AsanaSession signedIn = session(connector);
    CheckScope check;
    const AsanaMe me = AsanaAccount::me(signedIn.client);
    QList<Choice> choices;
    if (list.name == u"workspaces"_s) {
        for (const AsanaNamed &workspace : me.workspaces.value_or(QList<AsanaNamed>())) {
            if (m_names)
                m_names->remember(workspace.name, workspace.gid, {u"asana.workspace"_s}, signedIn.place);
            choices.append(Choice{workspace.gid, workspace.name.value_or(workspace.gid), std::nullopt});
        }
        return choices;
    }
    if (list.name != u"projects"_s)
        throw AsanaError::invalid(u"Asana has no list named "_s + list.name + u"."_s);
    const QString given = list.within.value(u"workspace"_s);
    const QString workspace =
        AsanaAccount::workspace(given.isEmpty() ? std::nullopt : std::optional<QString>(given), me);
    const auto projects = AsanaAPI::pages<AsanaNamed>(
        signedIn.client, u"projects"_s,
        {{u"workspace"_s, workspace}, {u"archived"_s, u"false"_s}, {u"opt_fields"_s, u"name"_s}}, u"workspace"_s,
        Paging::defaultCap);
    for (const AsanaNamed &project : projects.items) {
        if (m_names)
            m_names->remember(project.name, project.gid, {u"asana.project"_s}, signedIn.place);
        if (PickerSearch::matches(list.search, project.name))
            choices.append(Choice{project.gid, project.name.value_or(project.gid), std::nullopt});
    }
    return choices;
}

std::optional<ItemDetail> AsanaProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const SavedFields row(fields);
    if (kind == u"asana.comments"_s)
        return AsanaItems::comment(row);
    if (kind == u"asana.assigned"_s || kind == u"asana.due"_s || kind == u"asana.project"_s)
        return AsanaItems::task(row, kind, m_now(), m_timeZone);
    return std::nullopt;
}

ItemDetail AsanaProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                 const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return session(connector); });
}
