#include "Notch/NotchController.h"

#include "Notch/EdgeDropZones.h"
#include "Notch/NotchRegions.h"

#include <QtCore/QLineF>

#include <cmath>
#include <utility>

using NotchLayout::u;

NotchController::NotchController(NotchViewModel &model, NotchDesktop &desktop, std::shared_ptr<DelayScheduler> scheduler,
                                 PanelFactory makePanel)
    : m_model(model), m(model.state()), m_desktop(desktop), m_scheduler(std::move(scheduler)),
      m_makePanel(std::move(makePanel))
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
    QObject::disconnect(m_cardsWatch);
    QObject::disconnect(m_lookWatch);
    *m_alive = false;
    cancelAll();
}

void NotchController::cancelAll()
{
    for (Task *task : {&m_foldWork, &m_clearHoverWork, &m_holdWork, &m_peekWork, &m_pendingRelocate, &m_fullScreenFollowUp,
                       &m_pointerLook})
        cancel(*task);
    if (m_awaitingMotion)
        m_desktop.stopAwaitingMotion();
    m_awaitingMotion = false;
}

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

void NotchController::show()
{
    relocate();
    m_looking = true;
    scheduleLook();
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

void NotchController::relocate()
{
    const auto screen = currentScreen();
    if (!screen)
        return;
    m_model.reduceMotion_ = m_desktop.reduceMotion();
    applySurface();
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
    if (std::abs(scale - old) < 0.05) {
        coalesceRelocate();
    } else {
        cancel(m_pendingRelocate);
        relocate();
    }
}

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
    setPointing(false);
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
    setPointing(false);
    updateInteractiveRects();
    scheduleLook();
}

// ---- regions -----------------------------------------------------------------

QSizeF NotchController::placementSize() const { return m_panel ? m_panel->frame().size() : m.panelSize(); }

QPointF NotchController::toLocal(QPointF p) const
{
    const QRectF frame = m_panel ? m_panel->frame() : QRectF();
    return QPointF(p.x() - frame.left(), frame.top() + frame.height() - p.y());
}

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

