/*
 * Turns a QWindow into an X11 dock panel and keeps its shapes and position right while the window
 * manager and compositor act on it. The order is prepare before the first show, then claimState
 * once the window is mapped. Input and drawn regions are held by one InputRegion child per window,
 * which sends them to the X server again after an expose or a reparent. CompositorWatch listens on
 * its own X connection and makes that child redo the bounding shape when compositing starts or
 * stops. Most requests go through Qt's X connection and do nothing where there is none.
 */
#include "platform/Desktop/FloatingPanel.h"

#include <QtGui/QGuiApplication>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QWindow>

#include <QtCore/QRectF>
#include <QtCore/QSocketNotifier>
#include <QtGui/QRegion>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <optional>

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
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE comes
    // back only when the request fails. Each call waits for a round trip to the server.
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
    // Requests to the manager are client messages about the window but sent to the root, with the
    // substructure masks so that the manager, which selects for them there, receives them.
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
    // An empty list is sent as a shape with no rectangles, which lets every click through; it does
    // not remove the shape.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

std::vector<xcb_rectangle_t> rectangles(const QList<QRect> &region)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region)
        rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    return rects;
}

// With a compositor the window shows whole (transparent where it draws
// nothing); without one it is cut to what it draws.
void applyBounding(xcb_window_t window, const std::optional<QRegion> &drawn)
{
    xcb_connection_t *c = connection();
    // No drawn region means the bounding shape was never taken over, so it is left as it is.
    if (!c || !drawn)
        return;
    if (FloatingPanel::CompositorWatch::instance()->compositing()) {
        // Setting the mask to no pixmap removes the bounding shape, and the window is its full
        // rectangle again.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
    } else {
        const std::vector<xcb_rectangle_t> rects = rectangles(QList<QRect>(drawn->begin(), drawn->end()));
        // YX_BANDED is a promise to the server about the order of the rectangles. It holds because
        // they come from a QRegion, which keeps them sorted in bands; a list in free order would
        // have to be sent as unsorted.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                             uint32_t(rects.size()), rects.data());
    }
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
    // Being a child of the window ties its life to it. Two filters are needed: the Qt one sees the
    // window's expose events, the native one sees the reparent events that Qt does not pass on as
    // QEvents.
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
        // winId creates the native window if there is none yet, so a region may be set before the
        // first show.
        m_id = xcb_window_t(m_window->winId());
        applyInput();
    }

    void setDrawn(const QRegion &drawn)
    {
        // An unset m_drawn equals no region, so the first call goes through even when the region
        // is empty.
        if (m_drawn == drawn)
            return;
        m_drawn = drawn;
        m_id = xcb_window_t(m_window->winId());
        // Connects once, on the first drawn region. A window that only sets an input region never
        // starts the compositor watch from here.
        if (!m_watching) {
            m_watching = true;
            connect(FloatingPanel::CompositorWatch::instance(), &FloatingPanel::CompositorWatch::changed, this,
                    [this] { applyDrawn(); });
        }
        applyDrawn();
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client; masking it off leaves the event code.
        // m_id limits this to the panel's own window, as the filter sees the events of the whole
        // application.
        if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY
            && reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window == m_id) {
            applyInput();
            applyDrawn();
        }
        // The event is only observed: returning true would keep it from Qt.
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose) {
            const bool exposed = m_window->isExposed();
            // Acts on the change from hidden to exposed, not on the further expose events that
            // come while the window is showing. The id is read again in case the native window was
            // created anew.
            if (exposed && !m_exposed) {
                m_id = xcb_window_t(m_window->winId());
                applyInput();
                applyDrawn();
            }
            m_exposed = exposed;
        }
        return false;
    }

private:
    // The regions are in the window's points; the X server's shapes are in
    // its pixels (more of them on a scaled screen).
    QRect inPixels(const QRect &r) const
    {
        const qreal ratio = m_window->devicePixelRatio();
        // Rounds outward so that no live pixel is lost: at ratio 1.5, a 3 by 3 rectangle at 1,1
        // covers 1.5 to 6 and becomes 5 by 5 at 1,1.
        return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    }
    void applyInput()
    {
        if (!m_region)
            return;
        QList<QRect> pixels;
        for (const QRect &r : *m_region)
            pixels << inPixels(r);
        applyInputRegion(m_id, pixels);
    }
    void applyDrawn()
    {
        if (!m_drawn)
            return applyBounding(m_id, m_drawn);
        QRegion pixels;
        // Adding to a QRegion merges the overlaps that outward rounding makes between neighbours
        // and restores the band order that applyBounding declares.
        for (const QRect &r : *m_drawn)
            pixels += inPixels(r);
        applyBounding(m_id, pixels);
    }

    QWindow *m_window;
    // Unset: the window's own input shape stays (a window transparent for
    // input keeps its empty one).
    std::optional<QList<QRect>> m_region;
    std::optional<QRegion> m_drawn;
    // The X id both shapes are applied to. It is 0 until a region is set or the window is exposed,
    // so the native filter matches no real window before then.
    xcb_window_t m_id = 0;
    bool m_exposed = false;
    bool m_watching = false;
};

} // namespace

