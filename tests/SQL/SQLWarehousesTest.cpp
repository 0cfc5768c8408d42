/*
 * Checks the rules the SQL connectors share: how a monitor's place and tables are shown, which
 * header settings draw a warning, and when a result counts as incomplete. Two small dialects, one
 * of them upper-casing names, feed the scope tests, and PlaceProvider supplies fixed defaults so
 * that scope rules run without a server. ResultPages is tested on generated rows whose text is
 * their own index.
 */
#include "Connectors/Connectors.h"
#include "Connectors/SQLProviderSettings.h"
#include "Connectors/SQLWarehouses.h"
#include "SQLTestPrinting.h"
#include "Connectors/WatchDefinition.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

SQLDialect plainDialect()
{
    return SQLDialect{std::nullopt, u"Database"_s, u"Schema"_s, false, u"note"_s};
}

SQLDialect upperDialect()
{
    return SQLDialect{u"Warehouse"_s, u"Database"_s, u"Schema"_s, true, u"note"_s};
}

// The place joins database and schema with a dot, and a schema without a database is not shown at
// all. Two tables are named and the rest counted, so five give "a, b +3", and a single table
// changes the label to Table. The dialect's upper case applies to the place here, not to the table
// names.
TEST(SQLScope, FactsShowPlaceAndTables)
{
    SQLScope scope{std::nullopt, u"analytics"_s, std::nullopt, {u"a"_s, u"b"_s, u"c"_s}};
    EXPECT_EQ(scope.facts(plainDialect()),
              (QList<ItemDetailFact>{{u"Database"_s, u"analytics"_s}, {u"Tables"_s, u"a, b +1"_s}}));

    scope = SQLScope{std::nullopt, u"analytics"_s, u"public"_s, {u"orders"_s}};
    EXPECT_EQ(scope.facts(upperDialect()),
              (QList<ItemDetailFact>{{u"Database"_s, u"ANALYTICS.PUBLIC"_s}, {u"Table"_s, u"orders"_s}}));

    scope = SQLScope{std::nullopt, std::nullopt, u"public"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}};
    EXPECT_EQ(scope.facts(plainDialect()), (QList<ItemDetailFact>{{u"Tables"_s, u"a, b +3"_s}}));

    EXPECT_TRUE(SQLScope{}.facts(plainDialect()).isEmpty());
}

TEST(SQLScope, TablesAreQualifiedByDialect)
{
    // A quoted name gets the defaults in front but keeps its case, and s.t already has a schema,
    // so it takes only the database.
    EXPECT_EQ(SQLScope::tablesIn(u"SELECT * FROM orders JOIN \"Mixed\" ON true JOIN s.t"_s, u"db"_s, u"sch"_s,
                                 upperDialect()),
              (QStringList{u"DB.SCH.ORDERS"_s, u"DB.SCH.\"Mixed\""_s, u"DB.S.T"_s}));
    EXPECT_TRUE(SQLScope::tablesIn(u"SELECT 1"_s, u"db"_s, u"sch"_s, upperDialect()).isEmpty());
}

TEST(SQLWarehouses, HeaderSettingsAServerDoesNotUseAreWordedByItsDialect)
{
    WatchDefinition every;
    every.warehouse = u"WH"_s;
    every.role = u"ANALYST"_s;
    every.schema = u"sales"_s;
    struct Case {
        QString provider;
        QString name;
        bool takesRole;
        QStringList warnings;
    };
    const QString warehouse = u"-- warehouse: does not apply to %1; it is ignored."_s;
    const QString role = u"-- role: does not apply to %1; it is ignored."_s;
    const QString schema = u"-- schema: does not apply to %1; name the database instead."_s;
    // The lists are compared in order: warehouse, role, schema. Databricks uses the warehouse and
    // schema but not the role, so it expects one warning; ClickHouse and MySQL expect the full
    // three.
    const QList<Case> cases = {
        {u"snowflake"_s, u"Snowflake"_s, true, {}},
        {u"databricks"_s, u"Databricks"_s, false, {role.arg(u"Databricks"_s)}},
        {u"clickhouse"_s, u"ClickHouse"_s, false,
         {warehouse.arg(u"ClickHouse"_s), role.arg(u"ClickHouse"_s), schema.arg(u"ClickHouse"_s)}},
        {u"postgres"_s, u"PostgreSQL"_s, false, {warehouse.arg(u"PostgreSQL"_s), role.arg(u"PostgreSQL"_s)}},
        {u"mysql"_s, u"MySQL"_s, false, {warehouse.arg(u"MySQL"_s), role.arg(u"MySQL"_s), schema.arg(u"MySQL"_s)}},
    };
    for (const Case &c : cases) {
        const SQLDialect dialect = *SQLProviderSettings::dialect(c.provider);
        EXPECT_EQ(SQLWarehouses::notApplying(every, c.name, dialect, c.takesRole), c.warnings) << c.provider.toStdString();
        EXPECT_TRUE(SQLWarehouses::notApplying(WatchDefinition(), c.name, dialect, c.takesRole).isEmpty())
            << c.provider.toStdString();
    }
}

