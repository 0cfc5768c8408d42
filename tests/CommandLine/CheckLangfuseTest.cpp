// "--check" of Langfuse monitors: the real quenlark executable reads a
// self-hosted connector's key pair (public key in the settings, secret key
// in the keyring) and runs an errors and a cost monitor against an instance
// served under /langfuse on a loopback fixture server. Only GETs below
// api/public/ arrive, with the pair as Basic credentials.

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

// Runs two monitors that both find something and expects success, so it shows that a match is a
// result and not an error. The credentials are split between the settings file and the keyring,
// and the child has to join them again before the server will answer. A shared check guards the
// three routes, whose answers are small enough to be counted by hand. Afterwards the report is
// compared whole, and each recorded request is checked for its method and path.
void writeLangfuseFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckLangfuse, RunsAnErrorsAndACostMonitorOnASelfHostedLangfuse)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string publicKey = "pk-lf-check";
    const std::string secretKey = "sk-lf-CHECKSECRET";
    // Basic credentials are the Base64 form of "user:password", here
    // "pk-lf-check:sk-lf-CHECKSECRET". The order and the colon matter, since the header is
    // compared as a whole string.
    const std::string basic = "Basic " + QByteArray::fromStdString(publicKey + ":" + secretKey).toBase64().toStdString();
    WebTest::HostedServiceFixture langfuse(QStringList{QStringLiteral("lf.corp.test")});
    // Writes the 401 answer itself and returns false, so a route has nothing more to do when the
    // credentials are wrong. On true the response is untouched and the route fills it in.
    const auto signedIn = [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != basic) {
            res.status = 401;
            res.set_content(R"({"message":"Invalid credentials"})", "application/json");
            return false;
        }
        return true;
    };
    // One observation at level ERROR, which gives the single matching error in the report. Its
    // projectId, p1, is the id that the projects route below gives a name to.
    langfuse.routes().Get("/langfuse/api/public/v2/observations", [&](const httplib::Request &req, httplib::Response &res) {
        if (signedIn(req, res))
            res.set_content(R"({"data":[{"id":"o1","traceId":"t1","projectId":"p1","level":"ERROR","statusMessage":"boom"}]})",
                            "application/json");
    });
    langfuse.routes().Get("/langfuse/api/public/projects", [&](const httplib::Request &req, httplib::Response &res) {
        if (signedIn(req, res))
            res.set_content(R"({"data":[{"id":"p1","name":"Chatbot"}]})", "application/json");
    });
    // The cost of 72.5 lies above the limit of 50 set in cost.sql, so the monitor reports one
    // crossing. A value below 50 here would change the expected report.
    langfuse.routes().Get("/langfuse/api/public/v2/metrics", [&](const httplib::Request &req, httplib::Response &res) {
        if (signedIn(req, res))
            res.set_content(R"({"data":[{"sum_totalCost":72.5,"count_count":1840}]})", "application/json");
    });
    langfuse.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("lf-") + QFileInfo(home).fileName();
    // Both values go through one arg call, which fills %1 and %2 in a single pass; text inside the
    // name could not be mistaken for a placeholder. The secret key stays out of this file.
    writeLangfuseFile(home + QStringLiteral("/connectors.json"),
                      QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"langfuse\",\"settings\":"
                                     "{\"address\":\"https://lf.corp.test:8443/langfuse\",\"publicKey\":\"%2\"}}]")
                          .arg(name, QString::fromStdString(publicKey))
                          .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("langfuse/") + name;
    secrets->setSecret(QString::fromStdString(secretKey), account);

    writeLangfuseFile(home + QStringLiteral("/watches/cost.sql"),
                      "-- name: Cost\n-- kind: langfuse.cost\nwindow:24h above:50\n");
    writeLangfuseFile(home + QStringLiteral("/watches/errors.sql"),
                      "-- name: Errors\n-- kind: langfuse.errors\nlookback:1h\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), langfuse.caFile());
    // Port 8443 must be the one in the connector's address. The last number is the port on which
    // the fixture really listens.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"),
               QStringLiteral("lf.corp.test:8443:127.0.0.1:") + QString::number(langfuse.server().port()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // Both monitors ran, so the exit code is 0 even though each of them has a match.
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                                         + QStringLiteral("\u2713 Cost (cost.sql): ran OK, 1 matching crossing\n")
                                         + QStringLiteral("\u2713 Errors (errors.sql): ran OK, 1 matching error\n"))
                                     .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(secretKey)));
    // Two monitors lead to three requests, so the count is not one for each monitor; a further
    // lookup or a repeated request would show up here.
    ASSERT_EQ(langfuse.server().requests().size(), 3u);
    for (const auto &request : langfuse.server().requests()) {
        EXPECT_EQ(request.method, "GET");
        // With a start position of 0, rfind can match at the very beginning or not at all, so a
        // result of 0 means that the path starts with this prefix.
        EXPECT_EQ(request.path.rfind("/langfuse/api/public/", 0), 0u);
    }
}

} // namespace
