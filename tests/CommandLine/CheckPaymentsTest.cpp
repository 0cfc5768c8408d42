// "--check" of Stripe, dbt Cloud and Supabase monitors: the real quenlark
// executable reaches each service's host name, served from a loopback
// fixture server with a test authority, with the connector's secret in the
// test session's keyring.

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

// Runs the check for three services, one test each, with the shared steps in helpers: one writes
// files, one looks for the private keyring, and one starts the executable and returns its output
// and exit code as a value. Each test scripts its routes, starts the server, writes a connector
// and its watches, stores the secret, and then calls the run helper. The secret is removed
// straight after the run, before the comparisons. The expected reports cover refusals, capped
// lists and plain matches.
void writePaymentsFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Ends the helper, not the test, when the file cannot be opened.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Only answers the question. The skip and fail macros return from the function they stand in, so
// they have to stay in the tests.
bool paymentsKeyring()
{
    return qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") == u"1";
}

// Runs `quenlark --check` on the home against the fixture; the output.
struct PaymentsCheck {
    QString out;
    QString err;
    // Stays at -1 when the process does not finish in time. The tests expect 0 or 1, so such a run
    // fails them.
    int exitCode = -1;
};

// Returns the result by value and asserts nothing, because gtest's fatal assertions need a
// function that returns void. The caller therefore gets control back after a timeout too, and can
// remove its secret.
PaymentsCheck paymentsCheck(const QString &home, WebTest::HostedServiceFixture &fixture)
{
    QProcess process;
    // Inherits the session's variables, since the child must reach the same keyring as the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), fixture.caFile());
    QStringList routes;
    // Adds one route for each host of the fixture. The three tests have a single host each, so the
    // joined value holds one entry and no comma.
    for (const QString &host : fixture.hosts())
        routes.append(fixture.connectTo(host));
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), routes.join(u','));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    PaymentsCheck check;
    // After 60 seconds the defaults are returned: empty texts and exit code -1.
    if (!process.waitForFinished(60000))
        return check;
    check.out = QString::fromUtf8(process.readAllStandardOutput());
    check.err = QString::fromUtf8(process.readAllStandardError());
    check.exitCode = process.exitCode();
    return check;
}

TEST(CheckPayments, Stripe)
{
    // Leaves before a secret is stored when the private keyring is absent.
    if (!paymentsKeyring()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string key = "rk_live_CLI1234567890";
    WebTest::HostedServiceFixture stripe(QStringLiteral("api.stripe.com"));
    // Returns whether the handler may answer, having set 401 if not. Besides the key it demands
    // GET and one exact API version, so a change of either in the client shows up as a refusal.
    const auto authorised = [key](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + key && req.method == "GET"
            && req.get_header_value("Stripe-Version") == "2026-08-26.dahlia")
            return true;
        res.status = 401;
        return false;
    };
    // Two disputes in different currencies on one page; the report counts them as 2 without their
    // amounts.
    stripe.routes().Get("/v1/disputes", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"data":[{"id":"dp_1","amount":1005,"currency":"usd","reason":"fraudulent"},)"
                            R"({"id":"dp_2","amount":500,"currency":"jpy"}],"has_more":false})",
                            "application/json");
    });
    // Stripe says there is more, yet gives nothing to go on from.
    stripe.routes().Get("/v1/payouts", [&](const httplib::Request &req, httplib::Response &res) {
        // Stripe's lists continue from the id of the last object, and an empty page has none. The
        // client must stop here instead of asking for the same page again, and warn that the
        // result is incomplete: 0 payouts, with the warning about more than 0 rows.
        if (authorised(req, res))
            res.set_content(R"({"data":[],"has_more":true})", "application/json");
    });
    stripe.routes().Get("/v1/balance", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorised(req, res))
            return;
        // A 403 is reported as a permission problem with advice on the key, not as an invalid
        // file. The other two watches still run.
        res.status = 403;
        // The key is put into the message so that the report has something to redact.
        res.set_content("{\"error\":{\"message\":\"The key " + key + " may not read this.\"}}", "application/json");
    });
    stripe.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // Unique for each run through the temporary folder's name, and so is the keyring account made
    // from it.
    const QString name = QStringLiteral("stripe-") + QFileInfo(home).fileName();
    writePaymentsFile(home + QStringLiteral("/connectors.json"),
                      QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"stripe\",\"settings\":{"
                                     "\"mode\":\"live\"}}]")
                          .arg(name)
                          .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // Has to agree with the provider and name in connectors.json.
    const QString account = QStringLiteral("stripe/") + name;
    secrets->setSecret(QString::fromStdString(key), account);
    writePaymentsFile(home + QStringLiteral("/watches/disputes.sql"),
                      "-- name: Disputes\n-- kind: stripe.disputes\nlookback:3d\n");
    writePaymentsFile(home + QStringLiteral("/watches/payouts.sql"),
                      "-- name: Payouts\n-- kind: stripe.payouts\nlookback:7d\n");
    writePaymentsFile(home + QStringLiteral("/watches/balance.sql"),
                      "-- name: Balance\n-- kind: stripe.balance\nbelow:100 currency:usd\n");

    const PaymentsCheck check = paymentsCheck(home, stripe);
    // Removed whatever the run returned, a timeout included.
    secrets->removeSecret(account);
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // Balance was written last but is reported first: the report follows the file names, not the
    // order of writing.
    EXPECT_EQ(check.out.toStdString(),
              QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
               + QStringLiteral("\u2717 Balance (balance.sql): could not run (permission): The restricted key cannot "
                                "read Balance. Edit the key in Stripe (Developers \u203A API keys) and set Balance to "
                                "Read. Stripe says: The key <redacted> may not read this.\n")
               + QStringLiteral("\u2713 Disputes (disputes.sql): ran OK, 2 matching disputes\n")
               + QStringLiteral("\u2713 Payouts (payouts.sql): ran OK, 0 matching failed payouts\n"
                                "  warning: More than the 0 rows fetched match, so nothing is compared. Narrow the "
                                "query.\n"))
                  .toStdString());
    EXPECT_FALSE(check.out.contains(QString::fromStdString(key)));
}

