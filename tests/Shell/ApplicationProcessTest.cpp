// The application as a user starts it: a real process on the test display,
// with a private session bus on which a small stand-in for the desktop's
// tray host (a StatusNotifierWatcher) reads and clicks its menu.

#include "Alerts/AlertStore.h"
#include "Alerts/AppLock.h"
#include "Connectors/AppIdentity.h"
#include "TestSupport/BadFiles.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

// What a desktop's tray host offers: items register here.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registered)
public:
    // Says that a tray is there. A client that asks first could otherwise decide not to register
    // its item.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registered() const { return items; }
    // Bus names in the order they registered. The tests wait for the first entry and take it for
    // the application.
    QStringList items;

public Q_SLOTS:
    // Qt fills in the trailing QDBusMessage itself and leaves it out of the D-Bus signature, so
    // callers send a single string.
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // A client may register with an object path instead of a bus name. A path does not say who
        // sent it, so the sender's own bus name is kept, as menu() needs a name it can call.
        items << (service.startsWith(u'/') ? message.service() : service);
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
};

// The id is the one the application gave the entry. click() sends it back to say which entry was
// chosen.
struct MenuEntry {
    int id = 0;
    QString label;
};

// Flattens a dbusmenu layout into one list, depth first, so entries of a submenu stand beside
// those of the top level. A node is a structure of id, properties and children, and must be read
// in that order.
void readLayout(const QDBusArgument &argument, QList<MenuEntry> &entries)
{
    argument.beginStructure();
    int id = 0;
    QVariantMap properties;
    argument >> id >> properties;
    // Id 0 is the root, which is no entry of its own. Ampersands that mark a shortcut key are
    // dropped, so "&Quit" would read "Quit". An entry without a label, such as a separator, is
    // kept with an empty one.
    if (id != 0)
        entries.append({id, properties.value(QStringLiteral("label")).toString().remove(u'&')});
    argument.beginArray();
    while (!argument.atEnd()) {
        // Children come wrapped in variants, and each must be unwrapped to reach the structure
        // inside.
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), entries);
    }
    argument.endArray();
    argument.endStructure();
}

