// "--check" of Airtable monitors: the real quenlark executable reaches
// Airtable's API host, served from a loopback fixture server with a test
// authority, with the connector's token in the test session's keyring. A
// table with more records than a check reads says so; a refused formula
// never shows the token.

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

#include <atomic>

namespace {

void airtableCheckWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(CheckAirtable, RecordsAndARefusedFormula)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "patCLI0123456789.abcdef";
    WebTest::HostedServiceFixture airtable(QStringLiteral("api.airtable.com"));
    airtable.routes().Get("/v0/meta/bases/appAAAAAAAAAAAAAA/tables", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        res.set_content(R"({"tables":[{"id":"tblT","name":"Tasks","primaryFieldId":"fldA","fields":[{"id":"fldA","name":"Name","type":"singleLineText"}]}]})",
                        "application/json");
    });
    std::atomic<int> pages{0};
    airtable.routes().Get("/v0/appAAAAAAAAAAAAAA/tblT", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.has_param("filterByFormula")) {
            res.status = 422;
            res.set_content(R"({"error":{"type":"INVALID_FILTER_BY_FORMULA","message":"Unknown field names: nope, for )" + token + R"("}})",
                            "application/json");
            return;
        }
        const int page = ++pages;
        res.set_content(R"({"records":[{"id":"rec)" + std::to_string(page) + R"(","fields":{"Name":"Task"}}],"offset":"itr)"
                            + std::to_string(page) + "\"}",
                        "application/json");
    });
    airtable.start();

    QTemporaryDir dir;
    const QString home = dir.path();
    const QString name = QStringLiteral("airtable-") + QFileInfo(home).fileName();
    airtableCheckWrite(home + QStringLiteral("/connectors.json"),
                       QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"airtable\",\"settings\":{}}]")
                           .arg(name)
                           .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("airtable/") + name;
    secrets->setSecret(QString::fromStdString(token), account);
    airtableCheckWrite(home + QStringLiteral("/watches/all.sql"),
                       "-- name: All tasks\n-- kind: airtable.records\nbase:appAAAAAAAAAAAAAA table:Tasks\n");
    airtableCheckWrite(home + QStringLiteral("/watches/bad.sql"),
                       "-- name: Bad formula\n-- kind: airtable.records\nbase:appAAAAAAAAAAAAAA table:tblT\n{nope} = 1\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), airtable.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), airtable.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, QStringLiteral("HOME"));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 All tasks (all.sql): ran OK, 10 matching records\n"
                             "  warning: More than the 10 rows fetched match, so nothing is compared. Narrow the "
                             "query.\n"
                             "\u2717 Bad formula (bad.sql): the file is invalid (line 3): Airtable refused the request: "
                             "Unknown field names: nope, for <redacted>\n")
                  .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
    EXPECT_EQ(pages.load(), 10);
}
