#pragma once
// The island's panel on the X11 desktop: a floating dock window that hosts
// the island's view, live only inside its interactive rectangles (the X
// input shape), so clicks anywhere else reach the windows below. Its mouse
// events go to the controller; a grab that ends without a release cancels
// whatever press or drag was under way.

#include "Notch/NotchPlatform.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QRegion>

#include <functional>
#include <memory>

class FullScreenWatcher;
class NotchController;
class NotchViewModel;
class PointerMotionWatch;
class QMenu;
class QQuickView;

class NotchWindow : public QObject, public NotchPanelHost {
    Q_OBJECT
public:
    NotchWindow(NotchViewModel &model, const QRectF &frame);
    ~NotchWindow() override;

    void attach(NotchController *controller) { m_controller = controller; }
    QQuickView *view() const { return m_view.get(); }

    QRectF frame() const override;
    void setFrame(const QRectF &frame) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    void setInteractiveRects(const QList<QRectF> &rects) override;
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override { return m_ignores; }
    void setAcceptsKey(bool accepts) override;
    bool isKey() const override;
    void resignKey() override;
    void setPointingCursor(bool pointing) override;
    void setOpacity(double opacity) override;
    void fadeOut(int ms, std::function<void()> done) override;
    void dismissMenu() override;

    QList<QRectF> interactiveRects() const { return m_rects; }
    // What the window is cut to when no compositor runs (window coordinates).
    QRegion drawnRegion() const { return m_drawnShown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyInputShape();
    // Without a compositor the window is cut to what it draws: while the
    // island changes, to what it drew and will draw, then to the new shape
    // once the animation settled.
    void updateDrawnRegion();
    void showMenu(QPointF global);
    // Whether a point of the panel lies on the card that shows: its own
    // controls take the press there, not the island's pointer handling.
    bool onCard(QPointF point) const;

    NotchViewModel &m_model;
    std::unique_ptr<QQuickView> m_view;
    NotchController *m_controller = nullptr;
    QPointer<QMenu> m_menu;
    QList<QRectF> m_rects;
    QRectF m_frame;
    bool m_ignores = true;
    bool m_claimed = false;
    bool m_optionDrag = false;
    bool m_cardPress = false;
    QPointF m_lastDrag;
    QRegion m_drawnTarget;
    QRegion m_drawnShown;
    QTimer m_drawnSettle;
    bool m_firstFrame = false;
    bool m_loggedExpanded = false;
};

// The desktop as the controller sees it: Qt's screens and pointer, in y-up
// coordinates.
class QtNotchDesktop final : public NotchDesktop {
public:
    QList<NotchScreen> screens() const override;
    QPointF pointer() const override;
    bool leftButtonDown() const override;
    bool fullScreenAppFrontmost(const NotchScreen *screen) const override;
    bool reduceMotion() const override { return false; }
    bool compositing() const override;
    bool reduceTransparency() const override;
    bool dark() const override;
    // The height the y-up coordinates are measured from.
    static double primaryHeight();
    bool awaitMotion(std::function<void()> moved) override;
    void stopAwaitingMotion() override;
    // The active window's changes, for the controller to look again at
    // once; made on first use.
    FullScreenWatcher *fullScreenWatcher() const;
    // Tests place a notch on a screen that has none.
    std::optional<HardwareNotch> injectedNotch;
    QtNotchDesktop();
    ~QtNotchDesktop() override;

private:
    mutable std::unique_ptr<FullScreenWatcher> m_fullScreen;
    std::unique_ptr<PointerMotionWatch> m_motion;
    std::function<void()> m_moved;
};
