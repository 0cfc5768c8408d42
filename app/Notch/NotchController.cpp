/*
 * Places the island's panel on a screen and decides when the island is open, from the visibility
 * mode, the pointer, pins, peeks and full-screen apps. The outcome is written to the view model's
 * state `m`; most paths then end in updateInteractiveRects(), which recomputes where the panel
 * takes the mouse and publishes the model. The panel exists only after relocate() has found a
 * screen, so the other methods check for it. Delayed work goes through the scheduler, either in a
 * named Task slot that can be cancelled or guarded by `m_alive` alone.
 */
#include "Notch/NotchController.h"

#include "Notch/NotchPointer.h"
#include "Notch/NotchRegions.h"

#include <cmath>
#include <utility>

// Nothing is shown yet: the constructor only connects signals, and the first relocate() that finds
// a screen makes the panel.
NotchController::NotchController(NotchViewModel &model, NotchDesktop &desktop, std::shared_ptr<DelayScheduler> scheduler,
                                 PanelFactory makePanel)
    : m_model(model), m(model.state()), m_desktop(desktop), m_scheduler(std::move(scheduler)),
      m_makePanel(std::move(makePanel)), m_pointer(std::make_unique<NotchPointer>(*this))
{
    watchCards();
    // The desktop switching between light and dark recolours the glass at once.
    m_lookWatch = QObject::connect(&m_look, &DesktopLook::darkChanged, [this] {
        relocate();
        Q_EMIT m_model.changed();
    });
}

NotchController::~NotchController()
{
    // Both connections hold lambdas that capture `this`, so they are cut by hand. Clearing
    // `m_alive` then silences callbacks that no Task slot can cancel, such as the ticks of every()
    // and the steps of an edge change.
    QObject::disconnect(m_cardsWatch);
    QObject::disconnect(m_lookWatch);
    *m_alive = false;
    cancelAll();
}

// Covers the named slots and the pointer's own work; the repeating timers from every() go on until
// the destructor clears `m_alive`.
void NotchController::cancelAll()
{
    for (Task *task : {&m_foldWork, &m_peekWork, &m_pendingRelocate, &m_fullScreenFollowUp})
        cancel(*task);
    m_pointer->stop();
}

// A slot holds one job at a time, so scheduling again replaces the waiting one. The callback
// checks `alive` before it touches `slot`, which points into this controller. Because the slot is
// marked free before the work runs, the work may book the same slot again, as runGreeting() does.
void NotchController::schedule(Task &task, qint64 ms, std::function<void()> work)
{
    cancel(task);
    task.pending = true;
    std::weak_ptr<bool> alive = m_alive;
    Task *slot = &task;
    task.handle = m_scheduler->schedule(ms, [alive, slot, work = std::move(work)] {
        if (alive.expired() || !*alive.lock())
            return;
        slot->pending = false; // a task forgets itself before it runs
        work();
    });
}

void NotchController::cancel(Task &task)
{
    if (task.pending)
        m_scheduler->cancel(task.handle);
    task.pending = false;
}

// Runs the work first after `ms`, then books the next round once the work is done. The function
// holds only a weak pointer to itself, which avoids a reference cycle; the strong pointer sits in
// the scheduled callback and keeps it alive from round to round.
void NotchController::every(qint64 ms, std::function<void()> work)
{
    std::weak_ptr<bool> alive = m_alive;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, alive, ms, work, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (alive.expired() || !*alive.lock())
            return;
        work();
        if (auto next = weakTick.lock())
            m_scheduler->schedule(ms, [next] { (*next)(); });
    };
    m_scheduler->schedule(ms, [tick] { (*tick)(); });
}

// ---- placement -------------------------------------------------------------

std::optional<NotchScreen> NotchController::currentScreen() const
{
    const QList<NotchScreen> screens = m_desktop.screens();
    if (const NotchScreen *screen = NotchScreenPlacement::choose(screens, displayId))
        return *screen;
    return std::nullopt;
}

// Call it once: each call would add another pair of repeating timers. The panel is placed first,
// so the pointer and the polls have something to work on.
void NotchController::show()
{
    relocate();
    m_pointer->startLooking();
    every(fullScreenPollMs, [this] {
        if (foldsForFullScreen && m_visibility != NotchVisibility::hidden)
            handleActiveSpaceOrAppChange();
    });
    every(clockMs, [this] {
        m_model.now = m_scheduler->now();
        m.forgetCardHeights();
        m_model.publish();
    });
}