// Runs the event loop while it waits, because the fake tray host lives in this process and can
// answer the application only from there. The condition is tested before the deadline, so it gets
// at least one try even with 0 ms. A slow condition is not interrupted and can overrun the limit.
bool processSpinUntil(const std::function<bool()> &done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 50 ms limit one round of events and are no pause: the call returns as soon as
        // nothing is pending. Conditions that start processes or read files therefore sleep on
        // their own.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Gives each test a home, configuration, data and runtime directory of its own under one temporary
// directory, and a tray host on the session bus. The tests start the application themselves, most
// of them through app.
class ApplicationProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = qEnvironmentVariable("QUENLARK_TEST_DISPLAY");
        if (display.isEmpty() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            // Under scripts/test a missing display is a failure, so that a broken setup cannot
            // pass for a skipped test.
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display and a session bus";
            GTEST_SKIP() << "needs the display and session bus that scripts/test starts";
        }
        program = QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark");
        home = dir.filePath(QStringLiteral("quenlark"));
        scripts = dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(home + QStringLiteral("/watches"));
        QDir().mkpath(scripts);
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        // Keeps the welcome from opening. QuitsCleanlyWithTheWelcomeOpen deletes the preferences
        // file to get it back.
        TestSupport::skipWelcome(dir.filePath(QStringLiteral("config")));
        // The XDG rules want the runtime directory open to its owner alone.
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prints one line more at each run: "1" at first, then "1" and "2". The number is kept in
        // a file named count in the working directory, whose appearance also tells a test that the
        // script has run.
        write(scripts + QStringLiteral("/emit.sh"),
              "#!/bin/sh\nn=$(cat count 2>/dev/null || echo 0)\nn=$((n+1))\necho $n > count\nseq 1 $n\n");
        QFile::setPermissions(scripts + QStringLiteral("/emit.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(home + QStringLiteral("/connectors.json"),
              QStringLiteral(R"([{"isDefault": true, "name": "scripts", "provider": "shell", "settings": {"directory": "%1"}}])")
                  .arg(scripts)
                  .toUtf8());
        // With an hour between checks, a second check within a test comes from "Check All Now" and
        // not from the schedule.
        write(home + QStringLiteral("/watches/lines.sql"),
              "-- name: Counted lines\n-- kind: shell.lines\n-- every: 1h\n./emit.sh\n");

        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object goes on the bus before the name is taken, as a client may call as soon as it
        // sees the name.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                           | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    // Also runs after a skipped or failed SetUp, when the name may not be registered and app was
    // not started.
    void TearDown() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        // Reached while the process still runs if a test stopped early at a failed ASSERT.
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // Replaces a file that is already there. The content is complete on disk's side of Qt's buffer
    // once the function returns, as the file closes with it. A failed ASSERT leaves only this
    // function, not the test.
    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Starts from the environment of the tests so that the session bus address stays, which is how
    // the application finds the fake tray host. app and run() both use it, so a second start meets
    // the first one in the same home and runtime directory.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENLARK_HOME"), home);
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        return env;
    }

    // Runs a second quenlark to its end; its exit code, standard output and error.
    std::tuple<int, QString, QString> run(const QStringList &arguments)
    {
        QProcess other;
        other.setProcessEnvironment(environment());
        other.start(program, arguments);
        // A program that could not be started ends up here too, since waitForFinished() then
        // returns false. The status -1 fails the callers' checks for 0.
        if (!other.waitForFinished(20000)) {
            other.kill();
            other.waitForFinished();
            return {-1, {}, QStringLiteral("did not finish")};
        }
        return {other.exitCode(), QString::fromUtf8(other.readAllStandardOutput()),
                QString::fromUtf8(other.readAllStandardError())};
    }

    // Asks the tray item where its menu is, then fetches the whole menu. The path is kept in
    // menuPath for click(), so menu() has to be called first.
    QList<MenuEntry> menu(const QString &service)
    {
        QDBusInterface item(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"));
        const QString path = item.property("Menu").value<QDBusObjectPath>().path();
        menuPath = path;
        QDBusMessage opening = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                              QStringLiteral("AboutToShow"));
        // Entry 0 is the root. The call gives the application the chance to bring its menu up to
        // date before the layout is read.
        opening << 0;
        QDBusConnection::sessionBus().call(opening);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        // From the root, to any depth (-1), with all properties (an empty list of names).
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QList<MenuEntry> entries;
        // A good reply holds a revision number and the layout. Anything else gives an empty list,
        // which lets a waiting caller try again.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
        return entries;
    }

    void click(const QString &service, int id)
    {
        QDBusMessage event = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("Event"));
        // The types must match the method's signature: an int, a string, a variant and an unsigned
        // time. Hence the QDBusVariant around the 0 and the 0u.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        QDBusConnection::sessionBus().call(event);
    }

    // Declared first and so removed last, after app's destructor has ended a process that might
    // still write there.
    QTemporaryDir dir;
    QString display, program, home, scripts, menuPath;
    FakeWatcher watcher;
    QProcess app;
};

