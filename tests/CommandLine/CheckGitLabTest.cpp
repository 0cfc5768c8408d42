// "--check" of GitLab monitors: the real quenlark executable reaches a
// self-managed GitLab on port 8443 under /gitlab, served from a loopback
// fixture server with a test authority, with the connector's token in the
// test session's keyring. A capped answer says so; an echoed token is redacted.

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

// Gives three monitors three different outcomes in one run: a complete answer, a first page with
// more behind it, and a 404 that quotes the token. The connector's address carries a port and a
// path prefix, so the routes are registered under /gitlab and the child is told how to reach port
// 8443 on loopback. After the run the report is searched for each outcome, and the recorded
// requests show how often, and under which host name, the server was asked.
void writeGitLabFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckGitLab, RunsGitLabMonitorsOnASelfManagedAddressAndNeverShowsTheToken)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "glpat-CLI1234567890abcdef";
    WebTest::HostedServiceFixture gitlab(QStringLiteral("git.acme.test"));
    // The token is expected in the PRIVATE-TOKEN header; without it the answer is 401 and the
    // count below cannot come out. The second item has no references, yet it must still be
    // counted, giving 2 matching merge requests.
    gitlab.routes().Get("/gitlab/api/v4/merge_requests", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("PRIVATE-TOKEN") != token) {
            res.status = 401;
            return;
        }
        res.set_content(R"([{"id":11,"iid":42,"project_id":3,"title":"Fix","references":{"full":"acme/api!42"}},
                            {"id":12,"iid":43,"project_id":3,"title":"Add"}])",
                        "application/json");
    });
    // Sends 100 items, ids 1 to 100, and names page 2 in X-Next-Page, so the client can tell that
    // the answer is incomplete. The loop puts a comma before each item but the first, and the
    // closing bracket is added on sending, which keeps the array valid JSON.
    gitlab.routes().Get("/gitlab/api/v4/todos", [&](const httplib::Request &, httplib::Response &res) {
        std::string body = "[";
        for (int i = 1; i <= 100; ++i)
            body += (i > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"action_name\":\"mentioned\"}";
        res.set_header("X-Next-Page", "2");
        res.set_content(body + "]", "application/json");
    });
    // The message starts with its own "404", which the expected report leaves out: "404 Project
    // Not Found for" becomes "Project Not Found for", followed by the redacted token.
    gitlab.routes().Get("/gitlab/api/v4/projects/acme/gone/pipelines", [&](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("{\"message\":\"404 Project Not Found for " + token + "\"}", "application/json");
    });
    gitlab.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("gl-") + QFileInfo(home).fileName();
    writeGitLabFile(home + QStringLiteral("/connectors.json"),
                    QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"gitlab\",\"settings\":{"
                                   "\"api\":\"https://git.acme.test:8443/gitlab/api/v4\",\"host\":\"git.acme.test:8443/gitlab\"}}]")
                        .arg(name)
                        .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("gitlab/") + name;
    secrets->setSecret(QString::fromStdString(token), account);

    writeGitLabFile(home + QStringLiteral("/watches/mine.sql"), "-- name: Mine\n-- kind: gitlab.merge-requests\nscope:authored\n");
    writeGitLabFile(home + QStringLiteral("/watches/todos.sql"), "-- name: To-dos\n-- kind: gitlab.todos\nstate:pending\n");
    writeGitLabFile(home + QStringLiteral("/watches/pipes.sql"),
                    "-- name: Pipes\n-- kind: gitlab.pipelines\nproject:acme/gone\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), gitlab.caFile());
    // Reads as the host and port being asked for, then the address and port to connect to instead.
    // The first pair has to match the connector's api setting, 8443 included, or the rule would
    // not apply to these requests.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"),
               QStringLiteral("git.acme.test:8443:127.0.0.1:") + QString::number(gitlab.server().port()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(err, QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    // Each line is looked for on its own, so unlike a comparison of the whole report this does not
    // depend on the order of the monitors.
    EXPECT_TRUE(out.contains(QStringLiteral("\u2713 Mine (mine.sql): ran OK, 2 matching merge requests\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("To-dos (todos.sql)"))) << out.toStdString();
    // The capped answer is recognised by this advice; the mark in front of the To-dos line is left
    // unchecked.
    EXPECT_TRUE(out.contains(QStringLiteral("Narrow the query."))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\u2717 Pipes (pipes.sql): could not run (not found): acme/gone: Not found, "
                                            "or not visible to this token. GitLab says: Project Not Found for <redacted>.\n")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
    const auto requests = gitlab.server().requests();
    // Three monitors make three requests, so the to-dos monitor must stop after its first page
    // although the server offered a second.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto &request : requests)
        EXPECT_EQ(request.header("Host"), "git.acme.test:8443");
}

} // namespace