namespace FloatingPanel {

bool prepare(QWindow *window)
{
    // The flags are set even where there is no X11 connection and the function returns false.
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // Properties need a native window to sit on, and they are written before mapping because the
    // manager looks at the window type when it takes the window.
    window->create();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // All bits set is the window manager convention for "on every desktop", here and in
    // claimState.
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
    // Once a window is mapped its state belongs to the manager, so it is asked for by message and
    // not written as a property. Each message carries the action (1 adds), one state atom, no
    // second atom, and 1 for a request from a normal application.
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_ABOVE"})
        sendToWindowManager(c, id, state, {add, atom(c, name), 0, 1, 0});
    sendToWindowManager(c, id, atom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFF, 1, 0, 0, 0});
    xcb_flush(c);
}

namespace {

InputRegion *keeper(QWindow *window, bool make)
{
    // Finds the window's existing InputRegion so that both regions share one object. The class has
    // no Q_OBJECT macro, so dynamic_cast has to tell it from other children.
    for (QObject *child : window->children())
        if (auto *region = dynamic_cast<InputRegion *>(child))
            return region;
    return make ? new InputRegion(window) : nullptr;
}

} // namespace

void setInputRegion(QWindow *window, const QList<QRect> &region) { keeper(window, true)->set(region); }

void setDrawnRegion(QWindow *window, const QRegion &region) { keeper(window, true)->setDrawn(region); }

QList<QRect> boundingShape(QWindow *window)
{
    QList<QRect> rects;
    xcb_connection_t *c = connection();
    if (!c)
        return rects;
    xcb_shape_query_extents_reply_t *extents =
        xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, xcb_window_t(window->winId())), nullptr);
    // The extents are asked first because the server answers a rectangle query on an unshaped
    // window with its whole rectangle, which could not be told from a real shape.
    const bool shaped = extents && extents->bounding_shaped;
    std::free(extents);
    if (!shaped)
        return rects;
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply)
        return rects;
    const xcb_rectangle_t *list = xcb_shape_get_rectangles_rectangles(reply);
    // The rectangles are returned in the server's pixels; they are not scaled back to the window's
    // points.
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        rects << QRect(list[i].x, list[i].y, list[i].width, list[i].height);
    std::free(reply);
    return rects;
}

} // namespace FloatingPanel

void FloatingPanel::keepPlaced(QWindow *window, std::function<QRect()> placed)
{
    struct Keeper {
        std::function<QRect()> placed;
        int moves = 0; // undone since the last show
    };
    // Shared by the lambdas below, so the count and the callback live as long as the window's
    // connections do.
    auto keeper = std::make_shared<Keeper>(Keeper{std::move(placed)});
    const auto back = [window, keeper] {
        // Waits until the current event has been handled before moving the window, and with the
        // window as context the call is dropped if the window is deleted first.
        QTimer::singleShot(0, window, [window, keeper] {
            const QRect where = keeper->placed();
            // An empty rectangle from the callback means no wish, and the window stays put. After
            // five corrections in one show the manager's placement stands until the window is
            // shown again.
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

struct FloatingPanel::CompositorWatch::X {
    xcb_connection_t *connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    // The server assigns extension event codes at run time, so XFixes events are recognised as
    // this base plus their offset.
    uint8_t firstEvent = 0;
    QSocketNotifier *notifier = nullptr;
};

FloatingPanel::CompositorWatch *FloatingPanel::CompositorWatch::instance()
{
    static CompositorWatch *watch = new CompositorWatch; // lives as long as the application
    return watch;
}

FloatingPanel::CompositorWatch::CompositorWatch()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and that object still has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // The selection is per screen: screen 0 gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t selection = atom(c, name.constData());
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    m_compositing = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    // Without XFixes there are no change reports: m_x stays null, and compositing() keeps the
    // answer found just above.
    if (!xfixes || !xfixes->present) {
        xcb_disconnect(c);
        return;
    }
    // XFixes expects a client to announce its version before other requests. The reply is of no
    // interest but has to be freed.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && roots.rem > 1; ++i)
        xcb_screen_next(&roots);
    const xcb_window_t root = roots.data->root;
    // Covers the three ways ownership changes: a new owner is set, the owner's window is
    // destroyed, or its client disconnects.
    xcb_xfixes_select_selection_input(c, root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    m_x = new X{c, selection, xfixes->first_event, nullptr};
    m_x->notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_x->notifier, &QSocketNotifier::activated, this, &CompositorWatch::drain);
}

FloatingPanel::CompositorWatch::~CompositorWatch()
{
    if (!m_x)
        return;
    // The notifier goes before the connection, whose descriptor it watches and which
    // xcb_disconnect closes.
    delete m_x->notifier;
    xcb_disconnect(m_x->connection);
    delete m_x;
}

void FloatingPanel::CompositorWatch::drain()
{
    if (!m_x)
        return;
    // Holds the last owner state of the batch. If one compositor leaves and another takes over
    // within a batch, the value ends as it began and no signal is sent.
    std::optional<bool> now;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        if ((event->response_type & 0x7f) == m_x->firstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
            if (notify->selection == m_x->selection)
                now = notify->owner != XCB_WINDOW_NONE;
        }
        free(event);
    }
    // A broken connection's descriptor stays readable and would wake this method without end, so
    // everything is torn down. The last known state remains, and a null m_x marks the watch as
    // finished.
    if (xcb_connection_has_error(m_x->connection)) {
        delete m_x->notifier;
        xcb_disconnect(m_x->connection);
        delete m_x;
        m_x = nullptr;
    }
    if (now && *now != m_compositing) {
        m_compositing = *now;
        Q_EMIT changed(m_compositing);
    }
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
    // Asks the server afresh on each call over Qt's connection, independently of what
    // CompositorWatch has recorded.
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    return owned;
}

#include "moc_FloatingPanel.cpp"
