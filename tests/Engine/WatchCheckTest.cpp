// A monitor file checked end to end, with the line to blame for each problem.

#include "PreparedProvider.h"

#include "Support/URLError.h"
#include "Watch/WatchCheck.h"
#include "Connectors/WatchFileError.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Outcome = WatchCheckResult::Outcome;

// A fixed time in UTC keeps the checks independent of the clock and the zone of the machine.
const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

// Each provider covers one connector situation: shop has a default and a second connector, crm has
// one that is not the default, and postgres has none. Declaration order matters here, because the
// store's path comes from the scratch folder and the checker takes the store and the three
// providers.
struct Check : ::testing::Test {
    QTemporaryDir scratch;
    std::shared_ptr<WatchStateStore> store = std::make_shared<WatchStateStore>(scratch.filePath(u"state.json"_s));
    std::shared_ptr<PreparedProvider> shop = std::make_shared<PreparedProvider>(
        u"shop"_s, u"Shop"_s, QList<MonitorKind>{testKind(u"shop"_s, u"orders"_s)},
        QList<Connector>{{u"shop"_s, u"main"_s, std::nullopt, true, std::nullopt},
                         {u"shop"_s, u"eu"_s, std::nullopt, false, std::nullopt}});
    std::shared_ptr<PreparedProvider> crm = std::make_shared<PreparedProvider>(
        u"crm"_s, u"CRM"_s, QList<MonitorKind>{testKind(u"crm"_s, u"deals"_s), testKind(u"crm"_s, u"notes"_s)},
        QList<Connector>{{u"crm"_s, u"sales"_s, std::nullopt, false, std::nullopt}});
    std::shared_ptr<PreparedProvider> postgres = std::make_shared<PreparedProvider>(
        u"postgres"_s, u"PostgreSQL"_s, QList<MonitorKind>{testKind(u"postgres"_s, u"custom-sql"_s)});
    WatchCheck checker{ConnectorRegistry({shop, crm, postgres}), WatchRunner(store)};

    WatchCheckResult check(const QString &text) { return checker.check(u"orders.sql"_s, text, now); }
};

TEST_F(Check, ARunningCheckPassesAndRecordsABaseline)
{
    shop->answer(table({u"id"_s}, {{u"1"_s}, {u"2"_s}}));
    const WatchCheckResult result = check(u"-- name: Orders\n-- kind: shop.orders\n-- connector: eu\n\nselect 1\n"_s);
    EXPECT_TRUE(result.passed());
    EXPECT_EQ(result.file, u"orders.sql"_s);
    EXPECT_EQ(result.name, u"Orders"_s);
    EXPECT_EQ(result.kind, u"shop.orders"_s);
    EXPECT_EQ(result.connector, u"eu"_s);
    // The outcome holds the number of rows, the kind's nouns and the warnings. The run also saved
    // its baseline: two rows give two remembered keys, under the file's id.
    EXPECT_EQ(result.outcome, Outcome::ran(2, {u"order"_s, u"orders"_s}, {}));
    EXPECT_EQ(shop->tags, QStringList{u"quenlark:orders.sql"_s});
    ASSERT_TRUE(store->state(u"orders.sql"_s));
    EXPECT_EQ(store->state(u"orders.sql"_s)->keys.size(), 2);

    // Truncated: nothing compared, but the check still passes with the warning.
    shop->answer(table({u"id"_s}, {{u"1"_s}}, true));
    const WatchCheckResult cut = check(u"-- name: Orders\n-- kind: shop.orders\n\nselect 1\n"_s);
    EXPECT_TRUE(cut.passed());
    EXPECT_EQ(cut.outcome.warnings,
              QStringList{u"More than the 1 rows fetched match, so nothing is compared. Narrow the query."_s});
}

