/*
 * Keeps the island in step with the watch center, the agent hub and the settings, and sends what
 * the user does on it back to them. The constructor wires the callbacks; show then places the
 * island, connects the signals and starts the clock, and until show runs publish does nothing.
 * Signals, the clock and unfolding lead to publish, which gathers an Input, runs
 * IslandCells::publish and writes the result into the view model's state. That result stays in
 * m_published, and later clicks on rows are resolved against it. The watch center and the hub may
 * both be absent, so their uses are guarded.
 */
#include "Notch/IslandPresenter.h"

#include "Notch/NotchController.h"
#include "Notch/NotchViewModel.h"
#include "Notch/UsageCells.h"

#include "Usage/LocalRuntimeAnswer.h"

#include "Agents/AgentHubViewing.h"
#include "Bar/NotchDisplay.h"
#include "Connectors/ItemDetailing.h"
#include "Inbox/NotchTexts.h"
#include "Shell/Chime.h"
#include "Shell/LaunchRoutes.h"
#include "Shell/MuteMenu.h"
#include "Shell/UntilText.h"
#include "WatchCenter/Log.h"

#include "Agents/AgentChoice.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtCore/QSettings>

#include <algorithm>

namespace {

// Written by move, and read by show and applyEdge.
const QString edgeKey = QStringLiteral("notchEdge");

NotchActivity::State activityState(ActivitySummary::State state)
{
    switch (state) {
    case ActivitySummary::State::working: return NotchActivity::State::working;
    case ActivitySummary::State::waiting: return NotchActivity::State::waiting;
    case ActivitySummary::State::success: return NotchActivity::State::success;
    // Idle leaves the switch, so the return below serves both idle and a value outside the enum.
    case ActivitySummary::State::idle: break;
    }
    return NotchActivity::State::idle;
}

} // namespace

// The scheduler argument is moved into m_scheduler, so the members after it read the member and
// not the argument. The three callbacks of m_resets tell whether a mute is running, show a reset
// alert and give the current time.
IslandPresenter::IslandPresenter(NotchController &controller, WatchCenter &center, AgentHubbing *hub,
                                 std::shared_ptr<QSettings> defaults, std::shared_ptr<DelayScheduler> scheduler,
                                 QObject *parent)
    : QObject(parent), m_controller(controller), m_center(&center), m_hub(hub), m_defaults(std::move(defaults)),
      m_scheduler(std::move(scheduler)), m_runtime(m_scheduler),
      m_resets([this](const QString &) { return m_center && m_center->mute() && m_scheduler->now() < m_center->mute()->until; },
               [this](const UsageAlertEvent &event) { m_controller.model().showResetAlert(event); },
               [this] { return m_scheduler->now(); })
{
    // A replaceable function, so peek and agentAsks check that it is set before they call it.
    play = [](const QString &sound) { Chime::shared().play(sound); };
    m_details = std::make_shared<DetailLookup>();
    wire();
    connect(&m_runtime, &LocalRuntimePoller::changed, this, &IslandPresenter::publish);
}

// The gathered publish of itemsChanged keeps no handle to cancel, so it checks m_alive before it
// touches this object. The clock does have a handle and is cancelled as well.
IslandPresenter::~IslandPresenter()
{
    *m_alive = false;
    if (m_clock)
        m_scheduler->cancel(m_clock);
}

