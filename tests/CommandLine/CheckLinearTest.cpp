// "--check" of Linear monitors: the real quenlark executable posts to Linear's
// API host, served from a loopback fixture server with a test authority, with
// the connector's key in the test session's keyring. A capped answer says so,
// a usage warning shows, and a refusal never shows the key.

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

// Sets up a scratch home with one connector and three watch files, has a child process check it
// against the routes scripted here, and compares the whole report text. One helper writes the
// files; the other builds issue pages for the route handler, which tells the watches apart by text
// in the request body. Server, files and key must be in place before the process starts, because
// the child reads them while it runs. The key leaves the keyring before the report is compared.
void linearCheckWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion returns from this helper alone: the test is marked failed, but its body
    // runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes are flushed when the QFile closes in its destructor, so they are on disk before
    // the child process starts.
    file.write(bytes);
}

// Builds a page of 50 issues numbered from page * 100, so pages share no id: page 1 holds 100 to
// 149, page 2 holds 200 to 249. The end cursor names the following page, "c2" on page 1, and the
// route handler reads that number back.
std::string linearCheckPage(int page, bool next)
{
    std::string nodes;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(page * 100 + i);
        nodes += (i ? "," : "") + std::string(R"({"id":"id-)") + n + R"(","identifier":"ENG-)" + n + "\"}";
    }
    return R"({"data":{"issues":{"nodes":[)" + nodes + R"(],"pageInfo":{"hasNextPage":)" + (next ? "true" : "false")
           + R"(,"endCursor":"c)" + std::to_string(page + 1) + "\"}}}}";
}

} // namespace

TEST(CheckLinear, IssuesInboxAndARefusal)
{
    // FAIL and GTEST_SKIP both return from the test, so nothing below touches a keyring outside
    // the private session.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string key = "lin_api_cli0123456789abcdef";
    WebTest::HostedServiceFixture linear(QStringLiteral("api.linear.app"));
    // Counted on the server's threads and read by the test thread, hence atomic.
    std::atomic<int> pages{0};
    linear.routes().Post("/graphql", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != key) {
            res.status = 400;
            res.set_content(R"({"errors":[{"message":"auth","extensions":{"code":"AUTHENTICATION_ERROR"}}]})",
                            "application/json");
            return;
        }
        const std::string &body = req.body;
        if (body.find("QuenlarkInbox") != std::string::npos) {
            // 12 requests left of 1500 is what triggers the usage warning in the report.
            res.set_header("X-RateLimit-Requests-Limit", "1500");
            res.set_header("X-RateLimit-Requests-Remaining", "12");
            // Both notifications are sent whatever the watch asks for; the expected count of 1
            // shows that the executable applies category:mentions itself.
            res.set_content(R"({"data":{"notifications":{"nodes":[{"id":"n1","category":"mentions",)"
                            R"("issue":{"identifier":"ENG-1"}},{"id":"n2","category":"reviews"}]}}})",
                            "application/json");
        } else if (body.find("\"ENG\"") != std::string::npos) {
            // A team with more open issues than a run reads.
            const size_t at = body.find("\"after\":\"c");
            // The search text is ten characters long, so at + 10 is the cursor's first digit and
            // stoi stops at the closing quote: "after":"c3" gives 3. Without a cursor it is page
            // 1.
            const int page = at == std::string::npos ? 1 : std::stoi(body.substr(at + 10));
            ++pages;
            // There is always a next page, so the reading ends only when the client stops by
            // itself.
            res.set_content(linearCheckPage(page, true), "application/json");
        } else {
            // The OPS watch lands here. The message carries the key on purpose, to prove that the
            // report redacts it.
            res.set_content(R"({"data":null,"errors":[{"message":"Unknown team for )" + key + R"("}]})",
                            "application/json");
        }
    });
    linear.start();

    QTemporaryDir dir;
    const QString home = dir.path();
    // The temporary folder's unique name keeps this run's keyring entry apart from those of other
    // runs.
    const QString name = QStringLiteral("linear-") + QFileInfo(home).fileName();
    linearCheckWrite(home + QStringLiteral("/connectors.json"),
                     QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"linear\",\"settings\":{}}]")
                         .arg(name)
                         .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("linear/") + name;
    secrets->setSecret(QString::fromStdString(key), account);
    linearCheckWrite(home + QStringLiteral("/watches/busy.sql"),
                     "-- name: Busy team\n-- kind: linear.issues\n{\"team\":{\"key\":{\"eq\":\"ENG\"}}}\n");
    linearCheckWrite(home + QStringLiteral("/watches/inbox.sql"),
                     "-- name: Mentions\n-- kind: linear.inbox\ncategory:mentions\n");
    linearCheckWrite(home + QStringLiteral("/watches/other.sql"),
                     "-- name: Other team\n-- kind: linear.triage\n{\"team\":{\"key\":{\"eq\":\"OPS\"}}}\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), linear.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), linear.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, QStringLiteral("HOME"));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // The refused OPS watch makes the exit code 1, although the other two ran.
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out.toStdString(),
              QStringLiteral("Watches: HOME/watches\n"
                             "\u2713 Busy team (busy.sql): ran OK, 250 matching issues\n"
                             "  warning: More than the 250 rows fetched match, so nothing is compared. Narrow the "
                             "query.\n"
                             "\u2713 Mentions (inbox.sql): ran OK, 1 matching notification\n"
                             "  warning: Linear's hourly request limit for this account is nearly used: 12 of 1500 "
                             "left.\n"
                             "\u2717 Other team (other.sql): the file is invalid (line 3): Linear refused the request: "
                             "Unknown team for <redacted>\n")
                  .toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(key)));
    // Five pages of 50 issues make the 250 in the report; a sixth request would mean that the cap
    // came too late.
    EXPECT_EQ(pages.load(), 5);
}