TEST_F(ApplicationProcess, RunsInTheTrayTakesLinksFiresAndQuitsCleanly)
{
    app.setProcessEnvironment(environment());
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // It registers its tray item, and its menu is the everyday commands.
    ASSERT_TRUE(processSpinUntil([&] { return !watcher.items.isEmpty(); })) << app.readAllStandardError().constData();
    const QString service = watcher.items.first();
    QList<MenuEntry> entries;
    // The menu is fetched again until it is filled. Entries of submenus and separators count
    // towards the 8.
    ASSERT_TRUE(processSpinUntil([&] {
        entries = menu(service);
        return entries.size() >= 8;
    }));
    QStringList labels;
    int checkAll = 0;
    for (const MenuEntry &entry : entries) {
        labels << entry.label;
        if (entry.label == QStringLiteral("Check All Now"))
            checkAll = entry.id;
    }
    for (const char *label : {"Welcome to Quenlark…", "Take the Tour…", "Settings…", "Check All Now",
                              "Acknowledge All", "Mute Alerts", "15 Minutes", "Open Watches Folder", "Quit Quenlark"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label << " in " << qPrintable(labels.join(u'|'));

    // It holds the lock of its home.
    const AppLock::Acquisition probe = AppLock::acquire(home + QStringLiteral("/app.lock"), 0, 0.05);
    // Busy means that another process has the lock. The same probe at the end of the test expects
    // Held, once the application has quit.
    EXPECT_TRUE(std::holds_alternative<AppLock::Busy>(probe));

    // A second start hands its link over and ends; it never runs the application.
    const auto [linkStatus, linkOut, linkErr] = run({QStringLiteral("quenlark://connectors/add?provider=GitHub")});
    EXPECT_EQ(linkStatus, 0) << qPrintable(linkErr);
    EXPECT_FALSE(linkErr.contains(QStringLiteral("watches:"))) << qPrintable(linkErr);
    // A start without a link also ends with 0 while the application runs.
    const auto [plainStatus, plainOut, plainErr] = run({});
    EXPECT_EQ(plainStatus, 0) << qPrintable(plainErr);

    // The first check sets the baseline; "Check All Now" finds the new line.
    ASSERT_TRUE(processSpinUntil([&] { return QFileInfo::exists(scripts + QStringLiteral("/count")); }));
    const QString alerts = home + QStringLiteral("/alerts.json");
    // The script writes count before it prints, so the file can exist while the first check is
    // still under way and has no baseline yet. A single click might come too early, so it is
    // repeated about every 4 s until the alert is stored.
    ASSERT_TRUE(processSpinUntil([&] {
        const QDeadlineTimer again(4000);
        click(service, checkAll);
        processSpinUntil([&] { return QFileInfo::exists(alerts); }, int(again.remainingTime()));
        return QFileInfo::exists(alerts);
    }, 40000)) << app.readAllStandardError().constData();

    // A third process lists the alert the running application stored.
    const auto [listStatus, listOut, listErr] = run({QStringLiteral("--alerts"), QStringLiteral("--json")});
    EXPECT_EQ(listStatus, 0) << qPrintable(listErr);
    EXPECT_TRUE(listOut.contains(QStringLiteral("Counted lines"))) << qPrintable(listOut);

    // SIGTERM goes through the quit path: the process ends at once, its alerts whole.
    app.terminate();
    // terminate() sends SIGTERM on Unix, without waiting for the process to end.
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The messages of the assertions above read this output only when they fail, so on this path
    // the log is still whole.
    const QString log = QString::fromUtf8(app.readAllStandardError());
    // With a systemd journal on the machine the log may go there and not to standard error, so the
    // line is looked for only without one.
    if (!QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        EXPECT_TRUE(log.contains(QStringLiteral("link from another start: quenlark://connectors/add?provider=github")))
            << qPrintable(log);
    }
    QFile stored(alerts);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const auto decoded = AlertStore::decode(stored.readAll());
    ASSERT_TRUE(decoded);
    // At least one and not exactly one, since each further click can have found another new line.
    EXPECT_GE(decoded->size(), 1);
    EXPECT_EQ(decoded->first().watchName, QStringLiteral("Counted lines"));
    // The lock is free again.
    EXPECT_TRUE(std::holds_alternative<AppLock::Held>(AppLock::acquire(home + QStringLiteral("/app.lock"), 0, 0.05)));
}

// scripts/run --demo as a newcomer starts it: no welcome in the way, and an
// alert within seconds, listed by the command line from the demo's home.
TEST_F(ApplicationProcess, TheDemonstrationRaisesItsFirstAlertWithinSeconds)
{
    QProcessEnvironment env = environment();
    // Without these variables the demo script chooses its own home. TMPDIR keeps its temporary
    // files inside the test's directory.
    for (const char *name : {"QUENLARK_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    app.setProcessEnvironment(env);
    // Its own session, so the script and the application end together.
    app.start(QStringLiteral("setsid"), {QStringLiteral(QUENLARK_SOURCE_DIR "/scripts/lib/app-demo.sh"), program});
    // The child is no group leader, so setsid runs the script under the same process id, which is
    // then also the id of the new group. The kill() with a negative id below relies on that to
    // reach the script and the application together.
    ASSERT_TRUE(app.waitForStarted());
    // One limit for both steps: the time spent finding the home is taken from the time left for
    // the alert.
    const QDeadlineTimer started(20000);
    // Hides the fixture's home, as the script picks another directory.
    QString home;
    QString out;
    ASSERT_TRUE(processSpinUntil([&] {
        // Output may arrive in pieces, so it is gathered until "home " and a later semicolon are
        // both there. From "home /tmp/x;" the semicolon is at 11 and the path is the 11 - 0 - 5 =
        // 6 characters after the word.
        out += QString::fromUtf8(app.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("home "));
        const qsizetype end = out.indexOf(u';', at);
        if (at >= 0 && end > at)
            home = out.mid(at + 5, end - at - 5);
        return !home.isEmpty();
    })) << qPrintable(out) << app.readAllStandardError().constData();

    QString listed;
    // Starts the command line afresh for each try, with the demo's home in its environment, until
    // the alert is listed. Even with no time left the list is read once.
    const bool alerted = processSpinUntil([&] {
        QProcess list;
        QProcessEnvironment listEnv = env;
        listEnv.insert(QStringLiteral("QUENLARK_HOME"), home);
        list.setProcessEnvironment(listEnv);
        list.start(program, {QStringLiteral("--alerts"), QStringLiteral("--json")});
        list.waitForFinished(10000);
        listed = QString::fromUtf8(list.readAllStandardOutput());
        if (listed.contains(QStringLiteral("Demo started ticking")))
            return true;
        // Spaces out the tries, as processSpinUntil() does not pause.
        QThread::msleep(300);
        return false;
    }, int(started.remainingTime()));
    EXPECT_TRUE(alerted) << qPrintable(listed) << app.readAllStandardError().constData();

    ::kill(-pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    // Everything it made is gone with it.
    EXPECT_FALSE(QFileInfo::exists(home)) << qPrintable(home);
}

// The application sends the mail connector where the command line does: with
// the test variables set, a Gmail monitor reaches the loopback dovecot under
// Gmail's host name, which refuses Gmail's own search words (a query error in
// the check log), instead of looking for the real host.
TEST_F(ApplicationProcess, MailFollowsTheTestRoutingAsTheCommandLineDoes)
{
    const QString port = qEnvironmentVariable("QUENLARK_TEST_IMAP_PORT");
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1" || port.isEmpty()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring and dovecot";
        GTEST_SKIP() << "needs the private keyring and dovecot that scripts/test starts";
    }
    // The random name of the temporary directory makes the account in the keyring differ from one
    // run to the next.
    const QString name = QStringLiteral("gmail-") + QFileInfo(dir.path()).fileName();
    write(home + QStringLiteral("/connectors.json"),
          QStringLiteral(R"([{"isDefault": true, "name": "%1", "provider": "gmail", "settings": {"email": "%2"}}])")
              .arg(name, qEnvironmentVariable("QUENLARK_TEST_IMAP_USER"))
              .toUtf8());
    // Leaves the mail monitor as the one to be checked, since the connector for scripts was just
    // replaced.
    QFile::remove(home + QStringLiteral("/watches/lines.sql"));
    write(home + QStringLiteral("/watches/unread.sql"),
          "-- name: Unread\n-- kind: gmail.unread\n-- every: 1h\nfrom:ada@example.com\n");
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("gmail/") + name;
    // Stored before the start, because the application's first check already needs the password.
    secrets->setSecret(qEnvironmentVariable("QUENLARK_TEST_IMAP_PASSWORD"), account);

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), qEnvironmentVariable("QUENLARK_TEST_IMAP_CA"));
    // In the form host:port:target:port. The connection goes to the local server while the name
    // stays Gmail's, and the CA file lets that server's certificate be accepted.
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), QStringLiteral("imap.gmail.com:993:127.0.0.1:") + port);
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // The check log has one file per UTC day, so the name must be made from UTC and not from local
    // time.
    const QString log = home + QStringLiteral("/checks/") + QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd")
        + QStringLiteral(".jsonl");
    QString line;
    // The result is not looked at: if no line comes, line stays empty and the checks below fail,
    // but the password is still removed first.
    processSpinUntil([&] {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &each : file.readAll().split('\n'))
                if (each.contains("\"provider\":\"gmail\""))
                    line = QString::fromUtf8(each);
        if (!line.isEmpty())
            return true;
        QThread::msleep(200);
        return false;
    }, 30000);
    // Comes before the checks, so the secret does not stay in the keyring when they fail.
    secrets->removeSecret(account);
    EXPECT_TRUE(line.contains(QStringLiteral("\"outcome\":\"failed\""))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("\"error\":\"query\""))) << qPrintable(line);
    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(15000));
}

