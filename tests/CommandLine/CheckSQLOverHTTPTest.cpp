// "--check" of the SQL services reached over HTTPS: the real quenlark
// executable reaches a Databricks workspace and a ClickHouse Cloud service
// under their host names, served from loopback fixture servers with a test
// authority, with each connector's secret in the test session's keyring.

#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the real program against two fixture services and checks which SQL is sent, which is
// refused beforehand and how each answer is reported. Each test sets up its routes, writes a
// connector and watches into a temporary home and stores a secret. It then calls one shared
// function that runs the child and hands back its output, error text and exit code. The server's
// list of recorded requests shows that refused statements never left the program. The file helper
// makes the parent folder and returns void, as ASSERT_TRUE requires.
void writeSQLOverHTTPFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Both tests ask this before touching the keyring. An unset variable reads as an empty string and
// so gives false.
bool sqlOverHTTPKeyring()
{
    return qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") == u"1";
}

// The exit code starts at -1, so a run that never finished cannot be mistaken for the 0 or 1 of a
// completed check.
struct SQLOverHTTPRun {
    QString out;
    QString err;
    int exitCode = -1;
};

// Runs the check to its end and collects what it printed. It returns a value, so it cannot use
// ASSERT macros; a child that fails to start or takes over 60 seconds gives the default result
// instead. The caller then still removes its secret, and its comparisons fail on the empty output
// and -1.
SQLOverHTTPRun sqlOverHTTPCheck(const QString &home, const QString &caFile, const QString &connectTo)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), caFile);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), connectTo);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    // Leaving here destroys the QProcess, which kills a child that is still running.
    if (!process.waitForFinished(60000))
        return {};
    return {QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()),
            process.exitCode()};
}