void IslandPresenter::wire()
{
    NotchController &c = m_controller;
    c.onClickProvider = [this](const QString &id) { openCell(id); };
    // The mute cell can be held at any time, a monitor only while it has something unacknowledged.
    // Ids that are not monitors known to the watch center are refused.
    c.canHoldProvider = [this](const QString &id) {
        if (id == IslandCells::muteCellID())
            return true;
        const WatchCenter::Item *item = m_center ? m_center->item(id) : nullptr;
        return item && item->unacknowledged > 0;
    };
    c.onHoldProvider = [this](const QString &id) {
        if (!m_center)
            return;
        // Holding the mute cell ends the mute; holding another cell acknowledges that monitor.
        if (id == IslandCells::muteCellID())
            m_center->setMute(std::nullopt);
        else
            m_center->acknowledge(id);
    };
    c.onRefresh = [this] {
        if (m_center)
            m_center->checkAllNow();
    };
    // Built anew on each call, so the time left on a running mute is current.
    c.extraMenuItems = [this] { return muteEntries(m_scheduler->now()); };
    c.onOpenSettings = [this] {
        if (m_host.routes)
            m_host.routes->openSettings();
    };
    c.onReposition = [this](double offset) { remember(offset); };
    c.onMoveToEdge = [this](NotchEdge edge) { move(edge); };
    wireCard();
    // Looks up the controller's callback when the signal arrives, so the card and the menu share
    // one way to the settings even if the callback is replaced later.
    connect(&c.model(), &NotchViewModel::settingsRequested, this, [this] {
        if (m_controller.onOpenSettings)
            m_controller.onOpenSettings();
    });
}

// The entries capture the MuteMenu by value, because they run after this function has returned.
// The index i is the position in QuietPeriod::mutes(), so titles and actions must come from the
// same list.
QList<NotchController::MenuEntry> IslandPresenter::muteEntries(const QDateTime &now) const
{
    const MuteMenu mute(m_center);
    NotchController::MenuEntry lengths{QStringLiteral("Mute Alerts")};
    const QList<QuietPeriod> &mutes = QuietPeriod::mutes();
    for (int i = 0; i < mutes.size(); ++i)
        lengths.submenu << NotchController::MenuEntry{mutes[i].title(), false, QString(), [mute, i] { mute.mute(i); }};
    QList<NotchController::MenuEntry> entries{lengths};
    // Uses the same comparison as the mute cell, so entry and cell end at the same moment.
    if (m_center && m_center->mute() && now < m_center->mute()->until)
        entries << NotchController::MenuEntry{QStringLiteral("End Mute (")
                                                  + NotchText::untilText(m_center->mute()->until, now)
                                                  + QStringLiteral(" left)"),
                                              false, QString(), [mute] { mute.endMute(); }};
    return entries;
}

void IslandPresenter::wireCard()
{
    // What the hovered cell's card hands back. Rows are found by their key in
    // the last publication: a row with an agent session opens its card, the
    // agents cell's rows resume, an alert's row is snoozed or handed on.
    NotchViewModel &model = m_controller.model();
    model.onOpenCard = [this](const QString &id) { openCell(id); };
    // The link opens whether or not there is a watch center; only the acknowledgement needs one.
    model.onCardAction = [this](const QString &id, const CardAction &action) {
        QDesktopServices::openUrl(action.url);
        if (action.acknowledges && m_center)
            m_center->acknowledge(id);
    };
    // Returns false only for a row outside the agents cell that has no session. In the agents cell
    // a row without a session or a resume action still returns true, and nothing opens.
    model.onOpenRow = [this](const QString &cell, const QString &row) {
        const QString key = AgentSessionCells::rowKey(cell, row);
        NotchViewModel &model = m_controller.model();
        // Sessions are tried first, also in the agents cell, so a row with both a session and a
        // resume action opens the session.
        if (const auto session = m_published.rowSessions.constFind(key); session != m_published.rowSessions.cend()) {
            model.openAgentSession({cell, session->toString(QUuid::WithoutBraces)});
            return true;
        }
        if (cell != AgentSessionCells::agentsCellID())
            return false;
        if (const auto resume = m_published.rowResumes.constFind(key); resume != m_published.rowResumes.cend()
                                                                     && model.onCardAction)
            model.onCardAction(cell, *resume);
        return true;
    };
    model.onAskAgent = [this](const QString &cell, const QString &kind) { ask(kind, std::nullopt, cell); };
    // The alert comes from the last publication. If the row has since lost its alert or gained a
    // session, its key is gone from rowAlerts and nothing is asked.
    model.onAskAgentOnRow = [this](const QString &cell, const QString &row, const QString &kind) {
        if (const auto alert = m_published.rowAlerts.constFind(AgentSessionCells::rowKey(cell, row));
            alert != m_published.rowAlerts.cend())
            ask(kind, *alert, cell);
    };
    model.onSnoozeRow = [this](const QString &cell, const QString &row, const QuietPeriod &period) {
        if (const auto alert = m_published.rowAlerts.constFind(AgentSessionCells::rowKey(cell, row));
            alert != m_published.rowAlerts.cend() && m_center)
            m_center->snooze(*alert, period);
    };
    model.onFocusSession = [this](qint32 pid) {
        if (focusProcess)
            focusProcess(pid);
    };
}