// Without a screen everything stays as it was. The edge, notch and screen size must be in `m`
// before the frame is computed, since the panel size is read from that state; the visible range
// and the mouse regions in turn need the finished frame.
void NotchController::relocate()
{
    const auto screen = currentScreen();
    if (!screen)
        return;
    m_model.reduceMotion_ = m_desktop.reduceMotion();
    applySurface();
    // A hardware notch counts only while the island sits on the top edge; on the others it is
    // cleared.
    const auto notch = m.edge == NotchEdge::top ? screen->hardwareNotch : std::nullopt;
    if (notch != m.hardwareNotch)
        m.hardwareNotch = notch;
    if (m.screenSize != screen->frame.size())
        m.screenSize = screen->frame.size();
    const QRectF frame = NotchScreenPlacement::frame(m.edge, m.panelSize(), m.alongOffset, m.slack(m.cellCount()),
                                                     NotchState::trailingExtent, screen->frame);
    if (m_panel) {
        m_panel->setFrame(frame);
    } else {
        m_panel = m_makePanel(frame);
        // A new panel lets the mouse through until updateInteractiveRects() below has found
        // whether the pointer is over a region.
        m_panel->setIgnoresMouseEvents(true);
        if (m_visibility != NotchVisibility::hidden)
            m_panel->orderFront();
    }
    m_model.setPanelSize(frame.size());
    const auto range = NotchScreenPlacement::visibleRange(m.edge, frame, screen->frame);
    if (range != m.visibleAlongRange)
        m.visibleAlongRange = range;
    m_lastRelocate = m_scheduler->now();
    updateInteractiveRects();
}

// Limits how often small changes move the panel. A call at least 100 ms after the last placement
// runs at once; a sooner one waits 100 ms, and each further one restarts that wait. With calls at
// 0, 40 and 80 ms after a quiet spell, placements happen at 0 and 180.
void NotchController::coalesceRelocate()
{
    const QDateTime now = m_scheduler->now();
    if (!m_lastRelocate.isValid() || m_lastRelocate.msecsTo(now) >= 100) {
        relocate();
        return;
    }
    schedule(m_pendingRelocate, 100, [this] { relocate(); });
}

void NotchController::applyAlongOffset(double offset)
{
    if (m.alongOffset == offset)
        return;
    m.alongOffset = offset;
    relocate();
}

void NotchController::applyScale(double scale)
{
    if (m.sizeScale == scale)
        return;
    const double old = m.sizeScale;
    m.sizeScale = scale;
    m.forgetCardHeights();
    // A step such as 1.00 to 1.02 is treated as part of a continuous change and coalesced. A jump
    // such as 1.00 to 1.25 is placed at once, and the waiting placement is dropped because it
    // would only repeat the work.
    if (std::abs(scale - old) < 0.05) {
        coalesceRelocate();
    } else {
        cancel(m_pendingRelocate);
        relocate();
    }
}

// With a panel, the move happens out of sight: fade out at the old edge, change `m.edge` and place
// the folded island, then restore the opacity. Until the fade ends `m.edge` still holds the old
// edge.
void NotchController::applyEdge(NotchEdge edge)
{
    if (edge == m.edge)
        return;
    if (!m_panel) {
        m.edge = edge;
        relocate();
        return;
    }
    const bool wasExpanded = m.isExpanded;
    writeHovered(std::nullopt);
    m_pointer->setPointing(false);
    // Each change takes a new number, so when another begins during the fade or the wait after it,
    // the callbacks of the earlier one see a different number and do nothing.
    const int token = ++m_edgeChange;
    std::weak_ptr<bool> alive = m_alive;
    m_panel->fadeOut(160, [this, alive, token, edge, wasExpanded] {
        if (alive.expired() || !*alive.lock() || token != m_edgeChange || !m_panel)
            return;
        m.edge = edge;
        m.isExpanded = false;
        m.forgetCardHeights();
        relocate();
        m_panel->setOpacity(1);
        // An island that was open comes back folded at the new edge and is opened 50 ms later.
        if (wasExpanded)
            m_scheduler->schedule(50, [this, alive, token] {
                if (alive.expired() || !*alive.lock() || token != m_edgeChange)
                    return;
                expand();
            });
    });
    m_model.publish();
}

