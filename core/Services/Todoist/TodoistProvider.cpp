#include "Services/Todoist/TodoistProvider.h"

#include "Connectors/TaskDue.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Todoist/TodoistItems.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind todoistKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                        QStringList identity, const QString &placeholder, const QString &hint,
                        std::optional<QString> freshness, MonitorKind::Noun noun, std::optional<qint64> interval,
                        const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"todoist"_s;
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

std::unique_ptr<TodoistMonitor> todoistMonitor(const QString &kind, const QString &text, const QDateTime &now)
{
    using Ask = TodoistMonitor::Ask;
    if (kind == u"todoist.filter"_s)
        return std::make_unique<TodoistMonitor>(Ask{Ask::Kind::filter, TodoistFilters::filterQuery(text)},
                                                std::nullopt, now, false);
    const TodoistFilters filters(kind, text);
    if (kind == u"todoist.due"_s)
        return std::make_unique<TodoistMonitor>(Ask{Ask::Kind::filter, filters.query()}, filters, now, true);
    if (filters.projects.isEmpty())
        throw TodoistError::invalid(u"Name the project: project:"_s + TodoistNames::exampleProject()
                                    + u". Pick it from the list."_s);
    return std::make_unique<TodoistMonitor>(Ask{Ask::Kind::project, filters.projects.first()}, filters, now, false);
}

} // namespace

TodoistProvider::TodoistProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now, QTimeZone timeZone)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(names), m_now(std::move(now)),
      m_timeZone(std::move(timeZone))
{
}

const MonitorKind &TodoistProvider::filter()
{
    static const MonitorKind kind = todoistKind(
        u"todoist.filter"_s, u"Filter"_s, u"Tasks matching any Todoist filter."_s,
        u"line.3.horizontal.decrease.circle"_s, {u"ID"_s}, u"today | overdue"_s,
        u"A Todoist filter, as in its Filters view: today | overdue, #Work & p1, assigned to: me, @waiting, search: "_s
        u"invoice. One filter: join with | rather than a comma."_s,
        std::nullopt, {u"task"_s, u"tasks"_s}, 300, u"{TASK} {DUE_ON}"_s);
    return kind;
}

const MonitorKind &TodoistProvider::due()
{
    static const MonitorKind kind = todoistKind(
        u"todoist.due"_s, u"Due and overdue"_s,
        u"Your tasks overdue or due soon; each alerts again on its next due day."_s,
        u"calendar.badge.exclamationmark"_s, {u"ID"_s, u"DUE_ON"_s}, u"within:0d"_s,
        u"Optionally within: 0d (today) to 14d (1d unless given), project: (one or more IDs), label: (one or more) "_s
        u"and priority:p1,p2. Overdue tasks always count."_s,
        std::nullopt, {u"due task"_s, u"due tasks"_s}, std::nullopt, u"{TASK} {DUE_ON}"_s);
    return kind;
}

const MonitorKind &TodoistProvider::projectTasks()
{
    static const MonitorKind kind = todoistKind(
        u"todoist.project"_s, u"New tasks in a project"_s, u"A task added to a project, by you or a collaborator."_s,
        u"plus.circle"_s, {u"ID"_s}, u"project:"_s + TodoistNames::exampleProject(),
        u"project: one project's ID (pick it from the list); optionally label: (one or more)."_s, u"ADDED"_s,
        {u"new task"_s, u"new tasks"_s}, 300, u"{TASK} {PROJECT}"_s);
    return kind;
}

const KindTable<TodoistSession> &TodoistProvider::kinds()
{
    using SignIn = std::function<TodoistSession()>;
    const auto entry = [](const MonitorKind &(*kind)(), const QString &id) {
        return ServiceKind<TodoistSession>{
            kind,
            [id](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<TodoistSession>> {
                return todoistMonitor(id, text, now);
            },
            {}, {},
            [](const SavedFields &row, const SignIn &signIn) {
                const auto taskID = row[u"ID"_s];
                if (!taskID || !KeyValueFilters::isName(*taskID))
                    throw TodoistError::invalid(u"This alert's row does not say which Todoist task it is."_s);
                return TodoistItems::task(*taskID, row[u"PROJECT"_s], signIn());
            }};
    };
    static const KindTable<TodoistSession> table(
        {entry(&filter, u"todoist.filter"_s), entry(&due, u"todoist.due"_s),
         entry(&projectTasks, u"todoist.project"_s)},
        [](const QString &kind) { throw TodoistError::unknownKind(kind); });
    return table;
}

QString TodoistProvider::id() const { return u"todoist"_s; }
QString TodoistProvider::name() const { return u"Todoist"_s; }
QString TodoistProvider::queryLanguage() const { return u"Todoist filter"_s; }
QList<MonitorKind> TodoistProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> TodoistProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"todoist"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"API token"_s, u"Your personal API token"_s,
                       u"Todoist \u203A Settings \u203A Integrations \u203A Developer \u203A Copy API token. It can "_s
                       u"read and change everything you can; Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString TodoistProvider::suggestedName(const FormValues &) const { return u"todoist"_s; }

QMap<QString, QString> TodoistProvider::address(const FormValues &) const
{
    return {{u"api"_s, QString::fromUtf8(TodoistNames::apiBase().toEncoded())}};
}

QStringList TodoistProvider::destinationFields() const { return {}; }
QString TodoistProvider::tokenName() const { return u"API token"_s; }
void TodoistProvider::refuse(const QString &sentence) const { throw TodoistError::invalid(sentence); }

void TodoistProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw TodoistError::noConnector(name, available);
}

