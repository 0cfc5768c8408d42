#include "Services/Todoist/TodoistProvider.h"

#include "Connectors/TaskDue.h"
#include "Services/Todoist/TodoistItems.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

using TodoistAsk = TodoistMonitor::Ask;

std::unique_ptr<ServiceMonitor<TodoistSession>> todoistFilterMonitor(const QString &text, const QDateTime &now)
{
    return std::make_unique<TodoistMonitor>(TodoistAsk{TodoistAsk::Kind::filter, TodoistFilters::filterQuery(text)},
                                            std::nullopt, now, false);
}

// Only the time window becomes part of the filter sent: a window of 3 days gives "overdue | today
// | next 4 days". The project, label and priority words are not in that text, so the parsed
// filters must travel with the monitor for matches() to apply them.
std::unique_ptr<ServiceMonitor<TodoistSession>> todoistDueMonitor(const QString &text, const QDateTime &now)
{
    const TodoistFilters filters(TodoistQueries::due(), text);
    return std::make_unique<TodoistMonitor>(TodoistAsk{TodoistAsk::Kind::filter, filters.query()}, filters, now,
                                            true);
}

// Asks by project ID instead of by filter text. The parsed filters go along as well, because the
// label conditions are not part of the ask.
std::unique_ptr<ServiceMonitor<TodoistSession>> todoistProjectMonitor(const QString &text, const QDateTime &now)
{
    const TodoistFilters filters(TodoistQueries::project(), text);
    // The project is optional for the due kind but required here. This test must stay ahead of
    // first() below, which needs a non-empty list.
    if (filters.projects.isEmpty())
        throw TodoistError::invalid(u"Name the project: project:"_s + TodoistNames::exampleProject()
                                    + u". Pick it from the list."_s);
    return std::make_unique<TodoistMonitor>(TodoistAsk{TodoistAsk::Kind::project, filters.projects.first()}, filters,
                                            now, false);
}

// The parts of the account reply that identity() reads. Everything but the ID is optional, and
// identity() tests each of those before using it, so a reply without a name, email or time zone
// still gives a summary.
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


// Shows the text as given, without running filterQuery() over it, so a filter that would be
// refused there can still be shown. Empty text gives no facts at all.
QList<ItemDetailFact> todoistFilterCard(const QString &text)
{
    if (text.isEmpty())
        return {};
    return {{u"Filter"_s, text}};
}

// The projects named in the filters, by the names the picker remembered.
QStringList todoistProjects(const TodoistFilters &filters, const CardContext &context)
{
    QStringList projects;
    for (const QString &project : filters.projects)
        projects.append(context(project, {u"todoist.project"_s}));
    return projects;
}

QStringList todoistLabels(const TodoistFilters &filters)
{
    QStringList labels;
    for (const QString &label : filters.labels)
        labels.append(u"@"_s + label);
    return labels;
}

QList<ItemDetailFact> todoistDueCard(const QString &text, const CardContext &context)
{
    const TodoistFilters filters(TodoistQueries::due(), text);
    const QStringList projects = todoistProjects(filters, context);
    // An empty project list puts no limit on the project in matches(), which is why it reads as
    // all projects and not as none.
    QStringList in{projects.isEmpty() ? u"All projects"_s : projects.join(u", "_s)};
    in.append(todoistLabels(filters));
    if (!filters.priorities.isEmpty())
        in.append(filters.priorities.join(u", "_s).toUpper());
    // A project whose looked-up name is empty would otherwise leave a blank part and a stray
    // separator in the joined line.
    in.removeAll(QString());
    return {{u"Due"_s, DueWindow::text(filters.within)}, {u"In"_s, in.join(u" \u00B7 "_s)}};
}

