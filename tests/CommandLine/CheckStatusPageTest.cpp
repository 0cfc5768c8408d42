// "--check" of status-page monitors: the real quenlark executable reads a
// listed service's page, served from a loopback fixture server under its
// own host name, with one request per check and no credential at all.

#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs one --check over two status-page watches and compares the full report. One fixture plays
// both hosts: one path returns a stored summary, the other an HTML page. The test installs the
// routes, starts the fixture, writes the home and launches the program with variables that point
// it to the fixture. Afterwards it checks stdout, stderr, the exit code and the requests the
// server recorded.
void writeStatusPageFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckStatusPage, ReadsEachPageOnceAndReportsAPageThatIsNotAStatusPage)
{
    WebTest::HostedServiceFixture pages(QStringList{QStringLiteral("www.githubstatus.com"),
                                                    QStringLiteral("status.example.org")});
    const std::string summary = TestSupport::readFixture(QStringLiteral("statuspage/summary.json")).toStdString();
    pages.routes().Get("/api/v2/summary.json", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(summary, "application/json");
    });
    // The path in page:status.example.org/team goes in front of /api/v2/summary.json. No error
    // status is set, so it is the body that shows this is not a Statuspage page.
    pages.routes().Get("/team/api/v2/summary.json", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>Team status</body></html>", "text/html");
    });
    pages.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The settings are empty and no secret is stored, as these pages are read without a token.
    writeStatusPageFile(home + QStringLiteral("/connectors.json"),
                        "[{\"isDefault\":true,\"name\":\"status\",\"provider\":\"statuspage\",\"settings\":{}}]");
    writeStatusPageFile(home + QStringLiteral("/watches/github.sql"),
                        "-- name: GitHub incidents\n-- kind: statuspage.incidents\npage:github impact:major\n");
    writeStatusPageFile(home + QStringLiteral("/watches/team.sql"),
                        "-- name: Team status\n-- kind: statuspage.status\npage:status.example.org/team\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), pages.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), pages.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // One failed watch out of two is enough for exit code 1.
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_EQ(out.toStdString(),
              QString(QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                      + QStringLiteral("\u2713 GitHub incidents (github.sql): ran OK, 1 matching incident\n")
                      + QStringLiteral("\u2717 Team status (team.sql): the file is invalid (line 3): status.example.org/team: this is "
                                       "not a Statuspage status page (its summary.json is not Statuspage JSON).\n"))
                  .toStdString());
    // One request for each of the two watches. The bad page is not asked for a second time.
    ASSERT_EQ(pages.server().requests().size(), 2u);
    for (const auto &request : pages.server().requests())
        EXPECT_FALSE(request.has("Authorization"));
}

} // namespace