// Tests the fixed cell ids first and takes what is left for a monitor, so a new kind of cell needs
// its own test before the last line.
void IslandPresenter::openCell(const QString &id)
{
    LaunchRoutes *routes = m_host.routes;
    if (!routes)
        return;
    if (id == IslandCells::moreCellID())
        return routes->openMonitors();
    if (id == AgentSessionCells::agentsCellID())
        return routes->openAgents();
    if (id == IslandCells::muteCellID())
        return routes->openAlerts();
    // A local model's cell stands for nothing to open.
    if (id.startsWith(LocalRuntimeAnswer::sourceID() + QLatin1Char(':')))
        return;
    // Token cells are matched by rebuilding their id from the prefix and each current reminder.
    if (m_center)
        for (const TokenReminder &reminder : m_center->tokenReminders())
            if (IslandCells::tokenCellPrefix() + reminder.id() == id)
                return routes->openConnector(reminder.provider, reminder.connector);
    // A monitor, or a token cell whose connector went away meanwhile.
    routes->openMonitor(id);
}

// Runs in a fixed order: the display, edge and runtime address must be set before the publish at
// the end, since the capacity depends on the screen and the edge.
void IslandPresenter::show()
{
    // Set first because publish returns at once while the island is inactive, and applyDisplay may
    // publish.
    m_active = true;
    // A card opened before the style changed is not carried over.
    m_controller.model().state().agentSession.reset();
    applyDisplay();
    const auto edge = NotchEdges::fromRaw(savedText(edgeKey).value_or(QString()));
    // A missing or unreadable saved edge falls back to the right one.
    place(edge.value_or(NotchEdge::right));
    observe();
    applyRuntimeAddress();
    m_runtime.start();
    publish();
    // A second show without a hide in between must not start a second clock.
    if (!m_clock)
        tick();
}

// The signal connections stay in place; publish ignores them while m_active is false. Clearing
// m_clock lets the next show start the clock again.
void IslandPresenter::hide()
{
    m_active = false;
    m_runtime.stop();
    if (m_clock) {
        m_scheduler->cancel(m_clock);
        m_clock = 0;
    }
}

// Connects once for the presenter's life, however often show runs. Without a watch center
// m_observing stays false, so a later show can try again.
void IslandPresenter::observe()
{
    if (m_observing || !m_center)
        return;
    m_observing = true;
    WatchCenter *center = m_center.data();
    // These change seldom enough to be published at once, unlike the items below.
    for (auto signal : {&WatchCenter::notchModesChanged, &WatchCenter::alertsChanged, &WatchCenter::muteChanged,
                        &WatchCenter::tokenRemindersChanged})
        connect(center, signal, this, &IslandPresenter::publish);
    // Every check that starts or ends changes the items: many monitors
    // with short intervals change them several times a second. Those
    // changes are gathered and published once a while.
    connect(center, &WatchCenter::itemsChanged, this, &IslandPresenter::itemsChanged);
    if (AgentHubViewing *viewing = m_hub ? m_hub->viewing() : nullptr)
        connect(viewing, &AgentHubViewing::changed, this, &IslandPresenter::publish);
    // Unfolding brings the cells up to date.
    connect(&m_controller.model(), &NotchViewModel::changed, this, [this] {
        const bool expanded = m_controller.model().state().isExpanded;
        const bool opened = expanded && !m_wasExpanded;
        // Updated before publishing, so a changed signal raised during that publish is not taken
        // for another unfolding.
        m_wasExpanded = expanded;
        if (opened)
            publish();
    });
}

