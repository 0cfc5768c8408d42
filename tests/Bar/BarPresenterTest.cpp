#include "Bar/BarPresenter.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Secrets.h"
#include "Support/PreferencesFile.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkBarPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)

namespace {

bool presenterSpinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A watch center over the given files, with no connectors and no timers of
// its own: each test drives it.
WatchCenter::Services quietServices(const AppPaths &paths, std::shared_ptr<QSettings> defaults)
{
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::move(defaults);
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    return services;
}

TEST(BarPresenter, BadgePeekAndTheQuitFlush)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("Orders"),
                                              QDateTime::currentDateTimeUtc(), AlertRule::newRows(), 1, 1, {},
                                              std::nullopt, std::nullopt, std::nullopt);
    AlertStore(paths.alertsFile()).record(alert);
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    center.start(false, std::nullopt);
    presenter.show();
    EXPECT_EQ(presenter.bar().model().edge, NotchEdge::top);
    ASSERT_TRUE(presenterSpinUntil([&] { return presenter.bar().model().badge == 1; }));
    EXPECT_EQ(presenter.bar().model().entries.size(), 1);
    EXPECT_FALSE(presenter.bar().viewModel().expanded());

    presenter.peek({WatchCenter::Fire{QStringLiteral("m"), QStringLiteral("Orders"), 1, std::nullopt}});
    EXPECT_TRUE(presenter.bar().viewModel().expanded());
    // A peek holds the bar open with the pointer far away.
    presenter.bar().poll(QPointF(-500, -500), QDateTime::currentDateTimeUtc());
    presenter.bar().poll(QPointF(-500, -500), QDateTime::currentDateTimeUtc().addMSecs(400));
    EXPECT_TRUE(presenter.bar().viewModel().expanded());
    // After it, the bar folds on the first away poll past the delay.
    const QDateTime later = QDateTime::currentDateTimeUtc().addMSecs(BarPresenter::peekMs + 100);
    presenter.bar().poll(QPointF(-500, -500), later);
    presenter.bar().poll(QPointF(-500, -500), later.addMSecs(BarPointer::foldDelayMs));
    EXPECT_FALSE(presenter.bar().viewModel().expanded());

    // Acknowledged in the inbox, then the app quits inside the undo window.
    presenter.inbox().refresh(QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(presenter.inbox().done());
    presenter.beforeQuit();
    ASSERT_TRUE(presenterSpinUntil([&] { return center.alerts().first().status == WatchAlert::Status::acknowledged; }));
    ASSERT_TRUE(presenterSpinUntil([&] { return presenter.bar().model().badge == 0; }));
}

TEST(BarPresenter, TheStylePreferenceSwitchesBetweenBarAndIsland)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QString file = dir.filePath(QStringLiteral("d.ini"));
    auto defaults = std::make_shared<QSettings>(file, QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    defaults->sync();
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    bool island = false;
    int islandShows = 0;
    presenter.island.show = [&] {
        island = true;
        ++islandShows;
    };
    presenter.island.hide = [&] { island = false; };
    const auto barShown = [&] { return presenter.bar().view() && presenter.bar().view()->isVisible(); };
    center.start(false, std::nullopt);
    presenter.show();
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(island);
    EXPECT_TRUE(presenter.barIsSurface());

    // Another program stores the style in the preferences file while the app runs.
    const auto store = [&](const QString &style) {
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("notchStyle"), style);
    };
    store(QStringLiteral("rings"));
    ASSERT_TRUE(presenterSpinUntil([&] { return island; }));
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(presenter.barIsSurface());
    // A peek while the island is the surface leaves the bar hidden.
    presenter.peek({});
    EXPECT_FALSE(barShown());

    // Anything but "rings" is the bar again.
    store(QStringLiteral("something"));
    ASSERT_TRUE(presenterSpinUntil([&] { return !island; }));
    EXPECT_TRUE(barShown());
    EXPECT_EQ(presenter.bar().model().edge, NotchEdge::top);
    // Unchanged preferences leave the surfaces be.
    presenter.applyStyle(false);
    EXPECT_EQ(islandShows, 1);
}