void NotchController::applyRestingBadge(std::optional<RestingBadge> badge)
{
    if (badge == m.restingBadge)
        return;
    m.restingBadge = badge;
    updateInteractiveRects();
}

void NotchController::applyVisibility(NotchVisibility visibility)
{
    m_visibility = visibility;
    // Peeks and greetings share this slot, so either is stopped here before the new mode sets
    // whether the island is open; otherwise its later steps could fold or open it again.
    cancel(m_peekWork);
    m_peekUntil.reset();
    switch (visibility) {
    case NotchVisibility::alwaysShow:
        if (m_panel)
            m_panel->orderFront();
        m.isPinned = false;
        m.isAlwaysOn = true;
        cancel(m_foldWork);
        m.isExpanded = true;
        break;
    case NotchVisibility::onHover:
        if (m_panel)
            m_panel->orderFront();
        m.isPinned = false;
        m.isAlwaysOn = false;
        m.isExpanded = false;
        m.hoveredIndex.reset();
        break;
    case NotchVisibility::hidden:
        m.isPinned = false;
        m.isAlwaysOn = false;
        m.isExpanded = false;
        m.hoveredIndex.reset();
        if (m_panel)
            m_panel->orderOut();
        break;
    }
    m_pointer->setPointing(false);
    updateInteractiveRects();
    m_pointer->scheduleLook();
}

// ---- regions -----------------------------------------------------------------

QSizeF NotchController::placementSize() const { return m_panel ? m_panel->frame().size() : m.panelSize(); }

// Screen coordinates grow upwards and panel coordinates grow downwards, so y is flipped around the
// frame's upper edge. For a frame at y 100 with height 50, a screen y of 140 becomes 150 - 140 =
// 10.
QPointF NotchController::toLocal(QPointF p) const
{
    const QRectF frame = m_panel ? m_panel->frame() : QRectF();
    return QPointF(p.x() - frame.left(), frame.top() + frame.height() - p.y());
}

// The reverse of toLocal(). The rectangle's lower edge becomes its origin: in a frame from y 100
// to 150, a local top of 10 and height of 20 give 150 - 30 = 120. It needs a panel, so callers
// check first.
QRectF NotchController::toScreen(const QRectF &r) const
{
    const QRectF frame = m_panel->frame();
    return QRectF(frame.left() + r.left(), frame.top() + frame.height() - (r.top() + r.height()), r.width(), r.height());
}

std::optional<QRectF> NotchController::notchScreenFrame() const
{
    if (!m_panel)
        return std::nullopt;
    return toScreen(NotchRegions(m, placementSize()).notchRect());
}

std::optional<QRectF> NotchController::openNotchScreenFrame() const
{
    if (!m_panel)
        return std::nullopt;
    return toScreen(NotchRegions(m, placementSize()).openRect());
}

std::optional<QPointF> NotchController::gearScreenPoint() const
{
    if (!m_panel)
        return std::nullopt;
    const QRectF frame = m_panel->frame();
    const QPointF orb = NotchRegions(m, placementSize()).orbCentre();
    return QPointF(frame.left() + orb.x(), frame.top() + frame.height() - orb.y());
}

// Call this after a change to what is open, hovered or placed: it derives the mouse regions from
// the current state and publishes the model at the end, with or without a panel.
void NotchController::updateInteractiveRects()
{
    const auto resetIndex = resetAlertIndex();
    m_rects = NotchRegions(m, placementSize()).interactive(m.activeResetProvider.has_value(), resetIndex);
    if (m_panel) {
        m_panel->setInteractiveRects(m_rects);
        const QPointF q = toLocal(m_desktop.pointer());
        // The window takes the mouse only while the pointer is inside one of the regions, so
        // elsewhere clicks reach what lies beneath. The answer depends on the pointer as well as
        // the regions and goes stale when either moves.
        const bool ignores = std::none_of(m_rects.cbegin(), m_rects.cend(), [&](const QRectF &r) { return r.contains(q); });
        if (ignores != m_panel->ignoresMouseEvents())
            m_panel->setIgnoresMouseEvents(ignores);
        // The agent card's question box takes typing only while it shows.
        // It gives the keyboard up only when the card goes: giving it up hides
        // and shows the window, and the pointer's leave and enter that brings
        // would come back here, for ever, if a window the desktop made key
        // on its own were asked to give it up at every look.
        const bool accepts = m.agentSession.has_value() && m.isExpanded;
        // The exchange yields the previous answer, so the keyboard is released only on the change
        // from accepting to not accepting.
        const bool accepted = std::exchange(m_acceptsKey, accepts);
        m_panel->setAcceptsKey(accepts);
        if (accepted && !accepts && m_panel->isKey())
            m_panel->resignKey();
    }
    m_model.publish();
}