// The first change starts the wait and later ones join it without restarting it, so a steady
// stream still gets published. Three changes within one wait lead to one publish.
void IslandPresenter::itemsChanged()
{
    if (m_itemsPending)
        return;
    m_itemsPending = true;
    // Chosen when the wait begins. Unfolding during a long folded wait needs no shorter one, since
    // unfolding publishes by itself.
    const qint64 wait = m_controller.model().state().isExpanded ? openGatherMs : foldedGatherMs;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler->schedule(wait, [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before publishing, so a change that arrives during the publish starts a new wait
        // and is not lost.
        m_itemsPending = false;
        publish();
    });
}

// Each run is a single shot that schedules the next one. The chain goes on while the island is
// folded, but then skips the publish.
void IslandPresenter::tick()
{
    // An open island is republished every 5 s, so its times stay current.
    std::weak_ptr<bool> alive = m_alive;
    m_clock = m_scheduler->schedule(clockMs, [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // The handle is spent once the callback runs. If the island is inactive the chain ends
        // here, and the zero lets show begin a new one.
        m_clock = 0;
        if (!m_active)
            return;
        if (m_controller.model().state().isExpanded)
            publish();
        tick();
    });
}

// Keeps a missing setting (no value) apart from a stored empty text, so callers can choose their
// own default.
std::optional<QString> IslandPresenter::savedText(const QString &key) const
{
    if (!m_defaults || !m_defaults->contains(key))
        return std::nullopt;
    return m_defaults->value(key).toString();
}

// Does nothing when the display is unchanged, so it can run on every settings change. After a move
// it publishes, because another screen may have room for a different number of cells.
void IslandPresenter::applyDisplay()
{
    const QString chosen = NotchDisplay::saved(savedText(QString::fromLatin1(NotchDisplay::key))).savedText();
    if (chosen == m_controller.displayId)
        return;
    m_controller.displayId = chosen;
    m_controller.relocate();
    publish();
}

// Restores the place of one edge without saving anything. The offset is stored per edge and is 0
// where none was saved.
void IslandPresenter::place(NotchEdge edge)
{
    m_controller.applyEdge(edge);
    // A smaller scale leaves room for more cells: IslandCells::capacity turns an edge of 1000 into
    // a limit of 800 at scale 1.0 and about 1212 at 0.66.
    m_controller.applyScale(edge == NotchEdge::top ? 0.66 : 1.0);
    m_controller.applyAlongOffset(m_defaults ? m_defaults->value(WatchNotch::offsetKey(edge), 0.0).toDouble() : 0.0);
}

// The move chosen on the island itself: it saves the edge, places the island there and tells the
// listener.
void IslandPresenter::move(NotchEdge edge)
{
    if (m_defaults)
        m_defaults->setValue(edgeKey, NotchEdges::rawValue(edge));
    place(edge);
    if (onEdgeChange)
        onEdgeChange(edge);
}

// The way for an edge changed in the settings, so it does not write the setting back. Unlike in
// show, a missing or unreadable value leaves the island where it is.
void IslandPresenter::applyEdge()
{
    const auto edge = NotchEdges::fromRaw(savedText(edgeKey).value_or(QString()));
    if (!edge || *edge == m_controller.model().state().edge)
        return;
    place(*edge);
    if (onEdgeChange)
        onEdgeChange(*edge);
}

void IslandPresenter::remember(double offset)
{
    // Each edge keeps its own place.
    if (m_defaults)
        m_defaults->setValue(WatchNotch::offsetKey(m_controller.model().state().edge), offset);
}

// Changes made while the island is hidden can be skipped, because show reads the same settings
// again.
void IslandPresenter::defaultsChanged()
{
    if (!m_active)
        return;
    applyDisplay();
    applyEdge();
    applyRuntimeAddress();
}

// Only a missing key gives the default address; a stored value is passed on as it is.
void IslandPresenter::applyRuntimeAddress()
{
    const QString address = m_defaults && m_defaults->contains(QLatin1String(runtimeAddressKey))
        ? m_defaults->value(QLatin1String(runtimeAddressKey)).toString()
        : LocalRuntimeAnswer::defaultAddress();
    m_runtime.setAddress(address);
}

