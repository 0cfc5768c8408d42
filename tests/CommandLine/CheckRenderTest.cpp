// "--check" of Render monitors: the real quenlark executable reaches
// Render's host name, served from a loopback fixture server with a test
// authority, with the connector's key in the test session's keyring.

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

// Runs one watch that succeeds and one that the service refuses, and checks that the report keeps
// them apart. The fixture answers the deploys request with data and the services list with a 403
// whose message repeats the key. The child finds its connector in a temporary home and its key in
// the keyring, so both are written before it starts, as are the fixture's routes. Its output is
// then compared word for word. The helper creates parent folders first, since QFile does not, and
// returns void as ASSERT_TRUE requires.
void writeRenderFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckRender, RunsBothKindsAgainstTheServiceAndNeverShowsTheKey)
{
    // The test needs a keyring it may write to, which the value 1 announces. A required but absent
    // one is a failure; otherwise the test is skipped.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string key = "rnd_CLI1234567890";
    WebTest::HostedServiceFixture render(QStringLiteral("api.render.com"));
    // Returns true and leaves the response alone when the token matches. On a mismatch the 401 is
    // already set and the handler has nothing to add.
    const auto authorised = [key](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") == "Bearer " + key)
            return true;
        res.status = 401;
        return false;
    };
    render.routes().Get("/v1/services/srv-a1", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"({"id":"srv-a1","name":"api","type":"web_service"})", "application/json");
    });
    // Two different failure statuses, build_failed and pre_deploy_failed, must both count as
    // failed deploys, so the report expects 2. If only one of them were recognised, it would say
    // 1.
    render.routes().Get("/v1/services/srv-a1/deploys", [&](const httplib::Request &req, httplib::Response &res) {
        if (authorised(req, res))
            res.set_content(R"([{"cursor":"1","deploy":{"id":"dep-1","status":"build_failed"}},)"
                            R"({"cursor":"2","deploy":{"id":"dep-2","status":"pre_deploy_failed"}}])",
                            "application/json");
    });
    // A route pattern has to match the whole path, so this one does not take the requests for
    // srv-a1 above.
    render.routes().Get("/v1/services", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorised(req, res))
            return;
        res.status = 403;
        // The message quotes the real key on purpose. The report passes on what the service says,
        // so this shows whether the key is replaced by <redacted> on the way.
        res.set_content("{\"message\":\"key " + key + " lacks access\"}", "application/json");
    });
    render.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // Taken from the unique temporary folder, which keeps the keyring account of this run apart
    // from others.
    const QString name = QStringLiteral("render-") + QFileInfo(home).fileName();
    writeRenderFile(home + QStringLiteral("/connectors.json"),
                    QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"render\",\"settings\":{"
                                   "\"api\":\"https://api.render.com/v1\"}}]")
                        .arg(name)
                        .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("render/") + name;
    // Stored before the child starts, under the provider and connector name that connectors.json
    // also gives.
    secrets->setSecret(QString::fromStdString(key), account);

    writeRenderFile(home + QStringLiteral("/watches/deploys.sql"),
                    "-- name: Failed deploys\n-- kind: render.deploys\nservice:srv-a1\n");
    // This watch asks about a workspace instead of a single service, and its request ends at the
    // services list that answers 403.
    writeRenderFile(home + QStringLiteral("/watches/suspended.sql"),
                    "-- name: Suspended\n-- kind: render.suspended\nworkspace:tea-9\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), render.caFile());
    // The settings keep the public https address; this mapping is what leads the connection to the
    // loopback server instead.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), render.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Comes before the comparisons, so their outcome has no bearing on the clean-up.
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // One watch that could not run is enough for exit code 1, even though the other one ran OK.
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    // Deploys comes before suspended, by file name. The second line joins three parts: the kind of
    // failure, here permission, the advice for a refused workspace, and the service's own message
    // with the key replaced.
    EXPECT_EQ(out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 Failed deploys (deploys.sql): ran OK, 2 matching failed deploys\n")
                       + QStringLiteral("\u2717 Suspended (suspended.sql): could not run (permission): workspace "
                                        "tea-9: not allowed. The workspace may require two-factor authentication, "
                                        "Google sign-in or SAML SSO for API keys, or your role may not include it. "
                                        "Render says: key <redacted> lacks access.\n"))
        << out.toStdString();
    // Searches the whole output for the key, so this still guards the secret if the wording
    // expected above is changed later.
    EXPECT_FALSE(out.contains(QString::fromStdString(key)));
}

} // namespace