std::optional<QString> TodoistProvider::detail(const StoredConnector &) const { return u"todoist.com"_s; }

TodoistSession TodoistProvider::session(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    // The saved "api" setting is never read: the token only ever goes to Todoist's own host.
    return TodoistSession{TodoistAPI::client(signedIn.token, m_http), m_names, signedIn.connector.name, m_now(),
                          m_timeZone};
}

namespace {

struct TodoistUser : Wire::Record<TodoistUser> {
    struct Zone : Wire::Record<Zone> {
        std::optional<QString> timezone;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"timezone", &Zone::timezone)); }
    };
    QString id;
    std::optional<QString> email, fullName;
    std::optional<bool> isPremium;
    std::optional<Zone> tzInfo;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &TodoistUser::id), Wire::field(u"email", &TodoistUser::email),
                            Wire::field(u"full_name", &TodoistUser::fullName),
                            Wire::field(u"is_premium", &TodoistUser::isPremium),
                            Wire::field(u"tz_info", &TodoistUser::tzInfo));
    }
};

} // namespace

ConnectorIdentity TodoistProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const TodoistUser user = TodoistAPI::client(token, m_http).get<TodoistUser>(u"user"_s, {}, std::nullopt);
    QStringList who;
    if (user.fullName)
        who.append(*user.fullName);
    if (user.email)
        who.append(*user.email);
    QStringList summary{who.join(u" \u00B7 "_s), user.isPremium == true ? u"Todoist Pro"_s : u"Todoist free plan"_s};
    if (user.tzInfo && user.tzInfo->timezone) {
        const QString named = *user.tzInfo->timezone;
        const QDateTime now = m_now();
        const QTimeZone theirs(named.toUtf8());
        const bool differs = !theirs.isValid() || theirs.offsetFromUtc(now) != m_timeZone.offsetFromUtc(now);
        if (differs)
            summary.append(u"Todoist's time zone is "_s + named + u", this computer's "_s
                           + QString::fromUtf8(m_timeZone.id()) + u": times without a zone read in this computer's."_s);
    }
    return ConnectorIdentity{summary, std::nullopt};
}

QueryAnswer TodoistProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result =
        kinds().run(definition.kind, definition.body, m_now(), [&] { return session(definition.connection); });
    return answer;
}

std::optional<QString> TodoistProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> TodoistProvider::context(const WatchDefinition &definition) const
{
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString query = Text::trimmedSpacesAndTabs(lines.join(u' '));
    if (definition.kind == u"todoist.filter"_s) {
        if (query.isEmpty())
            return {};
        return {{u"Filter"_s, query}};
    }
    std::optional<TodoistFilters> filters;
    try {
        filters = TodoistFilters(definition.kind, query);
    } catch (const QuenlarkError &) {
        if (query.isEmpty())
            return {};
        return {{u"Query"_s, query}};
    }
    QString place = u"todoist"_s;
    if (definition.connection)
        place = *definition.connection;
    else if (const auto stored = store().connector(id(), std::nullopt))
        place = stored->name;
    QStringList projects, labels;
    for (const QString &project : filters->projects)
        projects.append(m_names ? m_names->name(project, {u"todoist.project"_s}, place).value_or(project) : project);
    for (const QString &label : filters->labels)
        labels.append(u"@"_s + label);
    if (definition.kind == u"todoist.project"_s) {
        QList<ItemDetailFact> facts{{u"Project"_s, projects.isEmpty() ? u"none"_s : projects.first()}};
        if (!labels.isEmpty())
            facts.append({u"Labels"_s, labels.join(u", "_s)});
        return facts;
    }
    QStringList in{projects.isEmpty() ? u"All projects"_s : projects.join(u", "_s)};
    in.append(labels);
    if (!filters->priorities.isEmpty())
        in.append(filters->priorities.join(u", "_s).toUpper());
    in.removeAll(QString());
    return {{u"Due"_s, DueWindow::text(filters->within)}, {u"In"_s, in.join(u" \u00B7 "_s)}};
}

QList<Choice> TodoistProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"projects"_s)
        throw TodoistError::invalid(u"Todoist has no list named "_s + list.name + u"."_s);
    const TodoistSession signedIn = session(connector);
    CheckScope check;
    const auto projects = TodoistAPI::pages<TodoistProject>(signedIn.client, u"projects"_s, {}, std::nullopt);
    QList<Choice> choices;
    for (const TodoistProject &project : projects.items) {
        if (m_names)
            m_names->remember(project.name, project.id, {u"todoist.project"_s}, signedIn.place);
        if (PickerSearch::matches(list.search, project.name))
            choices.append(Choice{project.id, project.name,
                                  project.isShared == true ? std::optional<QString>(u"Shared"_s) : std::nullopt});
    }
    return choices;
}

std::optional<ItemDetail> TodoistProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    if (!kinds().find(kind))
        return std::nullopt;
    return TodoistItems::task(SavedFields(fields), m_now(), m_timeZone);
}

ItemDetail TodoistProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                   const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return session(connector); });
}
