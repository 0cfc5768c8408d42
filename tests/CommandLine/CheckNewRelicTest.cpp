// "--check" of New Relic monitors: the real quenlark executable reads a US
// connector's User key from the keyring and runs an NRQL monitor and an
// issues monitor against NerdGraph's US host on a loopback fixture server.
// The fixture refuses an issues document without the opt-in header and a
// request with an Authorization header; the key never shows.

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

// Runs two watches through the real executable and checks the report, the exit code and the
// requests the server recorded. The single GraphQL route decides by headers whether a request is
// acceptable and by body text which watch sent it. A refused request would change the report, so
// the header rules are tested through the expected output. The helper writes the connector and
// watch files, which must exist, along with the key, before the process starts.
void writeNewRelicFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Failing here ends the helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckNewRelic, RunsAnNRQLAndAnIssuesMonitor)
{
    // Without the private keyring the test is skipped, unless the run demands its servers; then
    // the missing keyring counts as a failure.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string key = "NRAK-CHECKKEY0123456789";
    // The EU host is served too, so a stray request to it would be recorded and would break the
    // request count at the end.
    WebTest::HostedServiceFixture newrelic(QStringList{QStringLiteral("api.newrelic.com"), QStringLiteral("api.eu.newrelic.com")});
    newrelic.routes().Post("/graphql", [&](const httplib::Request &req, httplib::Response &res) {
        // The three conditions make a request fail alike: wrong host, wrong or missing API-Key, or
        // an Authorization header of any value.
        if (req.get_header_value("Host") != "api.newrelic.com" || req.get_header_value("API-Key") != key
            || req.has_header("Authorization")) {
            res.status = 401;
            res.set_content("Unauthorized", "text/plain");
            return;
        }
        // The word aiIssues in the query marks the issues watch; what lacks it is answered as
        // NRQL.
        if (req.body.find("aiIssues") != std::string::npos) {
            if (req.get_header_value("nerd-graph-unsafe-experimental-opt-in") != "AiIssues") {
                // No status is set, so this goes out as an HTTP success with a GraphQL error in
                // the body. The client has to look at the body to notice the refusal.
                res.set_content(R"({"errors":[{"message":"opt in first"}]})", "application/json");
                return;
            }
            // One issue and a null cursor: the list ends after a single page.
            res.set_content(R"({"data":{"actor":{"account":{"aiIssues":{"issues":{"issues":[)"
                            R"({"issueId":"i1","priority":"CRITICAL","state":"ACTIVATED","title":["Disk full"]}],)"
                            R"("nextCursor":null}}}}}})",
                            "application/json");
            return;
        }
        // Two facets give two result rows. The report counts rows, hence 2, and not the sum of the
        // counts, 3 + 1 = 4.
        res.set_content(R"({"data":{"actor":{"nrql":{"results":[{"facet":"api","count":3},{"facet":"web","count":1}]}}}})",
                        "application/json");
    });
    newrelic.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The name ends in the temporary folder's unique part, so parallel runs use different keyring
    // entries.
    const QString name = QStringLiteral("nr-") + QFileInfo(home).fileName();
    writeNewRelicFile(home + QStringLiteral("/connectors.json"),
                      QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"newrelic\",\"settings\":{\"account\":\"1234567\"}}]")
                          .arg(name)
                          .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // Provider and name must equal those written to connectors.json, or the executable would not
    // find the key.
    const QString account = QStringLiteral("newrelic/") + name;
    secrets->setSecret(QString::fromStdString(key), account);

    writeNewRelicFile(home + QStringLiteral("/watches/errors.sql"),
                      "-- name: Errors\n-- kind: newrelic.nrql\nSELECT count(*) FROM TransactionError FACET appName\n");
    writeNewRelicFile(home + QStringLiteral("/watches/issues.sql"),
                      "-- name: Issues\n-- kind: newrelic.issues\npriority:critical\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), newrelic.caFile());
    // The fixture has two hosts, so its list of routes is joined into one value for the variable.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), newrelic.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Removed before the comparisons, so a mismatch, even the fatal one on the request count,
    // leaves no key behind.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    // The home path stays in the output here, so the expected text is built around it.
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                                         + QStringLiteral("\u2713 Errors (errors.sql): ran OK, 2 matching rows\n")
                                         + QStringLiteral("\u2713 Issues (issues.sql): ran OK, 1 matching issue\n"))
                                     .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(key)));
    // One request for each watch: no probe, no retry and no second page. The assertion is fatal,
    // so the loop below sees exactly these two.
    ASSERT_EQ(newrelic.server().requests().size(), 2u);
    for (const auto &request : newrelic.server().requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/graphql");
    }
}

} // namespace
