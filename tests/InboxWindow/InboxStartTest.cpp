// The application as a user starts it, on the test display: Ctrl+Alt+I
// pressed in another program opens its inbox and closes it again; when
// another client holds the key first, start-up says so.
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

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

QString tool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class InboxStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = qEnvironmentVariable("QUENLARK_TEST_DISPLAY");
        if (display.isEmpty() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display and a session bus";
            GTEST_SKIP() << "needs the display and session bus that scripts/test starts";
        }
        QDir().mkpath(dir.filePath(QStringLiteral("quenlark/watches")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENLARK_HOME"), dir.filePath(QStringLiteral("quenlark")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        TestSupport::skipWelcome(dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        app.setProcessEnvironment(env);
        connect();
    }

    void connect()
    {
        QObject::connect(&app, &QProcess::readyReadStandardError, [this] {
            log += QString::fromUtf8(app.readAllStandardError());
        });
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished(5000);
            }
        }
    }

    void start()
    {
        app.start(QStringLiteral(QUENLARK_BINARY_DIR "/app/quenlark"), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(until([&] { return log.contains(QStringLiteral("watches: ")); })) << qPrintable(log);
    }

    // Starts until the application has the key: another test's application
    // on the same display may hold it for a moment.
    void startWithTheKey()
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            log.clear();
            start();
            if (!log.contains(QStringLiteral("is taken")) || deadline.hasExpired())
                return;
            app.terminate();
            app.waitForFinished(10000);
            until([] { return false; }, 1000);
        }
    }

    // xdotool joins its search conditions with "or" unless told --all: without
    // it this would also find every other visible window of the application,
    // such as its edge bar.
    QString visibleInbox() const
    {
        return tool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(app.processId()), QStringLiteral("--name"), QStringLiteral("^Inbox$")});
    }

    QTemporaryDir dir;
    QString display, log;
    QProcess app;
};

TEST_F(InboxStart, HotKeyFromAnotherProgramOpensAndClosesTheInbox)
{
    startWithTheKey();
    EXPECT_FALSE(log.contains(QStringLiteral("is taken"))) << qPrintable(log);
    EXPECT_TRUE(visibleInbox().isEmpty());
    tool({QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    ASSERT_TRUE(until([&] { return !visibleInbox().isEmpty(); })) << qPrintable(log);
    // Open and active: the same keys close it. Looked up again while waiting,
    // and a second visible inbox window would never match the one active window.
    QString inbox, active;
    ASSERT_TRUE(until([&] {
        inbox = visibleInbox();
        active = tool({QStringLiteral("getactivewindow")});
        return !inbox.isEmpty() && active == inbox;
    })) << qPrintable(QStringLiteral("inbox %1, active %2 (%3)").arg(inbox, active, tool({QStringLiteral("getwindowname"), active})));
    tool({QStringLiteral("key"), QStringLiteral("ctrl+alt+i")});
    EXPECT_TRUE(until([&] { return visibleInbox().isEmpty(); })) << qPrintable(log);
}

TEST_F(InboxStart, AKeyAnotherClientHoldsIsReportedAtStart)
{
    xcb_connection_t *rival = xcb_connect(qPrintable(display), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(rival));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(rival)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(rival);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x69);
    ASSERT_TRUE(codes);
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);
    // Another test's application on the same display may hold the key for a moment.
    ASSERT_TRUE(until([&] {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(rival, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(rival, cookie);
        std::free(error);
        return error == nullptr;
    }, 60000));

    start();
    EXPECT_TRUE(until([&] { return log.contains(QStringLiteral("Ctrl+Alt+I is taken: the Inbox opens from the bar only")); },
                      5000))
        << qPrintable(log);
    xcb_disconnect(rival);
}

} // namespace
