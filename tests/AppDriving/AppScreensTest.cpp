// The edge bar of the running application follows what changes while it
// runs: an edge stored in the preferences moves it, and a screen resized
// with xrandr places it anew. The application runs on a display nested in
// the test display (Xephyr, resizable, with openbox), so the test display
// itself never changes size under other tests.
#include "Alerts/AlertStore.h"
#include "AppSupport/PrivateDesktop.h"
#include "Connectors/AppIdentity.h"
#include "Watch/AppPaths.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Polls `done` while letting Qt deliver events, which is how the application's output gets into
// `log` during a wait. The condition is tested before the deadline, so one that already holds
// succeeds even with `ms` at 0. The 50 caps a single pass of event handling; it is not a pause
// between polls.
bool until(const std::function<bool()> &done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

class AppScreens : public ::testing::Test {
protected:
    // Brings things up in the order they depend on each other: the nested server, its window
    // manager, then the folders and environment. The application is only prepared here; each test
    // starts it, so it can lay down files first. After a skip or a failed ASSERT the test body
    // does not run, but TearDown still does.
    void SetUp() override
    {
        const QString outer = qEnvironmentVariable("QUENLARK_TEST_DISPLAY");
        if (outer.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xephyr")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display, Xephyr and xrandr";
            GTEST_SKIP() << "needs the display that scripts/test starts, Xephyr and xrandr";
        }
        // The nested display picks a free number itself and says which.
        QProcessEnvironment outerEnv = QProcessEnvironment::systemEnvironment();
        outerEnv.insert(QStringLiteral("DISPLAY"), outer);
        nested.setProcessEnvironment(outerEnv);
        // Descriptor 1 is standard output, so the display number arrives where the wait below
        // reads it.
        nested.start(QStringLiteral("Xephyr"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("1280x800"), QStringLiteral("-resizeable"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(nested.waitForStarted(10000));
        QByteArray number;
        // The output may come in pieces, so it is collected up to the newline: stopping at the
        // first bytes could take "1" from "12\n". Trimmed, that example gives the display ":12".
        ASSERT_TRUE(until([&] {
            number += nested.readAllStandardOutput();
            return number.contains('\n');
        }, 20000));
        display = u':' + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // The window manager on the nested display can be slow to claim it
        // while the whole suite runs; this only waits, it times nothing.
        const QString windowManagerProblem = AppTestSupport::claimDisplay(windowManager, display);
        ASSERT_TRUE(windowManagerProblem.isEmpty()) << windowManagerProblem.toStdString();

        QDir().mkpath(dir.filePath(QStringLiteral("quenlark/watches")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        // A runtime directory must belong to its user alone, hence mode 0700.
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // From here on the home, configuration, data and runtime folders all point into `dir`, so
        // a run neither reads nor changes those of the user who runs the tests.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENLARK_HOME"), dir.filePath(QStringLiteral("quenlark")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        TestSupport::skipWelcome(dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        app.setProcessEnvironment(env);
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] { log += QString::fromUtf8(app.readAllStandardError()); });
    }

    void TearDown() override
    {
        // Clients stop before the server they draw on: the application, the window manager, then
        // Xephyr. Each is asked to end and killed only if it has not done so after 10 s. Those
        // that never started, as after a skip, are passed over.
        for (QProcess *process : {&app, &windowManager, &nested}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // A tool run against the nested display.
    QString x(const QString &program, const QStringList &arguments) const
    {
        // Blocks until the tool ends, for 10 s at most. A tool that fails to start yields an empty
        // string, which callers inside `until` take as "not yet" and ask again.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The bar's window as the X server has it; empty while there is none.
    QRect bar() const
    {
        // With --all a window must match the process and the name together. xdotool prints one id
        // per line, and the first is kept.
        const QString id = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(app.processId()),
                                                         QStringLiteral("--name"), QStringLiteral("^Quenlark bar$")})
                               .section(u'\n', 0, 0);
        // The empty rectangle has left() 0 and right() -1, so a caller looking for the left edge
        // must also check isValid().
        if (id.isEmpty())
            return {};
        QRect rect;
        for (const QString &line : x(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                                       .split(u'\n')) {
            // Each line reads NAME=value. Moving keeps the size and setting a size keeps the
            // position, so the lines may come in any order.
            const int value = line.section(u'=', 1).toInt();
            if (line.startsWith(QStringLiteral("X=")))
                rect.moveLeft(value);
            else if (line.startsWith(QStringLiteral("Y=")))
                rect.moveTop(value);
            else if (line.startsWith(QStringLiteral("WIDTH=")))
                rect.setWidth(value);
            else if (line.startsWith(QStringLiteral("HEIGHT=")))
                rect.setHeight(value);
        }
        return rect;
    }

    // Members are destroyed in reverse order: the processes go first, while `log`, which the
    // output handler writes to, and the folder still exist.
    QTemporaryDir dir;
    QString display, log;
    QProcess nested, windowManager, app;
};

TEST_F(AppScreens, TheLiveBarFollowsTheEdgeAndTheScreenSize)
{
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(until([&] { return log.contains(QStringLiteral("watches: ")); })) << qPrintable(log);

    // First on the right edge of the 1280 x 800 screen, centred along it.
    QRect placed;
    // `placed` keeps the last reading, for the message and the check below. QRect's right() is the
    // last column inside: a bar at x 1240, 40 wide, has right() 1279, hence the + 1.
    ASSERT_TRUE(until([&] { return (placed = bar()).isValid() && placed.right() + 1 == 1280; }))
        << placed.x() << "+" << placed.width() << "\n" << qPrintable(log);
    // Half of 800 is 400. The tolerance takes up rounding: a height of 100 from y 350 has its
    // centre at 399.
    EXPECT_NEAR(placed.center().y(), 400, 2);

    // The screen is made smaller: the bar moves to the new right edge.
    x(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("1024x768")});
    // Edge and centre (768 / 2 = 384) must hold in the same reading, so one taken halfway through
    // the move is simply tried again.
    EXPECT_TRUE(until([&] { return (placed = bar()).right() + 1 == 1024 && std::abs(placed.center().y() - 384) <= 2; }))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << "\n" << qPrintable(log);

    // Another program stores the left edge in the preferences: the bar goes there.
    {
        // The inner block matters: the destructor of QSettings writes the file out, so the new
        // edge is on disk before the wait begins.
        QSettings preferences(dir.filePath(QStringLiteral("config/")) + AppIdentity::current().bundleID +
                                  QStringLiteral(".conf"),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("notchEdge"), QStringLiteral("left"));
    }
    // Without isValid() a missing window would pass, since an empty rectangle also has left() 0.
    EXPECT_TRUE(until([&] { return (placed = bar()).isValid() && placed.left() == 0; }))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << "\n" << qPrintable(log);
    EXPECT_NEAR(placed.center().y(), 384, 2);
    // Larger again: still on the left, centred on the taller screen.
    x(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("1280x960")});
    // The left edge held before the resize too, so the centre (960 / 2 = 480) is what this waits
    // for. It also rules out an empty rectangle, whose centre lies near 0.
    EXPECT_TRUE(until([&] { return (placed = bar()).left() == 0 && std::abs(placed.center().y() - 480) <= 2; }))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << "\n" << qPrintable(log);
}

// In the running application: the inbox opened with its keys, O on an
// alert opens the alert's page in the settings window and the inbox goes.
TEST_F(AppScreens, OOnAnInboxAlertOpensItsPage)
{
    // The paths are resolved from the application's own environment, not the test's, so that the
    // alert goes into the file belonging to the home under `dir`.
    QHash<QString, QString> environment;
    for (const QString &name : app.processEnvironment().keys())
        environment.insert(name, app.processEnvironment().value(name));
    const AppPaths paths = AppPaths::resolve(environment, dir.filePath(QStringLiteral("home")), AppIdentity::current());
    QDir().mkpath(paths.stateFolder());
    const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("orders"), QStringLiteral("Orders"),
                                              QDateTime::currentDateTimeUtc(), AlertRule::newRows(), 1, 1, {},
                                              std::nullopt, std::nullopt, std::nullopt);
    // Recorded before the start, so the alert is already stored when the application comes up.
    AlertStore(paths.alertsFile()).record(alert);

    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(until([&] { return log.contains(QStringLiteral("watches: ")); })) << qPrintable(log);
    // Returns every matching id, one per line, where bar() keeps only the first.
    const auto visible = [&](const QString &name) {
        return x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(app.processId()), QStringLiteral("--name"),
                                             name});
    };
    ASSERT_TRUE(until([&] { return !visible(QStringLiteral("^Quenlark bar$")).isEmpty(); })) << qPrintable(log);
    // Sent once and without a target window, so it waits until the bar shows that the application
    // is up.
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    QString inbox;
    ASSERT_TRUE(until([&] {
        inbox = visible(QStringLiteral("^Inbox$"));
        // Being visible is not enough: the "o" below goes to whichever window has the focus, so
        // the inbox must be the active one first.
        return !inbox.isEmpty() && x(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == inbox;
    })) << qPrintable(log);
    // The settings window must not be there yet, or its appearance below would prove nothing. The
    // anchored name keeps "Quenlark bar" from matching.
    EXPECT_TRUE(visible(QStringLiteral("^Quenlark$")).isEmpty());

    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("o")});
    EXPECT_TRUE(until([&] { return !visible(QStringLiteral("^Quenlark$")).isEmpty(); })) << qPrintable(log);
    // Polled separately, as the inbox may go a moment after the settings window appears.
    EXPECT_TRUE(until([&] { return visible(QStringLiteral("^Inbox$")).isEmpty(); })) << qPrintable(log);
}

} // namespace