// Measures the screen along the island's edge: its height for a vertical edge, its width
// otherwise. With no screen known it returns 6, the default of Input.
int IslandPresenter::capacity() const
{
    const std::optional<NotchScreen> screen = m_controller.currentScreen();
    if (!screen)
        return 6;
    const NotchState &state = m_controller.model().state();
    const bool vertical = NotchEdges::isVertical(state.edge);
    return IslandCells::capacity(vertical ? screen->frame.height() : screen->frame.width(), state.sizeScale,
                                 state.edge, state.lines);
}

// Lists the agents offered on one monitor. Without a hub that can be viewed there are none.
QList<AgentKind> IslandPresenter::agentsOn(const QString &monitor) const
{
    AgentHubViewing *viewing = m_hub ? m_hub->viewing() : nullptr;
    if (!viewing)
        return {};
    // The monitor's latest open alert is what an agent would be handed.
    const std::optional<WatchAlert> open = m_center ? m_center->newestOpenAlert(monitor) : std::nullopt;
    const AgentRecord::Subject subject =
        open ? AgentRecord::Subject::forAlert(open->id) : AgentRecord::Subject::forMonitor(monitor);
    // A demo subject offers every kind, without asking which agents are available.
    if (viewing->playsDemo(subject))
        return AgentKinds::allCases();
    return AgentChoice::offered(viewing->namedAgents(subject), viewing->available());
}

// Shared through a pointer, so the details callback keeps it alive and its cache lasts from one
// publish to the next. The center is a QPointer and turns null if the watch center goes away
// first.
struct IslandPresenter::DetailLookup {
    QPointer<WatchCenter> center;
    std::optional<ConnectorRegistry> registry;
    QHash<QString, std::shared_ptr<const ItemDetailing>> byKind;
};

// Gathers a snapshot for one publish. Some of its callbacks hold this or the hub's view as plain
// pointers, so the Input should be used right away and not stored.
IslandCells::Input IslandPresenter::input(const QDateTime &now) const
{
    IslandCells::Input in;
    in.now = now;
    in.capacity = capacity();
    if (m_center) {
        in.items = m_center->items();
        in.notchModes = m_center->notchModes();
        in.alerts = m_center->alerts();
        in.tokens = m_center->tokenReminders();
        in.mute = m_center->mute();
        // The demo monitor is the one the demo alert belongs to; without such an alert the field
        // stays empty.
        if (const auto demo = m_center->demoAlert())
            in.demoMonitor = demo->watchID;
    }
    in.agentsOn = [this](const QString &monitor) { return agentsOn(monitor); };
    if (m_center) {
        // Rows read as the items they stand for. Which connector kinds
        // describe items never changes while running: the registry is built
        // once, the first time a monitor of a connector kind asks.
        std::shared_ptr<DetailLookup> lookup = m_details;
        lookup->center = m_center;
        in.details = [lookup](const WatchCenter::Item &item, const NewRow &row) -> std::optional<ItemDetail> {
            // An item without a connector kind has nothing that could describe its rows.
            if (!item.kind || !lookup->center)
                return std::nullopt;
            const QString kind = item.kind->id;
            if (!lookup->byKind.contains(kind)) {
                if (!lookup->registry)
                    lookup->registry = lookup->center->makeRegistry();
                // The answer is stored even when it is null, so a kind that cannot describe items
                // is looked up only once.
                lookup->byKind.insert(kind, itemDetailing(*lookup->registry, kind));
            }
            const std::shared_ptr<const ItemDetailing> detailing = lookup->byKind.value(kind);
            return detailing ? detailing->item(row.values(), kind) : std::nullopt;
        };
    }
    if (!in.tokens.isEmpty() && m_center) {
        // Only a token reminder names its provider: the registry is built then.
        const ConnectorRegistry registry = m_center->makeRegistry();
        // Captures its own copy of the registry. A provider it does not know is shown by its id.
        in.providerName = [registry](const QString &provider) {
            const auto found = registry.provider(provider);
            return found ? found->name() : provider;
        };
    }
    if (AgentHubViewing *viewing = m_hub ? m_hub->viewing() : nullptr) {
        const QList<AgentRecord> records = viewing->records();
        for (const AgentRecord &record : records)
            in.agents << IslandCells::HubAgent{record, viewing->state(record.id)};
        const QList<AgentKind> enabled = viewing->enabled();
        // Conversations of agents that are not enabled are dropped here, before
        // IslandCells::publish cuts the list to five.
        for (const AgentConversationSummary &summary : viewing->recent(now).conversations)
            if (enabled.contains(summary.kind))
                in.conversations << summary;
        in.available = viewing->available();
        in.conversationLookups.recordOf = [records](const AgentConversationSummary &summary) -> std::optional<AgentRecord> {
            // The check that the summary has a conversation id matters: two empty optionals
            // compare equal, so without it a summary with no id would match a record with none.
            for (const AgentRecord &record : records)
                if (record.kind == summary.kind && summary.conversationID && record.conversationID == summary.conversationID)
                    return record;
            return std::nullopt;
        };
        in.conversationLookups.state = [viewing](const QUuid &id) { return viewing->state(id); };
    }
    return in;
}