QList<ItemDetailFact> todoistProjectCard(const QString &text, const CardContext &context)
{
    const TodoistFilters filters(TodoistQueries::project(), text);
    const QStringList projects = todoistProjects(filters, context);
    const QStringList labels = todoistLabels(filters);
    QList<ItemDetailFact> facts{{u"Project"_s, projects.isEmpty() ? u"none"_s : projects.first()}};
    if (!labels.isEmpty())
        facts.append({u"Labels"_s, labels.join(u", "_s)});
    return facts;
}

// Fetches the project list on each call and applies the search on this side; the request itself
// carries no search text.
QList<Choice> todoistProjectChoices(const TodoistSession &session, const ChoiceList &list, const QString &)
{
    const auto projects = TodoistAPI::pages<TodoistProject>(session.client, u"projects"_s, {}, std::nullopt);
    QList<Choice> choices;
    for (const TodoistProject &project : projects.items) {
        // Remembering comes before the search test, so projects the search leaves out get their
        // names cached as well. The cache may be null, in which case the choices are still
        // returned. The connector's name is the place, which keeps the entries of two connectors
        // apart.
        if (session.names)
            session.names->remember(project.name, project.id, {u"todoist.project"_s}, session.place);
        // Comparing with true makes an absent shared flag count as not shared.
        if (PickerSearch::matches(list.search, project.name))
            choices.append(Choice{project.id, project.name,
                                  project.isShared == true ? std::optional<QString>(u"Shared"_s) : std::nullopt});
    }
    return choices;
}

// The entry of a kind: its run, card, the task of a saved row and the task read afresh.
ServiceKind<TodoistSession> todoistKind(MonitorKind kind, ServiceKind<TodoistSession>::Parser parse, CardFacts card)
{
    // The first function builds the task from the saved columns and the clock alone. The second
    // signs in when it is called, not when the table is built, and reads the task again by its ID.
    // It dereferences ID without a test, so a row must carry that column, while PROJECT is passed
    // on as found.
    return {std::move(kind), std::move(parse), std::move(card),
            [](const SavedFields &row, const ItemClock &clock) { return TodoistItems::task(row, clock.now, clock.zone); },
            [](const SavedFields &row, const std::function<TodoistSession()> &signIn) {
                return TodoistItems::task(*row[u"ID"_s], row[u"PROJECT"_s], signIn());
            },
            {u"ID"_s}};
}

// Only a name and a token are asked for. There is no host field because the constructor fixes the
// host through ServiceConnector::fixedHost().
QList<ConnectorField> todoistFields()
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

} // namespace

// The table is passed as the function kinds, not as a built object, so it is made when first asked
// for. The name cache is a plain pointer that this class does not own: it must outlive the
// provider and every session made from it. The HTTP fetcher is shared, and each session's client
// gets the same one.
TodoistProvider::TodoistProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                                 NowFunction now, QTimeZone timeZone)
    : ListingServiceProvider(std::move(store),
                             {.id = u"todoist"_s,
                              .name = u"Todoist"_s,
                              .queryLanguage = u"Todoist filter"_s,
                              .suggestedName = u"todoist"_s,
                              .connector = ServiceConnector::fixedHost(
                                  QString::fromUtf8(TodoistNames::apiBase().toEncoded()), u"todoist.com"_s,
                                  u"API token"_s),
                              .fields = todoistFields(),
                              .kinds = &kinds,
                              .pickers = {{u"projects"_s, todoistProjectChoices}},
                              .listsBeforeSignIn = true,
                              .names = names,
                              .now = std::move(now),
                              .timeZone = std::move(timeZone)}),
      m_http(std::move(http)), m_names(names)
{
}

