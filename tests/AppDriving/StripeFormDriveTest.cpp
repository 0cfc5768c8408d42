// A Stripe monitor made in the running application's settings window as a
// user makes it: the Monitors pane's choice of Stripe kinds, a click on
// "Low balance", the title, amount and currency typed into the editor's
// fields with xdotool, and Create Monitor clicked; the monitor file holds
// the query the form wrote. The application runs on a display nested in the
// test display (Xephyr with openbox), at the window size it opens with.
#include "AppSupport/PrivateDesktop.h"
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
#include <QtGui/QColor>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace stripeDrive {

// The colour of one pixel of a display's screen, read through the X
// library loaded at run time (the test links no X library, and no X header
// with its macros joins the unity build).
class ScreenPixels {
public:
    explicit ScreenPixels(const QString &display)
    {
        m_library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return;
        m_open = reinterpret_cast<OpenDisplay>(dlsym(m_library, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(dlsym(m_library, "XCloseDisplay"));
        m_root = reinterpret_cast<DefaultRoot>(dlsym(m_library, "XDefaultRootWindow"));
        m_image = reinterpret_cast<GetImage>(dlsym(m_library, "XGetImage"));
        m_free = reinterpret_cast<Free>(dlsym(m_library, "XFree"));
        if (m_open && m_close && m_root && m_image && m_free)
            m_display = m_open(display.toLatin1().constData());
    }
    ~ScreenPixels()
    {
        if (m_display)
            m_close(m_display);
        if (m_library)
            dlclose(m_library);
    }
    bool ok() const { return m_display != nullptr; }
    // The pixel's colour on a screen of 24 or 32 bits a pixel; black when it
    // cannot be read.
    QColor at(const QPoint &point) const
    {
        if (!m_display)
            return {};
        auto *image = static_cast<ImageStart *>(m_image(m_display, m_root(m_display), point.x(), point.y(), 1, 1, ~0UL, 2));
        if (!image)
            return {};
        QColor colour;
        if (image->data && image->bitsPerPixel == 32) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(image->data);
            colour = image->byteOrder == 0 ? QColor(bytes[2], bytes[1], bytes[0]) : QColor(bytes[1], bytes[2], bytes[3]);
        }
        if (image->data)
            m_free(image->data);
        m_free(image);
        return colour;
    }

private:
    // The first members of the library's image record, as it lays them out.
    struct ImageStart {
        int width, height, xOffset, format;
        char *data;
        int byteOrder, bitmapUnit, bitmapBitOrder, bitmapPad, depth, bytesPerLine, bitsPerPixel;
    };
    using OpenDisplay = void *(*)(const char *);
    using CloseDisplay = int (*)(void *);
    using DefaultRoot = unsigned long (*)(void *);
    using GetImage = void *(*)(void *, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    using Free = int (*)(void *);
    void *m_library = nullptr;
    void *m_display = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    DefaultRoot m_root = nullptr;
    GetImage m_image = nullptr;
    Free m_free = nullptr;
};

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
        // The window manager on the nested display can be slow to claim it
        // while the whole suite runs; this only waits, it times nothing.
        const QString windowManagerProblem = AppTestSupport::claimDisplay(windowManager, display);
        ASSERT_TRUE(windowManagerProblem.isEmpty()) << windowManagerProblem.toStdString();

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
    ASSERT_TRUE(until([&] { return log.contains(QStringLiteral("watch file(s)")); }, 60000)) << qPrintable(log);
    QPoint window;
    ASSERT_TRUE(until([&] { return !(window = settingsWindow()).isNull(); }, 60000)) << qPrintable(log);
    ScreenPixels screen(display);
    ASSERT_TRUE(screen.ok());
    // The places below are in the settings window at the size it opens with.
    // What is drawn there says when a page is up: the orange symbol of the
    // "Low balance" kind, then the editor's footer button.
    const auto drawn = [&](int left, int top, const std::function<bool(const QColor &)> &is) {
        return until([&] { return is(screen.at(window + QPoint(left, top))); }, 60000);
    };
    const auto orange = [](const QColor &c) { return c.red() > 200 && c.green() > 90 && c.green() < 200 && c.blue() < 110; };
    const auto lit = [](const QColor &c) { return c.red() > 40 && c.green() > 40 && c.blue() > 40; };
    const QString saved = dir.filePath(QStringLiteral("quenlark/watches/low-balance.sql"));

    ASSERT_TRUE(drawn(552, 222, orange)) << "no Low balance kind on the Monitors pane\n" << qPrintable(log);
    EXPECT_FALSE(lit(screen.at(window + QPoint(1010, 691))));
    clickAt(window, 665, 237);                // the "Low balance" kind
    ASSERT_TRUE(drawn(1010, 691, lit)) << "the editor did not open\n" << qPrintable(log);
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
    ASSERT_TRUE(until([&] { return QFile::exists(saved); }, 60000)) << qPrintable(log);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("-- name: Low balance\n-- kind: stripe.balance\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\n\nbelow:250 currency:eur\n")) << bytes.constData();
}

} // namespace stripeDrive
