// The engine against the real database servers scripts/test starts: a
// monitor's baseline and new rows on PostgreSQL, and validation rules whose
// values hold quotes and backslashes on PostgreSQL and MariaDB.

#include "PreparedProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "SQL/SQLServerProviders.h"
#include "TestSupport/TestSupport.h"
#include "Transports/WireStream.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ValidationRules.h"
#include "Watch/WatchCheck.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchFileParser.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the engine against live servers whose addresses and accounts come from the test settings.
// In the first test psql creates and fills a scratch database as superuser, while the engine reads
// it through a PostgresProvider under an ordinary account; a WatchRunner then compares successive
// runs through its state store, so the order of inserts and runs matters. The second test turns
// validation rules into SQL, puts that into a MonitorDraft and runs it with WatchProbe on both
// servers. Times are passed to the runner as arguments, so no test sleeps between checks.
QString setting(const char *name)
{
    return TestSupport::serverSetting(name);
}

// Runs SQL as the server's superuser through psql, which the PostgreSQL
// packages install beside the server; the engine itself only ever reads.
void psql(const QString &database, const QString &sql)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The PostgreSQL client library reads the password from here, so psql neither prompts nor
    // shows it among its arguments.
    environment.insert(u"PGPASSWORD"_s, setting("QUENLARK_TEST_PG_PASSWORD"));
    environment.insert(u"PGCONNECT_TIMEOUT"_s, u"10"_s);
    process.setProcessEnvironment(environment);
    // The three-argument arg() replaces all markers in one pass, so a percent sign inside a
    // setting is not taken for another marker.
    const QString target = u"host=%1 port=%2 dbname=%3 user=postgres sslmode=require"_s.arg(
        setting("QUENLARK_TEST_PG_HOST"), setting("QUENLARK_TEST_PG_PORT"), database);
    // -X skips the user's psqlrc, so personal settings cannot change the run. Several statements
    // in one -c string run as a single transaction.
    process.start(u"psql"_s, {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-d"_s, target, u"-c"_s, sql});
    // These assertions return from psql() only. The test is marked failed, but its caller
    // continues.
    ASSERT_TRUE(process.waitForFinished(60000)) << "psql did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A database of its own for one test, so the rows it adds meet no other test.
struct ScratchDatabase {
    // The process id keeps test processes running side by side apart: process 4211 uses
    // quenlark_engine_4211. Letters, digits and underscores need no quoting in the SQL below.
    QString name = u"quenlark_engine_"_s + QString::number(QCoreApplication::applicationPid());

    ScratchDatabase()
    {
        // Clears a leftover from an earlier process with the same id. The drop and the create need
        // separate psql calls, because PostgreSQL refuses either inside a transaction block.
        psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + name + u" WITH (FORCE)"_s);
        psql(u"postgres"_s, u"CREATE DATABASE "_s + name + u" OWNER "_s + setting("QUENLARK_TEST_PG_SCRAM_USER"));
    }
    // FORCE ends sessions that are still open on the database; without it a lingering connection
    // would make the drop fail.
    ~ScratchDatabase() { psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + name + u" WITH (FORCE)"_s); }
};

// What a provider needs to connect: a store in a temporary folder, secrets held in memory and a
// wire. The member order matters, since the store's initializer uses `dir` and `secrets`, which
// must be built before it.
struct Connectors {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    LocalConnectorStore store{dir.filePath(u"connectors.json"_s), secrets};
    std::shared_ptr<URLSessionWire> wire = std::make_shared<URLSessionWire>();

    Connectors() { wire->caFile = setting("QUENLARK_TEST_DB_CA"); }
};

// Parses a monitor file for tests that expect it to be valid. ASSERT macros cannot be used in a
// function that returns a value, so a parse error is recorded with ADD_FAILURE and an empty
// definition is returned.
WatchDefinition monitor(const QString &text, const QString &id)
{
    WatchFileResult parsed = WatchFileParser::parse(id, text, QTimeZone::utc());
    if (const auto *error = std::get_if<WatchFileError>(&parsed)) {
        ADD_FAILURE() << error->message().toStdString();
        return {};
    }
    return std::get<WatchDefinition>(parsed);
}

// One value per row in row order, so comparing the result with a list checks the order as well as
// the content.
QStringList column(const QList<NewRow> &rows, const QString &name)
{
    QStringList values;
    for (const NewRow &row : rows)
        values.append(row.values().value(name));
    return values;
}

