#include "ShellFakes.h"

#include "Shell/LaunchRoutes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace {

struct Routes {
    std::shared_ptr<Recording> log = std::make_shared<Recording>();
    std::shared_ptr<RecordingSettings> settings = std::make_shared<RecordingSettings>(log);
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>(log);
    std::shared_ptr<RecordingNotch> notch = std::make_shared<RecordingNotch>(log);
    std::shared_ptr<RecordingOnboarding> onboarding = std::make_shared<RecordingOnboarding>(log);
    std::shared_ptr<RecordingTour> tour = std::make_shared<RecordingTour>(log);
    QStringList opened;
    LaunchRoutes make(WatchCenter *center, const QString &folder = QStringLiteral("/nonexistent/watches"))
    {
        return LaunchRoutes({center, settings, hub, notch, onboarding, tour}, folder, [this](const QString &path) {
            opened << path;
            return true;
        });
    }
    QStringList take() { return std::exchange(log->calls, {}); }
};

TEST(LaunchRoutes, MonitorOpensItsNewAlertUntilAcknowledged)
{
    CenterHome home;
    const WatchAlert alert = CenterHome::newAlert(QStringLiteral("orders"));
    home.start({alert});
    const QDeadlineTimer deadline(10000);
    while (home.center->alerts().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(home.center->alerts().size(), 1);
    Routes r;
    LaunchRoutes routes = r.make(home.center.get());

    routes.openMonitor(QStringLiteral("orders"));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("alert ") + alert.id.toString(QUuid::WithoutBraces),
                                     QStringLiteral("show 1")}));
    home.center->setStatus(alert.id, WatchAlert::Status::acknowledged);
    while (home.center->newestNewAlert(QStringLiteral("orders")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    routes.openMonitor(QStringLiteral("orders"));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("monitor orders"), QStringLiteral("show 1")}));
    routes.openMonitor(QStringLiteral("other"));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("monitor other"), QStringLiteral("show 1")}));
    // Without a center, the monitor's page.
    LaunchRoutes alone = r.make(nullptr);
    alone.openMonitor(QStringLiteral("orders"));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("monitor orders"), QStringLiteral("show 1")}));
}

TEST(LaunchRoutes, EachCallbackReachesItsPage)
{
    Routes r;
    r.tour.reset();
    LaunchRoutes routes = r.make(nullptr);
    const QUuid id = QUuid::createUuid();
    struct Case {
        std::function<void()> call;
        QStringList expected;
    };
    const QList<Case> cases{
        {[&] { routes.openSettings(); }, {QStringLiteral("toggle")}},
        {[&] { routes.openMonitors(); }, {QStringLiteral("monitors"), QStringLiteral("show 1")}},
        {[&] { routes.openAgents(); }, {QStringLiteral("agents"), QStringLiteral("show 1")}},
        {[&] { routes.openAlerts(); }, {QStringLiteral("alerts"), QStringLiteral("show 1")}},
        {[&] { routes.openAlert(id); }, {QStringLiteral("alert ") + id.toString(QUuid::WithoutBraces), QStringLiteral("show 1")}},
        {[&] { routes.openConnector(QStringLiteral("github"), QStringLiteral("work")); },
         {QStringLiteral("edit github/work"), QStringLiteral("show 1")}},
        {[&] { routes.openSection(SettingsSection::dashboards); }, {QStringLiteral("section 3"), QStringLiteral("show 1")}},
        {[&] { routes.openFromBar(SettingsSection::general, GeneralAnchor::updates); },
         {QStringLiteral("section 5"), QStringLiteral("anchor 1"), QStringLiteral("show 1")}},
        {[&] { routes.openFromBar(SettingsSection::connectors, std::nullopt); },
         {QStringLiteral("section 4"), QStringLiteral("show 1")}},
        {[&] { routes.fire({WatchCenter::Fire{QStringLiteral("a"), QStringLiteral("A"), 1, std::nullopt}}); },
         {QStringLiteral("peek 1")}},
        {[&] { routes.toggleInbox(); }, {QStringLiteral("inbox")}},
        {[&] { routes.openLink(AppLink::connectors()); }, {QStringLiteral("connectors"), QStringLiteral("show 1")}},
        {[&] { routes.openLink(AppLink::addConnector(QStringLiteral("github"))); },
         {QStringLiteral("add github"), QStringLiteral("show 1")}},
    };
    for (const Case &c : cases) {
        c.call();
        // The tour is gone: its events are dropped, not queued.
        EXPECT_EQ(r.take(), c.expected);
    }
}

