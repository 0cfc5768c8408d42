// The island's presenter over a real watch center in a throwaway home, with
// a fake desktop, panel and clock: peeks when monitors fire, the agent
// attention's quiet time, and the saved edge and places along each edge.
#include "Notch/IslandPresenter.h"
#include "LocalRuntimeServer.h"
#include "NotchFakes.h"

#include "Connectors/Secrets.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TestSupport::spinUntil;

struct Home {
    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<WatchCenter> center;

    explicit Home(const QStringList &monitors)
    {
        const QString watches = dir.filePath(QStringLiteral("watches"));
        QDir().mkpath(watches);
        for (const QString &id : monitors) {
            QFile file(watches + u'/' + id + QStringLiteral(".sql"));
            file.open(QIODevice::WriteOnly);
            file.write("-- name: " + id.toUtf8() + "\nselect 1\n");
        }
        defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        // No local runtime is asked unless a test serves one.
        defaults->setValue(QLatin1String(IslandPresenter::runtimeAddressKey), QString());
        WatchCenter::Services services;
        services.paths = {watches, dir.filePath(QStringLiteral("state.json"))};
        services.defaults = defaults;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
    }
};

struct Presented {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    FakeDesktop desktop;
    NotchViewModel model;
    FakePanel *panel = nullptr;
    NotchController controller;
    IslandPresenter presenter;
    QStringList sounds;

    explicit Presented(Home &home, AgentHubbing *hub = nullptr)
        : controller(model, desktop, clock,
                     [this](const QRectF &frame) {
                         auto made = std::make_unique<FakePanel>(frame);
                         panel = made.get();
                         return made;
                     }),
          presenter(controller, *home.center, hub, home.defaults, clock)
    {
        // The watch center's writes stamp the real time: the island's clock starts there.
        clock->clock = QDateTime::currentDateTimeUtc();
        model.state().lines = {17, 17, 12};
        model.state().textHeight = [](const QString &) { return 12.0; };
        presenter.play = [this](const QString &sound) { sounds << sound; };
        controller.show();
        presenter.show();
    }
    // The panel fades out before it moves to another edge.
    void finishFade()
    {
        if (panel && panel->fadeDone)
            std::exchange(panel->fadeDone, {})();
    }
};

TEST(IslandPresenter, PeeksOnTheLastFiredCellAndPlaysTheSoundOncePerOpenPeek)
{
    Home home({QStringLiteral("orders"), QStringLiteral("signups")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 2; }));
    QSet<QString> monitors;
    for (const WatchCenter::Item &item : home.center->items()) {
        home.center->setNotchMode(item.id, WatchCenter::NotchMode::always);
        monitors.insert(item.id);
    }
    Presented island(home);
    const QStringList cells = island.presenter.published().cellIDs;
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(home.center->inNotchNow(), monitors);
    const QString last = cells.last();
    const QString first = cells.first();

    // A batch: A with a sound, then B without; the island opens on B's cell.
    island.presenter.peek({WatchCenter::Fire{first, first, 1, QStringLiteral("Glass")},
                           WatchCenter::Fire{last, last, 2, std::nullopt}});
    EXPECT_TRUE(island.model.state().isExpanded);
    EXPECT_EQ(island.model.state().hoveredIndex, 1);
    EXPECT_EQ(island.sounds, QStringList{QStringLiteral("Glass")});

    // 3 s later another batch joins the open peek: it opens again, silently.
    island.clock->advance(3000);
    island.presenter.peek({WatchCenter::Fire{first, first, 1, QStringLiteral("Ping")}});
    EXPECT_EQ(island.sounds.size(), 1);
    EXPECT_EQ(island.model.state().hoveredIndex, 0);
    island.clock->advance(4000);
    EXPECT_TRUE(island.model.state().isExpanded); // 5 s from the second batch
    island.clock->advance(1500);
    EXPECT_FALSE(island.model.state().isExpanded);

    // A monitor without a cell of its own: the island opens on no cell; the
    // peek is over, so the sound plays.
    island.presenter.peek({WatchCenter::Fire{QStringLiteral("elsewhere"), QString(), 1, QStringLiteral("Ping")}});
    EXPECT_TRUE(island.model.state().isExpanded);
    EXPECT_EQ(island.sounds, (QStringList{QStringLiteral("Glass"), QStringLiteral("Ping")}));
}

