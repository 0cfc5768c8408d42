#pragma once
// What the island's controller needs of the desktop, behind interfaces that
// tests replace: the screens and the pointer, the full-screen test, and the
// panel window itself. Coordinates are y-up global (NotchScreenPlacement).

#include "Notch/NotchScreenPlacement.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>

class NotchDesktop {
public:
    virtual ~NotchDesktop() = default;
    virtual QList<NotchScreen> screens() const = 0;
    virtual QPointF pointer() const = 0;
    virtual bool leftButtonDown() const = 0;
    // An application other than this one covers the screen.
    virtual bool fullScreenAppFrontmost(const NotchScreen *screen) const = 0;
    virtual bool reduceMotion() const = 0;
    // Translucent windows show what lies below them (a compositor runs).
    virtual bool compositing() const { return false; }
    // The user asked for opaque surfaces.
    virtual bool reduceTransparency() const { return false; }
    // The desktop's appearance is dark (the island's glass takes its colours).
    virtual bool dark() const { return true; }
    // Calls `moved` when the pointer next moves anywhere on the desktop, so
    // an island far from the pointer need not look at it until then; false
    // when this desktop cannot tell (the island then looks now and then).
    virtual bool awaitMotion(std::function<void()> moved)
    {
        (void)moved;
        return false;
    }
    virtual void stopAwaitingMotion() {}
};

// The island's window: borderless, never activating, above others, and live
// only inside its interactive rectangles (panel-local, y down).
class NotchPanelHost {
public:
    virtual ~NotchPanelHost() = default;
    virtual QRectF frame() const = 0; // y-up global
    virtual void setFrame(const QRectF &frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    virtual void setInteractiveRects(const QList<QRectF> &rects) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual bool ignoresMouseEvents() const = 0;
    virtual void setAcceptsKey(bool accepts) = 0;
    virtual bool isKey() const = 0;
    // Gives up the keyboard without hiding.
    virtual void resignKey() = 0;
    virtual void setPointingCursor(bool pointing) = 0;
    virtual void setOpacity(double opacity) = 0;
    // Fades to transparent over `ms`, then calls `done`.
    virtual void fadeOut(int ms, std::function<void()> done) = 0;
    // Closes the context menu when one shows.
    virtual void dismissMenu() {}
};
