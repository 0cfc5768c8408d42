// "--check" on a machine with no keyring to reach (a server, a container, an
// SSH session): connectors whose fields hold no secret (a feed, HTTP without
// a key, a calendar folder, a to-do folder, shell commands, local ports)
// check as anywhere else, and only the connector that keeps a token says the
// keyring could not be reached.

#include "HostedServiceFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes bytes, so the CRLF line ends of the calendar files reach the disk unchanged: the file is
// not opened in text mode.
void noKeyringWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives the moment that many seconds from now in the iCalendar UTC form. At 12:00:00 UTC, 180
// gives a time part of T120300Z. The quotes in the pattern keep T and Z as plain letters, and Z is
// true because the clock is read in UTC.
QByteArray noKeyringStamp(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1();
}

} // namespace

// Seven watches, one for each connector, run in a single check with the session bus pointed at a
// socket path inside the temporary home. Six must give their normal result and the github one must
// report the keyring, which shows that one unreadable token does not hold up the rest. No keyring
// is needed here, so there is no skip at the start.
TEST(CheckWithoutKeyring, ConnectorsThatKeepNoSecretCheckWithoutAKeyring)
{
    WebTest::HostedServiceFixture web(QStringList{u"api.example.com"_s, u"blog.example.com"_s});
    web.routes().Get("/v1/status", [](const httplib::Request &, httplib::Response &res) {
        // One of the two jobs has failed, hence 1 matching value for jobs.sql.
        res.set_content(R"({"jobs":[{"state":"failed"},{"state":"ok"}]})", "application/json");
    });
    web.routes().Get("/feed.xml", [](const httplib::Request &, httplib::Response &res) {
        // The two items carry different guids and count as 2 matching entries.
        res.set_content(R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Blog</title>)"
                        R"(<item><guid>a</guid><title>One</title></item><item><guid>b</guid><title>Two</title></item>)"
                        R"(</channel></rss>)",
                        "application/rss+xml");
    });
    web.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString folder = home + u"/calendars"_s;
    noKeyringWrite(folder + u"/work/displayname"_s, "Work\n");
    // The meeting starts in 180 seconds and ends at 1980, so it lasts 30 minutes. Its start, 3
    // minutes away, lies inside the watch's lead of 5m, with about two minutes to spare for a slow
    // run.
    noKeyringWrite(folder + u"/work/soon.ics"_s,
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:soon@test\r\nSUMMARY:Planning\r\nDTSTART:"
                       + noKeyringStamp(180) + "\r\nDTEND:" + noKeyringStamp(1980)
                       + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The display name differs from the folder name, and the watch's list:tasks uses the folder's.
    noKeyringWrite(folder + u"/tasks/displayname"_s, "Errands\n");
    // Due in 600 seconds, which is 10 minutes and so within the lead of 15m that due.sql asks for.
    noKeyringWrite(folder + u"/tasks/soon.ics"_s,
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:call@test\r\nSUMMARY:Call back\r\nDUE:"
                       + noKeyringStamp(600) + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    // A single arg call fills both places marked %1, so the calendar and the reminders connector
    // read the same folder. The event in work and the to-do in tasks are still counted apart: 1
    // meeting and 1 reminder.
    noKeyringWrite(home + u"/connectors.json"_s,
                   u"[{\"isDefault\":true,\"name\":\"web\",\"provider\":\"http\",\"settings\":{}},"
                   u"{\"isDefault\":true,\"name\":\"feeds\",\"provider\":\"rss\",\"settings\":{}},"
                   u"{\"isDefault\":true,\"name\":\"calendars\",\"provider\":\"calendar\",\"settings\":{\"source\":\"mac\","
                   u"\"folder\":\"%1\"}},"
                   u"{\"isDefault\":true,\"name\":\"todo\",\"provider\":\"reminders\",\"settings\":{\"folder\":\"%1\"}},"
                   u"{\"isDefault\":true,\"name\":\"here\",\"provider\":\"shell\",\"settings\":{}},"
                   u"{\"isDefault\":true,\"name\":\"dev\",\"provider\":\"localdev\",\"settings\":{}},"
                   u"{\"isDefault\":true,\"name\":\"hub\",\"provider\":\"github\",\"settings\":{"
                   u"\"api\":\"https://api.github.com\",\"host\":\"github.com\"}}]"_s.arg(folder)
                       .toUtf8());
    QFile::setPermissions(home + u"/connectors.json"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    noKeyringWrite(home + u"/watches/jobs.sql"_s,
                   "-- name: Jobs\n-- kind: http.value\nurl:https://api.example.com/v1/status "
                   "path:$.jobs[*].state equals:failed\n");
    noKeyringWrite(home + u"/watches/news.sql"_s,
                   "-- name: News\n-- kind: rss.entries\nfeed:https://blog.example.com/feed.xml\n");
    noKeyringWrite(home + u"/watches/meetings.sql"_s, "-- name: Meetings\n-- kind: calendar.meetings\nlead:5m horizon:12h\n");
    noKeyringWrite(home + u"/watches/due.sql"_s, "-- name: Due\n-- kind: reminders.due\nlead:15m horizon:1d list:tasks\n");
    noKeyringWrite(home + u"/watches/lines.sql"_s, "-- name: Lines\n-- kind: shell.lines\n/bin/echo one\n");
    // Ports 1 and 2 are expected to have no match. The watch still counts as run OK, with 0
    // matching ports.
    noKeyringWrite(home + u"/watches/ports.sql"_s, "-- name: Ports\n-- kind: localdev.ports\nport:1-2\n");
    // The one connector that keeps a secret: the keyring is truly out of reach.
    noKeyringWrite(home + u"/watches/bugs.sql"_s, "-- name: Bugs\n-- kind: github.issues\nrepo:acme/api is:open\n");

    QProcess process;
    // The child gets a copy of this process's environment, so the bus address replaced below
    // changes nothing for the test process itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUENLARK_HOME"_s, home);
    env.insert(u"QUENLARK_TEST_HTTP_CA_FILE"_s, web.caFile());
    env.insert(u"QUENLARK_TEST_HTTP_CONNECT_TO"_s, web.routing().connectTo.join(u' '));
    // No session bus, so no keyring: what a server or an SSH session has.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home + u"/no-bus"_s);
    // The variable may be inherited from a session that does have a test keyring, so it is taken
    // out of the child's copy.
    env.remove(u"QUENLARK_TEST_SECRET_SERVICE"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {u"--check"_s});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The temporary home differs from run to run. Putting HOME in its place lets the expected text
    // be one fixed string.
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, u"HOME"_s);

    // The report follows the file names, from bugs.sql to ports.sql, and not the order in which
    // the files were written. Standard error is not compared here, it is just printed to help when
    // the output differs.
    EXPECT_EQ(out, u"Watches: HOME/watches\n"
                   u"\u2717 Bugs (bugs.sql): could not run (authentication): The token of hub cannot be read: the "
                   u"keyring refused access here. Unlock the keyring (or start the desktop's keyring, such as GNOME "
                   u"Keyring or KWallet), then try again.\n"
                   u"\u2713 Due (due.sql): ran OK, 1 matching reminder\n"
                   u"\u2713 Jobs (jobs.sql): ran OK, 1 matching value\n"
                   u"\u2713 Lines (lines.sql): ran OK, 1 matching line\n"
                   u"\u2713 Meetings (meetings.sql): ran OK, 1 matching meeting\n"
                   u"\u2713 News (news.sql): ran OK, 2 matching entries\n"
                   u"\u2713 Ports (ports.sql): ran OK, 0 matching ports\n"_s)
        << out.toStdString() << QString::fromUtf8(process.readAllStandardError()).toStdString();
}