TEST(LaunchRoutes, AgentsAreAskedOnlyWhenInstalled)
{
    Routes r;
    LaunchRoutes routes = r.make(nullptr);
    EXPECT_EQ(routes.askAgent(QStringLiteral("m"), std::nullopt, QStringLiteral("codex")), std::nullopt);
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("section 5"), QStringLiteral("anchor 2"), QStringLiteral("show 1"),
                                     QStringLiteral("tour event 0")}));
    r.hub->installed << QStringLiteral("codex");
    const QUuid alert = QUuid::createUuid();
    const auto first = routes.askAgent(QStringLiteral("m"), alert, QStringLiteral("codex"));
    EXPECT_TRUE(first);
    EXPECT_EQ(routes.askAgent(QStringLiteral("m"), alert, QStringLiteral("codex")), first);
    EXPECT_TRUE(r.take().isEmpty());

    // A session whose record is gone opens nothing, not even the window.
    routes.openAgent(QStringLiteral("gone"));
    EXPECT_TRUE(r.take().isEmpty());
    r.hub->records.insert(QStringLiteral("s9"), {QStringLiteral("s9"), QStringLiteral("m"), alert});
    routes.openAgent(QStringLiteral("s9"));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("focus s9"), QStringLiteral("alert ") + alert.toString(QUuid::WithoutBraces),
                                     QStringLiteral("show 1")}));

    r.hub.reset();
    EXPECT_EQ(routes.askAgent(QStringLiteral("m"), std::nullopt, QStringLiteral("codex")), std::nullopt);
}

TEST(LaunchRoutes, WelcomeWindowTakesSettingsAndLinks)
{
    Routes r;
    LaunchRoutes routes = r.make(nullptr);
    r.onboarding->window = true;
    routes.openSettings();
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("hello"), QStringLiteral("tour event 0")}));
    routes.showSettingsWindow();
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("hello")}));
    r.onboarding->model = true;
    routes.openLink(AppLink::addConnector(QStringLiteral("github")));
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("hello"), QStringLiteral("welcome connectors github")}));
    routes.openLink(AppLink::connectors());
    EXPECT_EQ(r.take(), (QStringList{QStringLiteral("hello"), QStringLiteral("welcome connectors -")}));
}

TEST(LaunchRoutes, GoneTargetsDoNothing)
{
    Routes r;
    LaunchRoutes routes = r.make(nullptr);
    r.settings.reset();
    r.notch.reset();
    r.onboarding.reset();
    r.tour.reset();
    routes.openSettings();
    routes.openAlerts();
    routes.fire({});
    routes.showWelcome();
    routes.startTour();
    routes.openLink(AppLink::connectors());
    EXPECT_TRUE(r.take().isEmpty());
}

TEST(LaunchRoutes, WatchesFolderIsMadeThenOpened)
{
    QTemporaryDir dir;
    Routes r;
    const QString folder = dir.filePath(QStringLiteral("a/b/watches"));
    LaunchRoutes routes = r.make(nullptr, folder);
    EXPECT_TRUE(routes.openWatchesFolder());
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(r.opened, QStringList{folder});
    // Nothing to open it with: said, so the tray can report it.
    LaunchRoutes unopened(LaunchRoutes::Targets{}, folder, [](const QString &) { return false; });
    EXPECT_FALSE(unopened.openWatchesFolder());
}

} // namespace