// A hub that hands out one session per kind and subject.
class AskedHub final : public AgentHubbing {
public:
    void start() override {}
    void stopAll() override {}
    bool isMissing(const QString &) const override { return false; }
    std::optional<QString> session(const QString &kind, const std::optional<QUuid> &alert, const QString &monitor) override
    {
        asked << kind + u'|' + (alert ? alert->toString() : monitor);
        return QStringLiteral("7c1c4c52-0000-4000-8000-00000000000%1").arg(asked.size());
    }
    std::optional<Record> record(const QString &) const override { return std::nullopt; }
    void focus(const QString &) override {}
    QStringList available() const override { return {}; }
    QStringList asked;
};

TEST(IslandPresenter, AskFirstPinsTheIslandOnItsFirstMonitorThenAsksAnAgentAboutIt)
{
    Home home({QStringLiteral("orders"), QStringLiteral("signups")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 2; }));
    for (const WatchCenter::Item &item : home.center->items())
        home.center->setNotchMode(item.id, WatchCenter::NotchMode::always);
    AskedHub hub;
    Presented island(home, &hub);
    const QString first = island.presenter.published().cellIDs.value(0);
    ASSERT_FALSE(first.isEmpty());

    island.presenter.askFirst(QStringLiteral("claude"));
    EXPECT_TRUE(island.model.state().isPinned);
    EXPECT_TRUE(island.model.state().isExpanded);
    EXPECT_EQ(island.model.state().hoveredIndex, 0);
    EXPECT_TRUE(hub.asked.isEmpty()); // the question comes a moment later
    island.clock->advance(IslandPresenter::askFirstDelayMs);
    EXPECT_EQ(hub.asked, QStringList{QStringLiteral("claude|") + first});
    ASSERT_TRUE(island.model.state().agentSession.has_value());
    EXPECT_EQ(island.model.state().agentSession->cellId, first);

    // Asking on the "more" cell does nothing.
    island.presenter.ask(QStringLiteral("codex"), std::nullopt, QStringLiteral("quenlark.more"));
    EXPECT_EQ(hub.asked.size(), 1);
}

TEST(IslandPresenter, TheHoverCardsLaunchBarHandsTheHoveredMonitorToTheAgentChosen)
{
    Home home({QStringLiteral("orders")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 1; }));
    home.center->setNotchMode(home.center->items().first().id, WatchCenter::NotchMode::always);
    AskedHub hub;
    Presented island(home, &hub);
    const QString cell = island.presenter.published().cellIDs.value(0);
    ASSERT_FALSE(cell.isEmpty());
    // The agents the hub offers on the monitor, as publishing puts them on its cell.
    const QStringList offered{QStringLiteral("claude"), QStringLiteral("codex")};
    island.model.state().cells[0].agents = offered;
    island.model.state().isExpanded = true;
    island.model.state().hoveredIndex = 0;
    EXPECT_EQ(island.model.tooltipCard().value(QStringLiteral("agents")).toStringList(), offered);

    // An agent the card does not offer is not asked; one it offers is, about
    // the cell's monitor (the card it opens is the ask's, tested above).
    island.model.askAgent(QStringLiteral("vibe"));
    EXPECT_TRUE(hub.asked.isEmpty());
    island.model.askAgent(QStringLiteral("codex"));
    EXPECT_EQ(hub.asked, QStringList{QStringLiteral("codex|") + cell});
}

TEST(IslandPresenter, TheCardsRowHandlersActOnlyOnRowsTheyKnow)
{
    Home home({QStringLiteral("orders")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 1; }));
    AskedHub hub;
    Presented island(home, &hub);
    NotchViewModel &model = island.model;
    ASSERT_TRUE(model.onOpenRow && model.onAskAgentOnRow && model.onSnoozeRow && model.onOpenCard && model.onCardAction
                && model.onFocusSession);
    const QString monitor = home.center->items().first().id;
    // A row the publication does not know: not opened, asked about or snoozed.
    EXPECT_FALSE(model.onOpenRow(monitor, QStringLiteral("nothing")));
    model.onAskAgentOnRow(monitor, QStringLiteral("nothing"), QStringLiteral("claude"));
    model.onSnoozeRow(monitor, QStringLiteral("nothing"), QuietPeriod::minutes(60));
    EXPECT_TRUE(hub.asked.isEmpty());
    EXPECT_FALSE(model.state().agentSession);
    // The agents cell takes every row's click, with a resume or without.
    EXPECT_TRUE(model.onOpenRow(QStringLiteral("quenlark.agents"), QStringLiteral("nothing")));
    // A focus request with nothing to focus it is dropped.
    model.onFocusSession(1);
}

