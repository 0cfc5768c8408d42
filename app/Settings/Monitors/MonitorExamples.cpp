#include "Settings/Monitors/MonitorExamples.h"

#include "Connectors/ConnectorProviders.h"

namespace {

using Condition = ValidationRule::Condition;

MonitorExample example(const char *kind, const char *title, const QString &query = {},
                       std::optional<QString> summary = std::nullopt)
{
    MonitorExample made;
    made.kind = QString::fromUtf8(kind);
    made.title = QString::fromUtf8(title);
    made.query = query;
    made.summary = std::move(summary);
    return made;
}

MonitorExample featured(MonitorExample made, bool recommended = false)
{
    made.featured = true;
    made.recommended = recommended;
    return made;
}

MonitorExample recommended(MonitorExample made)
{
    made.recommended = true;
    return made;
}

MonitorExample ruled(const char *kind, const char *title, const char *table, const char *column, Condition condition,
                     const char *value, const char *summary)
{
    MonitorExample made = example(kind, title, {}, QString::fromUtf8(summary));
    made.rule = ValidationRule{QString::fromUtf8(table), QString::fromUtf8(column), condition, QString::fromUtf8(value)};
    return made;
}

QList<MonitorExample> makeCatalogue()
{
    return {
        // Snowflake
        example("snowflake.custom-sql", "Impossible ages",
                QStringLiteral("SELECT id, name, age\nFROM users\nWHERE age < 0 OR age > 130"),
                QStringLiteral("age below 0 or above 130")),
        example("snowflake.custom-sql", "Missing emails",
                QStringLiteral("SELECT id, name\nFROM users\nWHERE email IS NULL OR email = ''"),
                QStringLiteral("WHERE email IS NULL or empty")),
        featured(example("snowflake.custom-sql", "Failed tasks",
                         QStringLiteral("SELECT query_id, name, error_message, scheduled_time\n"
                                        "FROM TABLE(INFORMATION_SCHEMA.TASK_HISTORY(\n"
                                        "    SCHEDULED_TIME_RANGE_START => DATEADD('hour', -1, CURRENT_TIMESTAMP())))\n"
                                        "WHERE state = 'FAILED'"),
                         QStringLiteral("TASK_HISTORY in the last hour"))),
        ruled("snowflake.validation", "Large orders", "orders", "order_amount", Condition::greater, "1000",
              "order_amount is greater than 1000"),
        ruled("snowflake.validation", "Unknown browsers", "sessions", "browser", Condition::notInSet,
              "chrome, safari, firefox, edge", "browser is not in chrome, safari, firefox, edge"),
        // GitHub
        featured(example("github.review-requests", "Pull requests waiting for my review",
                         QStringLiteral("user-review-requested:@me is:open -is:draft")), true),
        example("github.issues", "My open pull requests", QStringLiteral("is:pr is:open author:@me")),
        example("github.issues", "Pull requests in a repo", QStringLiteral("is:pr is:open repo:acme/api")),
        example("github.issues", "Pull requests by others", QStringLiteral("is:pr is:open repo:acme/api -author:@me")),
        example("github.review-requests", "Reviews for my team",
                QStringLiteral("team-review-requested:acme/platform is:open -is:draft")),
        example("github.issues", "Open bugs", QStringLiteral("is:issue is:open label:bug repo:acme/api")),
        recommended(example("github.issues", "GitHub mentions of me", QStringLiteral("is:open mentions:@me"))),
        example("github.workflow-runs", "Failed deploys on main",
                QStringLiteral("repo:acme/api branch:main workflow:deploy.yml")),
        example("github.releases", "Netty releases", QStringLiteral("repo:netty/netty -is:prerelease")),
        example("github.security-alerts", "Critical and high alerts",
                QStringLiteral("org:acme severity:critical,high")),
        // Calendar
        featured(example("calendar.meetings", "Meetings, 5 min warning",
                         QStringLiteral("lead:5m horizon:12h -allday -declined -free")), true),
        example("calendar.meetings", "Only meetings with a video link",
                QStringLiteral("lead:5m horizon:12h -allday -declined -nolink")),
        example("calendar.changes", "Invitations and changes this week", QStringLiteral("horizon:7d -declined")),
        // Reminders
        recommended(example("reminders.due", "Due in 15 minutes", QStringLiteral("lead:15m horizon:1d list:all"))),
        example("reminders.due", "Overdue only", QStringLiteral("lead:0 list:all"),
                QStringLiteral("Reminders past their due time")),
        example("reminders.new", "Added to my lists", QStringLiteral("list:all"),
                QStringLiteral("Pick a shared list to hear when someone adds to it")),
        // PostgreSQL
        recommended(example("postgres.custom-sql", "Postgres queries over 5 minutes",
                            QStringLiteral("SELECT pid, usename, query_start, query\nFROM pg_stat_activity\n"
                                           "WHERE state <> 'idle' AND backend_type = 'client backend'\n"
                                           "  AND now() - query_start > interval '5 minutes'"),
                            QStringLiteral("pg_stat_activity, longer than 5 minutes"))),
        example("postgres.custom-sql", "Replication lag over a minute",
                QStringLiteral("SELECT client_addr, state, replay_lag\nFROM pg_stat_replication\n"
                               "WHERE replay_lag > interval '1 minute'"),
                QStringLiteral("pg_stat_replication, replay lag over a minute")),
        example("postgres.custom-sql", "Missing emails",
                QStringLiteral("SELECT id, name\nFROM public.users\nWHERE email IS NULL"),
                QStringLiteral("WHERE email IS NULL")),
        ruled("postgres.validation", "Negative amounts", "public.orders", "amount", Condition::less, "0",
              "amount is less than 0"),
        // MySQL
        recommended(example("mysql.custom-sql", "MySQL queries over 5 minutes",
                            QStringLiteral("SELECT id, user, db, info\nFROM information_schema.processlist\n"
                                           "WHERE command NOT IN ('Sleep', 'Daemon', 'Binlog Dump', 'Binlog Dump GTID')\n"
                                           "  AND user NOT IN ('event_scheduler', 'system user') AND time > 300"),
                            QStringLiteral("information_schema.processlist, longer than 5 minutes"))),
        example("mysql.custom-sql", "Missing emails", QStringLiteral("SELECT id, name\nFROM shop.users\nWHERE email IS NULL"),
                QStringLiteral("WHERE email IS NULL")),
        ruled("mysql.validation", "Negative amounts", "shop.orders", "amount", Condition::less, "0",
              "amount is less than 0"),
        // Shell commands
        example("shell.exit-code", "Website down", QStringLiteral("/usr/bin/curl -fsS --max-time 10 https://www.example.com/health")),
        example("shell.exit-code", "Uncommitted changes in a repository", QStringLiteral("/usr/bin/git -C ~/code/api diff --quiet"),
                QStringLiteral("Fails while the working tree has changes")),
        example("shell.lines", "New files in a folder", QStringLiteral("/bin/ls ~/Dropbox/Invoices")),
        example("shell.lines", "Errors in a log", QStringLiteral("/usr/bin/grep -i error /var/log/app.log"),
                QStringLiteral("Each new line with \"error\" in it")),
        example("shell.json-rows", "A script's JSON report", QStringLiteral("~/bin/check-backups --json"),
                QStringLiteral("Each new object of the array it prints")),
        // Local development
        recommended(example("localdev.conflicts", "Port conflicts", QStringLiteral("port:any"),
                            QStringLiteral("Two programs on one port, any port"))),
        example("localdev.conflicts", "Conflicts on dev ports", QStringLiteral("port:3000-9999"),
                QStringLiteral("Two programs on one port from 3000 to 9999")),
        featured(example("localdev.ports", "A new dev server", QStringLiteral("port:3000-9999"),
                         QStringLiteral("A program starts listening on 3000 to 9999"))),
        example("localdev.ports", "Node servers", QStringLiteral("port:3000-9999 program:node"),
                QStringLiteral("A node program starts listening")),
        featured(example("localdev.down", "Local server down", QStringLiteral("port:3000"),
                         QStringLiteral("Port 3000 stops taking connections"))),
        example("localdev.down", "Health check failing", QStringLiteral("url:http://localhost:3000/health"),
                QStringLiteral("The health address stops answering 2xx")),
        recommended(example("localdev.heavy", "Processes over 4 GB", QStringLiteral("memory:4GB"),
                            QStringLiteral("Memory as the system monitor counts it"))),
        example("localdev.heavy", "A process at full CPU", QStringLiteral("cpu:100%"),
                QStringLiteral("A whole core for over a second")),
    };
}

std::optional<MonitorKind> kindIn(const ConnectorRegistry &registry, const QString &kindID)
{
    const auto provider = registry.provider(MonitorKind::providerOfKind(kindID));
    if (!provider)
        return std::nullopt;
    for (const MonitorKind &kind : provider->monitorKinds())
        if (kind.id == kindID)
            return kind;
    return std::nullopt;
}

} // namespace