TEST(CheckPayments, DbtCloud)
{
    if (!paymentsKeyring()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "dbtu_CLI1234567890";
    // The host is the one in the connector's address setting below. The two must stay equal, or
    // the request would miss the fixture.
    WebTest::HostedServiceFixture dbt(QStringLiteral("ab123.us1.dbt.com"));
    // Checks the token alone and sets 401 on a mismatch; the caller returns without adding to the
    // response.
    const auto authorised = [token](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Token " + token)
            return true;
        res.status = 401;
        return false;
    };
    // Runs of every job, each page full and inside the day, each offset its
    // own runs: five pages, then the cap.
    dbt.routes().Get("/api/v2/accounts/12345/runs/", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorised(req, res))
            return;
        // Only the watch with job:7 sends this parameter value. The plain "Not found." does not
        // name the job, so the "Job 7" in the report comes from the client.
        if (req.has_param("job_definition_id") && req.get_param_value("job_definition_id") == "7") {
            res.status = 404;
            res.set_content(R"({"detail":"Not found."})", "application/json");
            return;
        }
        // stoi throws on an empty value, so a list request for the other watch must carry an
        // offset, the first one included.
        const int offset = std::stoi(req.get_param_value("offset"));
        std::string page;
        // Builds 100 runs with falling ids that do not repeat between pages: offset 0 gives 900 to
        // 801, offset 400 gives 500 to 401. The date in 2099 keeps them recent whenever the test
        // is run. They carry no duration, and none counts as a long run.
        for (int i = 0; i < 100; ++i)
            page += std::string(i ? "," : "") + R"({"id":)" + std::to_string(900 - offset - i)
                    + R"(,"job_definition_id":42,"status":3,"created_at":"2099-01-01 10:00:00.123456+00:00"})";
        res.set_content(R"({"data":[)" + page + "]}", "application/json");
    });
    dbt.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("dbt-") + QFileInfo(home).fileName();
    writePaymentsFile(home + QStringLiteral("/connectors.json"),
                      QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"dbtcloud\",\"settings\":{"
                                     "\"account\":\"12345\",\"address\":\"https://ab123.us1.dbt.com\"}}]")
                          .arg(name)
                          .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("dbtcloud/") + name;
    secrets->setSecret(QString::fromStdString(token), account);
    // Asks for the one job that the route refuses.
    writePaymentsFile(home + QStringLiteral("/watches/failed.sql"),
                      "-- name: Failed runs\n-- kind: dbtcloud.runs\njob:7\n");
    writePaymentsFile(home + QStringLiteral("/watches/long.sql"),
                      "-- name: Long runs\n-- kind: dbtcloud.long-runs\nover:5m\n");

    const PaymentsCheck check = paymentsCheck(home, dbt);
    secrets->removeSecret(account);
    EXPECT_EQ(check.err, QString());
    EXPECT_EQ(check.exitCode, 1) << check.out.toStdString();
    // The warning speaks of the 500 rows fetched, five pages of 100, although 0 of them match. The
    // cap counts what was read, not what passed the over:5m filter.
    EXPECT_EQ(check.out.toStdString(),
              QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
               + QStringLiteral("\u2717 Failed runs (failed.sql): could not run (not found): Job 7 was not found, or "
                                "this token cannot see it.\n")
               + QStringLiteral("\u2713 Long runs (long.sql): ran OK, 0 matching long runs\n"
                                "  warning: More than the 500 rows fetched match, so nothing is compared. Narrow the "
                                "query.\n"))
                  .toStdString());
    // The number also shows that the 404 was not retried and that no page was read beyond the cap.
    EXPECT_EQ(dbt.server().requests().size(), 6u); // one refused list, then five pages
}