// The preferences as the application opens them: reading them takes a lock
// file beside them, in the folder the presenter watches for changes from
// other programs. A read must not set off the next read: once settled, the
// folder stays still until something is stored.
TEST(BarPresenter, ReadingThePreferencesDoesNotSetOffAnotherRead)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    const QString file = config + QStringLiteral("/app.conf");
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    const std::shared_ptr<QSettings> defaults = PreferencesFile::open(file, {});
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    bool island = false;
    presenter.island.show = [&] { island = true; };
    presenter.island.hide = [&] { island = false; };
    center.start(false, std::nullopt);
    presenter.show();

    QFileSystemWatcher folder({config});
    int changes = 0;
    QObject::connect(&folder, &QFileSystemWatcher::directoryChanged, [&] { ++changes; });
    // Still for a second (a read every few milliseconds before).
    const auto stillFor = [&](int ms) {
        changes = 0;
        QDeadlineTimer quiet(ms);
        while (!quiet.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return changes;
    };
    stillFor(500); // the first reads settle
    EXPECT_EQ(stillFor(1000), 0) << "the preferences folder kept changing with nothing stored";

    // A style stored by another program is still read, once.
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    ASSERT_TRUE(presenterSpinUntil([&] { return island; }));
    stillFor(500);
    EXPECT_EQ(stillFor(1000), 0) << "the read of the stored style set off more reads";
    EXPECT_EQ(defaults->value(QStringLiteral("notchStyle")).toString(), QStringLiteral("rings"));
}

// The guided tour and the docked inbox ask the presenter where the surface
// is: the bar's parts while the bar is the surface, else the island's, in
// desktop coordinates; nothing while the surface has no window.
TEST(BarPresenter, ScreenGeometryFollowsTheSurface)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QString file = dir.filePath(QStringLiteral("d.ini"));
    auto defaults = std::make_shared<QSettings>(file, QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("left"));
    defaults->sync();
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    BarPresenter::Island::Geometry island;
    bool islandShown = false;
    presenter.island.show = [&] { islandShown = true; };
    presenter.island.hide = [&] { islandShown = false; };
    presenter.island.geometry = [&] { return island; };

    // No bar yet.
    EXPECT_FALSE(presenter.reachFrame());
    EXPECT_FALSE(presenter.screenFrame());
    EXPECT_FALSE(presenter.gearScreenPoint());
    EXPECT_FALSE(presenter.inboxDock());

    center.start(false, std::nullopt);
    presenter.show();
    ASSERT_TRUE(presenter.bar().view());
    BarWindow &bar = presenter.bar();
    // The same places as the bar's own view puts them on screen.
    EXPECT_EQ(presenter.screenFrame(), bar.onScreen(bar.viewModel().tabRect()));
    const QRectF more = bar.viewModel().moreRect();
    EXPECT_EQ(presenter.gearScreenPoint(), bar.onScreen(QRectF(more.topLeft(), QSizeF(40, 40))).center());
    ASSERT_TRUE(presenter.reachFrame());
    EXPECT_TRUE(presenter.reachFrame()->contains(*presenter.screenFrame()));
    EXPECT_TRUE(presenter.reachFrame()->contains(*presenter.gearScreenPoint()));
    EXPECT_TRUE(presenter.reachFrame()->contains(bar.onScreen(bar.viewModel().columnRect())));
    // Folded, the inbox docks beside the tab; unfolded, beside the column.
    EXPECT_EQ(presenter.inboxDock()->frame, bar.onScreen(bar.viewModel().tabRect()));
    EXPECT_EQ(presenter.inboxDock()->edge, QStringLiteral("left"));
    presenter.pinOpen();
    ASSERT_TRUE(bar.viewModel().expanded());
    EXPECT_EQ(presenter.inboxDock()->frame, bar.onScreen(bar.viewModel().columnRect()));

    // The island is the surface; while it has no panel there is nothing.
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("notchStyle"), QStringLiteral("rings"));
    ASSERT_TRUE(presenterSpinUntil([&] { return islandShown; }));
    EXPECT_FALSE(presenter.reachFrame());
    EXPECT_FALSE(presenter.screenFrame());
    EXPECT_FALSE(presenter.gearScreenPoint());
    EXPECT_FALSE(presenter.inboxDock());

    // With a panel: its y-up rectangles, converted once to the desktop's.
    const double h0 = QGuiApplication::primaryScreen()->geometry().height();
    island.notch = QRectF(100, 200, 300, 40);
    island.open = QRectF(100, 150, 300, 90);
    island.gear = QPointF(400, 220);
    island.edge = NotchEdge::top;
    EXPECT_EQ(presenter.reachFrame(), QRectF(100, h0 - 240, 300, 40));
    EXPECT_EQ(presenter.screenFrame(), QRectF(100, h0 - 240, 300, 40));
    EXPECT_EQ(presenter.gearScreenPoint(), QPointF(400, h0 - 220));
    ASSERT_TRUE(presenter.inboxDock());
    EXPECT_EQ(presenter.inboxDock()->frame, QRectF(100, h0 - 240, 300, 90));
    EXPECT_EQ(presenter.inboxDock()->edge, QStringLiteral("top"));
}

