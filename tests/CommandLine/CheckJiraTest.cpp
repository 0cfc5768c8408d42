// "--check" of Jira monitors: the real quenlark executable reaches a Jira
// Data Center site under /jira, served from a loopback fixture server with
// a test authority, with the connector's token in the test session's keyring.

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

// Runs a query that works and one that the server rejects through the same search route, then
// compares the complete report. The route chooses its answer by the query text, so the contents of
// the two watch files and the handler must be changed together. The token passes from the keyring
// to the child and comes back inside the rejection, where the report has to hide it. The keyring
// entry is taken out once the child has finished, before the report is examined.
void writeJiraFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckJira, RunsJiraMonitorsOnADataCenterSiteAndNeverShowsTheToken)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    const std::string token = "NjQ5MDk0OTk5NjQ3OnPAT0123456789";
    WebTest::HostedServiceFixture jira(QStringLiteral("jira.acme.test"));
    // The checks run in order: a wrong token gets 401 whatever the query, then the query "bad"
    // gets 400, and other queries get two issues.
    jira.routes().Get("/jira/rest/api/2/search", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + token) {
            res.status = 401;
            return;
        }
        // The comparison is exact, so bad.sql, whose query is followed by a newline, must arrive
        // without that newline. If it did not, the handler would fall through to the two issues
        // and Bad would be reported as OK.
        if (req.get_param_value("jql") == "bad") {
            res.status = 400;
            res.set_content("{\"errorMessages\":[\"The value '" + token + "' does not exist.\"]}", "application/json");
            return;
        }
        // The total equals the number of issues sent, so nothing is left to fetch and Ops reports
        // 2.
        res.set_content(R"({"total":2,"issues":[{"id":"1","key":"OPS-1","fields":{"summary":"Down"}},
                                                {"id":"2","key":"OPS-2","fields":{"summary":"Slow"}}]})",
                        "application/json");
    });
    jira.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("jira-") + QFileInfo(home).fileName();
    // The site includes /jira, which is why the route above begins with it. The datacenter
    // deployment goes with the version 2 search path and the bearer token that the route expects.
    writeJiraFile(home + QStringLiteral("/connectors.json"),
                  QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"jira\",\"settings\":{"
                                 "\"site\":\"https://jira.acme.test/jira\",\"deployment\":\"datacenter\"}}]")
                      .arg(name)
                      .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("jira/") + name;
    secrets->setSecret(QString::fromStdString(token), account);

    writeJiraFile(home + QStringLiteral("/watches/ops.sql"), "-- name: Ops\n-- kind: jira.issues\nproject = OPS\n");
    writeJiraFile(home + QStringLiteral("/watches/bad.sql"), "-- name: Bad\n-- kind: jira.issues\nbad\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), jira.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), jira.connectTo());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // A single monitor that fails is enough for exit code 1, although Ops ran OK.
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out.toStdString(), QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2717 Bad (bad.sql): the file is invalid (line 3): Jira refused the query: The value "
                                        "'<redacted>' does not exist.\n")
                       + QStringLiteral("\u2713 Ops (ops.sql): ran OK, 2 matching issues\n")).toStdString());
    EXPECT_FALSE(out.contains(QString::fromStdString(token)));
}

} // namespace