bool NotchController::pointerOnIsland() const
{
    if (!m_panel)
        return false;
    return NotchRegions(m, placementSize()).island().contains(toLocal(m_desktop.pointer()));
}

// ---- pointer (its gestures are NotchPointer's) ----------------------------------

bool NotchController::awaitsMotion() const { return m_pointer->awaitsMotion(); }
void NotchController::cursorMoved() { m_pointer->cursorMoved(); }
void NotchController::pointerEvent() { m_pointer->pointerEvent(); }
void NotchController::handleClick(QPointF local) { m_pointer->handleClick(local); }
void NotchController::mouseUp() { m_pointer->mouseUp(); }
void NotchController::mouseDragged(QPointF local) { m_pointer->mouseDragged(local); }
void NotchController::cancelPointer() { m_pointer->cancelPointer(); }
bool NotchController::isOptionDragging() const { return m_pointer->isOptionDragging(); }
void NotchController::beginOptionDrag() { m_pointer->beginOptionDrag(); }
void NotchController::dragged(double dx, double dy) { m_pointer->dragged(dx, dy); }
void NotchController::endOptionDrag() { m_pointer->endOptionDrag(); }
void NotchController::beginMove() { m_pointer->beginMove(); }
void NotchController::moveTo(QPointF screenPoint) { m_pointer->moveTo(screenPoint); }
void NotchController::moveReleased(QPointF screenPoint) { m_pointer->moveReleased(screenPoint); }

void NotchController::writeHovered(std::optional<int> index)
{
    if (m.hoveredIndex != index)
        m.hoveredIndex = index;
}

// Cancels a waiting fold even when the island is open already, so a late timer cannot close it.
// The extra pointer look is booked only on the change from folded to open.
void NotchController::expand()
{
    cancel(m_foldWork);
    const bool opening = !m.isExpanded;
    if (opening)
        m.isExpanded = true;
    updateInteractiveRects();
    // Unfolded, the pointer is looked at often, wherever it is.
    if (opening && m_pointer->awaitsMotion())
        m_pointer->scheduleLook();
}

// Folds without asking about pins or the always-on mode; callers must check those first. The
// hovered cell is cleared too, so it does not carry over to the next opening.
void NotchController::fold()
{
    m.isExpanded = false;
    m.hoveredIndex.reset();
    m_pointer->setPointing(false);
    updateInteractiveRects();
}

bool NotchController::peekHolds() const { return m_peekUntil && *m_peekUntil > m_scheduler->now(); }

// Entering opens the island and cancels a waiting fold; leaving only starts a grace period. A fold
// that is already waiting is left alone, so repeated looks with the pointer outside do not keep
// pushing it back.
void NotchController::setExpandedHover(bool inside)
{
    if (inside) {
        cancel(m_foldWork);
        if (!m.isExpanded)
            m.isExpanded = true;
        return;
    }
    if (peekHolds() || !m.isExpanded || m_foldWork.pending || m.isPinned)
        return;
    bool ignoreAlwaysOn = false;
    // An always-on island folds on leave only while a full-screen app is in front and folding for
    // it is enabled.
    if (m.isAlwaysOn) {
        if (!(foldsForFullScreen && isFullScreenActive()))
            return;
        ignoreAlwaysOn = true;
    }
    schedule(m_foldWork, foldGraceMs, [this, ignoreAlwaysOn] {
        // Checked again when the timer fires, since the island may have been pinned or made
        // always-on during the grace period.
        if (!m.isPinned && (!m.isAlwaysOn || ignoreAlwaysOn))
            fold();
    });
}

// Unpinning does not fold the island by itself; it only lifts the hold, and a later leave can then
// fold it.
void NotchController::togglePinned()
{
    m.isPinned = !m.isPinned;
    if (m.isPinned)
        expand();
    updateInteractiveRects();
}