const KindTable<TodoistSession> &TodoistProvider::kinds()
{
    // Built once, on the first call, and shared by every provider after that, so nothing that
    // belongs to one connector or sign-in may go into it.
    static const KindTable<TodoistSession> table(
        {
            todoistKind({.id = u"todoist.filter"_s,
                         .title = u"Filter"_s,
                         .subtitle = u"Tasks matching any Todoist filter."_s,
                         .symbol = u"line.3.horizontal.decrease.circle"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"today | overdue"_s,
                         .queryHint = u"A Todoist filter, as in its Filters view: today | overdue, #Work & p1, "_s
                                      u"assigned to: me, @waiting, search: invoice. One filter: join with | rather "_s
                                      u"than a comma."_s,
                         .noun = {u"task"_s, u"tasks"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{TASK} {DUE_ON}"_s},
                        todoistFilterMonitor, todoistFilterCard),
            todoistKind({.id = u"todoist.due"_s,
                         .title = u"Due and overdue"_s,
                         .subtitle = u"Your tasks overdue or due soon; each alerts again on its next due day."_s,
                         .symbol = u"calendar.badge.exclamationmark"_s,
                         .identityColumns = {u"ID"_s, u"DUE_ON"_s},
                         .queryPlaceholder = u"within:0d"_s,
                         .queryHint = u"Optionally within: 0d (today) to 14d (1d unless given), project: (one or "_s
                                      u"more IDs), label: (one or more) and priority:p1,p2. Overdue tasks always "_s
                                      u"count."_s,
                         .noun = {u"due task"_s, u"due tasks"_s},
                         .rowLine = u"{TASK} {DUE_ON}"_s},
                        todoistDueMonitor, todoistDueCard),
            todoistKind({.id = u"todoist.project"_s,
                         .title = u"New tasks in a project"_s,
                         .subtitle = u"A task added to a project, by you or a collaborator."_s,
                         .symbol = u"plus.circle"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"project:"_s + TodoistNames::exampleProject(),
                         .queryHint = u"project: one project's ID (pick it from the list); optionally label: (one or "_s
                                      u"more)."_s,
                         .freshnessColumn = u"ADDED"_s,
                         .noun = {u"new task"_s, u"new tasks"_s},
                         .defaultInterval = 300,
                         .rowLine = u"{TASK} {PROJECT}"_s},
                        todoistProjectMonitor, todoistProjectCard),
        },
        KindErrors<TodoistError>{u"Todoist task"_s});
    return table;
}

TodoistSession TodoistProvider::session(const SignIn &signIn) const
{
    // The clock is read once here, so everything that uses this session works from the same
    // moment. The connector's name becomes the place under which the picker remembers project
    // names.
    return TodoistSession{TodoistAPI::client(signIn.token, m_http), m_names, signIn.connector.name, now(),
                          declared().timeZone};
}

// Tests the sign-in with one request for the token's own account; a refused token surfaces as the
// error of that request.
ConnectorIdentity TodoistProvider::identity(const TodoistSession &session) const
{
    const TodoistUser user = session.client.get<TodoistUser>(u"user"_s, {}, std::nullopt);
    QStringList who;
    if (user.fullName)
        who.append(*user.fullName);
    if (user.email)
        who.append(*user.email);
    // Name and email are joined only when present, so an account with neither gives an empty first
    // line. An absent premium flag reads as the free plan.
    QStringList summary{who.join(u" \u00B7 "_s), user.isPremium == true ? u"Todoist Pro"_s : u"Todoist free plan"_s};
    if (user.tzInfo && user.tzInfo->timezone) {
        const QString named = *user.tzInfo->timezone;
        const QDateTime now = this->now();
        // Offsets at this moment are compared, not zone names, so Europe/Paris and Europe/Berlin,
        // both 3600 seconds ahead in winter, add no line. A name Qt does not know gives an invalid
        // zone; that is tested first, so no offset is asked of it, and it counts as different.
        const QTimeZone theirs(named.toUtf8());
        const bool differs = !theirs.isValid() || theirs.offsetFromUtc(now) != declared().timeZone.offsetFromUtc(now);
        if (differs)
            summary.append(u"Todoist's time zone is "_s + named + u", this computer's "_s
                           + QString::fromUtf8(declared().timeZone.id()) + u": times without a zone read in this computer's."_s);
    }
    return ConnectorIdentity{summary, std::nullopt};
}