// A burst of fires peeks 5 s with its sound; a burst joining an open peek
// peeks again, silently; while the inbox window shows, the bar stays as it is.
TEST(BarPresenter, FirePeeksLastFiveSecondsAndJoinedOnesAreSilent)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    QStringList played;
    presenter.play = [&](const QString &sound) { played << sound; };
    bool inboxShowing = false;
    NotchHost host;
    host.inboxShowing = [&] { return inboxShowing; };
    presenter.attach(host);
    center.start(false, std::nullopt);
    presenter.show();
    EXPECT_EQ(BarPresenter::peekMs, 5000);

    const WatchCenter::Fire ping{QStringLiteral("m"), QStringLiteral("Orders"), 1, QStringLiteral("Ping")};
    presenter.peek({ping});
    EXPECT_TRUE(presenter.bar().viewModel().expanded());
    EXPECT_EQ(played, QStringList{QStringLiteral("Ping")});
    // Held open past 4 s, folded after 5.
    presenter.bar().poll(QPointF(-500, -500), QDateTime::currentDateTimeUtc().addMSecs(4500));
    presenter.bar().poll(QPointF(-500, -500), QDateTime::currentDateTimeUtc().addMSecs(4500 + BarPointer::foldDelayMs));
    EXPECT_TRUE(presenter.bar().viewModel().expanded());
    // Another burst while it is open: no second sound.
    presenter.peek({ping});
    EXPECT_EQ(played.size(), 1);
    const QDateTime later = QDateTime::currentDateTimeUtc().addMSecs(BarPresenter::peekMs + 100);
    presenter.bar().poll(QPointF(-500, -500), later);
    presenter.bar().poll(QPointF(-500, -500), later.addMSecs(BarPointer::foldDelayMs));
    EXPECT_FALSE(presenter.bar().viewModel().expanded());

    // The inbox window shows: the bar does not peek.
    inboxShowing = true;
    presenter.peek({ping});
    EXPECT_FALSE(presenter.bar().viewModel().expanded());
}

// An edge stored while the application runs moves the shown bar at once;
// one it does not know leaves it where it is.
TEST(BarPresenter, AnEdgeStoredWhileRunningMovesTheBar)
{
    QTemporaryDir dir;
    AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QString file = dir.filePath(QStringLiteral("d.ini"));
    auto defaults = std::make_shared<QSettings>(file, QSettings::IniFormat);
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    defaults->sync();
    WatchCenter center(quietServices(paths, defaults));
    BarPresenter presenter(center, defaults);
    center.start(false, std::nullopt);
    presenter.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QQuickView *view = presenter.bar().view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry().right(), screen.right());

    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    ASSERT_TRUE(presenterSpinUntil([&] { return presenter.bar().model().edge == NotchEdge::top; }));
    EXPECT_TRUE(presenterSpinUntil([&] { return view->geometry().top() == screen.top(); })) << view->geometry().y();
    EXPECT_GT(view->geometry().width(), view->geometry().height());

    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("notchEdge"), QStringLiteral("sideways"));
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("other"), 1);
    ASSERT_TRUE(presenterSpinUntil([&] { return defaults->value(QStringLiteral("other")).toInt() == 1; }));
    EXPECT_EQ(presenter.bar().model().edge, NotchEdge::top);
}

TEST(BarPresenter, AnAgentDrawsTheEyeAtMostOnceIn20Seconds)
{
    using A = BarPresenter::Attention;
    QHash<QUuid, QDateTime> attended;
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // A session about a monitor, not an alert, never does, and is not recorded.
    EXPECT_EQ(BarPresenter::attentionFor(attended, one, false, t0, false, false), A::none);
    EXPECT_TRUE(attended.isEmpty());
    // No card showing: the bar shows the session's card.
    EXPECT_EQ(BarPresenter::attentionFor(attended, one, true, t0, false, false), A::showCard);
    // The same session within 20 s: nothing; another one while a card shows: the bar holds open.
    EXPECT_EQ(BarPresenter::attentionFor(attended, one, true, t0.addMSecs(19'999), false, true), A::none);
    EXPECT_EQ(BarPresenter::attentionFor(attended, two, true, t0.addSecs(5), false, true), A::holdOpen);
    // 20 s on, the first one may ask again; with the inbox open it is selected there.
    EXPECT_EQ(BarPresenter::attentionFor(attended, one, true, t0.addSecs(20), true, true), A::selectInInbox);
    EXPECT_EQ(attended.value(one), t0.addSecs(20));
    EXPECT_TRUE(attended.contains(two));
    // Entries 20 s old are forgotten as time goes on.
    BarPresenter::attentionFor(attended, QUuid::createUuid(), true, t0.addSecs(40), false, false);
    EXPECT_FALSE(attended.contains(one));
    EXPECT_FALSE(attended.contains(two));
}

} // namespace
