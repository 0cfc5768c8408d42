// "--check" of Vercel monitors through the real quenlark executable,
// Vercel's host name served from loopback, the token in the test
// session's keyring.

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

// Missing parent folders are created first, because QFile does not make them and the watches
// folder does not exist yet. A failed open ends only this helper: the failure is recorded and the
// calling test runs on.
void writeVercelFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Routes, the stored token and the files under a temporary home are all set up first. The child
// process then runs to its end, and its output is compared as a whole. One monitor is meant to
// succeed and one to be refused, so both kinds of report are covered in a single run.
TEST(CheckVercel, RunsItsMonitorsAgainstTheServiceAndNeverShowsTheToken)
{
    // Without the keyring the test is skipped, unless servers are required, in which case a silent
    // skip would hide a broken setup and it fails instead.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "vcpCLI1234567890";
    WebTest::HostedServiceFixture vercel(QStringLiteral("api.vercel.com"));
    // On a wrong or absent token this has already set the 401, so a handler that gets false must
    // leave the response as it is.
    const auto authorised = [token](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + token)
            return true;
        res.status = 401;
        return false;
    };
    vercel.routes().Get("/v7/deployments", [&](const httplib::Request &req, httplib::Response &res) {
        // Both deployments are in state ERROR, which gives the count of 2 in the expected output.
        if (authorised(req, res))
            res.set_content(R"({"deployments":[{"uid":"d1","name":"web","readyState":"ERROR"},)"
                            R"({"uid":"d2","name":"web","readyState":"ERROR"}]})",
                            "application/json");
    });
    vercel.routes().Get("/v5/user/tokens/current", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"token":{}})", "application/json");
    });
    vercel.routes().Get("/v9/projects/web/domains", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorised(req, res))
            return;
        res.status = 403;
        // The refusal repeats the token on purpose: the service's own message is quoted in the
        // output, so the test can tell whether the token is replaced there.
        res.set_content("{\"error\":{\"message\":\"" + token + " lacks domains\"}}", "application/json");
    });
    vercel.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The temporary folder's unique name goes into the connector's name, so the keyring account
    // made from it below does not collide with another run's.
    const QString name = QStringLiteral("cf-") + QFileInfo(home).fileName();
    writeVercelFile(home + QStringLiteral("/connectors.json"),
                        QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"vercel\",\"settings\":{"
                                       "\"api\":\"https://api.vercel.com\"}}]")
                            .arg(name)
                            .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // The account is the provider, a slash and the connector's name, so it has to use the same
    // name as connectors.json. That file itself holds no token.
    const QString secretAccount = QStringLiteral("vercel/") + name;
    secrets->setSecret(QString::fromStdString(token), secretAccount);

    writeVercelFile(home + QStringLiteral("/watches/a-deployments.sql"),
                    "-- name: Failed deployments\n-- kind: vercel.deployments\nproject:web\n");
    writeVercelFile(home + QStringLiteral("/watches/b-domains.sql"), "-- name: Domains\n-- kind: vercel.domains\nproject:web\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), vercel.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), vercel.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The keyring outlives the temporary folder, so the entry is removed by hand, once the child
    // has finished reading it and before the checks below.
    secrets->removeSecret(secretAccount);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // One monitor that could not run is enough for exit code 1, even though the other ran OK.
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 Failed deployments (a-deployments.sql): ran OK, 2 matching deployments\n")
                       + QStringLiteral("\u2717 Domains (b-domains.sql): could not run (permission): project web: not "
                                        "allowed. The token's scope may not include it, or you left the team. Vercel "
                                        "says: <redacted> lacks domains.\n"))
        << out.toStdString();
    // Kept apart from the exact comparison, so that a later change to the expected text cannot let
    // the token through.
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
}

} // namespace
