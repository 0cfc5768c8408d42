// "--check" of GitHub monitors: the real quenlark executable reaches GitHub's
// host name, served from a loopback fixture server with a test authority,
// with the connector's token in the test session's keyring.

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

// Sets up one search that succeeds and one release lookup that fails, runs the child over both,
// and compares the whole report and the requests the server recorded. Routes are registered before
// the server starts, and the connector, the keyring entry and the watch files are in place before
// the child does. The connector's name links the two stores: the settings file holds the name, and
// the token is saved under "github/" plus that name. The failing answer quotes the token on
// purpose, so that redaction has something to remove.
void gitHubWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckGitHub, RunsGitHubMonitorsAgainstTheServiceAndNeverShowsTheToken)
{
    // Where the servers are required, a missing keyring fails the test, since a skip could pass
    // unnoticed. Both FAIL and GTEST_SKIP return here, before the keyring is touched.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const QString token = QStringLiteral("github_pat_CLI1234567890");
    WebTest::HostedServiceFixture github(QStringLiteral("api.github.com"));
    const std::string search = TestSupport::readFixture(QStringLiteral("github/search-issues.json")).toStdString();
    github.routes().Get("/search/issues", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token.toStdString()) {
            res.status = 401;
            return;
        }
        // The same three items, all there is.
        std::string body = search;
        // Changes the first "250" in a copy of the fixture to 3, so that the stated total agrees
        // with the items sent and the report reads "3 matching items". The fixture must contain
        // that text: otherwise find gives npos and replace throws std::out_of_range.
        body.replace(body.find("250"), 3, "3");
        res.set_content(body, "application/json");
    });
    github.routes().Get("/repos/acme/api/releases", [&](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("{\"message\":\"Not Found for " + token.toStdString() + "\"}", "application/json");
    });
    github.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The temporary folder's name has a random part, which gives each run its own keyring account,
    // as the keyring is not inside the folder.
    const QString name = QStringLiteral("gh-") + QFileInfo(home).fileName();
    gitHubWrite(home + QStringLiteral("/connectors.json"),
          QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"github\",\"settings\":{"
                         "\"api\":\"https://api.github.com\",\"host\":\"github.com\"}}]")
              .arg(name)
              .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("github/") + name;
    secrets->setSecret(token, account);

    gitHubWrite(home + QStringLiteral("/watches/bugs.sql"),
          "-- name: Open bugs\n-- kind: github.issues\nrepo:acme/api is:open label:bug\n");
    gitHubWrite(home + QStringLiteral("/watches/releases.sql"),
          "-- name: Releases\n-- kind: github.releases\nrepo:acme/api\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    // The child needs both settings: the first names the authority behind the fixture's
    // certificate, the second leads api.github.com to the loopback server.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), github.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), github.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Removed ahead of the checks below, so that a failing one cannot leave the token in the
    // keyring.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err, QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 Open bugs (bugs.sql): ran OK, 3 matching items\n")
                       + QStringLiteral("\u2717 Releases (releases.sql): could not run (not found): acme/api: Not "
                                        "found, or not visible to this token. GitHub says: Not Found for <redacted>.\n"));
    EXPECT_FALSE(out.contains(token));
    EXPECT_TRUE(out.contains(QStringLiteral("<redacted>"))) << out.toStdString();
    // One request for each monitor, asserted because front() on an empty list is undefined. The
    // first belongs to bugs.sql, which is reported first. Its text is percent-encoded: ":" becomes
    // %3A, "/" becomes %2F and a space %20, so "is:open label:bug" is sent as
    // "is%3Aopen%20label%3Abug".
    ASSERT_EQ(github.server().requests().size(), 2u);
    EXPECT_EQ(github.server().requests().front().path,
              "/search/issues?q=repo%3Aacme%2Fapi%20is%3Aopen%20label%3Abug&sort=created&order=desc&per_page=100"
              "&advanced_search=true");
}

} // namespace
