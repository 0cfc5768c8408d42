/*
 * Answers the editor's SQL questions from fixed values, with no database behind them, so tests can
 * compare exact text. The three monitor kinds share one base: the validation and health kinds
 * begin as a copy of the custom SQL kind and overwrite what differs, so a change to that base
 * reaches them too. Cost estimates also leave a trace, a counter a test can read.
 */
#include "EditorFakes.h"

EditorFakeWarehouse::EditorFakeWarehouse()
{
    connectorList = {Connector{QStringLiteral("fakesql"), QStringLiteral("main"), std::nullopt, true, std::nullopt},
                     Connector{QStringLiteral("fakesql"), QStringLiteral("spare"), std::nullopt, false,
                               QStringLiteral("Sign in again.")}};
}

MonitorKind EditorFakeWarehouse::customSQLKind()
{
    MonitorKind kind;
    kind.provider = QStringLiteral("fakesql");
    kind.id = QStringLiteral("fakesql.custom-sql");
    kind.title = QStringLiteral("Custom SQL");
    kind.noun = MonitorKind::Noun::row();
    kind.queryPlaceholder = QStringLiteral("SELECT 1");
    kind.rowLine = QStringLiteral("{ID}");
    return kind;
}

MonitorKind EditorFakeWarehouse::validationKind()
{
    MonitorKind kind = customSQLKind();
    kind.id = QStringLiteral("fakesql.validation");
    kind.title = QStringLiteral("Validation");
    return kind;
}

MonitorKind EditorFakeWarehouse::healthKind()
{
    MonitorKind kind = customSQLKind();
    kind.id = QStringLiteral("fakesql.health");
    kind.title = QStringLiteral("Orders waiting");
    kind.noun = {QStringLiteral("order"), QStringLiteral("orders")};
    kind.identityColumns = {QStringLiteral("ID"), QStringLiteral("NUMBER")};
    return kind;
}

std::optional<QString> EditorFakeWarehouse::queryProblem(const QString &, const QString &query) const
{
    // A case-sensitive search anywhere in the text: "DROP TABLE x" and "SELECT DROPPED" are both
    // refused, while "drop table x" passes.
    if (query.contains(QStringLiteral("DROP")))
        return QStringLiteral("Only SELECT, WITH and SHOW run.");
    return std::nullopt;
}

SQLDialect EditorFakeWarehouse::dialect() const
{
    SQLDialect made;
    made.warehouse = QStringLiteral("Warehouse");
    made.database = QStringLiteral("Database");
    made.schema = QStringLiteral("Schema");
    made.costNote = QStringLiteral("Each check wakes the warehouse.");
    return made;
}

SQLPlace EditorFakeWarehouse::defaults(const std::optional<QString> &connector) const
{
    SQLPlace place;
    // The fallback applies only when no connector is given; an empty string that is present stays
    // as it is.
    place.connector = connector.value_or(QStringLiteral("main"));
    place.warehouse = QStringLiteral("COMPUTE_WH");
    place.database = QStringLiteral("SHOP");
    place.schema = QStringLiteral("PUBLIC");
    return place;
}

std::optional<SQLCost> EditorFakeWarehouse::cost(const SQLPlace &place, double everySeconds) const
{
    // The counter is mutable because this method is const, and atomic so that calls from several
    // threads are all counted.
    ++costCalls;
    // With COMPUTE_WH, 60 seconds gives "COMPUTE_WH every 60 s" and true; 120 gives false, as the
    // comparison is strict.
    return SQLCost{place.warehouse.value_or(QString()) + QStringLiteral(" every ") + QString::number(everySeconds) +
                       QStringLiteral(" s"),
                   everySeconds < 120};
}