TEST(IslandPresenter, HoldsAcknowledgeOrEndTheMuteAndAreRefusedOnAQuietMonitor)
{
    Home home({QStringLiteral("orders")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 1; }));
    Presented island(home);
    EXPECT_TRUE(island.controller.canHoldProvider(QStringLiteral("quenlark.mute")));
    EXPECT_FALSE(island.controller.canHoldProvider(home.center->items().first().id));
    home.center->setMute(QDateTime::currentDateTimeUtc().addSecs(3600));
    ASSERT_TRUE(spinUntil([&] { return home.center->mute().has_value(); }));
    ASSERT_TRUE(island.presenter.published().cellIDs.contains(QStringLiteral("quenlark.mute")));
    island.controller.onHoldProvider(QStringLiteral("quenlark.mute"));
    ASSERT_TRUE(spinUntil([&] { return !home.center->mute().has_value(); }));
    EXPECT_FALSE(island.presenter.published().cellIDs.contains(QStringLiteral("quenlark.mute")));
}

TEST(IslandPresenter, EachEdgeKeepsItsOwnPlaceAndTheTopEdgeIsSmaller)
{
    Home home({});
    home.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("top"));
    home.defaults->setValue(QStringLiteral("notchAlongOffset.top"), 40.0);
    home.defaults->setValue(QStringLiteral("notchAlongOffset.right"), -25.0);
    Presented island(home);
    island.finishFade();
    const NotchState &s = island.model.state();
    EXPECT_EQ(s.edge, NotchEdge::top);
    EXPECT_DOUBLE_EQ(s.sizeScale, 0.66);
    EXPECT_DOUBLE_EQ(s.alongOffset, 40.0);

    // Dragged along the top edge: only the top edge's place changes.
    island.controller.onReposition(55.0);
    EXPECT_DOUBLE_EQ(home.defaults->value(QStringLiteral("notchAlongOffset.top")).toDouble(), 55.0);
    EXPECT_DOUBLE_EQ(home.defaults->value(QStringLiteral("notchAlongOffset.right")).toDouble(), -25.0);

    // Dropped on the right edge: saved, full size, the right edge's own place.
    QList<NotchEdge> reported;
    island.presenter.onEdgeChange = [&](NotchEdge edge) { reported << edge; };
    island.controller.onMoveToEdge(NotchEdge::right);
    island.finishFade();
    EXPECT_EQ(home.defaults->value(QStringLiteral("notchEdge")).toString(), QStringLiteral("right"));
    EXPECT_EQ(s.edge, NotchEdge::right);
    EXPECT_DOUBLE_EQ(s.sizeScale, 1.0);
    EXPECT_DOUBLE_EQ(s.alongOffset, -25.0);
    // Moving to the edge it is on still saves and reports.
    island.presenter.move(NotchEdge::right);
    EXPECT_EQ(reported, (QList<NotchEdge>{NotchEdge::right, NotchEdge::right}));

    // A saved edge that is no edge leaves the island where it is.
    home.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("diagonal"));
    island.presenter.defaultsChanged();
    EXPECT_EQ(s.edge, NotchEdge::right);
    EXPECT_EQ(reported.size(), 2);
    // Another edge saved by the settings reaches the island.
    home.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("left"));
    island.presenter.defaultsChanged();
    island.finishFade();
    EXPECT_EQ(s.edge, NotchEdge::left);
    EXPECT_EQ(reported.last(), NotchEdge::left);
}

TEST(IslandPresenter, AnUnrecognisedSavedEdgeStartsOnTheRight)
{
    Home home({});
    home.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("north"));
    Presented island(home);
    EXPECT_EQ(island.model.state().edge, NotchEdge::right);
    EXPECT_DOUBLE_EQ(island.model.state().sizeScale, 1.0);
}

