#pragma once
// The island's pointer gestures, apart from where the island stands: when
// the pointer is looked at (often near or over the island, rarely far from
// it, on motion where the desktop tells), hover over the island and its
// cells, a press on a cell and its hold, the drag along the edge, and the
// handle that carries the island to another edge. It works on its
// controller's state and asks the controller to unfold, fold and place.

#include "Notch/NotchController.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

#include <optional>

class NotchPointer {
public:
    explicit NotchPointer(NotchController &controller);

    // Starts looking at the pointer (the island is shown).
    void startLooking();
    // Plans the next look from where the pointer is now.
    void scheduleLook();
    // Stops every look, hold and hover timer.
    void stop();
    bool awaitsMotion() const { return m_awaitingMotion; }

    // Hover.
    void cursorMoved();
    void pointerEvent();
    void setPointing(bool pointing);

    // Press, hold and click.
    void handleClick(QPointF local);
    void mouseUp();
    void mouseDragged(QPointF local);
    void cancelPointer();

    // The drag along the edge.
    void beginOptionDrag();
    void dragged(double dx, double dy);
    void endOptionDrag();
    bool isOptionDragging() const { return m_optionDragging; }

    // The handle: the island carried to another edge.
    void beginMove();
    void moveTo(QPointF screenPoint);
    void moveReleased(QPointF screenPoint);

private:
    static constexpr int pollMs = NotchController::pollMs;
    static constexpr int warpLookMs = NotchController::warpLookMs;
    static constexpr int reachMs = NotchController::reachMs;
    static constexpr int hoverGraceMs = NotchController::hoverGraceMs;
    static constexpr int holdMs = NotchController::holdMs;
    static constexpr double pressSlop = NotchController::pressSlop;

    void lookAtPointer();
    void motionSeen();
    void cancelPress();

    NotchController &c;
    NotchViewModel &m_model;
    NotchState &m;
    NotchDesktop &m_desktop;

    NotchController::Task m_pointerLook, m_clearHoverWork, m_holdWork;
    bool m_looking = false;
    bool m_awaitingMotion = false;
    std::optional<QString> m_pressedCell;
    std::optional<QPointF> m_pressStart;
    bool m_pointing = false;
    bool m_optionDragging = false;
    std::optional<NotchScreen> m_moveScreen;
};
