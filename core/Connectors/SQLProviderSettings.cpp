/*
 * Fixed tables, looked up by provider id, of what differs between SQL providers: the names of
 * their places and a cost note in dialect, connection defaults and probe statements in wire. Ids
 * match exactly, case included, and an unknown id gives nullopt. SQLConnectorFrame::dialect()
 * dereferences its answer without a test, so every provider built on that frame needs an entry in
 * dialect.
 */
#include "Connectors/SQLProviderSettings.h"

namespace SQLProviderSettings {

namespace {
QString wireCostNote()
{
    return QStringLiteral("Each check opens one connection and runs one read-only statement. Index what the WHERE "
                          "reads, or check less often on a busy primary.");
}
} // namespace

std::optional<SQLDialect> dialect(const QString &providerId)
{
    // The brace values are positional: labels for warehouse, database and schema, a flag, then the
    // cost note. Swapping two labels still compiles. A nullopt label marks a place the provider
    // lacks, as with the warehouse for postgres.
    if (providerId == u"snowflake")
        return SQLDialect{QStringLiteral("Warehouse"), QStringLiteral("Database"), QStringLiteral("Schema"), true,
                          QStringLiteral("Each check can wake the warehouse: a small one with a short "
                                         "auto-suspend keeps it cheap.")};
    if (providerId == u"databricks")
        return SQLDialect{QStringLiteral("SQL warehouse"), QStringLiteral("Catalog"), QStringLiteral("Schema"), false,
                          QStringLiteral("Each check runs on the warehouse, waking it if stopped; it then stays on "
                                         "until its auto-stop. A serverless 2X-Small with a short auto-stop, checked "
                                         "every 30 min or more, keeps it cheap.")};
    if (providerId == u"clickhouse")
        return SQLDialect{std::nullopt, QStringLiteral("Database"), std::nullopt, false,
                          QStringLiteral("Each check is one read-only HTTP request. On ClickHouse Cloud a check wakes "
                                         "an idle service, which then stays on until it idles again: check less "
                                         "often, or use a service that never idles.")};
    if (providerId == u"postgres")
        return SQLDialect{std::nullopt, QStringLiteral("Database"), QStringLiteral("Schema"), false, wireCostNote()};
    if (providerId == u"mysql")
        return SQLDialect{std::nullopt, QStringLiteral("Database"), std::nullopt, false, wireCostNote()};
    return std::nullopt;
}

std::optional<WireSettings> wire(const QString &providerId)
{
    // 5432 is PostgreSQL's standard port. The two statements read who and where the session is,
    // then count the tables outside the system schemas; information_schema lists just the tables
    // the login may access, so the count can differ between users.
    if (providerId == u"postgres")
        return WireSettings{5432, QStringLiteral("Optional: the one named like the user unless given."),
                            QStringLiteral("SELECT current_user, current_database(), current_setting('server_version')"),
                            QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema NOT IN "
                                           "('pg_catalog', 'information_schema')")};
    // DATABASE() yields NULL when the connection has no default database, which is allowed here,
    // so whatever reads this row must accept a null second column. MySQL keeps system tables in
    // four schemas, hence the longer exclusion list.
    if (providerId == u"mysql")
        return WireSettings{3306, QStringLiteral("Optional: unless given, the SQL names each table as database.table."),
                            QStringLiteral("SELECT CURRENT_USER(), DATABASE(), VERSION()"),
                            QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema NOT IN "
                                           "('mysql', 'information_schema', 'performance_schema', 'sys')")};
    return std::nullopt;
}

} // namespace SQLProviderSettings