void NotchController::updateInteractiveRects()
{
    const auto resetIndex = resetAlertIndex();
    m_rects = NotchRegions(m, placementSize()).interactive(m.activeResetProvider.has_value(), resetIndex);
    if (m_panel) {
        m_panel->setInteractiveRects(m_rects);
        const QPointF q = toLocal(m_desktop.pointer());
        const bool ignores = std::none_of(m_rects.cbegin(), m_rects.cend(), [&](const QRectF &r) { return r.contains(q); });
        if (ignores != m_panel->ignoresMouseEvents())
            m_panel->setIgnoresMouseEvents(ignores);
        // The agent card's question box takes typing only while it shows.
        // It gives the keyboard up only when the card goes: giving it up hides
        // and shows the window, and the pointer's leave and enter that brings
        // would come back here, for ever, if a window the desktop made key
        // on its own were asked to give it up at every look.
        const bool accepts = m.agentSession.has_value() && m.isExpanded;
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

// ---- pointer -----------------------------------------------------------------

namespace {

double distanceOutside(const QRectF &r, QPointF p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

void NotchController::lookAtPointer()
{
    cursorMoved();
    scheduleLook();
}

void NotchController::pointerEvent()
{
    if (!m_looking)
        return cursorMoved();
    lookAtPointer();
}

// The pointer is looked at every 0.3 s while the island is unfolded or the
// pointer near it. Folded with the pointer far away, the island waits for
// the pointer to move (when the desktop tells) and otherwise looks again
// once the pointer could have come within reach.
void NotchController::scheduleLook()
{
    if (!m_looking)
        return;
    const auto stopWaiting = [this] {
        if (m_awaitingMotion)
            m_desktop.stopAwaitingMotion();
        m_awaitingMotion = false;
    };
    if (m_visibility == NotchVisibility::hidden) {
        stopWaiting();
        cancel(m_pointerLook);
        return;
    }
    if (!m_panel || m.isExpanded || m.hoveredIndex || m_optionDragging || m_model.isMoving || m_pressedCell) {
        stopWaiting();
        schedule(m_pointerLook, pollMs, [this] { lookAtPointer(); });
        return;
    }
    const QRectF reach = m_panel->frame().adjusted(-8, -8, 8, 8);
    double distance = distanceOutside(reach, m_desktop.pointer());
    if (distance <= 0) {
        stopWaiting();
        schedule(m_pointerLook, pollMs, [this] { lookAtPointer(); });
        return;
    }
    if (!m_awaitingMotion) {
        std::weak_ptr<bool> alive = m_alive;
        m_awaitingMotion = m_desktop.awaitMotion([this, alive] {
            if (!alive.expired() && *alive.lock())
                motionSeen();
        });
        // Looked at again now that the watch is on: a move in between is not missed.
        if (m_awaitingMotion)
            distance = distanceOutside(reach, m_desktop.pointer());
    }
    if (m_awaitingMotion && distance > 0) {
        schedule(m_pointerLook, warpLookMs, [this] { lookAtPointer(); });
        return;
    }
    stopWaiting();
    schedule(m_pointerLook, int(std::clamp(distance / 3.0, double(pollMs), 1000.0)), [this] { lookAtPointer(); });
}

// The pointer moved while the island slept: it looks once a quick hand
// could have come within reach; until then the watch rests.
void NotchController::motionSeen()
{
    if (!m_awaitingMotion || !m_panel)
        return;
    m_desktop.stopAwaitingMotion();
    m_awaitingMotion = false;
    const double distance = distanceOutside(m_panel->frame().adjusted(-8, -8, 8, 8), m_desktop.pointer());
    schedule(m_pointerLook, int(std::clamp(distance / 3.0, double(reachMs), 1000.0)), [this] { lookAtPointer(); });
}

void NotchController::setPointing(bool pointing)
{
    if (pointing == m_pointing)
        return;
    m_pointing = pointing;
    if (m_panel)
        m_panel->setPointingCursor(pointing);
}

void NotchController::writeHovered(std::optional<int> index)
{
    if (m.hoveredIndex != index)
        m.hoveredIndex = index;
}

void NotchController::expand()
{
    cancel(m_foldWork);
    const bool opening = !m.isExpanded;
    if (opening)
        m.isExpanded = true;
    updateInteractiveRects();
    // Unfolded, the pointer is looked at often, wherever it is.
    if (opening && m_awaitingMotion)
        scheduleLook();
}

void NotchController::fold()
{
    m.isExpanded = false;
    m.hoveredIndex.reset();
    setPointing(false);
    updateInteractiveRects();
}

bool NotchController::peekHolds() const { return m_peekUntil && *m_peekUntil > m_scheduler->now(); }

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
    if (m.isAlwaysOn) {
        if (!(foldsForFullScreen && isFullScreenActive()))
            return;
        ignoreAlwaysOn = true;
    }
    schedule(m_foldWork, foldGraceMs, [this, ignoreAlwaysOn] {
        if (!m.isPinned && (!m.isAlwaysOn || ignoreAlwaysOn))
            fold();
    });
}

void NotchController::cursorMoved()
{
    if (!m_panel || m_optionDragging)
        return;
    const QPointF pointer = m_desktop.pointer();
    if (!m.isExpanded && !m.hoveredIndex && !m_panel->frame().adjusted(-8, -8, 8, 8).contains(pointer))
        return;
    const QPointF q = toLocal(pointer);
    const NotchRegions regions(m, placementSize());
    const auto hoveredCard = m.hoveredIndex ? regions.cardRect(*m.hoveredIndex) : std::nullopt;
    const bool overCard = m.isExpanded && hoveredCard && hoveredCard->contains(q);
    const auto agentCard = regions.agentCardRect();
    const bool inside = regions.island().contains(q) || overCard
        || (m.showsAgentSession() && agentCard && agentCard->contains(q));
    setExpandedHover(inside);

    std::optional<int> target;
    bool keep = false, cellPointer = false;
    const bool inNotch = m.isExpanded && regions.notchRect().contains(q);
    const auto cell = inNotch ? regions.cellIndex(regions.along(q)) : std::nullopt;
    if (cell) {
        target = cell;
        keep = cellPointer = true;
    } else if (m.isExpanded && !inNotch && m.hoveredIndex && hoveredCard && hoveredCard->contains(q)) {
        target = m.hoveredIndex;
        keep = cellPointer = true;
    } else if (m.isExpanded && m_peekIndex && m_peekUntil) {
        keep = *m_peekUntil > m_scheduler->now();
        if (keep)
            target = m_peekIndex;
    }
    const bool overOrb = m.isExpanded && regions.isOverOrb(q);
    const bool overMove = m.isExpanded && regions.isOverMoveHandle(q);
    m_model.isHoveringSettings = overOrb;
    m_model.isHoveringMove = overMove;
    m_model.isHoveringCard = overCard;
    setPointing((cellPointer && m.isExpanded) || overOrb || overMove);

    if (!keep) {
        if (m.hoveredIndex && !m_clearHoverWork.pending)
            schedule(m_clearHoverWork, hoverGraceMs, [this] {
                m.hoveredIndex.reset();
                updateInteractiveRects();
            });
    } else {
        cancel(m_clearHoverWork);
        writeHovered(target);
    }
    updateInteractiveRects();
}

void NotchController::handleClick(QPointF q)
{
    if (!m_panel) {
        expand();
        return;
    }
    const NotchRegions regions(m, placementSize());
    if (m.isExpanded && regions.isOverMoveHandle(q)) {
        ++m_model.moveSpins_;
        beginMove();
        return;
    }
    if (m.isExpanded && regions.isOverOrb(q)) {
        ++m_model.settingsSpins_;
        m_model.publish();
        if (onOpenSettings)
            onOpenSettings();
        return;
    }
    if (takePendingFocus()) {
        cancel(m_peekWork);
        m_peekUntil.reset();
        fold();
        return;
    }
    if (m.isExpanded) {
        const auto card = m.hoveredIndex ? regions.cardRect(*m.hoveredIndex) : std::nullopt;
        const auto agentCard = regions.agentCardRect();
        if ((card && card->contains(q)) || (m.showsAgentSession() && agentCard && agentCard->contains(q)))
            return; // the card's own controls take the click
    } else {
        expand();
        return;
    }
    const auto cell = regions.notchRect().contains(q) ? regions.cellIndex(regions.along(q)) : std::nullopt;
    if (cell && *cell < m.cellCount()) {
        const QString id = m.cells[*cell].id;
        if (onClickProvider) {
            cancelPress();
            m_pressedCell = id;
            m_pressStart = q;
            if (canHoldProvider && canHoldProvider(id)) {
                m_model.holdingCell_ = id;
                schedule(m_holdWork, holdMs, [this, id] {
                    if (m_pressedCell != id)
                        return;
                    const bool down = m_desktop.leftButtonDown();
                    cancelPress();
                    if (!down)
                        return;
                    ++m_model.holds[id];
                    m_model.publish();
                    if (onHoldProvider)
                        onHoldProvider(id);
                });
            }
            m_model.publish();
        } else if (onRefreshProvider) {
            onRefreshProvider(id);
        }
        return;
    }
    togglePinned();
}

void NotchController::cancelPress()
{
    cancel(m_holdWork);
    m_pressedCell.reset();
    m_pressStart.reset();
    if (m_model.holdingCell_) {
        m_model.holdingCell_.reset();
        m_model.publish();
    }
}

void NotchController::mouseUp()
{
    if (m_model.isMoving) {
        moveReleased(m_desktop.pointer());
        return;
    }
    if (m_optionDragging)
        endOptionDrag();
    if (m_pressedCell) {
        const QString id = *m_pressedCell;
        cancelPress();
        if (onClickProvider)
            onClickProvider(id);
    }
}

void NotchController::mouseDragged(QPointF q)
{
    if (m_pressStart && QLineF(*m_pressStart, q).length() > pressSlop)
        cancelPress();
    if (m_model.isMoving)
        moveTo(m_desktop.pointer());
}

void NotchController::cancelPointer()
{
    cancelPress();
    if (m_optionDragging)
        endOptionDrag();
    if (m_model.isMoving) {
        m_model.isMoving = false;
        m_model.moveTarget_.reset();
        m_moveScreen.reset();
        if (hideDropZones)
            hideDropZones();
        m_model.publish();
    }
}

void NotchController::togglePinned()
{
    m.isPinned = !m.isPinned;
    if (m.isPinned)
        expand();
    updateInteractiveRects();
}

void NotchController::beginOptionDrag()
{
    if (m_optionDragging)
        return;
    m_optionDragging = true;
    cancel(m_clearHoverWork);
    cancel(m_foldWork);
    m.hoveredIndex.reset();
    m_model.isHoveringSettings = m_model.isHoveringMove = m_model.isHoveringCard = false;
    setPointing(false);
    updateInteractiveRects();
}

void NotchController::dragged(double dx, double dy)
{
    m.alongOffset += NotchEdges::isVertical(m.edge) ? dy : dx;
    relocate();
}

void NotchController::endOptionDrag()
{
    if (onReposition)
        onReposition(m.alongOffset);
    if (m_optionDragging) {
        m_optionDragging = false;
        cursorMoved();
    }
}

void NotchController::beginMove()
{
    const auto screen = currentScreen();
    if (!m_panel || !screen)
        return;
    m_moveScreen = screen;
    m_model.isMoving = true;
    m_model.moveTarget_ = m.edge;
    if (showDropZones)
        showDropZones(*screen, m.edge, m.restingDepth() * m.sizeScale, m.shapeLength(m.cellCount()) * m.sizeScale);
    m_model.publish();
}

namespace {
NotchEdge edgeUnder(QPointF p, const NotchScreen &screen)
{
    const QRectF f = screen.frame;
    return EdgeDropZones::edge(QPointF(p.x() - f.left(), f.top() + f.height() - p.y()), f.size());
}
} // namespace

void NotchController::moveTo(QPointF p)
{
    if (!m_model.isMoving || !m_moveScreen)
        return;
    const NotchEdge target = edgeUnder(p, *m_moveScreen);
    if (m_model.moveTarget_ != target) {
        m_model.moveTarget_ = target;
        m_model.publish();
    }
    const int n = m.cellCount();
    const double k = m.sizeScale;
    const double depth = m.hardwareNotch ? m.hardwareNotch->height : 13 * u * k;
    const double cells = n > 0 ? m.cellSpacing(n) * (n - 1) + NotchLayout::cellAlong(m.edge, m.lines) * n : 0;
    const double length = (NotchLayout::padStart(m.edge) + cells + NotchLayout::padEnd(m.edge) + 103 * u + 2 * m.endSpread(n)) * k;
    if (showDropZones)
        showDropZones(*m_moveScreen, target, depth, length);
}

void NotchController::moveReleased(QPointF p)
{
    if (!m_model.isMoving || !m_moveScreen)
        return;
    const NotchEdge target = edgeUnder(p, *m_moveScreen);
    m_model.isMoving = false;
    m_model.moveTarget_.reset();
    m_moveScreen.reset();
    if (hideDropZones)
        hideDropZones();
    m_model.publish();
    if (target != m.edge && onMoveToEdge)
        onMoveToEdge(target);
}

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
    if (pid)
        m_pendingFocus = {{*pid, now.addMSecs(ms + 2000)}};
    m_peekUntil = now.addMSecs(ms);
    m_panel->orderFront();
    cancel(m_foldWork);
    cancel(m_peekWork);
    m_peekIndex = index;
    m.isExpanded = true;
    if (index)
        writeHovered(index);
    updateInteractiveRects();
    if (m_awaitingMotion)
        scheduleLook();
    schedule(m_peekWork, ms, [this] { endPeek(); });
}

void NotchController::endPeek()
{
    if (!m_panel)
        return;
    m_peekUntil.reset();
    m_peekIndex.reset();
    if (!m.isPinned && (!m.isAlwaysOn || (foldsForFullScreen && isFullScreenActive())) && !pointerOnIsland())
        fold();
}

void NotchController::greet()
{
    if (m_visibility == NotchVisibility::hidden || !m_panel || m.isExpanded)
        return;
    const bool reduced = m_desktop.reduceMotion();
    QList<std::pair<bool, int>> steps = reduced ? QList<std::pair<bool, int>>{{true, 0}, {false, 1200}}
                                                : QList<std::pair<bool, int>>{{true, 0}, {false, 450}, {true, 250}, {false, 450}};
    int total = 0;
    for (const auto &step : steps)
        total += step.second;
    m_peekUntil = m_scheduler->now().addMSecs(total);
    m_panel->orderFront();
    cancel(m_foldWork);
    cancel(m_peekWork);
    runGreeting(steps);
}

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
            const QPointF q = toLocal(m_desktop.pointer());
            const auto card = m.isExpanded && m.hoveredIndex ? NotchRegions(m, placementSize()).cardRect(*m.hoveredIndex)
                                                             : std::nullopt;
            if (pointerOnIsland() || (card && card->contains(q)))
                return;
        }
        foldForFullScreen();
        return;
    }
    if ((m.isAlwaysOn || m.isPinned) && !m.isExpanded)
        expand();
}

void NotchController::foldForFullScreen()
{
    if (peekHolds())
        return;
    cancel(m_foldWork);
    if (m.isExpanded)
        fold();
}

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
    for (int i = 0; i < m.cellCount(); ++i)
        if (m.cells[i].id == *m.activeResetProvider)
            return i;
    return std::nullopt;
}

// A card opened, resized or closed through the view model changes what
// takes the pointer.
void NotchController::watchCards()
{
    m_cardsWatch = QObject::connect(&m_model, &NotchViewModel::cardsChanged, &m_model, [this] { updateInteractiveRects(); });
}