// Every store and the preferences in one bad state at a time, all at once:
// the application starts, quits on SIGTERM at once and cleanly (a
// preferences file it could not read once aborted the quit), writes through
// no link, and leaves what it could not read there or set aside.
TEST_F(ApplicationProcess, StartsAndQuitsWithEveryFileInABadState)
{
    const QStringList stores{QStringLiteral("connectors.json"), QStringLiteral("alerts.json"),
                             QStringLiteral("state.json"), QStringLiteral("agents.json"),
                             QStringLiteral("mute.json"), QStringLiteral("watches/broken.sql"),
                             QStringLiteral("checks/") + QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd") +
                                 QStringLiteral(".jsonl")};
    const QString preferences =
        dir.filePath(QStringLiteral("config/") + AppIdentity::current().bundleID + QStringLiteral(".conf"));
    // The file that links among the bad forms point to. Its content is compared after each round,
    // so a store written through a link would show.
    const QString target = dir.filePath(QStringLiteral("passwd-copy"));
    const QByteArray targetBytes("root:x:0:0:root:/root:/bin/bash\n");
    for (const BadFiles::Form form : BadFiles::all()) {
        // Root reads any file: another user's file is a case for the command
        // line's table, which runs as that user (this session bus is root's).
        if (form == BadFiles::Form::unreadable)
            continue;
        const char *what = BadFiles::name(form);
        // Written anew for each form, so that one round cannot spoil the comparison of the next.
        write(target, targetBytes);
        QStringList paths{preferences};
        for (const QString &store : stores)
            paths << home + u'/' + store;
        for (const QString &path : std::as_const(paths)) {
            // The last round may have left a directory, a file or a link. The first call clears a
            // directory, the second a file or the link itself, not what it points to.
            QDir(path).removeRecursively();
            QFile::remove(path);
            BadFiles::make(form, path, target);
        }
        app.setProcessEnvironment(environment());
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted()) << what;
        // SIGTERM must come after the start is done. The tray item is the sign of that.
        ASSERT_TRUE(processSpinUntil([&] { return !watcher.items.isEmpty(); }, 30000))
            << what << ": " << app.readAllStandardError().constData();
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10000)) << what;
        const QString log = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << what << ": " << qPrintable(log);
        EXPECT_EQ(app.exitCode(), 0) << what << ": " << qPrintable(log);
        // The C++ runtime prints these words when a virtual method is called on an object already
        // half destroyed.
        EXPECT_FALSE(log.contains(u"pure virtual")) << what;
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), targetBytes) << what;
        for (const QString &path : std::as_const(paths))
            EXPECT_TRUE(BadFiles::kept(form, path, target)) << what << " " << qPrintable(path);
        // Without this the next round would find the old entry and send SIGTERM before its
        // application had started.
        watcher.items.clear();
    }
}

