#pragma once
// A panel that floats above every window on every desktop: the edge bar's
// tab and column, the island. On X11 it is a DOCK window, sticky, kept off
// the taskbar and the pager and above others; what takes the pointer is its
// input shape, so a folded bar lets clicks through to the windows below.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/QRegion>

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
// What the window draws (window coordinates). Without a compositor the X
// server shows a transparent pixel black, so the window's bounding shape is
// then cut to this region; with one the window keeps its full rectangle and
// its transparency. Followed as compositors start and stop, and set again
// each time the window is mapped. The input shape stays as it was (the X
// server takes no click outside the bounding shape anyway).
void setDrawnRegion(QWindow *window, const QRegion &region);
// The bounding shape the X server holds for the window: empty when the
// window is not shaped (its whole rectangle shows).
QList<QRect> boundingShape(QWindow *window);

// A window manager may map a dock where it likes, or move it while placing
// it: whenever the shown window is elsewhere than `placed` says, it goes
// straight back, at most a few times per show so that a manager that insists
// is not fought forever. Call once, before the first show.
void keepPlaced(QWindow *window, std::function<QRect()> placed);

// A compositing manager runs on the default screen, so a panel's transparent
// pixels show what lies below instead of black. False off X11.
bool compositing();

// Tells when a compositing manager starts or stops: it owns the selection
// _NET_WM_CM_S<screen> while it runs, and the X server reports each change
// of that selection's owner (XFixes). Its own X connection; one for the
// whole application.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    static CompositorWatch *instance();
    bool compositing() const { return m_compositing; }
    ~CompositorWatch() override;

Q_SIGNALS:
    void changed(bool compositing);

private:
    CompositorWatch();
    void drain();
    struct X;
    X *m_x = nullptr;
    bool m_compositing = false;
};

} // namespace FloatingPanel