// The request is taken out before its deadline is checked, so it serves once and an expired one is
// dropped as well. A live request returns true even when no handler is set.
bool NotchController::takePendingFocus()
{
    const auto focus = m_pendingFocus;
    m_pendingFocus.reset();
    if (focus && focus->second > m_scheduler->now()) {
        if (onFocusProcess)
            onFocusProcess(focus->first);
        return true;
    }
    return false;
}

void NotchController::agentSessionChanged() { updateInteractiveRects(); }
void NotchController::expandedChanged() { updateInteractiveRects(); }

// ---- peeks, greeting, full screen --------------------------------------------

void NotchController::peek(double seconds, std::optional<qint64> pid, std::optional<int> index)
{
    if (m_visibility == NotchVisibility::hidden || !m_panel)
        return;
    const QDateTime now = m_scheduler->now();
    const qint64 ms = qint64(std::llround(seconds * 1000));
    // The focus request outlives the peek by two seconds: a 3 s peek accepts it for 5 s. A peek
    // without a process leaves an earlier request in place.
    if (pid)
        m_pendingFocus = {{*pid, now.addMSecs(ms + 2000)}};
    m_peekUntil = now.addMSecs(ms);
    m_panel->orderFront();
    // Stops both a waiting fold and the end of an earlier peek or greeting, so the new peek gets
    // its full time.
    cancel(m_foldWork);
    cancel(m_peekWork);
    m_peekIndex = index;
    m.isExpanded = true;
    if (index)
        writeHovered(index);
    updateInteractiveRects();
    if (m_pointer->awaitsMotion())
        m_pointer->scheduleLook();
    schedule(m_peekWork, ms, [this] { endPeek(); });
}

void NotchController::endPeek()
{
    if (!m_panel)
        return;
    m_peekUntil.reset();
    m_peekIndex.reset();
    // The island stays open if it is pinned, if the pointer is on it, or if it is always-on with
    // no full-screen app to fold for.
    if (!m.isPinned && (!m.isAlwaysOn || (foldsForFullScreen && isFullScreenActive())) && !pointerOnIsland())
        fold();
}

void NotchController::greet()
{
    if (m_visibility == NotchVisibility::hidden || !m_panel || m.isExpanded)
        return;
    const bool reduced = m_desktop.reduceMotion();
    // Each pair is the state to take and the wait in milliseconds before taking it. The full
    // greeting opens at 0, closes at 450, opens at 700 and closes at 1150; with reduced motion it
    // opens once and closes at 1200.
    QList<std::pair<bool, int>> steps = reduced ? QList<std::pair<bool, int>>{{true, 0}, {false, 1200}}
                                                : QList<std::pair<bool, int>>{{true, 0}, {false, 450}, {true, 250}, {false, 450}};
    int total = 0;
    for (const auto &step : steps)
        total += step.second;
    // The hold covers the whole greeting, so a pointer outside the island does not start a fold
    // between the steps.
    m_peekUntil = m_scheduler->now().addMSecs(total);
    m_panel->orderFront();
    cancel(m_foldWork);
    cancel(m_peekWork);
    runGreeting(steps);
}

// Each step books the next in the peek slot, so cancelling that slot ends the rest of the
// greeting. An empty list means the last step has run, and the hold is lifted.
void NotchController::runGreeting(QList<std::pair<bool, int>> steps)
{
    if (steps.isEmpty()) {
        m_peekUntil.reset();
        return;
    }
    const auto [open, after] = steps.takeFirst();
    schedule(m_peekWork, after, [this, open = open, steps] {
        if (!m_panel)
            return;
        // A closing step gives way, and the greeting ends with the island open, when it was pinned
        // or made always-on meanwhile or the pointer is on it.
        if (!open && (m.isPinned || m.isAlwaysOn || pointerOnIsland())) {
            m_peekUntil.reset();
            return;
        }
        m.isExpanded = open;
        if (!open)
            m.hoveredIndex.reset();
        updateInteractiveRects();
        runGreeting(steps);
    });
}