// Six watches cover three outcomes: answered by the service, failed by the service, and refused
// before sending. The connector is keyed by a token, which one of the answers repeats.
TEST(CheckSQLOverHTTP, DatabricksStatementsAndAWriteRefused)
{
    if (!sqlOverHTTPKeyring()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "dapiCLI0123456789";
    const QString host = QStringLiteral("dbc-cli0test-1a2b.cloud.databricks.com");
    WebTest::HostedServiceFixture workspace(host);
    // The checks run in order: token first, then warehouse, then the statement's text. A request
    // that reaches the last answer has therefore passed the first two.
    workspace.routes().Post("/api/2.0/sql/statements", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        // The body is searched as plain text, so the warehouse from the connector's settings must
        // arrive in compact JSON, with no space after the colon.
        if (req.body.find("\"warehouse_id\":\"w1\"") == std::string::npos) {
            res.status = 404;
            res.set_content(R"({"error_code":"RESOURCE_DOES_NOT_EXIST","message":"no warehouse"})", "application/json");
            return;
        }
        // The statement fails inside an ordinary 200 answer, so the program has to read the state
        // instead of relying on the HTTP status. The message repeats the token, and the report
        // must show <redacted> in its place.
        if (req.body.find("missing_table") != std::string::npos) {
            res.set_content(R"({"statement_id":"s-2","status":{"state":"FAILED","sql_state":"42P01","error":)"
                            R"({"message":"[TABLE_OR_VIEW_NOT_FOUND] missing_table; token )" + token + R"("}}})",
                            "application/json");
            return;
        }
        // The success answer carries the column names the watch asks for and two rows, which
        // become the 2 matching rows of Orders.
        res.set_content(R"({"statement_id":"s-1","status":{"state":"SUCCEEDED"},"manifest":{"schema":{"columns":[)"
                        R"({"name":"ORDER_ID","type_name":"LONG"},{"name":"CUSTOMER","type_name":"STRING"}]},)"
                        R"("total_row_count":2},"result":{"data_array":[["1","Ann"],["2","Bo"]]}})",
                        "application/json");
    });
    // The REST kinds read the pipelines and alerts interfaces.
    workspace.routes().Get("/api/2.0/pipelines", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        // One pipeline with two updates, FAILED and COMPLETED. The watch's status:failed keeps the
        // first only, so the report counts 1.
        res.set_content(R"({"statuses":[{"pipeline_id":"p1","name":"Sales","latest_updates":[)"
                        R"({"update_id":"u1","state":"FAILED"},{"update_id":"u0","state":"COMPLETED"}]}]})",
                        "application/json");
    });
    workspace.routes().Get("/api/2.0/alerts", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        // Again one hit and one miss: state:triggered matches Revenue drop and leaves out the
        // alert whose state is OK.
        res.set_content(R"({"alerts":[{"id":"a1","display_name":"Revenue drop","evaluation":{"state":"TRIGGERED"}},)"
                        R"({"id":"a2","display_name":"Fine","evaluation":{"state":"OK"}}]})",
                        "application/json");
    });
    workspace.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The unique folder name goes into the connector's name, so the keyring account belongs to
    // this run alone.
    const QString name = QStringLiteral("dbx-") + QFileInfo(home).fileName();
    writeSQLOverHTTPFile(home + QStringLiteral("/connectors.json"),
                         QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"databricks\",\"settings\":{"
                                        "\"host\":\"%2\",\"warehouse\":\"w1\"}}]")
                             .arg(name, host)
                             .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("databricks/") + name;
    secrets->setSecret(QString::fromStdString(token), account);

    writeSQLOverHTTPFile(home + QStringLiteral("/watches/orders.sql"),
                         "-- name: Orders\n-- kind: databricks.custom-sql\n"
                         "SELECT order_id AS ORDER_ID, customer AS CUSTOMER FROM main.sales.orders\n");
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/missing.sql"),
                         "-- name: Missing\n-- kind: databricks.custom-sql\nSELECT * FROM missing_table\n");
    // DROP stands inside a string here, so the refusal rests on the statement's first word,
    // EXECUTE, and not on finding a forbidden word further on.
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/writes.sql"),
                         "-- name: Writes\n-- kind: databricks.custom-sql\nEXECUTE IMMEDIATE 'DROP TABLE t'\n");
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/pipelines.sql"),
                         "-- name: Pipelines\n-- kind: databricks.pipeline-updates\nstatus:failed\n");
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/alerts.sql"),
                         "-- name: Alerts\n-- kind: databricks.sql-alerts\nstate:triggered\n");
    // A raw literal ends at its next quote, backslash or not.
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/raw.sql"),
                         "-- name: Raw\n-- kind: databricks.custom-sql\nSELECT r'\\' AS a FROM t WHERE MERGE --'\n");

    // The files, the secret and the started server must all exist by now, as the child reads them
    // as soon as it runs.
    const SQLOverHTTPRun run = sqlOverHTTPCheck(home, workspace.caFile(), workspace.connectTo());
    secrets->removeSecret(account);

    EXPECT_EQ(run.err, QString());
    // Three of the six watches fail, which makes the exit code 1 while the other three still
    // report their results.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_EQ(run.out,
              QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                  + QStringLiteral("\u2713 Alerts (alerts.sql): ran OK, 1 matching triggered alert\n")
                  + QStringLiteral("\u2717 Missing (missing.sql): the file is invalid (line 3): "
                                   "[TABLE_OR_VIEW_NOT_FOUND] missing_table; token <redacted> (SQLSTATE 42P01)\n")
                  + QStringLiteral("\u2713 Orders (orders.sql): ran OK, 2 matching rows\n")
                  + QStringLiteral("\u2713 Pipelines (pipelines.sql): ran OK, 1 matching failed update\n")
                  + QStringLiteral("\u2717 Raw (raw.sql): the file is invalid (line 3): Monitors only read: this "
                                   "SQL uses MERGE. Quote a column of that name in backticks.\n")
                  + QStringLiteral("\u2717 writes.sql: the file is invalid (line 3): Watches only run SELECT, WITH or "
                                   "SHOW; this one starts with EXECUTE.\n"))
        << run.out.toStdString();
    // The refused write sent nothing: two statements and the two REST reads
    // reached the workspace.
    EXPECT_EQ(workspace.server().requests().size(), 4u);
}

