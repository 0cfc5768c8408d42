/*
 * Renders the island in a fixed set of situations and saves each as a PNG, printing one line per
 * picture. Each shot builds a fresh model, a fake desktop and a controller whose factory creates
 * the window; it then fills the state, lays the panel out, unfolds it if asked and hands the
 * window to capture. render draws hand-made monitor cells first, then runs a real watch center,
 * the agent views and the usage cards. Everything runs on the calling thread, and waiting means
 * pumping the event loop with a time limit.
 */
#include "Notch/NotchScreenshots.h"

#include "Agents/AgentCardWiring.h"
#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentViews.h"
#include "Notch/IslandAgentCards.h"
#include "Notch/IslandPresenter.h"
#include "Notch/NotchController.h"
#include "Notch/NotchWindow.h"
#include "Notch/UsageCells.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QMouseEvent>
#include <QtGui/QCursor>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "Connectors/Secrets.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// One 1920 × 1080 screen and a pointer far from the island.
class StillDesktop final : public NotchDesktop {
public:
    // Empty means a screen without a camera housing. The shots set it for the top edge before the
    // controller is built, because screens() copies the current value into its answer at each
    // call.
    std::optional<HardwareNotch> notch;
    QList<NotchScreen> screens() const override { return {{QStringLiteral("shot"), QRectF(0, 0, 1920, 1080), notch}}; }
    QPointF pointer() const override { return {-1000, -1000}; }
    bool leftButtonDown() const override { return false; }
    bool fullScreenAppFrontmost(const NotchScreen *) const override { return false; }
    // Asks for reduced motion to keep the pictures steady. The cards fade in regardless, which is
    // why capture still waits for them.
    bool reduceMotion() const override { return true; }
    bool opaque = false;
    bool darkScheme = true;
    bool compositing() const override { return true; }
    bool dark() const override { return darkScheme; }
    bool reduceTransparency() const override { return opaque; }
};

// Builds a cell with exactly one row, and the headline id repeats that row's id so that the two
// match. fixtureCells relies on the row being there when it calls windows.first(). The agent
// settings suit a database monitor; cells of another kind have to clear them.
NotchCell monitor(const char *id, const char *name, double fraction, const char *text)
{
    NotchCell cell;
    cell.id = QString::fromLatin1(id);
    cell.displayName = QString::fromLatin1(name);
    cell.glyph = QStringLiteral("postgres");
    cell.opensAgentCards = true;
    cell.agents = {QStringLiteral("claude"), QStringLiteral("codex")};
    cell.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, fraction, {}, {}, {},
                             QString::fromLatin1(text), true};
    cell.headlineID = QStringLiteral("next-check");
    return cell;
}

// The order and the ids are relied on elsewhere: withAgents hovers index 0 and files its sessions
// under "orders", render hovers index 1, which is "signups", and both put the divider before
// "quenlark.mute". Moving or renaming a cell means changing those places too.
QList<NotchCell> fixtureCells()
{
    NotchCell mute = monitor("quenlark.mute", "Alerts muted", 0.3, "45m");
    mute.glyph = QStringLiteral("bell.slash.fill");
    mute.opensAgentCards = false;
    mute.agents.clear();
    mute.windows.first().bandOverride = 0;
    NotchCell token = monitor("quenlark.token.github", "GitHub token expires", 4.0 / 7.0, "3d");
    token.glyph = QStringLiteral("github");
    token.opensAgentCards = false;
    token.agents.clear();
    token.windows.first().bandOverride = 1;
    NotchCell signups = monitor("signups", "Failed sign-ups", 0.6, "14");
    signups.glyph = QStringLiteral("mysql");
    NotchCell deploys = monitor("deploys", "Stuck deploys", 0.9, "1");
    deploys.glyph = QStringLiteral("snowflake");
    return {monitor("orders", "New orders", 0.25, "2"), signups, deploys, mute, token};
}