TEST(EngineServers, APostgresMonitorReportsExactlyTheInsertedRows)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    ScratchDatabase database;
    // The table belongs to the superuser that psql logs in as. Owning the database gives the
    // engine's account no right to read it, hence the GRANT.
    psql(database.name, u"CREATE TABLE events (id integer PRIMARY KEY, title text, at timestamptz);"
                        u"GRANT SELECT ON events TO "_s + setting("QUENLARK_TEST_PG_SCRAM_USER") +
                            u";INSERT INTO events VALUES (1, 'start', '2026-03-01 09:00+00'),"
                            u" (2, 'build', '2026-03-01 09:05+00'), (3, 'test', '2026-03-01 09:10+00')"_s);

    Connectors c;
    auto postgres = std::make_shared<PostgresProvider>(c.store, c.wire);
    postgres->add({{u"name"_s, u"main"_s},
                   {u"host"_s, setting("QUENLARK_TEST_PG_HOST")},
                   {u"port"_s, port},
                   {u"database"_s, database.name},
                   {u"user"_s, setting("QUENLARK_TEST_PG_SCRAM_USER")},
                   {u"password"_s, setting("QUENLARK_TEST_PG_PASSWORD")}});

    QTemporaryDir stateDir;
    // Carries what a monitor has seen from one run to the next. Moving or removing a run below
    // changes what the later ones report.
    auto store = std::make_shared<WatchStateStore>(stateDir.filePath(u"state.json"_s));
    const WatchRunner runner(store);
    const QString newRows =
        u"-- name: Events\n-- kind: postgres.custom-sql\n-- key: id\n\nSELECT id, title, at FROM events ORDER BY id\n"_s;
    // The threshold lies between the two states of the table: three rows stay quiet, five fire.
    const QString rowCount = u"-- name: Busy\n-- kind: postgres.custom-sql\n-- alert: count > 4\n\nSELECT id FROM events\n"_s;
    const WatchDefinition events = monitor(newRows, u"events.sql"_s);
    const WatchDefinition busy = monitor(rowCount, u"busy.sql"_s);
    const QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());

    const WatchRunOutcome baseline = runner.run(events, *postgres, start);
    EXPECT_TRUE(baseline.isBaseline);
    EXPECT_EQ(baseline.matchCount, 3);
    EXPECT_EQ(column(baseline.latestRows, u"title"_s), (QStringList{u"start"_s, u"build"_s, u"test"_s}));
    EXPECT_FALSE(runner.run(busy, *postgres, start).fired());

    // Inserted as 5 then 4, but the query orders by id, so the new rows come back as 4, 5. Keys 1
    // to 3 were in the baseline, which leaves two entered rows.
    psql(database.name, u"INSERT INTO events VALUES (5, 'deploy', now()), (4, 'review', NULL)"_s);
    const WatchRunOutcome compared = runner.run(events, *postgres, start.addSecs(900));
    EXPECT_FALSE(compared.isBaseline);
    EXPECT_EQ(compared.enteredCount, 2);
    EXPECT_EQ(column(compared.newRows, u"id"_s), (QStringList{u"4"_s, u"5"_s}));
    // Row 4 comes first, and its SQL NULL is shown as the text NULL.
    EXPECT_EQ(column(compared.newRows, u"at"_s).value(0), u"NULL"_s);
    EXPECT_EQ(compared.unacknowledged, 2);

    const WatchRunOutcome fired = runner.run(busy, *postgres, start.addSecs(900));
    EXPECT_TRUE(fired.fired());
    EXPECT_EQ(fired.newRows.value(0).title, u"Row count is 5, greater than 4"_s);

    // Nothing new: quiet. A changed definition: a new baseline.
    EXPECT_EQ(runner.run(events, *postgres, start.addSecs(1800)).enteredCount, 0);
    // replace() edits in place, so it works on a copy and leaves `newRows` intact for the check
    // below. The file id stays events.sql: only the key line differs, and that is enough for a new
    // baseline.
    const WatchDefinition titled = monitor(QString(newRows).replace(u"-- key: id"_s, u"-- key: id, title"_s), u"events.sql"_s);
    EXPECT_TRUE(runner.run(titled, *postgres, start.addSecs(2700)).isBaseline);

    // The command line's check of the same file, over a scratch store.
    QTemporaryDir scratch;
    const WatchCheck checker(ConnectorRegistry({postgres}),
                             WatchRunner(std::make_shared<WatchStateStore>(scratch.filePath(u"state.json"_s))));
    const WatchCheckResult checked = checker.check(u"events.sql"_s, newRows, start);
    EXPECT_TRUE(checked.passed()) << checked.outcome.message.toStdString();
    // Counts every row the query matches, all five, and not only the new ones.
    EXPECT_EQ(checked.outcome.matching, 5);
    // The text parses, but the server does not know the column. The reported line counts from the
    // top of the file: name is 1, kind is 2, the blank line is 3 and the SELECT is 4.
    const WatchCheckResult broken =
        checker.check(u"broken.sql"_s, u"-- name: B\n-- kind: postgres.custom-sql\n\nSELECT nope FROM events\n"_s, start);
    EXPECT_EQ(broken.outcome.outcomeCase, WatchCheckResult::Outcome::Case::invalid);
    EXPECT_EQ(broken.outcome.line, 4);
}

