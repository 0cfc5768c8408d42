#pragma once
// A panel that floats above every window on every desktop: the edge bar's
// tab and column, the island. On X11 it is a DOCK window, sticky, kept off
// the taskbar and the pager and above others; what takes the pointer is its
// input shape, so a folded bar lets clicks through to the windows below.

#include <QtCore/QList>
#include <QtCore/QRect>

#include <functional>

class QWindow;

namespace FloatingPanel {

// Before the first show: frameless, on top, never taking the focus, and the
// DOCK window type. False when this is not an X11 session.
bool prepare(QWindow *window);
// After the window is mapped: sticky on all desktops, off the taskbar and
// the pager, above others (asked of the window manager).
void claimState(QWindow *window);
// The rectangles (window coordinates) that take the pointer; empty lets
// every click through. The drawing is not clipped. The region is set again
// each time the window is mapped, for the frame the window manager wraps it in.
void setInputRegion(QWindow *window, const QList<QRect> &region);
// A window manager may map a dock where it likes, or move it while placing
// it: whenever the shown window is elsewhere than `placed` says, it goes
// straight back, at most a few times per show so that a manager that insists
// is not fought forever. Call once, before the first show.
void keepPlaced(QWindow *window, std::function<QRect()> placed);

// A compositing manager runs on the default screen, so a panel's transparent
// pixels show what lies below instead of black. False off X11.
bool compositing();

} // namespace FloatingPanel