MonitorDraft MonitorExample::draft(const MonitorKind &kind) const
{
    return MonitorDraft::fromKind(kind, title, rule ? QString() : query, alert);
}

const QList<MonitorExample> &MonitorExample::all()
{
    static const QList<MonitorExample> catalogue = makeCatalogue();
    return catalogue;
}

QList<std::pair<MonitorExample, MonitorKind>> MonitorExample::available(const ConnectorRegistry &registry)
{
    QList<std::pair<MonitorExample, MonitorKind>> found;
    for (const MonitorExample &each : all())
        if (const auto kind = kindIn(registry, each.kind))
            found.append({each, *kind});
    return found;
}

QList<MonitorExample> MonitorExample::of(const QString &kindID)
{
    QList<MonitorExample> found;
    for (const MonitorExample &each : all())
        if (each.kind == kindID)
            found.append(each);
    return found;
}

std::optional<MonitorExample> MonitorExample::withID(const QString &id)
{
    for (const MonitorExample &each : all())
        if (each.id() == id)
            return each;
    return std::nullopt;
}

QList<std::pair<MonitorExample, MonitorKind>> MonitorExample::templates(const ConnectorRegistry &registry)
{
    using Entry = std::pair<MonitorExample, MonitorKind>;
    QList<Entry> featuredOnes;
    for (const Entry &entry : available(registry))
        if (entry.first.featured)
            featuredOnes.append(entry);
    const auto groups = ProviderCategories::grouped<Entry>(featuredOnes, [](const Entry &entry) {
        const auto facts = ProviderFacts::named(entry.first.provider());
        return facts ? facts->category : ProviderCategory::data;
    });
    QList<Entry> ordered;
    for (const auto &group : groups)
        ordered.append(group.items);
    return ordered;
}

QList<MonitorDraft> MonitorExample::recommendedDrafts(const ConnectorRegistry &registry)
{
    QList<MonitorDraft> drafts;
    for (const auto &[each, kind] : available(registry)) {
        if (!each.recommended)
            continue;
        const MonitorDraft made = each.draft(kind);
        if (made.problem())
            continue;
        const auto provider = registry.provider(each.provider());
        if (!provider || provider->queryProblem(kind.id, made.sql))
            continue;
        drafts.append(made);
    }
    return drafts;
}