// The desktop's answer is kept for 250 ms, so the several checks within one pass share it. The key
// joins the screen's id and x position, so another screen, or the same one moved sideways, is
// asked about afresh.
bool NotchController::isFullScreenActive()
{
    const auto screen = currentScreen();
    const QString id = screen ? screen->id + QLatin1Char('@') + QString::number(screen->frame.x()) : QString();
    const QDateTime now = m_scheduler->now();
    if (m_lastFullScreen && m_lastFullScreenScreen == id && m_lastFullScreen->first.msecsTo(now) < 250)
        return m_lastFullScreen->second;
    const bool value = m_desktop.fullScreenAppFrontmost(screen ? &*screen : nullptr);
    m_lastFullScreen = {{now, value}};
    m_lastFullScreenScreen = id;
    return value;
}

// Looks at once and again after 350 ms, for a window that reaches full screen only after the first
// look. The kept answer is dropped both times, since a poll in between may have stored a recent
// one.
void NotchController::fullScreenMayHaveChanged()
{
    m_lastFullScreen.reset();
    handleActiveSpaceOrAppChange();
    schedule(m_fullScreenFollowUp, 350, [this] {
        m_lastFullScreen.reset();
        handleActiveSpaceOrAppChange();
    });
}

void NotchController::handleActiveSpaceOrAppChange()
{
    // The context menu never stays over a full-screen window, pinned or not.
    if (foldsForFullScreen && m_panel && isFullScreenActive())
        m_panel->dismissMenu();
    if (foldsForFullScreen && isFullScreenActive() && !m.isPinned) {
        if (m_panel) {
            // A pointer on the island or on the open card holds off the fold. The poll started by
            // show() comes back here, so the fold can follow once the pointer has left.
            const QPointF q = toLocal(m_desktop.pointer());
            const auto card = m.isExpanded && m.hoveredIndex ? NotchRegions(m, placementSize()).cardRect(*m.hoveredIndex)
                                                             : std::nullopt;
            if (pointerOnIsland() || (card && card->contains(q)))
                return;
        }
        foldForFullScreen();
        return;
    }
    // Reached when nothing calls for folding, or when the island is pinned: an always-on or pinned
    // island that was folded opens again.
    if ((m.isAlwaysOn || m.isPinned) && !m.isExpanded)
        expand();
}

void NotchController::foldForFullScreen()
{
    // A running peek or greeting outranks the full-screen app; a later poll can fold the island
    // once the hold is over.
    if (peekHolds())
        return;
    cancel(m_foldWork);
    if (m.isExpanded)
        fold();
}

// Entries passed in `extra` replace those of `extraMenuItems` rather than joining them. The
// actions capture `this`, so the menu must not outlive the controller, and they read `onRefresh`
// and `onQuit` only when chosen.
QList<NotchController::MenuEntry> NotchController::contextMenu(const QList<MenuEntry> &extra)
{
    QList<MenuEntry> menu;
    menu << MenuEntry{QStringLiteral("Keep open"), m.isPinned, QString(), [this] { togglePinned(); }};
    menu << MenuEntry{};
    menu << MenuEntry{QStringLiteral("Refresh now"), false, QStringLiteral("Ctrl+R"), [this] {
                          if (onRefresh)
                              onRefresh();
                      }};
    menu << (extra.isEmpty() && extraMenuItems ? extraMenuItems() : extra);
    menu << MenuEntry{};
    menu << MenuEntry{QStringLiteral("Quit Quenlark"), false, QStringLiteral("Ctrl+Q"), [this] {
                          if (onQuit)
                              onQuit();
                      }};
    return menu;
}

// Glass needs a compositor and a desktop that allows transparency: asked
// whenever the island is placed, so a compositor started later is seen.
void NotchController::applySurface()
{
    m_model.compositing_ = m_desktop.compositing();
    m_model.reduceTransparency_ = m_desktop.reduceTransparency();
    m_model.dark_ = m_desktop.dark();
}

std::optional<int> NotchController::resetAlertIndex() const
{
    if (!m.activeResetProvider)
        return std::nullopt;
    // Matched by the cell's `id`, not by key(); a provider without a cell in the list gives no
    // index.
    for (int i = 0; i < m.cellCount(); ++i)
        if (m.cells[i].id == *m.activeResetProvider)
            return i;
    return std::nullopt;
}

// A card opened, resized or closed through the view model changes what
// takes the pointer.
void NotchController::watchCards()
{
    // updateInteractiveRects() reads the state afresh, so the signal needs to carry nothing about
    // which card changed.
    m_cardsWatch = QObject::connect(&m_model, &NotchViewModel::cardsChanged, &m_model, [this] { updateInteractiveRects(); });
}
