/*
 * Follows the pointer and turns hover, presses, holds and drags into changes of the controller's
 * state and calls to its handlers. Once startLooking has run, lookAtPointer and scheduleLook keep
 * each other going: one updates the hover, the other plans the next look by timer, motion watch or
 * both. handleClick begins a press or a move, and mouseDragged, mouseUp or cancelPointer carries
 * it on or ends it. The model, state and desktop are held by reference through the controller, so
 * they must outlive this object.
 */
#include "Notch/NotchPointer.h"

#include "Notch/EdgeDropZones.h"
#include "Notch/NotchRegions.h"

#include <QtCore/QLineF>

#include <algorithm>
#include <cmath>

using NotchLayout::u;

NotchPointer::NotchPointer(NotchController &controller)
    : c(controller), m_model(controller.m_model), m(controller.m), m_desktop(controller.m_desktop)
{
}

void NotchPointer::startLooking()
{
    m_looking = true;
    scheduleLook();
}

void NotchPointer::stop()
{
    for (NotchController::Task *task : {&m_pointerLook, &m_clearHoverWork, &m_holdWork})
        c.cancel(*task);
    if (m_awaitingMotion)
        m_desktop.stopAwaitingMotion();
    m_awaitingMotion = false;
}

namespace {

double distanceOutside(const QRectF &r, QPointF p)
{
    // Each axis gives the gap beyond the nearer side, or 0 between the sides. For a rectangle 100
    // wide and 50 high at the origin, the point (103, 54) gives 3 and 4, so the distance is 5.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

void NotchPointer::lookAtPointer()
{
    // The hover is updated first because scheduleLook chooses its interval from the state this
    // leaves behind.
    cursorMoved();
    scheduleLook();
}

void NotchPointer::pointerEvent()
{
    // Before startLooking an event still updates the hover, but plans no further look.
    if (!m_looking)
        return cursorMoved();
    lookAtPointer();
}

// The pointer is looked at every 0.3 s while the island is unfolded or the
// pointer near it. Folded with the pointer far away, the island waits for
// the pointer to move (when the desktop tells) and otherwise looks again
// once the pointer could have come within reach.
void NotchPointer::scheduleLook()
{
    if (!m_looking)
        return;
    const auto stopWaiting = [this] {
        if (m_awaitingMotion)
            m_desktop.stopAwaitingMotion();
        m_awaitingMotion = false;
    };
    // A hidden island has neither timer nor watch, so scheduleLook must be called again once it
    // shows.
    if (c.m_visibility == NotchVisibility::hidden) {
        stopWaiting();
        c.cancel(m_pointerLook);
        return;
    }
    if (!c.m_panel || m.isExpanded || m.hoveredIndex || m_optionDragging || m_model.isMoving || m_pressedCell) {
        stopWaiting();
        c.schedule(m_pointerLook, pollMs, [this] { lookAtPointer(); });
        return;
    }
    // The margin of 8 matches the one in cursorMoved and motionSeen. If they differed, the island
    // could look rarely at a place where hover already counts.
    const QRectF reach = c.m_panel->frame().adjusted(-8, -8, 8, 8);
    double distance = distanceOutside(reach, m_desktop.pointer());
    if (distance <= 0) {
        stopWaiting();
        c.schedule(m_pointerLook, pollMs, [this] { lookAtPointer(); });
        return;
    }
    if (!m_awaitingMotion) {
        // The callback may arrive after the controller is gone, so it checks the shared flag
        // before touching this object.
        std::weak_ptr<bool> alive = c.m_alive;
        m_awaitingMotion = m_desktop.awaitMotion([this, alive] {
            if (!alive.expired() && *alive.lock())
                motionSeen();
        });
        // Looked at again now that the watch is on: a move in between is not missed.
        if (m_awaitingMotion)
            distance = distanceOutside(reach, m_desktop.pointer());
    }
    // A slower timer runs beside the watch. If the second reading found the pointer within reach,
    // this is skipped and the watch is dropped for an ordinary look.
    if (m_awaitingMotion && distance > 0) {
        c.schedule(m_pointerLook, warpLookMs, [this] { lookAtPointer(); });
        return;
    }
    stopWaiting();
    // The wait assumes 3 units of travel per millisecond: 1500 units away means 500 ms, and
    // anything beyond 3000 is held at one second.
    c.schedule(m_pointerLook, int(std::clamp(distance / 3.0, double(pollMs), 1000.0)), [this] { lookAtPointer(); });
}

// The pointer moved while the island slept: it looks once a quick hand
// could have come within reach; until then the watch rests.
void NotchPointer::motionSeen()
{
    // A motion report that arrives after the watch was ended is ignored.
    if (!m_awaitingMotion || !c.m_panel)
        return;
    m_desktop.stopAwaitingMotion();
    m_awaitingMotion = false;
    const double distance = distanceOutside(c.m_panel->frame().adjusted(-8, -8, 8, 8), m_desktop.pointer());
    // Same estimate as in scheduleLook, but with reachMs as the shortest wait. The look that
    // follows calls scheduleLook, which can set the watch again.
    c.schedule(m_pointerLook, int(std::clamp(distance / 3.0, double(reachMs), 1000.0)), [this] { lookAtPointer(); });
}

void NotchPointer::setPointing(bool pointing)
{
    if (pointing == m_pointing)
        return;
    m_pointing = pointing;
    if (c.m_panel)
        c.m_panel->setPointingCursor(pointing);
}

void NotchPointer::cursorMoved()
{
    if (!c.m_panel || m_optionDragging)
        return;
    const QPointF pointer = m_desktop.pointer();
    // Folded, with nothing hovered and the pointer out of reach, there is no hover to update, so
    // the regions are not worked out.
    if (!m.isExpanded && !m.hoveredIndex && !c.m_panel->frame().adjusted(-8, -8, 8, 8).contains(pointer))
        return;
    const QPointF q = c.toLocal(pointer);
    const NotchRegions regions(m, c.placementSize());
    const auto hoveredCard = m.hoveredIndex ? regions.cardRect(*m.hoveredIndex) : std::nullopt;
    const bool overCard = m.isExpanded && hoveredCard && hoveredCard->contains(q);
    // The open cards count as inside, so moving from the island onto its card does not read as
    // leaving it.
    const auto agentCard = regions.agentCardRect();
    const bool inside = regions.island().contains(q) || overCard
        || (m.showsAgentSession() && agentCard && agentCard->contains(q));
    c.setExpandedHover(inside);

    std::optional<int> target;
    bool keep = false, cellPointer = false;
    const bool inNotch = m.isExpanded && regions.notchRect().contains(q);
    const auto cell = inNotch ? regions.cellIndex(regions.along(q)) : std::nullopt;
    // A cell under the pointer wins, then the hovered cell's own card, then a running peek. Only
    // the first two give the pointing cursor, and an expired peek leaves keep false so that the
    // hover clears.
    if (cell) {
        target = cell;
        keep = cellPointer = true;
    } else if (m.isExpanded && !inNotch && m.hoveredIndex && hoveredCard && hoveredCard->contains(q)) {
        target = m.hoveredIndex;
        keep = cellPointer = true;
    } else if (m.isExpanded && c.m_peekIndex && c.m_peekUntil) {
        keep = *c.m_peekUntil > c.m_scheduler->now();
        if (keep)
            target = c.m_peekIndex;
    }
    const bool overOrb = m.isExpanded && regions.isOverOrb(q);
    const bool overMove = m.isExpanded && regions.isOverMoveHandle(q);
    m_model.isHoveringSettings = overOrb;
    m_model.isHoveringMove = overMove;
    m_model.isHoveringCard = overCard;
    setPointing((cellPointer && m.isExpanded) || overOrb || overMove);

    if (!keep) {
        // The grace period starts once. Without the pending test, each look would plan it anew
        // while the pointer is away.
        if (m.hoveredIndex && !m_clearHoverWork.pending)
            c.schedule(m_clearHoverWork, hoverGraceMs, [this] {
                m.hoveredIndex.reset();
                c.updateInteractiveRects();
            });
    } else {
        c.cancel(m_clearHoverWork);
        c.writeHovered(target);
    }
    c.updateInteractiveRects();
}

void NotchPointer::handleClick(QPointF q)
{
    // Clicks are tried in a fixed order: the move handle, the orb, a pending focus, the cards, the
    // cells, and last the rest of the open island, which toggles the pin.
    if (!c.m_panel) {
        c.expand();
        return;
    }
    const NotchRegions regions(m, c.placementSize());
    if (m.isExpanded && regions.isOverMoveHandle(q)) {
        ++m_model.moveSpins_;
        beginMove();
        return;
    }
    if (m.isExpanded && regions.isOverOrb(q)) {
        ++m_model.settingsSpins_;
        m_model.publish();
        if (c.onOpenSettings)
            c.onOpenSettings();
        return;
    }
    // When this reports true the click goes no further: the peek's timer and deadline are cleared
    // and the island folds.
    if (c.takePendingFocus()) {
        c.cancel(c.m_peekWork);
        c.m_peekUntil.reset();
        c.fold();
        return;
    }
    if (m.isExpanded) {
        const auto card = m.hoveredIndex ? regions.cardRect(*m.hoveredIndex) : std::nullopt;
        const auto agentCard = regions.agentCardRect();
        if ((card && card->contains(q)) || (m.showsAgentSession() && agentCard && agentCard->contains(q)))
            return; // the card's own controls take the click
    } else {
        c.expand();
        return;
    }
    const auto cell = regions.notchRect().contains(q) ? regions.cellIndex(regions.along(q)) : std::nullopt;
    if (cell && *cell < m.cellCount()) {
        const QString id = m.cells[*cell].id;
        // With a click handler the press is only recorded here, and mouseUp delivers the click. A
        // refresh handler is the fallback and runs at once.
        if (c.onClickProvider) {
            cancelPress();
            m_pressedCell = id;
            m_pressStart = q;
            if (c.canHoldProvider && c.canHoldProvider(id)) {
                m_model.holdingCell_ = id;
                c.schedule(m_holdWork, holdMs, [this, id] {
                    // A timer left from an earlier press must not act on a different cell.
                    if (m_pressedCell != id)
                        return;
                    const bool down = m_desktop.leftButtonDown();
                    // The press is cleared before the handler runs, so the mouseUp after a hold
                    // does not also click. The button is read first: if it is already up, neither
                    // hold nor click follows.
                    cancelPress();
                    if (!down)
                        return;
                    ++m_model.holds[id];
                    m_model.publish();
                    if (c.onHoldProvider)
                        c.onHoldProvider(id);
                });
            }
            m_model.publish();
        } else if (c.onRefreshProvider) {
            c.onRefreshProvider(id);
        }
        return;
    }
    c.togglePinned();
}

void NotchPointer::cancelPress()
{
    c.cancel(m_holdWork);
    m_pressedCell.reset();
    m_pressStart.reset();
    // Publishes only when a hold was showing, so cancelling without one causes no update.
    if (m_model.holdingCell_) {
        m_model.holdingCell_.reset();
        m_model.publish();
    }
}

void NotchPointer::mouseUp()
{
    if (m_model.isMoving) {
        moveReleased(m_desktop.pointer());
        return;
    }
    if (m_optionDragging)
        endOptionDrag();
    if (m_pressedCell) {
        // Copied out because cancelPress empties m_pressedCell before the handler needs the id.
        const QString id = *m_pressedCell;
        cancelPress();
        if (c.onClickProvider)
            c.onClickProvider(id);
    }
}

void NotchPointer::mouseDragged(QPointF q)
{
    // Moving further than pressSlop from the start drops both the click and the hold.
    if (m_pressStart && QLineF(*m_pressStart, q).length() > pressSlop)
        cancelPress();
    if (m_model.isMoving)
        moveTo(m_desktop.pointer());
}

void NotchPointer::cancelPointer()
{
    cancelPress();
    if (m_optionDragging)
        endOptionDrag();
    // The move is dropped without onMoveToEdge, whereas an option drag above still reports its
    // offset.
    if (m_model.isMoving) {
        m_model.isMoving = false;
        m_model.moveTarget_.reset();
        m_moveScreen.reset();
        if (c.hideDropZones)
            c.hideDropZones();
        m_model.publish();
    }
}

void NotchPointer::beginOptionDrag()
{
    if (m_optionDragging)
        return;
    // While this is set cursorMoved returns at once, so the hover cleared below stays cleared. The
    // fold timer is cancelled so that it cannot fold the island during the drag.
    m_optionDragging = true;
    c.cancel(m_clearHoverWork);
    c.cancel(c.m_foldWork);
    m.hoveredIndex.reset();
    m_model.isHoveringSettings = m_model.isHoveringMove = m_model.isHoveringCard = false;
    setPointing(false);
    c.updateInteractiveRects();
}

void NotchPointer::dragged(double dx, double dy)
{
    // Only the part along the edge counts: on a vertical edge a drag of (4, 10) adds 10.
    m.alongOffset += NotchEdges::isVertical(m.edge) ? dy : dx;
    c.relocate();
}

void NotchPointer::endOptionDrag()
{
    if (c.onReposition)
        c.onReposition(m.alongOffset);
    if (m_optionDragging) {
        // Must be cleared before cursorMoved, which does nothing during a drag.
        m_optionDragging = false;
        cursorMoved();
    }
}

void NotchPointer::beginMove()
{
    const auto screen = c.currentScreen();
    if (!c.m_panel || !screen)
        return;
    // Kept for the whole move, so later points are judged against the screen where it began.
    m_moveScreen = screen;
    m_model.isMoving = true;
    m_model.moveTarget_ = m.edge;
    if (c.showDropZones)
        c.showDropZones(*screen, m.edge, m.restingDepth() * m.sizeScale, m.shapeLength(m.cellCount()) * m.sizeScale);
    m_model.publish();
}

namespace {
NotchEdge edgeUnder(QPointF p, const NotchScreen &screen)
{
    const QRectF f = screen.frame;
    // Turns y-up global into y-down from the screen's corner: on a screen 1000 high with its base
    // at 0, a y of 900 becomes 100.
    return EdgeDropZones::edge(QPointF(p.x() - f.left(), f.top() + f.height() - p.y()), f.size());
}
} // namespace

void NotchPointer::moveTo(QPointF p)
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
    // There is one gap fewer than cells, so three cells take two spacings and three extents; no
    // cells take nothing.
    const double cells = n > 0 ? m.cellSpacing(n) * (n - 1) + NotchLayout::cellAlong(m.edge, m.lines) * n : 0;
    const double length = (NotchLayout::padStart(m.edge) + cells + NotchLayout::padEnd(m.edge) + 103 * u + 2 * m.endSpread(n)) * k;
    if (c.showDropZones)
        c.showDropZones(*m_moveScreen, target, depth, length);
}

void NotchPointer::moveReleased(QPointF p)
{
    if (!m_model.isMoving || !m_moveScreen)
        return;
    // Worked out before m_moveScreen is reset, since it needs that screen's frame.
    const NotchEdge target = edgeUnder(p, *m_moveScreen);
    m_model.isMoving = false;
    m_model.moveTarget_.reset();
    m_moveScreen.reset();
    if (c.hideDropZones)
        c.hideDropZones();
    m_model.publish();
    // Dropping on the current edge reports nothing. The handler runs last, when the move is
    // already over and published.
    if (target != m.edge && c.onMoveToEdge)
        c.onMoveToEdge(target);
}