// A value with a quote and a trailing backslash finds its row on each server,
// quoted as that server reads texts.
TEST(EngineServers, ValidationValuesWithBackslashesMatchOnEachServer)
{
    QString pgPort;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", pgPort);
    QString mariadbPort;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_MARIADB_PORT", mariadbPort);

    Connectors c;
    auto postgres = std::make_shared<PostgresProvider>(c.store, c.wire);
    auto mysql = std::make_shared<MySQLProvider>(c.store, c.wire);
    postgres->add({{u"name"_s, u"pg"_s},
                   {u"host"_s, setting("QUENLARK_TEST_PG_HOST")},
                   {u"port"_s, pgPort},
                   {u"database"_s, setting("QUENLARK_TEST_PG_DATABASE")},
                   {u"user"_s, setting("QUENLARK_TEST_PG_SCRAM_USER")},
                   {u"password"_s, setting("QUENLARK_TEST_PG_PASSWORD")}});
    mysql->add({{u"name"_s, u"maria"_s},
                {u"host"_s, setting("QUENLARK_TEST_MARIADB_HOST")},
                {u"port"_s, mariadbPort},
                {u"database"_s, setting("QUENLARK_TEST_MARIADB_DATABASE")},
                {u"user"_s, setting("QUENLARK_TEST_MARIADB_NATIVE_USER")},
                {u"password"_s, setting("QUENLARK_TEST_MARIADB_PASSWORD")}});
    const ConnectorRegistry registry({postgres, mysql});

    struct Case {
        QString kind;
        QString table; // a derived table of two texts, the first "O'Neil\" with one backslash
    };
    // The backslash is built from its character code, because a literal one is an escape in
    // MariaDB's default mode and an ordinary character in PostgreSQL's. Joining differs too: ||
    // means OR in MariaDB by default, so that side uses CONCAT.
    const QList<Case> cases{
        {u"postgres.validation"_s,
         u"(SELECT 'O''Neil' || chr(92) AS v UNION ALL SELECT 'plain') AS t"_s},
        {u"mysql.validation"_s,
         u"(SELECT CONCAT('O''Neil', CHAR(92)) AS v UNION ALL SELECT 'plain') AS t"_s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.kind.toStdString());
        // The C++ literal holds one backslash at its end. If it were quoted wrongly for the
        // server, it could swallow the closing quote or match no row.
        const ValidationRule equal{each.table, u"v"_s, ValidationRule::Condition::equal, u"O'Neil\\"_s};
        const ValidationRule notIn{each.table, u"v"_s, ValidationRule::Condition::notInSet, u"O'Neil\\, x\\y"_s};
        for (const auto &[rule, expected] : QList<std::pair<ValidationRule, QString>>{{equal, u"O'Neil\\"_s},
                                                                                       {notIn, u"plain"_s}}) {
            MonitorDraft draft;
            draft.name = u"Rule"_s;
            draft.kind = each.kind;
            // The kind is passed in because it decides how the value is quoted; the same kind on
            // the draft selects the provider in the registry.
            draft.sql = rule.sql(each.kind);
            ASSERT_EQ(draft.problem(), std::nullopt);
            const ResultSet rows = WatchProbe::run(draft, registry);
            // Must stop here on a wrong count, since the next line reads the first row.
            ASSERT_EQ(rows.rows.size(), 1) << draft.sql.toStdString();
            EXPECT_EQ(rows.rows[0].value(0), expected);
        }
    }
}

} // namespace
