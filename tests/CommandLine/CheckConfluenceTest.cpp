// "--check" of Confluence monitors: the real quenlark executable reaches a
// Confluence Cloud site served from loopback under its real host name, with
// the connector's token in the test session's keyring.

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

void writeConfluenceFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckConfluence, RunsConfluenceMonitorsAndSaysWhenAnswersAreCapped)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "ATATT3xCHECK0123456789";
    const std::string basic = "Basic " + QByteArray("ann@acme.test:" + QByteArray::fromStdString(token)).toBase64().toStdString();
    WebTest::HostedServiceFixture wiki(QStringLiteral("acme.atlassian.net"));
    wiki.routes().Get("/wiki/rest/api/user/current", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != basic) {
            res.status = 401;
            return;
        }
        res.set_content(R"({"type":"known","accountId":"acc-ann","displayName":"Ann"})", "application/json");
    });
    int page = 0;
    wiki.routes().Get("/wiki/rest/api/search", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string cql = req.get_param_value("cql");
        if (cql == "bad") {
            res.status = 400;
            res.set_content("{\"message\":\"Could not parse cql: " + token + "\"}", "application/json");
            return;
        }
        if (cql.rfind("space = ENG", 0) == 0) {
            ++page;
            res.set_content(R"({"results":[{"content":{"id":")" + std::to_string(page)
                                + R"(","type":"page","title":"P"}}],"_links":{"next":"/rest/api/search?cql=space+%3D+ENG&limit=50&cursor=)"
                                + std::to_string(page) + R"("}})",
                            "application/json");
            return;
        }
        res.set_content(R"({"results":[{"content":{"id":"1","type":"page","title":"A"}},{"content":{"id":"2","type":"page","title":"B"}}]})",
                        "application/json");
    });
    wiki.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("wiki-") + QFileInfo(home).fileName();
    writeConfluenceFile(home + QStringLiteral("/connectors.json"),
                        QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"confluence\",\"settings\":{"
                                       "\"site\":\"https://acme.atlassian.net\",\"email\":\"ann@acme.test\"}}]")
                            .arg(name)
                            .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("confluence/") + name;
    secrets->setSecret(QString::fromStdString(token), account);

    writeConfluenceFile(home + QStringLiteral("/watches/mine.sql"),
                        "-- name: Mine\n-- kind: confluence.updates\nwatcher = currentUser()\n");
    writeConfluenceFile(home + QStringLiteral("/watches/eng.sql"), "-- name: Eng\n-- kind: confluence.search\nspace = ENG\n");
    writeConfluenceFile(home + QStringLiteral("/watches/bad.sql"), "-- name: Bad\n-- kind: confluence.search\nbad\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), wiki.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), wiki.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\u2713 Mine (mine.sql): ran OK, 2 matching updates\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Eng (eng.sql)"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Narrow the query."))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Confluence refused the query: Could not parse cql: <redacted>")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
    EXPECT_EQ(page, 10);
}

} // namespace
