/*
 * Reports which window is active on X11 and whether it covers a given screen. The constructor
 * opens a separate X connection and listens for property changes on the root and on the active
 * window; drain turns these into one changed() signal per batch. The signal carries no data:
 * fullScreenOn and activeWindow query the server anew each time. When there is no usable
 * connection m_x is null, and the queries then answer false or none.
 */
#include "platform/Desktop/FullScreenWatcher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

struct FullScreenWatcher::X {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active = 0, state = 0, fullScreen = 0, pid = 0;
    // The window whose property changes are currently selected, or 0 for none.
    xcb_window_t followed = 0;
};

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// The values of a 32-bit property (windows, atoms, cardinals).
QList<quint32> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QList<quint32> values;
    // Reads at most 1024 values of 32 bits. A vanished window, a missing property or another type
    // gives an empty list, which is why callers take value(0) and treat 0 as absent.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes, hence the division by four.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    std::free(reply);
    return values;
}

} // namespace

FullScreenWatcher::FullScreenWatcher(QObject *parent) : QObject(parent)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_x = new X;
    m_x->connection = c;
    m_x->root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_x->active = internAtom(c, "_NET_ACTIVE_WINDOW");
    m_x->state = internAtom(c, "_NET_WM_STATE");
    m_x->fullScreen = internAtom(c, "_NET_WM_STATE_FULLSCREEN");
    m_x->pid = internAtom(c, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window manager publishes the active window as a property of the root, so listening there
    // tells of each switch.
    xcb_change_window_attributes(c, m_x->root, XCB_CW_EVENT_MASK, &mask);
    const QList<quint32> active = cardinals(c, m_x->root, m_x->active, XCB_ATOM_WINDOW);
    follow(active.value(0));
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FullScreenWatcher::drain);
}

FullScreenWatcher::~FullScreenWatcher()
{
    if (!m_x)
        return;
    delete m_notifier;
    xcb_disconnect(m_x->connection);
    delete m_x;
}

// The active window's own state changes (entering or leaving full screen)
// come as property changes on it: only the active one is listened to.
void FullScreenWatcher::follow(quint32 window)
{
    // Covers the start too: with no active window the id is 0, equal to the initial value, and
    // nothing is sent.
    if (!m_x || window == m_x->followed)
        return;
    xcb_connection_t *c = m_x->connection;
    // Event masks are kept per client, so clearing ours takes nothing from the window's owner or
    // other listeners.
    const uint32_t none = 0, mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Another client's window: a gone window answers with an error, which
    // the drain below reads and drops.
    if (m_x->followed)
        xcb_change_window_attributes(c, m_x->followed, XCB_CW_EVENT_MASK, &none);
    if (window)
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    m_x->followed = window;
    // Requests are buffered; without the flush the new mask might not reach the server before
    // control returns to the event loop.
    xcb_flush(c);
}

void FullScreenWatcher::drain()
{
    if (!m_x)
        return;
    bool changedNow = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_x->root && notify->atom == m_x->active) {
                // Moves the listening to the new active window at once, so that the state changes
                // tested below are the right window's.
                follow(cardinals(m_x->connection, m_x->root, m_x->active, XCB_ATOM_WINDOW).value(0));
                changedNow = true;
            } else if (notify->window == m_x->followed && notify->atom == m_x->state) {
                changedNow = true;
            }
        }
        std::free(event);
    }
    // Once the connection is lost its descriptor stays readable, so the notifier must go or it
    // would keep firing. The return skips the signal even if a change was seen in this batch.
    if (xcb_connection_has_error(m_x->connection)) {
        delete m_notifier;
        m_notifier = nullptr;
        xcb_disconnect(m_x->connection);
        delete m_x;
        m_x = nullptr;
        return;
    }
    if (changedNow)
        Q_EMIT changed();
}

std::optional<FullScreenWatcher::Window> FullScreenWatcher::activeWindow() const
{
    if (!m_x)
        return std::nullopt;
    xcb_connection_t *c = m_x->connection;
    const xcb_window_t id = cardinals(c, m_x->root, m_x->active, XCB_ATOM_WINDOW).value(0);
    if (!id)
        return std::nullopt;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    // A window's own geometry is relative to its parent, often the manager's frame, so its corner
    // 0,0 is translated to the root to get a screen position.
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, m_x->root, 0, 0), nullptr);
    std::optional<Window> window;
    // The window can vanish between the requests; either reply is then null and the answer is
    // none.
    if (geometry && origin) {
        window = Window{};
        window->id = id;
        window->frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        window->fullScreen = cardinals(c, id, m_x->state, XCB_ATOM_ATOM).contains(m_x->fullScreen);
        window->pid = cardinals(c, id, m_x->pid, XCB_ATOM_CARDINAL).value(0);
    }
    std::free(geometry);
    std::free(origin);
    return window;
}

bool FullScreenWatcher::fills(const Window &window, const QRect &screen, qint64 ownPid, const QList<quint32> &ownWindows)
{
    // A pid of 0 means the window did not state one, so it is not compared; the id list still
    // catches the application's own windows.
    if (screen.isEmpty() || (window.pid && window.pid == ownPid) || ownWindows.contains(window.id))
        return false;
    // With the state set, the centre decides which screen it is on: a 1920 by 1080 frame at 1920,0
    // has its centre at 2879,539 and counts for the right-hand screen of two. The frame is in root
    // pixels, so the screen rectangle has to be in the same units.
    if (window.fullScreen)
        return screen.contains(window.frame.center());
    // Windows without the state count when each edge and size is within 4 pixels: on a 1080 high
    // screen a height of 1077 passes, while 1040, leaving room for a taskbar, does not.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
    return near(window.frame.left(), screen.left()) && near(window.frame.top(), screen.top())
        && near(window.frame.width(), screen.width()) && near(window.frame.height(), screen.height());
}

bool FullScreenWatcher::fullScreenOn(const QRect &screen) const
{
    const std::optional<Window> window = activeWindow();
    if (!window)
        return false;
    QList<quint32> own;
    for (QWindow *mine : QGuiApplication::allWindows())
        if (mine->handle())
            own << quint32(mine->winId());
    return fills(*window, screen, QCoreApplication::applicationPid(), own);
}

#include "moc_FullScreenWatcher.cpp"