TEST_F(Check, FileProblemsNameTheirLine)
{
    struct Case {
        const char *what;
        QString text;
        std::optional<qint64> line;
    };
    const QList<Case> cases{
        {"invalid value", u"-- name: X\n-- kind: shop.orders\n-- every: 5x\n\nselect 1\n"_s, 3},
        {"set twice, the later line",
         u"-- name: X\n-- kind: shop.orders\n-- every: 5m\n-- title: t\n-- Every : 5x\n\nselect 1\n"_s, 5},
        {"lines ending in CR LF", u"-- name: X\r\n-- kind: shop.orders\r\n\r\n-- alert: most\r\nselect 1\r\n"_s, 4},
        {"no statement", u"-- name: X\n-- kind: shop.orders\n"_s, std::nullopt},
        {"not read-only",
         u"-- name: X\n-- kind: postgres.custom-sql\n-- every: 5m\n--\n-- a note\n\ndelete from orders\n"_s, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WatchCheckResult result = check(c.text);
        // The expected message is taken from the parser itself, so these cases pin the line and
        // the way the error is passed on, and a change of wording does not break them.
        const WatchFileResult parsed = WatchFileParser::parse(u"orders.sql"_s, c.text, QTimeZone::utc());
        ASSERT_TRUE(std::holds_alternative<WatchFileError>(parsed));
        EXPECT_EQ(result.outcome, Outcome::invalid(std::get<WatchFileError>(parsed).message(), c.line));
        EXPECT_EQ(result.name, std::nullopt);
        EXPECT_EQ(result.kind, std::nullopt);
        EXPECT_FALSE(result.passed());
    }
    // A file that does not parse has to be turned away before its provider is asked.
    EXPECT_TRUE(shop->tags.isEmpty());
}

TEST_F(Check, UnknownProvidersAndKindsAreNamedWithWhatExists)
{
    const WatchCheckResult provider = check(u"-- name: X\n-- kind: nope.thing\n-- every: 5m\n\nselect 1\n"_s);
    // The providers are listed in the order of the registry. The kind stays in the result even
    // though nobody owns it, because the file itself did parse.
    EXPECT_EQ(provider.outcome,
              Outcome::invalid(u"Unknown kind \"nope.thing\": no provider \"nope\". Providers: shop, crm, postgres."_s, 2));
    EXPECT_EQ(provider.kind, u"nope.thing"_s);

    // Without a kind line the default kind's provider is missing, and no line can be named.
    const WatchCheckResult unnamed = check(u"-- name: X\n\nselect 1\n"_s);
    EXPECT_EQ(unnamed.outcome, Outcome::invalid(u"Unknown kind \"snowflake.custom-sql\": no provider \"snowflake\". "
                                                u"Providers: shop, crm, postgres."_s,
                                                std::nullopt));

    const WatchCheckResult kind = check(u"-- kind: crm.calls\n-- name: X\n\nselect 1\n"_s);
    EXPECT_EQ(kind.outcome, Outcome::invalid(u"CRM has no kind \"crm.calls\". Kinds: crm.deals, crm.notes."_s, 1));
}

TEST_F(Check, TheProvidersQueryProblemPointsAtTheQuery)
{
    shop->problem = u"Write a filter, not SQL."_s;
    const WatchCheckResult result = check(u"-- name: X\n-- kind: shop.orders\n\n\nstatus:open\n"_s);
    EXPECT_EQ(result.outcome, Outcome::invalid(u"Write a filter, not SQL."_s, 5));
}

TEST_F(Check, AMissingConnectorNamesTheOnesThatExist)
{
    // A missing connector is an outcome of its own, not an invalid file: it names the provider and
    // blames no line. The default is never used in place of a connector that was named but does
    // not exist.
    EXPECT_EQ(check(u"-- name: X\n-- kind: shop.orders\n-- connector: us\n\nselect 1\n"_s).outcome,
              Outcome::connectorMissing(u"No Shop connector named \"us\". Available: main, eu."_s, u"shop"_s));
    EXPECT_EQ(check(u"-- name: X\n-- kind: postgres.custom-sql\n-- connector: db\n\nselect 1\n"_s).outcome,
              Outcome::connectorMissing(u"No PostgreSQL connector named \"db\". Available: none."_s, u"postgres"_s));
    // Connectors exist, but none is the default.
    EXPECT_EQ(check(u"-- name: X\n-- kind: crm.deals\n\nselect 1\n"_s).outcome,
              Outcome::connectorMissing(u"No CRM connector yet, and the monitor names none."_s, u"crm"_s));
    EXPECT_TRUE(shop->tags.isEmpty());
}

TEST_F(Check, RunFailuresAreClassified)
{
    const QString text = u"-- name: X\n-- kind: shop.orders\n-- every: 5m\n-- sound: none\n-- alert: new-rows\n-- key: id\nselect *\n"_s;
    shop->answer([](const WatchDefinition &) -> QueryAnswer {
        throw MessageError(u"Column \"x\" does not exist."_s, CheckErrorCategory::query);
    });
    EXPECT_EQ(check(text).outcome, Outcome::invalid(u"Column \"x\" does not exist."_s, 7));

    // A timeout says nothing about the file, so the outcome is "could not run" with a category and
    // without a line. The error is captured by value, which lets the function throw a fresh copy
    // on each call.
    const URLError timeout(URLError::Code::timedOut, u"shop.example.com"_s);
    shop->answer([timeout](const WatchDefinition &) -> QueryAnswer { throw timeout; });
    EXPECT_EQ(check(text).outcome, Outcome::couldNotRun(timeout.message(), CheckErrorCategory::timeout));

    // A missing key column is the monitor's own configuration.
    shop->answer(table({u"sku"_s}, {{u"1"_s}}));
    const WatchCheckResult missing = check(text);
    EXPECT_EQ(missing.outcome, Outcome::couldNotRun(u"Key column ID is not in the result. Columns: sku."_s,
                                                    CheckErrorCategory::configuration));
}

TEST(CheckLines, FindersCountLineBreaksLikeTheParser)
{
    const QString text = u"-- name: A\r\n-- kind: x.y\u2028-- KIND: x.z\r-- title: t\n\n  \nselect 1\n-- kind: later\n"_s;
    EXPECT_EQ(WatchCheck::queryLine(text), 7);
    EXPECT_EQ(WatchCheck::headerLine(u"kind"_s, text), 3);
    EXPECT_EQ(WatchCheck::headerLine(u"name"_s, text), 1);
    EXPECT_EQ(WatchCheck::headerLine(u"sound"_s, text), std::nullopt);
    EXPECT_EQ(WatchCheck::queryLine(u"-- only a header\n"_s), std::nullopt);
    EXPECT_EQ(WatchCheck::headerLine(u"name"_s, u"-- a: b\n-- name: c"_s), 2);

    // Each error chooses its finder: an unknown kind points at the kind line, a refused statement
    // at the query, an invalid value at the line of its own key. A missing statement has nowhere
    // to point.
    EXPECT_EQ(WatchCheck::line(WatchFileError::unknownKind(u"x.y"_s), text), 3);
    EXPECT_EQ(WatchCheck::line(WatchFileError::notReadOnly(u"DELETE"_s), text), 7);
    EXPECT_EQ(WatchCheck::line(WatchFileError::invalidValue(u"title"_s, u"t"_s, u"r"_s), text), 4);
    EXPECT_EQ(WatchCheck::line(WatchFileError::noStatement(), text), std::nullopt);
}

} // namespace