TEST(IslandAttention, AnAgentSessionDrawsAttentionAtMostOncePer20Seconds)
{
    IslandAttention attention;
    const QStringList cells{QStringLiteral("a"), QStringLiteral("b")};
    const QUuid session = QUuid::createUuid();
    QDateTime t = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    // While the island is open nothing happens, and nothing counts.
    EXPECT_FALSE(attention.agentAsks(session, QStringLiteral("b"), true, cells, t));
    EXPECT_EQ(attention.agentAsks(session, QStringLiteral("b"), false, cells, t), 1);
    EXPECT_FALSE(attention.agentAsks(session, QStringLiteral("b"), false, cells, t.addSecs(19)));
    EXPECT_EQ(attention.agentAsks(session, QStringLiteral("b"), false, cells, t.addSecs(20)), 1);
    // A monitor without a cell draws none.
    EXPECT_FALSE(attention.agentAsks(QUuid::createUuid(), QStringLiteral("z"), false, cells, t));

    IslandAttention peeks;
    IslandAttention::Peek p = peeks.fired({WatchCenter::Fire{QStringLiteral("a"), {}, 1, QStringLiteral("Glass")}}, cells, t);
    EXPECT_EQ(p.log, QStringLiteral("peek: 1 watch(es) fired"));
    p = peeks.fired({}, cells, t.addSecs(3));
    EXPECT_FALSE(p.index);
    EXPECT_EQ(p.log, QStringLiteral("peek: 0 watch(es) fired, joined open peek"));
}

} // namespace

namespace {

// The context menu's mute entries: the four lengths, and the end of a
// running mute with the time it has left; choosing them mutes and unmutes.
TEST(IslandPresenter, TheContextMenuMutesAlertsAndEndsTheMute)
{
    Home home({});
    Presented island(home);
    QList<NotchController::MenuEntry> menu = island.controller.contextMenu();
    QStringList titles;
    for (const NotchController::MenuEntry &entry : menu)
        titles << entry.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Keep open"), QString(), QStringLiteral("Refresh now"),
                                   QStringLiteral("Mute Alerts"), QString(), QStringLiteral("Quit Quenlark")}));
    QStringList lengths;
    for (const NotchController::MenuEntry &length : menu[3].submenu)
        lengths << length.title;
    EXPECT_EQ(lengths, (QStringList{QStringLiteral("15 Minutes"), QStringLiteral("30 Minutes"), QStringLiteral("1 Hour"),
                                    QStringLiteral("2 Hours")}));
    menu[3].submenu[2].action();
    ASSERT_TRUE(home.center->mute());
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(home.center->mute()->until);
    EXPECT_NEAR(double(left), 3600, 5);

    const QList<NotchController::MenuEntry> muted = island.presenter.muteEntries(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(muted.size(), 2);
    EXPECT_EQ(muted[1].title, QStringLiteral("End Mute (1h left)"));
    muted[1].action();
    EXPECT_FALSE(home.center->mute());
    EXPECT_EQ(island.presenter.muteEntries(QDateTime::currentDateTimeUtc()).size(), 1);
}

} // namespace

// A local model runtime on loopback with a model loaded: the model gets a
// cell after the monitors' cells, with its family's mark and its memory as
// the headline; it goes when the runtime stops.
TEST(IslandPresenter, ALoadedLocalModelGetsACellAfterTheMonitors)
{
    Home home({QStringLiteral("orders")});
    ASSERT_TRUE(spinUntil([&] { return home.center->items().size() == 1; }));
    const QString monitor = home.center->items().first().id;
    home.center->setNotchMode(monitor, WatchCenter::NotchMode::always);
    LocalRuntimeServer runtime;
    runtime.answer(200, localRuntimeOneModel());
    home.defaults->setValue(QLatin1String(IslandPresenter::runtimeAddressKey), runtime.address());
    Presented island(home);
    const QString model = QStringLiteral("ollama-local:model:qwen3:8b");
    ASSERT_TRUE(spinUntil([&] { return island.presenter.published().cellIDs.contains(model); }));
    EXPECT_EQ(island.presenter.published().cellIDs, (QStringList{monitor, model}));
    const NotchCell &cell = island.model.state().cells.last();
    EXPECT_EQ(cell.glyph, QStringLiteral("qwen"));
    EXPECT_TRUE(cell.headlineText && cell.headlineText->endsWith(QStringLiteral(" GB"))) << cell.headlineText.value_or(QString()).toStdString();
    EXPECT_EQ(cell.localModelName, QStringLiteral("qwen3:8b"));
    ASSERT_TRUE(cell.modelSection);

    runtime.stop();
    island.clock->advance(LocalRuntimePoller::intervalMs);
    EXPECT_TRUE(spinUntil([&] { return !island.presenter.published().cellIDs.contains(model); }));
    EXPECT_EQ(island.presenter.published().cellIDs, QStringList{monitor});
}
