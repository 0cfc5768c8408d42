// "--check" of PostHog monitors: the real quenlark executable reads an EU
// cloud connector (project address in the settings, personal API key in the
// keyring) and runs a HogQL, an insight threshold and a new exceptions
// monitor against eu.posthog.com on a loopback fixture server. Only the
// insight GET and query POSTs under the project arrive, each with the key
// as a bearer token.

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

// Checks the whole path from watch files to printed report by running the program as a child
// process. The test starts a fixture server with canned answers, fills a temporary home with
// connectors.json and three watches, stores the key in the keyring, then runs the child with
// environment variables that point it at both. The report, the exit code and the requests the
// server recorded are compared afterwards. Routes, files and the secret must all be in place
// before the child starts. The file helper creates missing parent folders, and it must return void
// because it uses ASSERT_TRUE.
void writePostHogCheckFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckPostHog, RunsEveryKindOnAnEUProject)
{
    // Only the exact value 1 lets the test go on to write to a keyring. Without it the run is a
    // failure where servers are required and a skip elsewhere, so a missing setup cannot pass
    // unnoticed in the first case.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string key = "phx_CHECKSECRET";
    WebTest::HostedServiceFixture posthog(QStringList{QStringLiteral("eu.posthog.com")});
    // On a wrong or absent bearer token this fills in the whole 401 answer itself and returns
    // false, so a handler must add nothing after that.
    const auto signedIn = [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + key) {
            res.status = 401;
            res.set_content(R"({"type":"authentication_error","code":"authentication_failed","detail":"Invalid key"})",
                            "application/json");
            return false;
        }
        return true;
    };
    // The series holds 3 and 1500. Against the watch's above:1000 only 1500 is over the limit,
    // which gives the one crossing expected in the report.
    posthog.routes().Get("/api/projects/42/insights/AaVQ8Ijw/", [&](const httplib::Request &req, httplib::Response &res) {
        if (signedIn(req, res))
            res.set_content(R"({"id":9,"short_id":"AaVQ8Ijw","name":"Checkout errors","result":[{"label":"A","data":[3,1500]}]})",
                            "application/json");
    });
    posthog.routes().Post("/api/projects/42/query/", [&](const httplib::Request &req, httplib::Response &res) {
        if (!signedIn(req, res))
            return;
        // HogQL and exceptions watches post to the same path, so the body decides the answer. Of
        // the two exceptions, the one first seen in 2001 lies far outside lookback:24h and the one
        // from 2099 does not count as old whenever the test runs, hence one new exception. The
        // other branch returns two rows, both with n above 1000.
        if (req.body.find("ErrorTrackingQuery") != std::string::npos)
            res.set_content(R"({"results":[{"id":"i1","name":"TypeError","first_seen":"2099-01-01T00:00:00Z"},)"
                            R"({"id":"i0","name":"Old","first_seen":"2001-01-01T00:00:00Z"}],"hasMore":false})",
                            "application/json");
        else
            res.set_content(R"({"columns":["event","n"],"results":[["$pageview",1200],["signup",1001]]})", "application/json");
    });
    posthog.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The temporary folder's name is unique, so the connector name and the keyring account built
    // from it do not clash with those of another run using the same keyring.
    const QString name = QStringLiteral("ph-") + QFileInfo(home).fileName();
    writePostHogCheckFile(home + QStringLiteral("/connectors.json"),
                          QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"posthog\",\"settings\":"
                                         "{\"address\":\"https://eu.posthog.com/project/42\"}}]")
                              .arg(name)
                              .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // The account is the provider, a slash and the connector's name. It has to agree with
    // connectors.json, because the child receives no key through its settings or environment.
    const QString account = QStringLiteral("posthog/") + name;
    secrets->setSecret(QString::fromStdString(key), account);

    writePostHogCheckFile(home + QStringLiteral("/watches/events.sql"),
                          "-- name: Busy events\n-- kind: posthog.hogql\nSELECT event, count() AS n FROM events GROUP BY "
                          "event HAVING n > 1000\n");
    writePostHogCheckFile(home + QStringLiteral("/watches/exceptions.sql"),
                          "-- name: New errors\n-- kind: posthog.exceptions\nlookback:24h\n");
    writePostHogCheckFile(home + QStringLiteral("/watches/insight.sql"),
                          "-- name: Checkout\n-- kind: posthog.insight\ninsight:AaVQ8Ijw above:1000\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    // The child must accept the fixture's certificate and reach the loopback port while still
    // using the public host name, so it gets both the authority file and the connection mapping.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), posthog.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), posthog.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Removed before the comparisons, so that an ASSERT stopping the test further down cannot
    // leave the entry in the keyring.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    // The expected lines follow the file names: events, exceptions, insight. Both sides are turned
    // into std::string, which GoogleTest prints as readable text on a mismatch.
    EXPECT_EQ(out.toStdString(),
              QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                      + QStringLiteral("\u2713 Busy events (events.sql): ran OK, 2 matching rows\n")
                      + QStringLiteral("\u2713 New errors (exceptions.sql): ran OK, 1 matching new exception\n")
                      + QStringLiteral("\u2713 Checkout (insight.sql): ran OK, 1 matching crossing\n"))
                  .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(key)));
    // One request for each watch. An extra lookup or a retry would change the count and fail here.
    ASSERT_EQ(posthog.server().requests().size(), 3u);
    for (const auto &request : posthog.server().requests()) {
        EXPECT_EQ(request.path.rfind("/api/projects/42/", 0), 0u) << request.path;
        // Compares two truth values: a request must be a GET exactly when its path is an
        // insight's, so a POST to an insight fails as surely as a GET to the query path.
        EXPECT_EQ(request.method == "GET", request.path.find("/insights/") != std::string::npos);
    }
}

} // namespace
