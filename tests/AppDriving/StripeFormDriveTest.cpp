// A Stripe monitor made in the running application's settings window as a
// user makes it: the Monitors pane's choice of Stripe kinds, a click on
// "Low balance", the title, amount and currency typed into the editor's
// fields with xdotool, and Create Monitor clicked; the monitor file holds
// the query the form wrote. The application runs on a display nested in the
// test display (Xephyr with openbox), at the window size it opens with.
#include "Connectors/AppIdentity.h"
#include "Connectors/LocalConnectors.h"
#include "Watch/AppPaths.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace stripeDrive {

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

class StripeFormDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString outer = qEnvironmentVariable("QUENLARK_TEST_DISPLAY");
        if (outer.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xephyr")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display, Xephyr and xdotool";
            GTEST_SKIP() << "needs the display that scripts/test starts, Xephyr and xdotool";
        }
        QProcessEnvironment outerEnv = QProcessEnvironment::systemEnvironment();
        outerEnv.insert(QStringLiteral("DISPLAY"), outer);
        nested.setProcessEnvironment(outerEnv);
        nested.start(QStringLiteral("Xephyr"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("1280x800"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(nested.waitForStarted(10000));
        QByteArray number;
        ASSERT_TRUE(until([&] {
            number += nested.readAllStandardOutput();
            return number.contains('\n');
        }));
        display = u':' + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        windowManager.setProcessEnvironment(env);
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted(10000));
        // The window manager may be slow to claim the display under load; this only waits.
        ASSERT_TRUE(until([&] {
            return x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        }, 60000)) << "openbox did not claim the nested display";

        QDir().mkpath(dir.filePath(QStringLiteral("quenlark/watches")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENLARK_HOME"), dir.filePath(QStringLiteral("quenlark")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        TestSupport::skipWelcome(dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        // The settings window opens on the Monitors pane's choice of Stripe kinds.
        env.insert(QStringLiteral("QUENLARK_SETTINGS_PREVIEW"), QStringLiteral("choose-stripe"));
        app.setProcessEnvironment(env);
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] { log += QString::fromUtf8(app.readAllStandardError()); });

        // A Stripe connector, so the monitor has somewhere to run.
        QHash<QString, QString> environment;
        for (const QString &name : env.keys())
            environment.insert(name, env.value(name));
        paths = AppPaths::resolve(environment, dir.filePath(QStringLiteral("home")), AppIdentity::current());
        QDir().mkpath(paths.stateFolder());
        QFile connectors(paths.connectorsFile());
        ASSERT_TRUE(connectors.open(QIODevice::WriteOnly));
        connectors.write(LocalConnectorStore::encode({StoredConnector{QStringLiteral("stripe"), QStringLiteral("live"), {}, true,
                                                                      std::nullopt}}));
    }

    void TearDown() override
    {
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

    QString x(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The settings window's place on the screen; a null point while it is not shown.
    QPoint settingsWindow() const
    {
        const QString id = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--pid"), QString::number(app.processId()),
                                                         QStringLiteral("--name"), QStringLiteral("^Quenlark$")})
                               .section(u'\n', 0, 0);
        if (id.isEmpty())
            return {};
        QPoint at;
        for (const QString &line : x(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                                       .split(u'\n')) {
            if (line.startsWith(QStringLiteral("X=")))
                at.setX(line.section(u'=', 1).toInt());
            else if (line.startsWith(QStringLiteral("Y=")))
                at.setY(line.section(u'=', 1).toInt());
        }
        return at;
    }

    // A click at a place of the settings window, as the user points at it.
    void clickAt(const QPoint &window, int left, int top)
    {
        x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(window.x() + left),
                                      QString::number(window.y() + top), QStringLiteral("click"), QStringLiteral("1")});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    }
    void type(const QString &text)
    {
        x(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    QTemporaryDir dir;
    AppPaths paths;
    QString display, log;
    QProcess nested, windowManager, app;
};

TEST_F(StripeFormDrive, ALowBalanceMonitorTypedIntoItsFormIsSavedWithTheQueryItWrote)
{
    app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QPoint window;
    ASSERT_TRUE(until([&] { return !(window = settingsWindow()).isNull(); })) << qPrintable(log);
    // The settings window opens at its own size; places below are in it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    const QString saved = dir.filePath(QStringLiteral("quenlark/watches/low-balance.sql"));

    clickAt(window, 665, 237);                // the "Low balance" kind
    ASSERT_TRUE(until([&] { return !(window = settingsWindow()).isNull(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 800);
    clickAt(window, 530, 139);                // Title
    type(QStringLiteral("Low balance"));
    clickAt(window, 467, 287);                // Alert below
    type(QStringLiteral("250"));
    clickAt(window, 863, 287);                // Currency, typed a letter at a time
    type(QStringLiteral("E"));
    // Half typed, the currency does not read yet: nothing can be created.
    clickAt(window, 1010, 691);               // Create Monitor
    QCoreApplication::processEvents(QEventLoop::AllEvents, 800);
    EXPECT_FALSE(QFile::exists(saved));
    clickAt(window, 863, 287);
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("End")});
    type(QStringLiteral("UR"));
    clickAt(window, 1010, 691);               // Create Monitor
    ASSERT_TRUE(until([&] { return QFile::exists(saved); })) << qPrintable(log);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("-- name: Low balance\n-- kind: stripe.balance\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\n\nbelow:250 currency:eur\n")) << bytes.constData();
}

} // namespace stripeDrive