// Not const, because it updates the order kept in m_usageShown and feeds m_resets. publish calls
// it once per run.
QList<NotchCell> IslandPresenter::usageCells(const QDateTime &now, const QTimeZone &zone)
{
    QList<NotchCell> shown;
    const std::optional<ProviderSnapshot> &runtime = m_runtime.snapshot();
    // Each loaded model keeps its place while the runtime's order changes.
    m_usageShown = runtime ? ProviderOrder::cells({*runtime}, m_usageShown) : QList<ProviderSnapshot>();
    // A limit window spent or refreshed raises its card at the cell.
    m_resets.observe(m_usageShown);
    const UsageCells::Reading reading{now, UsageCalendar{zone, QLocale()}, ResetTimeFormat::automatic, false};
    for (const ProviderSnapshot &cell : std::as_const(m_usageShown))
        shown << UsageCells::cell(cell, reading);
    return shown;
}

// The one place where the island's state is rebuilt. It gathers, computes, then writes the state
// field by field and notifies the model last.
void IslandPresenter::publish()
{
    if (!m_active || !m_center)
        return;
    const QDateTime now = m_scheduler->now();
    IslandCells::Input in = input(now);
    // Must be filled before IslandCells::publish, which subtracts these cells from the room for
    // monitors.
    in.usageCells = usageCells(now, in.zone);
    m_published = IslandCells::publish(in);
    const IslandCells::Publication &p = m_published;
    NotchViewModel &model = m_controller.model();
    NotchState &state = model.state();

    // An open agent card stays while its cell and its session do.
    if (state.agentSession) {
        const QString cell = state.agentSession->cellId;
        AgentHubViewing *viewing = m_hub ? m_hub->viewing() : nullptr;
        const auto record = viewing ? viewing->record(QUuid::fromString(state.agentSession->sessionId)) : std::nullopt;
        // The card closes when its monitor has folded into "more", or when its session is unknown
        // to the hub or archived.
        if (!p.cellIDs.contains(cell) || !record || record->archived)
            state.agentSession.reset();
    }
    // Set only on a real change, so that a publish with the same monitors does not touch the watch
    // center.
    if (m_center->inNotchNow() != p.inNotch)
        m_center->setInNotchNow(p.inNotch);

    model.now = now;
    state.forgetCardHeights();
    // Read before updateCells replaces the cells, since the comparison below needs the old number.
    const int before = state.cellCount();
    state.updateCells(p.cells);
    state.dividerBefore = p.dividerBefore;
    // Both maps are emptied and filled again, so a cell that has gone leaves no count or activity
    // behind.
    state.sessionCounts.clear();
    state.activities.clear();
    state.sessions = p.sessions;
    for (auto it = p.sessions.cbegin(); it != p.sessions.cend(); ++it) {
        state.sessionCounts.insert(it.key(), int(it->size()));
        // A card for which no summary can be made gets no activity. The name comes from the
        // summary's first session, so a summary must hold at least one.
        if (const auto summary = ActivitySummary::make(*it, 0, std::nullopt))
            state.activities.insert(it.key(), NotchActivity{activityState(summary->state), 0, summary->sessions.first().name});
    }
    if (state.refreshing != p.refreshing)
        state.refreshing = p.refreshing;
    m_controller.applyRestingBadge(p.badge);
    // Only a changed number of cells calls for cellsChanged; with the same number just the
    // interactive areas are updated.
    if (state.cellCount() != before)
        m_controller.cellsChanged();
    else
        m_controller.updateInteractiveRects();
    // Comes last, so whoever listens to the model sees the finished state.
    model.publish();
}

