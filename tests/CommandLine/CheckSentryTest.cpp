// "--check" of Sentry monitors: the real quenlark executable finds the
// organization in Sentry's EU region and runs an issue search and a releases
// monitor against Sentry's host names, served from a loopback fixture server
// with a test authority; a capped answer says so, and the token never shows.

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

// Follows a lookup that takes several steps: find the region that holds the organization, turn a
// project name into its number, then ask for issues and releases there. One fixture serves three
// host names, and its answers are built so that skipping a step leads to an empty list or an
// error. The child reads its connector and two watches from a temporary home and its token from
// the keyring, all written before it starts. The file helper creates parent folders and returns
// void, as ASSERT_TRUE requires.
void writeSentryFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckSentry, FindsTheRegionRunsBothKindsAndSaysWhenAnAnswerIsCapped)
{
    // Storing a token needs the keyring announced by the value 1. Its absence fails the test where
    // servers are required and skips it elsewhere.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "sntryu_CLI1234567890";
    // All three names share one server and one set of routes, so a handler that must tell regions
    // apart has to look at the Host header.
    WebTest::HostedServiceFixture sentry(
        QStringList{QStringLiteral("sentry.io"), QStringLiteral("us.sentry.io"), QStringLiteral("de.sentry.io")});
    const auto json = [](httplib::Response &res, const std::string &body) { res.set_content(body, "application/json"); };
    sentry.routes().Get("/api/0/organizations/", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        // The connector's address is sentry.io, which gets an empty list here, as does the US
        // host. Only de.sentry.io knows acme, so the program cannot stop at the first answer.
        json(res, req.get_header_value("Host") == "de.sentry.io" ? R"([{"slug":"acme","links":{"regionUrl":"https://de.sentry.io"}}])"
                                                                  : "[]");
    });
    // The US region is listed first and has no organization, so the search has to go on to the
    // second entry.
    sentry.routes().Get("/api/0/users/me/regions/", [&](const httplib::Request &, httplib::Response &res) {
        json(res, R"({"regions":[{"url":"https://us.sentry.io"},{"url":"https://de.sentry.io"}]})");
    });
    sentry.routes().Get("/api/0/organizations/acme/projects/", [&](const httplib::Request &, httplib::Response &res) {
        // Links the name api used in the watches to the number 11 that the issues route insists
        // on.
        json(res, R"([{"id":"11","slug":"api"}])");
    });
    sentry.routes().Get("/api/0/organizations/acme/issues/", [&](const httplib::Request &req, httplib::Response &res) {
        // The watch says project:api, but the request must carry project=11. Sending the name as
        // it stands gets a 400, and the errors watch would then fail instead of finding its two
        // issues.
        if (req.get_param_value("project") != "11") {
            res.status = 400;
            json(res, R"({"detail":"Invalid project parameter. Values must be numbers."})");
            return;
        }
        json(res, R"([{"id":"1","shortId":"API-1","title":"Boom"},{"id":"2","shortId":"API-2","title":"Bang"}])");
    });
    sentry.routes().Get("/api/0/organizations/acme/releases/", [&](const httplib::Request &, httplib::Response &res) {
        // A next link with results="true" says that more releases exist than this page holds.
        // Together with the header below, which leaves no requests in the rate limit, it makes the
        // program stop after one release and say why.
        res.set_header("Link", "<https://de.sentry.io/api/0/organizations/acme/releases/?cursor=1>; rel=\"next\"; "
                               "results=\"true\"");
        res.set_header("X-Sentry-Rate-Limit-Remaining", "0");
        json(res, R"([{"version":"2.0","dateCreated":"2099-01-01T00:00:00Z"}])");
    });
    sentry.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The folder's unique name keeps this run's connector and keyring account separate from
    // others.
    const QString name = QStringLiteral("sentry-") + QFileInfo(home).fileName();
    writeSentryFile(home + QStringLiteral("/connectors.json"),
                    QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"sentry\",\"settings\":{"
                                   "\"address\":\"https://sentry.io\",\"organization\":\"acme\"}}]")
                        .arg(name)
                        .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("sentry/") + name;
    // The account must be made of the provider and the connector's name as written in
    // connectors.json, and it must exist before the child looks for the token.
    secrets->setSecret(QString::fromStdString(token), account);

    writeSentryFile(home + QStringLiteral("/watches/errors.sql"),
                    "-- name: API errors\n-- kind: sentry.issues\nproject:api is:unresolved\n");
    writeSentryFile(home + QStringLiteral("/watches/releases.sql"),
                    "-- name: API releases\n-- kind: sentry.releases\nproject:api\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), sentry.caFile());
    // There are several mappings for the three host names, so they are joined with spaces to fit
    // into one variable.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), sentry.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Done before the comparisons, so a mismatch there leaves no token in the keyring.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err, QString());
    // Warnings alone do not change the exit code: the capped releases watch still counts as having
    // run OK.
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    // Errors comes before releases, by file name. The warnings are indented under the watch they
    // belong to, the rate limit first and then the cap. The 1 in the second warning is the number
    // of releases fetched, not a fixed limit.
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 API errors (errors.sql): ran OK, 2 matching issues\n")
                       + QStringLiteral("\u2713 API releases (releases.sql): ran OK, 1 matching release\n"
                                        "  warning: Sentry's rate limit was reached; the next check tries again.\n"
                                        "  warning: More than the 1 rows fetched match, so nothing is compared. "
                                        "Narrow the query.\n")).toStdString());
    // Covers the warnings as well as the result lines, since the search runs over everything
    // printed to standard output.
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
}

} // namespace
