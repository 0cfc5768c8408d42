// The desktop's light or dark appearance, switched as a user's desktop
// switches it: through the freedesktop settings portal (a portal of our own
// on a private session bus) and, where no portal runs, through GSettings
// (gsettings and dconf on that bus). A window that follows the desktop
// changes with it; a window that is always dark stays dark.
#include "Theme/DesktopLook.h"
#include "platform/Desktop/DesktopAppearance.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

// The settings portal's Read, answering the colour scheme it holds.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme{1};

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(scheme))))); // v inside v
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(false))));
    }
};

namespace {

// A private session bus for the whole executable, with its own settings
// folders, so nothing of the machine's desktop is read or written.
class PrivateBus {
public:
    static PrivateBus &shared()
    {
        static PrivateBus bus;
        return bus;
    }
    bool ok() const { return !address.isEmpty() && bus().isConnected(); }
    // The connection the application's side listens on.
    QDBusConnection bus() const { return QDBusConnection::connectToBus(address, QStringLiteral("application")); }
    QString address;

private:
    PrivateBus()
    {
        if (!folder.isValid() || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        const QString config = folder.filePath(QStringLiteral("config")),
                      runtime = folder.filePath(QStringLiteral("runtime")),
                      cache = folder.filePath(QStringLiteral("cache"));
        QDir().mkpath(config);
        QDir().mkpath(runtime);
        QDir().mkpath(cache);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The bus, dconf and gsettings all read these.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        qputenv("GSETTINGS_BACKEND", "dconf");
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000))
            return;
        QByteArray line;
        TestSupport::spinUntil([&] {
            line += daemon.readAllStandardOutput();
            return line.contains('\n');
        }, 5000);
        address = QString::fromUtf8(line).trimmed();
        // For gsettings and dconf; the application's side connects to it by name.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(3000);
        }
    }
    QTemporaryDir folder;
    QProcess daemon;
};

// A portal on its own connection and thread, so it answers while the main
// thread waits for it.
class Portal {
public:
    explicit Portal(const QString &address)
        : connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal")))
    {
        thread.start();
        portal.moveToThread(&thread);
        registered = connection.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots) &&
                     connection.registerService(portalService);
    }
    ~Portal()
    {
        connection.unregisterService(portalService);
        connection.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        thread.quit();
        thread.wait();
    }
    void announce(const QString &group, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
        connection.send(signal);
    }
    void choose(uint scheme)
    {
        portal.scheme = scheme;
        announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), scheme);
    }

    QDBusConnection connection;
    QThread thread;
    FakePortal portal;
    bool registered = false;
};

QColor ink(QQuickView &view)
{
    return view.rootObject()->property("color").value<QColor>();
}

// A window whose Island follows the desktop, or is always dark; its colour
// is the palette's primary text colour.
std::unique_ptr<QQuickView> makeWindow(bool follows)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view->engine());
    // Each window has its own engine, so its own Island.
    component.setData(QByteArrayLiteral(R"(
        import QtQuick
        import Quenlark.Theme
        Rectangle {
            width: 120; height: 40
            color: Island.palette.textPrimary
            Component.onCompleted: Island.followsDesktop = )") + (follows ? "true" : "false") + "\n}\n",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        return nullptr;
    view->setContent(QUrl(), &component, root);
    view->show();
    return view;
}

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateBus::shared().ok())
            GTEST_SKIP() << "needs dbus-daemon";
        DesktopLook::setDesktopDark(true);
    }
};

TEST(AppearanceValues, PortalAndGSettingsWords)
{
    EXPECT_EQ(DesktopAppearance::fromPortal(1), std::optional<bool>(true));
    EXPECT_EQ(DesktopAppearance::fromPortal(2), std::optional<bool>(false));
    EXPECT_EQ(DesktopAppearance::fromPortal(0), std::nullopt);
    EXPECT_EQ(DesktopAppearance::fromPortal(7), std::nullopt);
    EXPECT_EQ(DesktopAppearance::fromGSettings(QStringLiteral("'prefer-dark'")), std::optional<bool>(true));
    EXPECT_EQ(DesktopAppearance::fromGSettings(QStringLiteral("'prefer-light'")), std::optional<bool>(false));
    EXPECT_EQ(DesktopAppearance::fromGSettings(QStringLiteral("'default'")), std::nullopt);
}

TEST_F(AppearanceTest, ThePortalsSwitchRecoloursTheWindowsThatFollowTheDesktop)
{
    Portal portal(PrivateBus::shared().address);
    ASSERT_TRUE(portal.registered);
    ASSERT_TRUE(PrivateBus::shared().bus().interface()->isServiceRegistered(portalService).value());

    portal.portal.scheme = 1;
    DesktopAppearance appearance(PrivateBus::shared().bus());
    EXPECT_EQ(appearance.prefersDark(), std::optional<bool>(true));
    DesktopLook::setDesktopDark(appearance.isDark());
    QObject::connect(&appearance, &DesktopAppearance::darkChanged, &DesktopLook::setDesktopDark);

    const auto follows = makeWindow(true);
    const auto alwaysDark = makeWindow(false);
    ASSERT_TRUE(follows && alwaysDark);
    EXPECT_EQ(ink(*follows), QColor(Qt::white));
    EXPECT_EQ(ink(*alwaysDark), QColor(Qt::white));

    // The desktop switches to light.
    portal.choose(2);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !appearance.isDark(); }));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return ink(*follows) == QColor(Qt::black); }));
    EXPECT_EQ(ink(*alwaysDark), QColor(Qt::white));

    // Another setting changing leaves it be; back to dark recolours again.
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 1);
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_EQ(ink(*follows), QColor(Qt::black));
    portal.choose(1);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return ink(*follows) == QColor(Qt::white); }));
    // No preference reads as dark.
    portal.choose(0);
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(appearance.prefersDark(), std::nullopt);
}

TEST_F(AppearanceTest, WithoutAPortalGSettingsIsFollowed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "needs gsettings";
    ASSERT_FALSE(PrivateBus::shared().bus().interface()->isServiceRegistered(portalService).value());
    const auto gsettings = [](const QString &scheme) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                    QStringLiteral("color-scheme"), scheme});
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(gsettings(QStringLiteral("prefer-dark")));

    DesktopAppearance appearance(PrivateBus::shared().bus());
    EXPECT_EQ(appearance.prefersDark(), std::optional<bool>(true));
    DesktopLook::setDesktopDark(appearance.isDark());
    QObject::connect(&appearance, &DesktopAppearance::darkChanged, &DesktopLook::setDesktopDark);
    const auto follows = makeWindow(true);
    ASSERT_TRUE(follows);
    EXPECT_EQ(ink(*follows), QColor(Qt::white));
    // The monitor is listening once it printed nothing for a moment; a
    // change made before it listens would be missed, so set it until seen.
    ASSERT_TRUE(TestSupport::spinUntil([&] {
        gsettings(QStringLiteral("prefer-light"));
        return TestSupport::spinUntil([&] { return ink(*follows) == QColor(Qt::black); }, 1000);
    }, 15000));
    EXPECT_FALSE(appearance.isDark());
    ASSERT_TRUE(gsettings(QStringLiteral("prefer-dark")));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return ink(*follows) == QColor(Qt::white); }));
}

} // namespace

#include "AppearanceTest.moc"