// Three watches lead to two requests: one is refused from its text alone. The remaining two must
// ask for read-only execution in their address.
TEST(CheckSQLOverHTTP, ClickHouseReadOnlyRequests)
{
    if (!sqlOverHTTPKeyring()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    // The password contains a space, so it has to reach the header exactly as stored, without
    // being trimmed or encoded.
    const std::string password = "chCLI password";
    const QString host = QStringLiteral("cli0test.eu-west-1.aws.clickhouse.cloud");
    WebTest::HostedServiceFixture service(host);
    // The route matches the path alone; the query string that follows it is checked from the
    // recorded requests at the end.
    service.routes().Post("/", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("X-ClickHouse-Key") != password) {
            res.status = 516;
            return;
        }
        // The disk watch is recognised by the system table it reads. Its row has 2.00 GiB free of
        // 48.00 GiB, about 4.2 percent, which is under below:10% and gives one low disk.
        if (req.body.find("system.disks") != std::string::npos) {
            res.set_content(R"({"meta":[{"name":"DISK","type":"String"},{"name":"PATH","type":"String"},)"
                            R"({"name":"FREE_PERCENT","type":"Float64"},{"name":"FREE","type":"String"},)"
                            R"({"name":"TOTAL","type":"String"}],"data":[["default","/var/lib/clickhouse/","4.2",)"
                            R"("2.00 GiB","48.00 GiB"]],"rows":1})",
                            "application/json");
            return;
        }
        // The raw string needs the delimiter J because DateTime('UTC')" contains a closing bracket
        // followed by a quote, which would end a plain raw string early. The third row has a null
        // time and must still be counted, so the report says 3 rows.
        res.set_content(R"J({"meta":[{"name":"ORDER_ID","type":"UInt64"},{"name":"AT","type":"DateTime('UTC')"}],)J"
                        R"("data":[["1","2024-01-02 03:04:05"],["2","2024-01-02 03:04:06"],["3",null]],"rows":3})",
                        "application/json");
    });
    service.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("ch-") + QFileInfo(home).fileName();
    // The settings name no port, yet the mapping passed to the child below is for 8443, so the
    // program has to choose that port itself.
    writeSQLOverHTTPFile(home + QStringLiteral("/connectors.json"),
                         QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"clickhouse\",\"settings\":{"
                                        "\"host\":\"https://%2\",\"database\":\"shop\",\"user\":\"reader\"}}]")
                             .arg(name, host)
                             .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("clickhouse/") + name;
    secrets->setSecret(QString::fromStdString(password), account);

    writeSQLOverHTTPFile(home + QStringLiteral("/watches/orders.sql"),
                         "-- name: Orders\n-- kind: clickhouse.custom-sql\nSELECT order_id AS ORDER_ID, at AS AT FROM orders\n");
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/disks.sql"),
                         "-- name: Disks\n-- kind: clickhouse.disk-space\nbelow:10%\n");
    writeSQLOverHTTPFile(home + QStringLiteral("/watches/drop.sql"),
                         "-- name: Drop\n-- kind: clickhouse.custom-sql\nSELECT 1 --'\nDROP TABLE orders\n");

    // The mapping is put together by hand: host and port as the program sees them, then the
    // loopback address and port to use instead. The server's port is read after start().
    const SQLOverHTTPRun run = sqlOverHTTPCheck(
        home, service.caFile(), host + QStringLiteral(":8443:127.0.0.1:") + QString::number(service.server().port()));
    secrets->removeSecret(account);

    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    // Disks, drop, orders: the order of the file names again. The refused watch in the middle does
    // not stop the one after it.
    EXPECT_EQ(run.out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                           + QStringLiteral("\u2713 Disks (disks.sql): ran OK, 1 matching low disk\n")
                           + QStringLiteral("\u2717 Drop (drop.sql): the file is invalid (line 3): Monitors only "
                                            "read: this SQL uses DROP. Quote a column of that name in backticks.\n")
                           + QStringLiteral("\u2713 Orders (orders.sql): ran OK, 3 matching rows\n"))
        << run.out.toStdString();
    const auto requests = service.server().requests();
    // ASSERT, because the loop below would pass without checking anything if no request had been
    // recorded.
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 tests for a prefix. The three parameters must come first and in this
    // order, while others may follow them.
    for (const WebTest::RecordedRequest &r : requests)
        EXPECT_EQ(r.path.rfind("/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1", 0), 0u) << r.path;
}

} // namespace
