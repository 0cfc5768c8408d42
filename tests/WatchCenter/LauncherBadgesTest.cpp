// The taskbar badge listener on a real session bus, a private one for each
// test (tests running side by side, and the application some of them start,
// would otherwise hear each other's badges): launcher-entry signals sent by
// gdbus and by a second connection reach the listener, are merged per app,
// and an app is forgotten when its sender leaves the bus.

#include "WatchCenter/LauncherBadges.h"

#include "Connectors/WatchDefinition.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The address of the test's own bus, for gdbus.
QString &launcherBusAddress()
{
    static QString address;
    return address;
}

int launcherEmit(const QStringList &arguments)
{
    QProcess gdbus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, launcherBusAddress());
    gdbus.setProcessEnvironment(environment);
    gdbus.start(u"gdbus"_s, QStringList{u"emit"_s, u"--session"_s, u"-o"_s, u"/"_s, u"-s"_s,
                                        u"com.canonical.Unity.LauncherEntry.Update"_s} + arguments);
    if (!gdbus.waitForFinished(30000))
        return -1;
    return gdbus.exitCode();
}

void launcherSend(QDBusConnection &bus, const QString &uri, const QVariantMap &properties)
{
    QDBusMessage message = QDBusMessage::createSignal(u"/"_s, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    message << uri << properties;
    ASSERT_TRUE(bus.send(message));
}

class LauncherBadgesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QByteArray printed;
        if (daemon.waitForStarted(10000))
            TestSupport::spinUntil([&] {
                printed += daemon.readAllStandardOutput();
                return printed.contains('\n');
            });
        if (!printed.contains('\n')) {
            if (TestSupport::serversRequired())
                FAIL() << "no private session bus could be started (dbus-daemon)";
            GTEST_SKIP() << "needs dbus-daemon for a private session bus";
        }
        launcherBusAddress() = QString::fromUtf8(printed.trimmed());
        bus = QDBusConnection::connectToBus(launcherBusAddress(), u"launcher-badges-listener"_s);
        ASSERT_TRUE(bus.isConnected());
        QDir().mkpath(data.filePath(u"applications"_s));
        QFile entry(data.filePath(u"applications/org.example.Mail.desktop"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Example Mail\nName[de]=Beispiel\nExec=true\n[Desktop Action x]\nName=Other\n");
    }
    void TearDown() override
    {
        bus = QDBusConnection(u"launcher-badges-none"_s);
        QDBusConnection::disconnectFromBus(u"launcher-badges-listener"_s);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000))
                daemon.kill();
        }
    }
    // A second connection to the test's bus, standing for an app.
    QDBusConnection appBus(const QString &name) const { return QDBusConnection::connectToBus(launcherBusAddress(), name); }

    QProcess daemon;
    QDBusConnection bus{u"launcher-badges-none"_s};
    QTemporaryDir data;
};

