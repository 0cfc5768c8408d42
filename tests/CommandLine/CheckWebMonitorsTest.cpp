// "--check" of an HTTP / JSON monitor and an RSS / Atom monitor: the real
// quenlark executable reads a JSON endpoint and a feed served under their
// hosts' names from a loopback fixture server with a test authority.

#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from the function it stands in, which is why this one returns void. The test
// that calls it is not stopped by a failed open.
void writeWebCheckFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Three watches share one fixture server: a JSON value, a proper feed, and a page that is not a
// feed. The last shows that a bad answer is reported against its own watch while the other two
// still give results.
TEST(CheckWebMonitors, RunsAnHTTPAndAnRSSMonitor)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    // One server answers for both host names, and the routes below are told apart by path alone.
    WebTest::HostedServiceFixture web(QStringList{QStringLiteral("api.example.com"), QStringLiteral("blog.example.com")});
    web.routes().Get("/v1/status", [](const httplib::Request &, httplib::Response &res) {
        // Two of the three states are "failed", so the path $.jobs[*].state with equals:failed
        // yields 2 matching values.
        res.set_content(R"({"jobs":[{"state":"failed"},{"state":"ok"},{"state":"failed"}]})", "application/json");
    });
    // The expected 4 matching entries come from this fixture, so adding or removing entries there
    // changes the output checked below.
    const std::string feed = TestSupport::readFixture(QStringLiteral("feeds/rss2.xml")).toStdString();
    web.routes().Get("/feed.xml", [feed](const httplib::Request &, httplib::Response &res) {
        res.set_content(feed, "application/rss+xml");
    });
    // The page is served successfully as HTML, so the failure has to come from reading its content
    // and not from the request.
    web.routes().Get("/page", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body>not a feed</body></html>", "text/html");
    });
    web.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // Each connector is the default of its provider, and the watches below name just a kind, no
    // connector.
    writeWebCheckFile(home + QStringLiteral("/connectors.json"),
                      "[{\"isDefault\":true,\"name\":\"web\",\"provider\":\"http\",\"settings\":{}},"
                      "{\"isDefault\":true,\"name\":\"feeds\",\"provider\":\"rss\",\"settings\":{}}]");
    writeWebCheckFile(home + QStringLiteral("/watches/jobs.sql"),
                      "-- name: Failed jobs\n-- kind: http.value\n"
                      "url:https://api.example.com/v1/status path:$.jobs[*].state equals:failed\n");
    writeWebCheckFile(home + QStringLiteral("/watches/news.sql"),
                      "-- name: Release notes\n-- kind: rss.entries\nfeed:https://blog.example.com/feed.xml\n");
    writeWebCheckFile(home + QStringLiteral("/watches/wrong.sql"),
                      "-- name: Not a feed\n-- kind: rss.entries\nfeed:https://blog.example.com/page\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), web.caFile());
    // With two hosts there can be several routing entries, passed to the child as one value
    // separated by spaces.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), web.routing().connectTo.join(u' '));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    // False comes back if the child did not start or is still running after 60 seconds, and the
    // checks on its output are then not reached.
    ASSERT_TRUE(process.waitForFinished(60000));

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    // The comparison is exact, so it also fixes the order of the report: jobs.sql, news.sql,
    // wrong.sql.
    EXPECT_EQ(out, QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                       + QStringLiteral("\u2713 Failed jobs (jobs.sql): ran OK, 2 matching values\n")
                       + QStringLiteral("\u2713 Release notes (news.sql): ran OK, 4 matching entries\n")
                       + QStringLiteral("\u2717 Not a feed (wrong.sql): the file is invalid (line 3): "
                                        "blog.example.com/page: "
                                        "The answer is <html>, not a feed (RSS or Atom).\n"))
        << out.toStdString();
    // Three watches make three requests, one apiece. A retry, or a second fetch of the page that
    // is not a feed, would raise the count.
    EXPECT_EQ(web.server().requests().size(), 3u);
}

} // namespace