// The cell holds the row's index, so comparing row lists also shows which rows were kept and in
// what order.
ResultRow row(int i)
{
    return ResultRow{QString::number(i)};
}

QList<ResultRow> rows(int count)
{
    QList<ResultRow> out;
    for (int i = 0; i < count; ++i)
        out.append(row(i));
    return out;
}

TEST(ResultPages, ComparesCompleteAnswersWithTheAnnouncedCount)
{
    const QList<ResultColumn> columns{ResultColumn(u"n"_s, u"FIXED"_s)};
    try {
        // Ten rows fit the limit of 10 and paging was not stopped, so the answer claims to be
        // complete and 10 against the announced 12 is an error.
        ResultPages{10, rows(10), false}.result(columns, 12);
        FAIL() << "no mismatch";
    } catch (const ResultPages::Mismatch &mismatch) {
        EXPECT_EQ(mismatch.message(), u"expected 12 rows, received 10"_s);
        EXPECT_EQ(mismatch, ResultPages::Mismatch(12, 10));
    }

    // The eleventh row is over the limit: it is cut off, the result is marked truncated, and the
    // announced 3 is no longer compared.
    const ResultSet cut = ResultPages{10, rows(11), false}.result(columns, 3);
    EXPECT_EQ(cut.rows, rows(10));
    EXPECT_TRUE(cut.isTruncated);
    EXPECT_EQ(cut.columns.first().type, u"fixed"_s);

    // The true says that paging stopped early, so 4 rows of an announced 40 is a truncated result
    // and not a mismatch.
    const ResultSet stopped = ResultPages{10, rows(4), true}.result(columns, 40);
    EXPECT_EQ(stopped.rows.size(), 4);
    EXPECT_TRUE(stopped.isTruncated);

    const ResultSet whole = ResultPages{10, rows(7), false}.result(columns, 7);
    EXPECT_EQ(whole.rows, rows(7));
    EXPECT_FALSE(whole.isTruncated);
    // Without an announced count there is nothing to compare, and seven rows under the limit count
    // as whole.
    EXPECT_FALSE((ResultPages{10, rows(7), false}.result(columns, std::nullopt).isTruncated));
}

// A provider whose default place is fixed, to check the shared scope rules.
class PlaceProvider : public SQLWarehouseProvider {
public:
    MonitorKind customSQL() const override { return {}; }
    MonitorKind validation() const override { return {}; }
    SQLDialect dialect() const override { return plainDialect(); }
    SQLPlace defaults(const std::optional<QString> &connector) const override
    {
        asked = connector;
        return SQLPlace{connector.value_or(u"main"_s), u"wh"_s, u"shop"_s, u"public"_s};
    }
    // Keeps the connector name that scope() passed on; mutable because defaults() is const.
    mutable std::optional<QString> asked;
};

TEST(SQLWarehouseProvider, ScopeTakesTheMonitorsOwnPlaceFirst)
{
    PlaceProvider provider;
    WatchDefinition definition;
    definition.body = u"SELECT * FROM orders"_s;
    // The definition names no place, so connector, database and schema come from defaults(), and
    // the bare table name is completed from them.
    EXPECT_EQ(provider.scope(definition),
              (SQLScope{u"main"_s, u"shop"_s, u"public"_s, {u"shop.public.orders"_s}}));
    EXPECT_EQ(provider.asked, std::nullopt);

    // The monitor's own values now win over shop and public, in the scope and in the completed
    // table name alike.
    definition.connection = u"prod"_s;
    definition.database = u"sales"_s;
    definition.schema = u"eu"_s;
    EXPECT_EQ(provider.scope(definition), (SQLScope{u"prod"_s, u"sales"_s, u"eu"_s, {u"sales.eu.orders"_s}}));
    EXPECT_EQ(provider.asked, u"prod"_s);
    EXPECT_EQ(provider.scopeContext(definition),
              (QList<ItemDetailFact>{{u"Database"_s, u"sales.eu"_s}, {u"Table"_s, u"sales.eu.orders"_s}}));
    // PlaceProvider does not override cost, so the base class answers here, with no estimate.
    EXPECT_EQ(provider.cost(SQLPlace{}, 60), std::nullopt);
}

} // namespace
