#include "platform/Desktop/FloatingPanel.h"

#include <QtGui/QGuiApplication>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

void sendToWindowManager(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[size_t(i)];
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

void applyInputRegion(xcb_window_t window, const QList<QRect> &region)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region)
        rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

// A reparenting window manager wraps the panel in a frame window of its own
// and copies the panel's input shape to that frame only when told the shape
// changed: openbox reads no input shape when it takes a window. A shape set
// before the manager took the window is then lost on the frame, which catches
// every click outside the live rectangles, and nothing below the panel can
// be clicked. So the region is set again each time the manager has taken
// the window (it reparents it into its frame) and each time it is mapped.
class InputRegion : public QObject, public QAbstractNativeEventFilter {
public:
    InputRegion(QWindow *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The window is half gone by the time its children are deleted.
        connect(window, &QObject::destroyed, this,
                [this] { QCoreApplication::instance()->removeNativeEventFilter(this); });
    }
    ~InputRegion() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    void set(const QList<QRect> &region)
    {
        m_region = region;
        m_id = xcb_window_t(m_window->winId());
        applyInputRegion(m_id, m_region);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY
            && reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window == m_id)
            applyInputRegion(m_id, m_region);
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose) {
            const bool exposed = m_window->isExposed();
            if (exposed && !m_exposed)
                set(m_region);
            m_exposed = exposed;
        }
        return false;
    }

private:
    QWindow *m_window;
    QList<QRect> m_region;
    xcb_window_t m_id = 0;
    bool m_exposed = false;
};

} // namespace

namespace FloatingPanel {

bool prepare(QWindow *window)
{
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    window->create();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    xcb_flush(c);
    return true;
}

void claimState(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const uint32_t add = 1;
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_ABOVE"})
        sendToWindowManager(c, id, state, {add, atom(c, name), 0, 1, 0});
    sendToWindowManager(c, id, atom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFF, 1, 0, 0, 0});
    xcb_flush(c);
}

void setInputRegion(QWindow *window, const QList<QRect> &region)
{
    InputRegion *kept = nullptr;
    for (QObject *child : window->children())
        if (auto *region = dynamic_cast<InputRegion *>(child))
            kept = region;
    if (!kept)
        kept = new InputRegion(window);
    kept->set(region);
}

} // namespace FloatingPanel

void FloatingPanel::keepPlaced(QWindow *window, std::function<QRect()> placed)
{
    struct Keeper {
        std::function<QRect()> placed;
        int moves = 0; // undone since the last show
    };
    auto keeper = std::make_shared<Keeper>(Keeper{std::move(placed)});
    const auto back = [window, keeper] {
        QTimer::singleShot(0, window, [window, keeper] {
            const QRect where = keeper->placed();
            if (!window->isVisible() || where.isEmpty() || window->geometry() == where || keeper->moves >= 5)
                return;
            ++keeper->moves;
            window->setGeometry(where);
        });
    };
    QObject::connect(window, &QWindow::visibleChanged, window, [keeper](bool visible) {
        if (visible)
            keeper->moves = 0;
    });
    QObject::connect(window, &QWindow::visibleChanged, window, back);
    QObject::connect(window, &QWindow::xChanged, window, back);
    QObject::connect(window, &QWindow::yChanged, window, back);
    QObject::connect(window, &QWindow::widthChanged, window, back);
    QObject::connect(window, &QWindow::heightChanged, window, back);
}

bool FloatingPanel::compositing()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // The compositing manager owns the selection _NET_WM_CM_S<screen>; Qt
    // opens the display's first screen.
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}