// Publishes first, so the fires are matched against cell ids that already include the monitors
// they concern. The peek's index then points into that same list.
void IslandPresenter::peek(const QList<WatchCenter::Fire> &fires)
{
    publish();
    const IslandAttention::Peek peek = m_attention.fired(fires, m_published.cellIDs, m_scheduler->now());
    // The durations are kept in milliseconds, while the controller takes seconds.
    m_controller.peek(double(IslandAttention::firePeekMs) / 1000.0, std::nullopt, peek.index);
    qCInfo(Log::notch(), "%s", qUtf8Printable(peek.log));
    if (peek.sound && play)
        play(*peek.sound);
}

void IslandPresenter::greet()
{
    m_controller.greet();
}

// Unfolds briefly without pointing at a cell.
void IslandPresenter::attention()
{
    m_controller.peek(double(IslandAttention::pulseMs) / 1000.0, std::nullopt, std::nullopt);
}

// Opens the card of a session that wants attention and peeks at its cell. It does not publish
// first, so the cell is looked up in the last publication.
void IslandPresenter::agentAsks(const QUuid &session)
{
    AgentHubViewing *viewing = m_hub ? m_hub->viewing() : nullptr;
    const auto record = viewing ? viewing->record(session) : std::nullopt;
    // Only sessions working on an alert draw attention.
    if (!record || record->subject.kind != AgentRecord::Subject::Kind::alert || !record->monitorID)
        return;
    // m_attention decides whether to react, given the expanded state, the cells and the time;
    // without an index nothing opens and no sound plays.
    const auto index = m_attention.agentAsks(session, *record->monitorID, m_controller.model().state().isExpanded,
                                             m_published.cellIDs, m_scheduler->now());
    if (!index)
        return;
    NotchState &state = m_controller.model().state();
    // The agent card is set before the peek, so the island already has it when it unfolds.
    state.agentSession = NotchAgentSession{*record->monitorID, session.toString(QUuid::WithoutBraces)};
    m_controller.agentSessionChanged();
    m_controller.peek(double(IslandAttention::agentPeekMs) / 1000.0, std::nullopt, index);
    if (play)
        play(Chime::defaultName);
}

// Gets a session from the hub and opens its card on the given cell. The "more" cell is refused
// because it stands for several monitors. If the hub returns no session, the current card stays as
// it is.
void IslandPresenter::ask(const QString &kind, const std::optional<QUuid> &alert, const QString &monitor)
{
    if (monitor == IslandCells::moreCellID() || !m_hub)
        return;
    const std::optional<QString> session = m_hub->session(kind, alert, monitor);
    if (!session)
        return;
    m_controller.model().state().agentSession = NotchAgentSession{monitor, *session};
    m_controller.agentSessionChanged();
}

// Asks an agent on the first cell that is not the agents cell. If only the agents and "more" cells
// are there, "more" is picked and ask then does nothing.
void IslandPresenter::askFirst(const QString &kind)
{
    const QStringList &cells = m_published.cellIDs;
    const auto first = std::find_if(cells.begin(), cells.end(),
                                    [](const QString &id) { return id != AgentSessionCells::agentsCellID(); });
    if (first == cells.end())
        return;
    const QString monitor = *first;
    // Pins only if not yet pinned, since toggling a pinned island would release it.
    if (!m_controller.model().state().isPinned)
        m_controller.togglePinned();
    m_controller.peek(double(askFirstPeekMs) / 1000.0, std::nullopt, 0);
    // The delay may outlast the presenter. The QPointer is null by then, and the call is skipped.
    QPointer<IslandPresenter> self(this);
    m_scheduler->schedule(askFirstDelayMs, [self, kind, monitor] {
        if (self)
            self->ask(kind, std::nullopt, monitor);
    });
}

#include "moc_IslandPresenter.cpp"
