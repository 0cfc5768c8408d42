// "--check" of Cloudflare monitors through the real quenlark executable,
// Cloudflare's host name served from loopback, the token in the test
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

void writeCloudflareFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckCloudflare, RunsEachKindAgainstTheServiceAndNeverShowsTheToken)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "cfCLI1234567890";
    const std::string account = "0123456789abcdef0123456789abcdef";
    WebTest::HostedServiceFixture cloudflare(QStringLiteral("api.cloudflare.com"));
    const auto authorised = [token](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + token)
            return true;
        res.status = 401;
        return false;
    };
    cloudflare.routes().Get("/client/v4/zones", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"success":true,"errors":[],"result":[{"id":"z1","name":"acme.test","status":"pending"},)"
                            R"({"id":"z2","name":"ok.test","status":"active"}]})",
                            "application/json");
    });
    cloudflare.routes().Post("/client/v4/graphql", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"data":{"viewer":{"accounts":[{"workersInvocationsAdaptive":[)"
                            R"({"sum":{"errors":4,"requests":10},"dimensions":{"scriptName":"api"}}]}]}}})",
                            "application/json");
    });
    cloudflare.routes().Get("/client/v4/accounts/" + account + "/pages/projects/web/deployments",
                            [&](const httplib::Request &req, httplib::Response &res) {
                                if (!authorised(req, res))
                                    return;
                                res.status = 403;
                                res.set_content("{\"errors\":[{\"code\":1,\"message\":\"" + token + " lacks Pages\"}]}",
                                                "application/json");
                            });
    cloudflare.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("cf-") + QFileInfo(home).fileName();
    writeCloudflareFile(home + QStringLiteral("/connectors.json"),
                        QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"cloudflare\",\"settings\":{"
                                       "\"api\":\"https://api.cloudflare.com/client/v4\"}}]")
                            .arg(name)
                            .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString secretAccount = QStringLiteral("cloudflare/") + name;
    secrets->setSecret(QString::fromStdString(token), secretAccount);

    writeCloudflareFile(home + QStringLiteral("/watches/a-zones.sql"), "-- name: Zones\n-- kind: cloudflare.zones\naccount:all\n");
    writeCloudflareFile(home + QStringLiteral("/watches/b-workers.sql"),
                        QByteArray("-- name: Workers\n-- kind: cloudflare.workers\naccount:") + account.c_str() + "\n");
    writeCloudflareFile(home + QStringLiteral("/watches/c-pages.sql"),
                        QByteArray("-- name: Pages\n-- kind: cloudflare.pages\naccount:") + account.c_str()
                            + " project:web\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), cloudflare.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), cloudflare.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(secretAccount);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 Zones (a-zones.sql): ran OK, 1 matching zone problem\n")
                       + QStringLiteral("\u2713 Workers (b-workers.sql): ran OK, 1 matching failing Worker\n")
                       + QStringLiteral("\u2717 Pages (c-pages.sql): could not run (permission): Pages project web "
                                        "(needs Cloudflare Pages: Read): not allowed. The token may lack the "
                                        "permission, or your role in the account may not include it. Cloudflare "
                                        "says: <redacted> lacks Pages.\n"))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
}

} // namespace