TEST_F(LauncherBadgesTest, HearsCountsFromTheBusAndForgetsAppsWhoseSenderLeaves)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    LauncherBadges badges(bus, [&] { return now; }, {data.path()});
    ASSERT_TRUE(badges.isTrusted());
    // Nothing heard yet: the counts are unknown until one interval has passed.
    EXPECT_FALSE(badges.knowsCounts(30));
    now = now.addSecs(31);
    EXPECT_TRUE(badges.knowsCounts(30));
    now = now.addSecs(-31);

    // A second connection stands for an app that stays on the bus.
    QDBusConnection app = appBus(u"launcher-badges-app"_s);
    ASSERT_TRUE(app.isConnected());
    launcherSend(app, u"application://org.example.Mail.desktop"_s,
                 {{u"count"_s, QVariant::fromValue(qint64(7))}, {u"count-visible"_s, true}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !badges.dockApps().isEmpty(); }));
    EXPECT_TRUE(badges.knowsCounts(30));
    QList<DockApp> heard = badges.dockApps();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].key(), u"org.example.Mail"_s);
    EXPECT_EQ(heard[0].name, u"Example Mail"_s);
    EXPECT_EQ(heard[0].badge, u"7"_s);
    EXPECT_EQ(heard[0].url, QUrl::fromLocalFile(data.filePath(u"applications/org.example.Mail.desktop"_s)));

    // Updates merge: hiding the count keeps the app without a badge; a
    // negative count shows and counts as 1.
    int changes = 0;
    QObject::connect(&badges, &LauncherBadges::changed, [&] { ++changes; });
    launcherSend(app, u"application://org.example.Mail.desktop"_s, {{u"count-visible"_s, false}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return changes == 1; }));
    EXPECT_EQ(badges.dockApps()[0].badge, std::nullopt);
    launcherSend(app, u"application://org.example.Mail.desktop"_s,
                 {{u"count"_s, QVariant::fromValue(qint64(-3))}, {u"count-visible"_s, true}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return changes == 2; }));
    EXPECT_EQ(badges.dockApps()[0].count(), 1);

    // A real signal from gdbus: heard, then forgotten once gdbus has left.
    ASSERT_EQ(launcherEmit({u"application://x.desktop"_s, u"{'count':<int64 4>,'count-visible':<true>}"_s}), 0);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return changes >= 4; }));
    EXPECT_EQ(badges.dockApps().size(), 1);
    // Neither a wrong signature nor an address without the scheme is heard.
    QDBusMessage wrong = QDBusMessage::createSignal(u"/"_s, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    wrong << u"application://wrong.desktop"_s << 5;
    ASSERT_TRUE(app.send(wrong));
    launcherSend(app, u"x.desktop"_s, {{u"count"_s, QVariant::fromValue(qint64(2))}});
    launcherSend(app, u"application://marker.desktop"_s, {{u"count"_s, QVariant::fromValue(qint64(1))}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return badges.dockApps().size() == 2; }));
    EXPECT_EQ(badges.dockApps()[1].key(), u"marker"_s);
    EXPECT_EQ(badges.dockApps()[1].badge, std::nullopt); // never made visible

    // The app's connection leaves (its last reference dropped): it is forgotten.
    app = QDBusConnection(u"launcher-badges-none"_s);
    QDBusConnection::disconnectFromBus(u"launcher-badges-app"_s);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return badges.dockApps().isEmpty(); }));
}

TEST_F(LauncherBadgesTest, AMonitorOnTheListenerAlertsWhenABadgeGoesUp)
{
    QTemporaryDir home;
    const LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    store.add(StoredConnector{u"dockbadges"_s, u"dock"_s, {}, true, std::nullopt}, std::nullopt);
    auto badges = std::make_shared<LauncherBadges>(bus, std::function<QDateTime()>(),
                                                   QStringList{data.path()});
    const DockBadgesProvider provider(store, badges, std::make_shared<DockBadgeMemory>());
    WatchDefinition monitor;
    monitor.id = u"mail.sql"_s;
    monitor.kind = u"dockbadges.new"_s;
    monitor.body = u"app:org.example.Mail"_s;
    monitor.interval = 30;
    // Heard nothing yet: incomplete, so nothing is compared or fires.
    EXPECT_FALSE(provider.run(monitor, QueryTags::scheduled(monitor.id)).isComplete);

    QDBusConnection app = appBus(u"launcher-badges-monitor"_s);
    launcherSend(app, u"application://org.example.Mail.desktop"_s,
                 {{u"count"_s, QVariant::fromValue(qint64(3))}, {u"count-visible"_s, true}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !badges->dockApps().isEmpty(); }));
    const QueryAnswer first = provider.run(monitor, QueryTags::scheduled(monitor.id));
    ASSERT_TRUE(first.isComplete);
    ASSERT_EQ(first.result.rows.size(), 1);
    EXPECT_EQ(first.result.rows[0], (ResultRow{u"Example Mail"_s, u"3"_s, u"3"_s, std::nullopt, u"true"_s,
                                               QUrl::fromLocalFile(data.filePath(u"applications/org.example.Mail.desktop"_s)).toString(),
                                               u"org.example.Mail"_s}));
    launcherSend(app, u"application://org.example.Mail.desktop"_s, {{u"count"_s, QVariant::fromValue(qint64(5))}});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return badges->dockApps()[0].badge == u"5"_s; }));
    const QueryAnswer second = provider.run(monitor, QueryTags::scheduled(monitor.id));
    ASSERT_EQ(second.result.rows.size(), 1);
    EXPECT_EQ(second.result.rows[0][3], u"3"_s);
    EXPECT_EQ(second.result.rows[0][4], u"true"_s);
    QDBusConnection::disconnectFromBus(u"launcher-badges-monitor"_s);
}

} // namespace