// Pumps events until the condition holds or the time is up. The condition is tested first, so one
// that already holds costs nothing. A timeout is not reported: callers go on either way and must
// cope with a condition that is still false.
void spin(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The desktop the island is pictured on.
const QColor backdrop(96, 104, 116);

// Waits for the window to show, then saves it over a desktop-grey backdrop,
// so the panel's clear parts show as such.
// The item of that name in the island's scene, shown or not.
const QQuickItem *islandShotItem(const QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Searches depth first, so a match within an earlier child wins over a later sibling.
    for (const QQuickItem *child : item->childItems())
        if (const QQuickItem *found = islandShotItem(child, name))
            return found;
    return nullptr;
}

// Works in three waits, then a grab: exposure for up to five seconds, a fixed settling time, and
// the end of any card's fade. A null window is allowed; the first wait then runs its full five
// seconds and the picture is reported as not written.
void capture(NotchWindow *window, const QString &path)
{
    spin([&] { return window && window->view()->isExposed(); }, 5000);
    // Cards fade in whatever the motion setting says.
    const QDeadlineTimer settle(400);
    // This wait has no early exit. The check further down passes a card that is not marked as
    // shown yet, so the scene needs this time to get as far as asking for its cards.
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // On a busy machine the fade can outlast that: a card asked for is
    // pictured once it is whole.
    if (window) {
        const auto cardsWhole = [&] {
            for (const char *name : {"tooltip", "resetCard", "agentCardFrame"}) {
                const QQuickItem *card = islandShotItem(window->view()->contentItem(), QString::fromLatin1(name));
                // A card that is missing or not asked for counts as finished; one that is shown
                // must reach full opacity. If it does not within three seconds, the picture is
                // taken as it stands.
                if (card && card->property("shown").toBool() && card->opacity() < 1)
                    return false;
            }
            return true;
        };
        spin(cardsWhole, 3000);
    }
    bool ok = false;
    if (window) {
        // The panel is clear outside the island; a window grab has no alpha
        // to keep that, so the desktop's grey is the view's own clear colour
        // while it is grabbed, and the island (glass included) lies over it.
        QQuickView *view = window->view();
        // The view's own colour is kept and put back right after the grab, so the change does not
        // outlast this call.
        const QColor clear = view->color();
        view->setColor(backdrop);
        const QImage grabbed = view->grabWindow();
        view->setColor(clear);
        // Painting the grab onto a filled image turns any transparency left in it into the same
        // grey. The painter is ended before saving so that it no longer holds the image. An empty
        // grab leads to a null image, whose save returns false.
        QImage shot(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(backdrop);
        QPainter painter(&shot);
        painter.drawImage(0, 0, grabbed);
        painter.end();
        ok = shot.save(path);
    }
    // A failed picture is only printed; the run goes on with the next one.
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// Replaces whatever the file held. A file that cannot be opened is skipped without a message, so a
// missing fixture shows up later as a wait that runs out.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The island as the presenter feeds it from a real watch center in a
// throwaway home: three shell monitors (one of them with a new row), a
// connector token about to expire and a running mute.
void fromWatchCenter(const QString &folder)
{
    // Declared first and therefore destroyed last: the center and the settings file below live
    // inside this folder and are gone before it is removed.
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home")), scripts = dir.filePath(QStringLiteral("scripts"));
    QDir().mkpath(home + QStringLiteral("/watches"));
    QDir().mkpath(scripts);
    write(scripts + QStringLiteral("/grow.sh"),
          "#!/bin/sh\nn=$(cat count 2>/dev/null || echo 2)\nn=$((n+1))\necho $n > count\nseq 1 $n\n");
    // The monitor starts the script by its path, so it needs the executable bit, which a freshly
    // written file lacks.
    QFile::setPermissions(scripts + QStringLiteral("/grow.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString expires = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    // Both values go into one arg call, which fills the places in a single pass; a percent sign in
    // the folder's path is therefore not taken for another place.
    write(home + QStringLiteral("/connectors.json"),
          QStringLiteral(R"([{"isDefault": true, "name": "scripts", "provider": "shell", "settings": {"directory": "%1"}},)"
                         R"( {"expires": "%2", "isDefault": false, "name": "work", "provider": "github", "settings": {}}])")
              .arg(scripts, expires)
              .toUtf8());
    write(home + QStringLiteral("/watches/orders.sql"), "-- name: New orders\n-- kind: shell.lines\n-- every: 15m\n./grow.sh\n");
    write(home + QStringLiteral("/watches/signups.sql"), "-- name: Failed sign-ups\n-- kind: shell.lines\n-- every: 1h\nseq 1 14\n");
    write(home + QStringLiteral("/watches/deploys.sql"), "-- name: Stuck deploys\n-- kind: shell.lines\n-- every: 5m\necho one\n");

    // One settings object is shared by the center and every presenter below, so the edge written
    // for each shot reaches the presenter built after it.
    auto defaults = std::make_shared<QSettings>(home + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = {home + QStringLiteral("/watches"), home + QStringLiteral("/state.json")};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));
    // Polling, as the application runs it: the token reminders are worked
    // out when the center starts polling.
    center.start(true, std::nullopt);
    // The count is tested first because an empty list would pass the loop at once. Each monitor
    // needs a finished result before the next step, since a row can be new only against an earlier
    // check. The number 3 must match the monitor files written above.
    const auto checked = [&] {
        if (center.items().size() != 3)
            return false;
        for (const WatchCenter::Item &item : center.items())
            if (!item.matchCount || item.isRunning)
                return false;
        return true;
    };
    spin(checked, 30000);
    // The roster counts this mode as pinned, and a pinned monitor is wanted even without news.
    // Otherwise the monitors with unchanged results would be idle and could fold into the "more"
    // cell.
    for (const WatchCenter::Item &item : center.items())
        center.setNotchMode(item.id, WatchCenter::NotchMode::always);
    // A monitor's id is its file's name.
    const QString orders = QStringLiteral("orders.sql");
    // The second run of the growing script. The wait ends once its extra line counts as
    // unacknowledged, so the alert is there before the first picture is taken.
    center.checkNow(orders);
    spin([&] { return center.item(orders) && center.item(orders)->unacknowledged > 0; }, 20000);
    center.setMute(QDateTime::currentDateTimeUtc().addSecs(45 * 60));
    spin([&] { return center.mute().has_value() && !center.tokenReminders().isEmpty(); }, 10000);

    struct Shot {
        const char *name;
        NotchEdge edge;
        bool expanded;
    };
    // The center is shared by all five shots, so the alert and the mute carry over from one to the
    // next, while model, desktop, controller and presenter are new each time.
    for (const Shot &shot : {Shot{"island-center-right-expanded", NotchEdge::right, true},
                             Shot{"island-center-top-expanded", NotchEdge::top, true},
                             Shot{"island-center-top-folded", NotchEdge::top, false},
                             Shot{"island-center-left-expanded", NotchEdge::left, true},
                             Shot{"island-center-left-folded", NotchEdge::left, false}}) {
        defaults->setValue(QStringLiteral("notchEdge"), NotchEdges::rawValue(shot.edge));
        NotchViewModel model;
        StillDesktop desktop;
        // On the top edge, a camera housing: the folded island's ears show
        // the new alert beside it.
        if (shot.edge == NotchEdge::top)
            desktop.notch = HardwareNotch{200, 32};
        NotchWindow *window = nullptr;
        auto scheduler = DelayScheduler::timers();
        // The factory hands ownership of the window to the controller and keeps a plain pointer
        // for the grab. That pointer is good only while the controller lives, so capture has to
        // run before the end of this loop pass. It stays null if no window was made.
        NotchController controller(model, desktop, scheduler, [&](const QRectF &frame) {
            auto made = std::make_unique<NotchWindow>(model, frame);
            window = made.get();
            made->attach(&controller);
            return made;
        });
        model.state().edge = shot.edge;
        IslandPresenter presenter(controller, center, nullptr, defaults, scheduler);
        controller.show();
        presenter.show();
        if (shot.expanded) {
            controller.togglePinned();
            // The card of the monitor with the new row.
            model.state().hoveredIndex = std::max(0, int(presenter.published().cellIDs.indexOf(orders)));
            // The hovered index was written straight into the state, and it decides whether a card
            // has a live rectangle, so the rectangles are worked out again before the model
            // announces the change.
            controller.updateInteractiveRects();
            model.publish();
        }
        capture(window, folder + u'/' + QString::fromLatin1(shot.name) + QStringLiteral(".png"));
    }
}

// The same depth-first search as islandShotItem, for callers that need an item they may change. A
// null start gives null back.
QQuickItem *named(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = named(child, name))
            return found;
    return nullptr;
}

// The rows under the first monitor's card: an agent at work on it, two
// alerts (one waiting), a finished one, and more than fit.
QList<AgentSession> fixtureRows(const QDateTime &now)
{
    // The ids matter: withAgents looks for the scene item of "row-1" to place the pointer on it.
    AgentSession agent;
    agent.id = QStringLiteral("agent");
    agent.name = QStringLiteral("Checkout fails for guest users");
    agent.detail = QStringLiteral("Reading the orders query");
    agent.state = AgentSession::State::busy;
    agent.since = now.addSecs(-4 * 60);
    agent.agent = AgentKind::claude;
    AgentSession waiting;
    waiting.id = QStringLiteral("row-1");
    waiting.name = QStringLiteral("Order #10432 stuck in payment");
    waiting.detail = QStringLiteral("EUR 1,240.00");
    waiting.state = AgentSession::State::waiting;
    waiting.since = now.addSecs(-12 * 60);
    waiting.snoozes = true;
    waiting.agents = {AgentKind::claude, AgentKind::codex};
    waiting.link = CardAction{QStringLiteral("Open the order"), QUrl(QStringLiteral("https://shop.example.com/orders/10432")), true};
    // A copy of the waiting alert, so it keeps the snoozing, the agents and the link. The finished
    // row is in turn copied from this one and also keeps its detail and its time.
    AgentSession fresh = waiting;
    fresh.id = QStringLiteral("row-2");
    fresh.name = QStringLiteral("Order #10431 stuck in payment");
    fresh.detail = QStringLiteral("USD 89.90");
    fresh.state = AgentSession::State::idle;
    fresh.since = now.addSecs(-40 * 60);
    AgentSession done = fresh;
    done.id = QStringLiteral("row-3");
    done.name = QStringLiteral("Order #10420 refunded");
    done.state = AgentSession::State::success;
    done.label = QStringLiteral("resolved");
    QList<AgentSession> rows{agent, waiting, fresh, done};
    // Adds row-4 to row-8, each i hours old, which makes nine rows with the four above.
    for (int i = 4; i < 9; ++i) {
        AgentSession more = fresh;
        more.id = QStringLiteral("row-%1").arg(i);
        more.since = now.addSecs(-3600 * i);
        rows << more;
    }
    return rows;
}

// The island with the agent views: a hovered monitor's card with its
// session list, the same with its "Open" capsule and a row's actions under
// the pointer, and the agent card of a session asking about that monitor,
// on a flat and on a side edge.
void withAgents(const QString &folder)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentPreviewHub hub(now, dir.filePath(QStringLiteral("agents.ini")));
    AgentPreviewCenter center(hub, now);
    // The views are installed globally but point at objects on this function's stack. The call at
    // the end takes them out again before those objects go, so the usage cards drawn afterwards
    // run without them.
    AgentViews::install(&hub, &center);
    const QUuid asking = hub.fixtures().first().id;
    // Supplies the contents of an agent card when the island asks for one by session id. The two
    // callbacks passed in are moved into the card's actions; the remaining actions keep their
    // defaults.
    const auto wiring = IslandAgentCards::installer([](const QUuid &id, std::function<void()> close,
                                                       std::function<void(const QUuid &)> switchCard) {
        AgentCardWiring::Actions actions;
        actions.close = std::move(close);
        actions.switchCard = std::move(switchCard);
        return std::make_unique<AgentCardWiring>(id, std::nullopt, std::nullopt, std::move(actions));
    });
    struct Shot {
        const char *name;
        NotchEdge edge;
        bool agentCard;
        bool pointerOnCard;
    };
    for (const Shot &shot : {Shot{"island-top-tooltip-sessions", NotchEdge::top, false, false},
                             Shot{"island-top-tooltip-hovered", NotchEdge::top, false, true},
                             Shot{"island-top-agent-card", NotchEdge::top, true, false},
                             Shot{"island-right-agent-card", NotchEdge::right, true, false}}) {
        NotchViewModel model;
        StillDesktop desktop;
        if (shot.edge == NotchEdge::top)
            desktop.notch = HardwareNotch{200, 32};
        NotchWindow *window = nullptr;
        NotchController controller(model, desktop, DelayScheduler::timers(), [&](const QRectF &frame) {
            auto made = std::make_unique<NotchWindow>(model, frame);
            window = made.get();
            made->attach(&controller);
            // Connected inside the factory, so the view can build agent cards before the
            // controller receives the window.
            wiring(*made->view(), model);
            return made;
        });
        model.hasAgentView = true;
        // Handlers that do nothing: the model has something to call for each of these actions, and
        // a call has no effect outside the picture.
        model.onOpenCard = [](const QString &) {};
        model.onCardAction = [](const QString &, const CardAction &) {};
        model.onAskAgent = [](const QString &, const QString &) {};
        model.onAskAgentOnRow = [](const QString &, const QString &, const QString &) {};
        model.onSnoozeRow = [](const QString &, const QString &, const QuietPeriod &) {};
        model.state().edge = shot.edge;
        model.state().cells = fixtureCells();
        model.now = now;
        const QList<AgentSession> rows = fixtureRows(now);
        model.state().sessions.insert(QStringLiteral("orders"), rows);
        // Rows and count are stored separately under the cell's id, so they have to agree: nine
        // here.
        model.state().sessionCounts.insert(QStringLiteral("orders"), int(rows.size()));
        model.state().activities.insert(QStringLiteral("orders"), NotchActivity{NotchActivity::State::working, 0, {}});
        model.state().dividerBefore = QStringLiteral("quenlark.mute");
        // Edge and cells are filled in beforehand because the island's length and position depend
        // on both.
        controller.relocate();
        controller.togglePinned();
        if (shot.agentCard) {
            // The session card takes the place of hovering here: no hovered index is set, so the
            // tooltip does not compete with it.
            model.openAgentSession({QStringLiteral("orders"), asking.toString(QUuid::WithoutBraces)});
        } else {
            model.state().hoveredIndex = 0;
            model.isHoveringCard = shot.pointerOnCard;
        }
        controller.updateInteractiveRects();
        model.publish();
        if (shot.pointerOnCard && window) {
            // The pointer rests on the waiting alert's row: its actions show.
            spin([&] { return window->view()->isExposed(); }, 5000);
            // The row exists only after the scene has built the card's list, hence the second
            // wait. If it does not turn up within two seconds, the move is skipped and the picture
            // is taken without it.
            spin([&] { return named(window->view()->contentItem(), QStringLiteral("sessionRow-row-1")); }, 2000);
            if (QQuickItem *row = named(window->view()->contentItem(), QStringLiteral("sessionRow-row-1"))) {
                const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
                // A move without buttons, aimed at the middle of the row in scene coordinates. It
                // is sent directly and handled before sendEvent returns, so the event can live on
                // the stack and the real cursor stays where it is.
                QMouseEvent move(QEvent::MouseMove, at, window->view()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window->view(), &move);
            }
        }
        capture(window, folder + u'/' + QString::fromLatin1(shot.name) + QStringLiteral(".png"));
    }
    AgentViews::install(nullptr, nullptr);
}

// The cells a usage source fills: an account's limit windows (with the
// pace, a titled group and money), one local model, and an agent account's
// unused resets and token figures.
QList<NotchCell> usageShotCells(const QDateTime &now)
{
    // All readings use the same moment, so remaining times and ages agree across the cells.
    const UsageCells::Reading reading{now, UsageCalendar{}, ResetTimeFormat::remaining, true};
    ProviderSnapshot account{.id = QStringLiteral("usage.claude"), .displayName = QStringLiteral("Claude"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("claude"))};
    // The numbers put use ahead of time. The session has 200 of its 300 minutes left, so a third
    // has passed while 42 percent is used; the week is about 60 percent over with 71 percent used.
    // The last window carries money and no used fraction.
    account.windows = {
        LimitWindow{.id = QStringLiteral("session"), .label = QStringLiteral("Session"), .usedFraction = 0.42,
                    .resetsAt = now.addSecs(200 * 60), .duration = 5 * 3600.0},
        LimitWindow{.id = QStringLiteral("weekly"), .group = QStringLiteral("This week"), .label = QStringLiteral("All models"),
                    .usedFraction = 0.71, .resetsAt = now.addSecs(4000 * 60), .duration = 7 * 86400.0},
        LimitWindow{.id = QStringLiteral("opus"), .group = QStringLiteral("This week"), .label = QStringLiteral("Largest model"),
                    .usedFraction = 0.005, .resetsAt = now.addSecs(4000 * 60), .duration = 7 * 86400.0},
        LimitWindow{.id = QStringLiteral("extra"), .label = QStringLiteral("Extra usage"),
                    .money = UsageMoneyBreakdown{QStringLiteral("USD"), 12.5, 37.5}},
    };
    // Both ids must name windows in the list above.
    account.headlineID = QStringLiteral("session");
    account.weeklyID = QStringLiteral("weekly");
    account.plan = QStringLiteral("Max plan");

    ProviderSnapshot runtime{.id = QStringLiteral("ollama"), .displayName = QStringLiteral("Ollama"),
                             .glyph = ProviderGlyph::mark(QStringLiteral("ollama"))};
    runtime.kind = ProviderKind::localRuntime;
    runtime.localRuntime = LocalRuntimeReading{{LocalRuntimeModel{.name = QStringLiteral("qwen2.5-coder:7b-instruct-q4_K_M"),
                                                                  .memoryBytes = 5200000000,
                                                                  .contextLength = 32768,
                                                                  .quantizationLevel = QStringLiteral("Q4_K_M"),
                                                                  .gpuMemoryBytes = 4724464025,
                                                                  .expiresAt = now.addSecs(240)}},
                                               false};
    // A runtime is split into one snapshot per loaded model; exactly one model is loaded above,
    // and first() needs at least that one.
    ProviderSnapshot model = runtime.notchSnapshots().first();
    model.showsLocalPerformance = true;
    model.localPerformance = LocalModelPerformance{457, 10, now.addSecs(-300), false};
    LocalTokenLedger ledger;
    // The entry is filed under the snapshot's own id, and the summary is asked for with that same
    // id; with another one the figures would not be found.
    ledger.record({.instance = model.id, .at = now.addSecs(-600), .inputTokens = 12345, .outputTokens = 3456,
                   .reasoningTokens = 800, .draftTokens = 40, .acceptedDraftTokens = 31});
    model.localLedger = ledger.summary(model.id, now);

    ProviderSnapshot agent{.id = QStringLiteral("usage.codex"), .displayName = QStringLiteral("Codex"),
                           .glyph = ProviderGlyph::mark(QStringLiteral("codex"))};
    agent.windows = {LimitWindow{.id = QStringLiteral("five-hour"), .label = QStringLiteral("5-hour limit"), .usedFraction = 0.2,
                                 .resetsAt = now.addSecs(95 * 60), .duration = 5 * 3600.0}};
    agent.plan = QStringLiteral("Pro");
    CodexTokenUsage usage;
    usage.summary = CodexTokenUsage::Summary{.lifetimeTokens = 1250000, .peakDailyTokens = 2500, .longestRunningTurnSeconds = 3660,
                                             .currentStreakDays = 4, .longestStreakDays = 12};
    // Varied but repeatable figures. Today (day 0) gives 0, yesterday 4 * 230 + 150 = 1070, and
    // the highest possible value is 10 * 230 + 150 = 2450, which stays below the daily peak of
    // 2500 stated above.
    for (int day = 0; day < 30; ++day)
        usage.dailyUsageBuckets.append({CodexTokenUsage::dayKey(now.addDays(-day), QTimeZone::systemTimeZone()),
                                        qint64((day * 37 % 11) * 230 + (day % 6 == 0 ? 0 : 150))});
    agent.tokenUsage = usage;
    agent.resetCredits = CodexResetCredits{2, {{QStringLiteral("a"), QStringLiteral("available"), now.addDays(3)},
                                               {QStringLiteral("b"), QStringLiteral("available"), now.addDays(20)}}};

    // An API account's balance and two weeks of usage by two keys.
    ProviderSnapshot api{.id = QStringLiteral("usage.deepseek"), .displayName = QStringLiteral("DeepSeek"),
                         .glyph = ProviderGlyph::mark(QStringLiteral("deepseek"))};
    api.windows = {LimitWindow{.id = QStringLiteral("balance"), .label = QStringLiteral("Balance"),
                               .money = UsageMoneyBreakdown{QStringLiteral("USD"), 7.85, 42.15}}};
    api.plan = QStringLiteral("API");
    ProviderUsageDetail detail{now.addDays(-13), now, 28800, QStringLiteral("USD"), {}};
    UsageDetailGroup chat{QStringLiteral("key-1"), QStringLiteral("Build server"), QStringLiteral("deepseek-chat"), {}};
    UsageDetailGroup reasoner{QStringLiteral("key-2"), QStringLiteral("Laptop"), QStringLiteral("deepseek-reasoner"), {}};
    // Runs from the oldest day to today, 14 days in all, so the entries are in date order. The
    // load lies between 2 and 18: day 13 gives 689 % 17 + 2 = 11, hence 231000 in the first
    // figure.
    for (int day = 13; day >= 0; --day) {
        const QDateTime date(now.addDays(-day).date(), QTime(0, 0), Qt::UTC);
        const qint64 load = (day * 53 % 17) + 2;
        // The second key skips days 1, 4, 7, 10 and 13, so the card also has to draw days on which
        // one key has no entry.
        chat.days << UsageDetailDay{date, load * 21000, load * 9000, load * 4000, load * 12, load * 0.021};
        if (day % 3 != 1)
            reasoner.days << UsageDetailDay{date, load * 5000, load * 7000, load * 6000, load * 3, load * 0.034};
    }
    detail.groups = {chat, reasoner};
    api.usageDetail = detail;
    // The agents cell beside them draws its agents' marks as a stack.
    NotchCell agents = AgentSessionCells::agentsSnapshot({}, {AgentKind::claude, AgentKind::codex, AgentKind::cursor}, now);
    agents.windows.first().usedText = QStringLiteral("4m");
    // The order of the first four must match the kinds array in usageCards, which names the
    // pictures by index. The agents cell comes last and gets no card picture of its own.
    return {UsageCells::cell(account, reading), UsageCells::cell(model, reading), UsageCells::cell(agent, reading),
            UsageCells::cell(api, reading), agents};
}

// Each usage card kind under the pointer, in the dark and the light scheme.
void usageCards(const QString &folder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<NotchCell> cells = usageShotCells(now);
    const char *kinds[] = {"usage", "model", "account", "detail"};
    for (const NotchEdge edge : {NotchEdge::top, NotchEdge::right}) {
        // Covers the four cells that have a kind name; the fifth cell is visible on the island but
        // not hovered. With the light scheme left out on the right edge this makes 12 pictures.
        for (int index = 0; index < 4; ++index) {
            for (const bool dark : {true, false}) {
                if (edge == NotchEdge::right && !dark)
                    continue;
                NotchViewModel model;
                StillDesktop desktop;
                // Set before the controller exists, so that nothing reads the default dark scheme
                // first.
                desktop.darkScheme = dark;
                if (edge == NotchEdge::top)
                    desktop.notch = HardwareNotch{200, 32};
                NotchWindow *window = nullptr;
                NotchController controller(model, desktop, DelayScheduler::timers(), [&](const QRectF &frame) {
                    auto made = std::make_unique<NotchWindow>(model, frame);
                    window = made.get();
                    made->attach(&controller);
                    return made;
                });
                model.state().edge = edge;
                model.state().cells = cells;
                model.now = now;
                controller.relocate();
                controller.togglePinned();
                model.state().hoveredIndex = index;
                controller.updateInteractiveRects();
                model.publish();
                const QString name = QStringLiteral("island-%1-card-%2-%3")
                                         .arg(edge == NotchEdge::top ? QStringLiteral("top") : QStringLiteral("right"),
                                              QString::fromLatin1(kinds[index]),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                capture(window, folder + u'/' + name + QStringLiteral(".png"));
            }
        }
    }
}

} // namespace

// The folder has to exist already, as nothing here creates it. The stages run one after another
// and write under different names, 29 pictures in all: eight here, then five, four and twelve.
void NotchScreenshots::render(const QString &folder)
{
    struct State {
        const char *name;
        NotchEdge edge;
        bool expanded;
        std::optional<RestingBadge> badge;
        bool solid = false;     // the desktop asked for opaque surfaces
        bool resetCard = false; // a usage alert's card instead of a tooltip
    };
    // The pointer rests far from every island: a window shown under it
    // would be entered, and the island lets a card go once the pointer is
    // not on its cell.
    QCursor::setPos(QPoint(4000, 4000));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const RestingBadge alerts{2, 0, std::nullopt};
    const RestingBadge muted{0, 0, now.addSecs(45 * 60)};
    for (const State &state : {State{"island-top-folded", NotchEdge::top, false, alerts},
                               State{"island-top-folded-muted", NotchEdge::top, false, muted},
                               State{"island-top-expanded", NotchEdge::top, true, std::nullopt},
                               State{"island-left-folded", NotchEdge::left, false, std::nullopt},
                               State{"island-left-expanded", NotchEdge::left, true, std::nullopt},
                               State{"island-left-expanded-solid", NotchEdge::left, true, std::nullopt, true},
                               State{"island-top-reset-card", NotchEdge::top, true, std::nullopt, false, true},
                               State{"island-right-reset-card", NotchEdge::right, true, std::nullopt, true, true}}) {
        NotchViewModel model;
        StillDesktop desktop;
        if (state.edge == NotchEdge::top)
            desktop.notch = HardwareNotch{200, 32};
        desktop.opaque = state.solid;
        NotchWindow *window = nullptr;
        NotchController controller(model, desktop, DelayScheduler::timers(), [&](const QRectF &frame) {
            auto made = std::make_unique<NotchWindow>(model, frame);
            window = made.get();
            made->attach(&controller);
            return made;
        });
        model.state().edge = state.edge;
        model.state().cells = fixtureCells();
        model.onAskAgent = [](const QString &, const QString &) {};
        // The badge is given for the folded top shots; the others clear it with an empty value.
        model.state().restingBadge = state.badge;
        model.now = now;
        // An agent at work on one monitor, another waiting for an answer.
        model.state().activities.insert(QStringLiteral("orders"), NotchActivity{NotchActivity::State::working, 2, {}});
        model.state().activities.insert(QStringLiteral("signups"), NotchActivity{NotchActivity::State::waiting, 0, {}});
        model.state().dividerBefore = QStringLiteral("quenlark.mute");
        controller.relocate();
        if (state.expanded) {
            controller.togglePinned();
            // The alert comes after unfolding because the reset card has a live rectangle only on
            // an expanded island. No cell is hovered in this case, so no tooltip lies over the
            // card.
            if (state.resetCard)
                model.showResetAlert(UsageAlertEvent{UsageAlertKind::sessionLimitReached, QStringLiteral("signups"),
                                                     QStringLiteral("Failed sign-ups"), QStringLiteral("Hourly"),
                                                     QStringLiteral("mysql"), 0.8, 1.0, now.addSecs(40 * 60)});
            else
                model.state().hoveredIndex = 1;
            controller.updateInteractiveRects();
        }
        capture(window, folder + u'/' + QString::fromLatin1(state.name) + QStringLiteral(".png"));
    }
    fromWatchCenter(folder);
    withAgents(folder);
    usageCards(folder);
}
