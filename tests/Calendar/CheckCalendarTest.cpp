// "--check" of calendar and reminders monitors: the real quenlark executable
// reads a calendar feed from its real host name (a loopback fixture server
// with a test authority), a calendar folder and a folder of to-dos.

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

// Creates the parent folders first, because QFile::open makes a file but no folder. ASSERT_TRUE
// needs a function that returns void and leaves only this helper: after a failed open the test is
// marked failed, but the caller runs on. An existing file is overwritten from the start.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "20240115T090000Z" for a time this many seconds from now.
QByteArray stamp(qint64 seconds)
{
    // The quotes in the format keep T and Z as plain letters. The clock is read in UTC because the
    // trailing Z says so. A negative count gives a time in the past.
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// `extra` goes in unchanged just before END:VEVENT, so each property in it must bring its own
// "\r\n". Start and end come from two separate readings of the clock, so the length can be off by
// a second when the clock ticks between them.
QByteArray event(const QByteArray &uid, const QByteArray &title, qint64 startsIn, qint64 length, const QByteArray &extra = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART:" + stamp(startsIn)
        + "\r\nDTEND:" + stamp(startsIn + length) + "\r\n" + extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A negative `dueIn` makes the to-do overdue. As in event(), `extra` must end its own lines.
QByteArray todo(const QByteArray &uid, const QByteArray &title, qint64 dueIn, const QByteArray &extra = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDUE:" + stamp(dueIn) + "\r\n"
        + extra + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The defaults describe a run that did not start or finish in time: exit code -1 and no output.
struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts from this process's own environment and lays the home folder and then `extra` over it, so
// a key in `extra` wins over both.
CheckRun check(const QString &home, const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    // The wait is 60 seconds. On a timeout the empty CheckRun still passes a check for empty
    // errors, but fails each check that looks for a line in `out`. The QProcess destructor kills a
    // child that is still running.
    if (!process.waitForFinished(60000))
        return {};
    return CheckRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// One folder tree feeds two connectors, calendars and reminders, and four monitors run in a single
// start of the executable. The broken one must not keep the others from reporting.
TEST(CheckCalendar, FolderMonitorsOfMeetingsChangesAndReminders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString folder = home + QStringLiteral("/calendars");
    write(folder + QStringLiteral("/work/displayname"), "Work\n");
    // The starts are 180, 10800 and 259200 seconds ahead. A horizon of 12h (43200 seconds) takes
    // in the first two, one of 7d (604800 seconds) all three.
    write(folder + QStringLiteral("/work/soon.ics"), event("soon@test", "Planning", 180, 1800));
    write(folder + QStringLiteral("/work/later.ics"), event("later@test", "Retro", 3 * 3600, 3600));
    write(folder + QStringLiteral("/work/next-week.ics"), event("week@test", "Offsite", 3 * 86400, 3600));
    // A folder holding only a text file must neither add events nor write to the error output.
    write(folder + QStringLiteral("/home/notes.txt"), "not a calendar");
    write(folder + QStringLiteral("/tasks/displayname"), "Errands\n");
    // One to-do is an hour overdue, one is due in 600 seconds and one is completed. Only the first
    // two may count, so being overdue keeps a to-do in while STATUS:COMPLETED takes it out.
    write(folder + QStringLiteral("/tasks/overdue.ics"), todo("overdue@test", "Pay the invoice", -3600, "PRIORITY:1\r\n"));
    write(folder + QStringLiteral("/tasks/soon.ics"), todo("soon-todo@test", "Call back", 600));
    write(folder + QStringLiteral("/tasks/done.ics"), todo("done@test", "Done already", -600, "STATUS:COMPLETED\r\n"));
    write(home + QStringLiteral("/connectors.json"),
          QStringLiteral("[{\"isDefault\":true,\"name\":\"calendars\",\"provider\":\"calendar\",\"settings\":{\"source\":\"mac\",\"folder\":\"%1\"}},"
                         "{\"isDefault\":true,\"name\":\"todo\",\"provider\":\"reminders\",\"settings\":{\"folder\":\"%1\"}}]")
              .arg(folder)
              .toUtf8());
    QFile::setPermissions(home + QStringLiteral("/connectors.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    write(home + QStringLiteral("/watches/meetings.sql"), "-- name: Meetings\n-- kind: calendar.meetings\nlead:5m horizon:12h\n");
    write(home + QStringLiteral("/watches/changes.sql"), "-- name: Changes\n-- kind: calendar.changes\nhorizon:7d calendar:work\n");
    // The filter goes by the folder's name: the list calls itself "Errands" in its displayname
    // file, yet list:tasks has to find it.
    write(home + QStringLiteral("/watches/due.sql"), "-- name: Due\n-- kind: reminders.due\nlead:15m horizon:1d list:tasks\n");
    // Three days is beyond what calendar.meetings accepts, although calendar.changes takes 7d. The
    // horizon stands on the third line of the file, which is the line the message must name.
    write(home + QStringLiteral("/watches/broken.sql"), "-- name: Broken\n-- kind: calendar.meetings\nhorizon:3d\n");

    const CheckRun run = check(home);
    // An invalid monitor is reported on standard output beside the good ones, so the error output
    // stays empty even here.
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2713 Meetings (meetings.sql): ran OK, 2 matching meetings\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2713 Changes (changes.sql): ran OK, 3 matching events\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2713 Due (due.sql): ran OK, 2 matching reminders\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2717 Broken (broken.sql): the file is invalid (line 3): horizon: lists meetings "
                                                "from 1 to 24 hours ahead, like horizon:12h.")))
        << run.out.toStdString();
}

TEST(CheckCalendar, AFeedMonitorReadsTheFeedAndNeverShowsItsAddress)
{
    // The feed addresses are stored in a keyring. Without the private one the test is skipped,
    // except where the servers are required: there it fails, so that a full run cannot silently
    // lose it.
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    // The path contains a marker word that the last check searches for in the output.
    const std::string path = "/calendar/ical/team/private-c4lendarSecret/basic.ics";
    WebTest::HostedServiceFixture google(QStringLiteral("calendar.google.com"));
    // event() writes a whole calendar, so its first two lines are cut off and replaced by a header
    // that carries the calendar's name. The literal measured here must stay byte for byte what
    // event() begins with.
    const QByteArray feedText = QByteArray("BEGIN:VCALENDAR\r\nX-WR-CALNAME:Team\r\n")
        + event("feed-soon@test", "Standup", 120, 900).mid(QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n").size());
    const std::string body = feedText.toStdString();
    google.routes().Get(path, [&](const httplib::Request &, httplib::Response &res) { res.set_content(body, "text/calendar"); });
    google.routes().Get("/gone.ics", [&](const httplib::Request &, httplib::Response &res) { res.status = 410; });
    google.start();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    // The temporary folder's name makes the connector name differ from run to run. The name is
    // also part of the keyring entry, so runs sharing a keyring keep their entries apart.
    const QString name = QStringLiteral("feed-") + QFileInfo(home).fileName().toLower().remove(u'-');
    const QString goneName = name + QStringLiteral("-gone");
    // The settings hold only the host. The full address, whose path gives access, goes into the
    // keyring under "calendar/" and the connector's name.
    write(home + QStringLiteral("/connectors.json"),
          QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"calendar\",\"settings\":{\"source\":\"feed\","
                         "\"host\":\"calendar.google.com\",\"refresh\":\"15m\"}},"
                         "{\"isDefault\":false,\"name\":\"%2\",\"provider\":\"calendar\",\"settings\":{\"source\":\"feed\","
                         "\"host\":\"calendar.google.com\",\"refresh\":\"15m\"}}]")
              .arg(name, goneName)
              .toUtf8());
    QFile::setPermissions(home + QStringLiteral("/connectors.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString secret = QStringLiteral("https://calendar.google.com") + QString::fromStdString(path);
    secrets->setSecret(secret, QStringLiteral("calendar/") + name);
    secrets->setSecret(QStringLiteral("https://calendar.google.com/gone.ics"), QStringLiteral("calendar/") + goneName);
    write(home + QStringLiteral("/watches/feed.sql"), "-- name: Feed meetings\n-- kind: calendar.meetings\nlead:5m\n");
    // This monitor names its connector because that one is not the default. feed.sql names none
    // and so gets the default feed.
    write(home + QStringLiteral("/watches/gone.sql"),
          QStringLiteral("-- name: Gone feed\n-- kind: calendar.changes\n-- connector: %1\nhorizon:7d\n").arg(goneName).toUtf8());

    QProcessEnvironment env;
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), google.caFile());
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), google.connectTo());
    const CheckRun run = check(home, env);
    // The keyring outlives the temporary folder, so the entries are removed as soon as the run
    // ends, before the results are judged.
    secrets->removeSecret(QStringLiteral("calendar/") + name);
    secrets->removeSecret(QStringLiteral("calendar/") + goneName);
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2713 Feed meetings (feed.sql): ran OK, 1 matching meeting\n"))) << run.out.toStdString();
    // The server's answer 410 must be reported as an authentication problem with advice to copy
    // the address again, not as a network failure.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\u2717 Gone feed (gone.sql): could not run (authentication): The feed address was refused or "
                                                "no longer exists: it may have been reset or unpublished. Copy it again.")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1String("c4lendarSecret")));
}