TEST(CheckPayments, Supabase)
{
    if (!paymentsKeyring()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "sbp_CLI1234567890";
    WebTest::HostedServiceFixture supabase(QStringLiteral("api.supabase.com"));
    // Tells the handler whether to go on; on false the response already has its 401.
    const auto authorised = [token](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + token)
            return true;
        res.status = 401;
        return false;
    };
    // The project as a whole is inactive. The watch names two services, db and auth, but the
    // report has 1 problem, so the project's state counts once and not once for each service.
    supabase.routes().Get("/v1/projects/abcdefghijklmnopqrst", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"name":"Shop","status":"INACTIVE"})", "application/json");
    });
    supabase.routes().Post("/v1/projects/abcdefghijklmnopqrst/database/query/read-only",
                           [&](const httplib::Request &req, httplib::Response &res) {
                               if (!authorised(req, res))
                                   return;
                               // Compared byte for byte: the body must hold the query alone,
                               // without the two header lines of the watch file and without its
                               // final newline. Anything else gets a 400 and the Users watch would
                               // fail.
                               if (req.body != R"({"query":"select id, email from auth.users"})") {
                                   res.status = 400;
                                   return;
                               }
                               res.set_content(R"([{"id":2,"email":"b@x.test"},{"id":1,"email":"a@x.test"}])",
                                               "application/json");
                           });
    supabase.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("supabase-") + QFileInfo(home).fileName();
    // The project setting is the same text as in the route paths, so both watches reach the routes
    // above.
    writePaymentsFile(home + QStringLiteral("/connectors.json"),
                      QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"supabase\",\"settings\":{"
                                     "\"project\":\"abcdefghijklmnopqrst\"}}]")
                          .arg(name)
                          .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("supabase/") + name;
    secrets->setSecret(QString::fromStdString(token), account);
    writePaymentsFile(home + QStringLiteral("/watches/health.sql"),
                      "-- name: Health\n-- kind: supabase.health\nservices:db,auth\n");
    writePaymentsFile(home + QStringLiteral("/watches/users.sql"),
                      "-- name: Users\n-- kind: supabase.sql\nselect id, email from auth.users\n");

    const PaymentsCheck check = paymentsCheck(home, supabase);
    secrets->removeSecret(account);
    EXPECT_EQ(check.err, QString());
    // A health problem is a match, not a failed check, so the exit code is 0.
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_EQ(check.out.toStdString(),
              QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
               + QStringLiteral("\u2713 Health (health.sql): ran OK, 1 matching health problem\n")
               + QStringLiteral("\u2713 Users (users.sql): ran OK, 2 matching rows\n"))
                  .toStdString());
    // SQL must go through the read-only endpoint: a request that is not a GET passes only if its
    // path contains /read-only.
    for (const auto &request : supabase.server().requests())
        EXPECT_TRUE(request.method == "GET" || request.path.find("/read-only") != std::string::npos);
}

} // namespace
