// "--check" of Notion monitors: the real quenlark executable reaches Notion's
// API host, served from a loopback fixture server with a test authority, with
// the connector's token in the test session's keyring. A database with more
// rows than a check reads says so; a refusal never shows the token.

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

// Checks two watches on Notion data sources, one that never runs out of rows and one whose source
// is refused. A shared lambda guards the routes, each of which goes on only when it returns true.
// The helper writes the connector and watch files; the ids in the watches are the ones the routes
// are built from, so each watch reaches its own route. The child process runs once files, key and
// server are ready, and its report is compared as a whole.
void notionCheckWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The assertion leaves this helper only; the calling test continues and is reported as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(CheckNotion, RowsCommentsAndARefusal)
{
    // The guard comes first, so a session without the private keyring leaves before a secret is
    // stored.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "ntn_cli0123456789abcdef";
    // The two ids differ in their first digit alone, which is enough to select different routes.
    const std::string busy = "1f2e3d4c5b6a47988796a5b4c3d2e1f0";
    const std::string locked = "2f2e3d4c5b6a47988796a5b4c3d2e1f0";
    WebTest::HostedServiceFixture notion(QStringLiteral("api.notion.com"));
    // Returns whether the handler may answer. On false the 401 is already set, so the caller must
    // leave the response as it is.
    const auto authorized = [token](const httplib::Request &req, httplib::Response &res) {
        // The version header must match exactly, so a client that changes its Notion version fails
        // here until the test follows.
        if (req.get_header_value("Authorization") == "Bearer " + token && req.get_header_value("Notion-Version") == "2026-03-11")
            return true;
        res.status = 401;
        return false;
    };
    notion.routes().Get("/v1/data_sources/" + busy, [&](const httplib::Request &req, httplib::Response &res) {
        if (authorized(req, res))
            res.set_content(R"({"id":")" + busy + R"(","title":[{"plain_text":"Roadmap"}]})", "application/json");
    });
    notion.routes().Get("/v1/data_sources/" + locked, [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        // The source itself is refused when it is read, so no query route is needed for it. The
        // message repeats the token to show that the report hides it.
        res.status = 400;
        res.set_content(R"({"object":"error","code":"validation_error","message":"Could not find property for )" + token
                            + R"(."})",
                        "application/json");
    });
    // Shared between the server's threads and the final check, so it is atomic.
    std::atomic<int> pages{0};
    notion.routes().Post("/v1/data_sources/" + busy + "/query", [&](const httplib::Request &req, httplib::Response &res) {
        if (!authorized(req, res))
            return;
        // Numbers the requests from 1, which gives every page its own row and cursor: the first
        // answer holds row p1 and cursor c1, the second p2 and c2. The cursor sent by the client
        // is not looked at.
        const int page = ++pages;
        // has_more stays true, so the end of the reading is the client's own decision.
        res.set_content(R"({"results":[{"id":"p)" + std::to_string(page)
                            + R"(","properties":{"Name":{"type":"title","title":[{"plain_text":"Row"}]}}}],)"
                              R"("has_more":true,"next_cursor":"c)" + std::to_string(page) + "\"}",
                        "application/json");
    });
    notion.start();

    QTemporaryDir dir;
    const QString home = dir.path();
    // Taken from the temporary folder's unique name, so runs do not overwrite each other's keyring
    // entry.
    const QString name = QStringLiteral("notion-") + QFileInfo(home).fileName();
    notionCheckWrite(home + QStringLiteral("/connectors.json"),
                     QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"notion\",\"settings\":{}}]")
                         .arg(name)
                         .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("notion/") + name;
    secrets->setSecret(QString::fromStdString(token), account);
    notionCheckWrite(home + QStringLiteral("/watches/busy.sql"),
                     QByteArray("-- name: Roadmap\n-- kind: notion.rows\nsource:") + busy.c_str() + "\n");
    // The source is on the third line of the watch file, which is the line the report blames.
    notionCheckWrite(home + QStringLiteral("/watches/locked.sql"),
                     QByteArray("-- name: Locked\n-- kind: notion.rows\nsource:") + locked.c_str() + "\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), notion.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), notion.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);
    // The folder differs on each run; replacing it lets the expected text be a constant.
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, QStringLiteral("HOME"));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    // Watches are listed by file name, not by title: busy.sql, titled Roadmap, comes before
    // locked.sql, titled Locked. The full stop after the redacted part shows that just the token
    // was replaced.
    EXPECT_EQ(out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 Roadmap (busy.sql): ran OK, 10 matching rows\n"
                             "  warning: More than the 10 rows fetched match, so nothing is compared. Narrow the "
                             "query.\n"
                             "\u2717 Locked (locked.sql): the file is invalid (line 3): Notion refused the request: "
                             "Could not find property for <redacted>.\n")
                  .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
    // Ten requests with one row each give the 10 rows in the report.
    EXPECT_EQ(pages.load(), 10);
}