// Quitting while the welcome is open: its window is torn down after the
// controllers it was lent (the login item) once were, and reported itself
// closed to them; the quit aborted ("pure virtual method called").
TEST_F(ApplicationProcess, QuitsCleanlyWithTheWelcomeOpen)
{
    QFile::remove(dir.filePath(QStringLiteral("config/") + AppIdentity::current().bundleID + QStringLiteral(".conf")));
    app.setProcessEnvironment(environment());
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    QString log;
    ASSERT_TRUE(processSpinUntil([&] {
        // Reading empties the buffer, so the pieces are collected. The words looked for may come
        // in two parts, and the whole log is needed at the end.
        log += QString::fromUtf8(app.readAllStandardError());
        return log.contains(u"welcome opened");
    }, 30000)) << qPrintable(log);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    // Adds what was written during the quit, the part in which an abort would show.
    log += QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << qPrintable(log);
    EXPECT_EQ(app.exitCode(), 0) << qPrintable(log);
    EXPECT_FALSE(log.contains(u"pure virtual")) << qPrintable(log);
}

} // namespace


// A settings preview opens only the settings window; Ctrl+W closes it like
// any window of the application, and closing it ends the preview.
TEST_F(ApplicationProcess, SettingsPreviewEndsWhenItsWindowIsClosedByKey)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUENLARK_SETTINGS_PREVIEW"), QStringLiteral("general"));
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // The tool gets the environment of the tests plus the display, and none of the private
    // directories the application runs with.
    auto xdotool = [&](const QStringList &arguments) {
        QProcess tool;
        QProcessEnvironment toolEnv = QProcessEnvironment::systemEnvironment();
        toolEnv.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(toolEnv);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    QString window;
    ASSERT_TRUE(processSpinUntil([&] {
        // The name must match in full, and the first line is taken if several windows do. No
        // output means no window yet, and the search is repeated.
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(app.processId()), QStringLiteral("--name"), QStringLiteral("^Quenlark$")})
                     .section(u'\n', 0, 0);
        return !window.isEmpty();
    })) << "the settings window did not show";
    EXPECT_EQ(app.state(), QProcess::Running);

    // The window manager may be slow to hand over the focus: press until the
    // window has gone, or give up.
    ASSERT_TRUE(processSpinUntil([&] {
        // The key is sent to whichever window has the focus, so this one is activated before each
        // press.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+w")});
        return app.waitForFinished(1000);
    }, 20000)) << "the preview did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Uses no fixture, as it needs neither a display nor a bus, and so runs anywhere.
TEST(ApplicationWithoutDisplay, SaysSoInASentence)
{
    QTemporaryDir dir;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Left in place, a platform such as offscreen would let the application start with no display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QUENLARK_HOME"), dir.filePath(QStringLiteral("home")));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    // Qt aborts the process when it finds no display to use. A normal exit with code 1 shows that
    // the application noticed first.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    // startsWith, so the sentence has to come before any other message.
    EXPECT_TRUE(app.readAllStandardError().startsWith("Quenlark needs a display to start the application"));
    // It gave up before it took the lock of its home.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("home/app.lock"))));
}

#include "ApplicationProcessTest.moc"
