#include "platform/Desktop/PointerMotionWatch.h"

#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

// A Wayland compositor shows an X client the pointer only while it is over
// an X window: raw motion elsewhere never arrives.
bool waylandSession()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
}

struct EventMask {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
};

} // namespace

struct PointerMotionWatch::X {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t opcode = 0;
};

PointerMotionWatch::PointerMotionWatch(QObject *parent) : QObject(parent)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || waylandSession())
        return;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_input_id);
    bool two = false;
    if (extension && extension->present) {
        xcb_input_xi_query_version_reply_t *version =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        two = version && version->major_version >= 2;
        std::free(version);
    }
    if (!two) {
        xcb_disconnect(c);
        return;
    }
    m_x = new X{c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, extension->major_opcode};
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PointerMotionWatch::drain);
}

PointerMotionWatch::~PointerMotionWatch()
{
    if (m_x) {
        xcb_disconnect(m_x->connection);
        delete m_x;
    }
}

void PointerMotionWatch::setWatching(bool watching)
{
    if (!m_x || watching == m_watching)
        return;
    m_watching = watching;
    select(watching, watching);
}

void PointerMotionWatch::select(bool on, bool wait)
{
    // Master devices only: each slave's event comes again through its master.
    // Plain motion on the root window arrives only while no window under the
    // pointer takes it, but then it reports a warp too.
    constexpr std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
        | XCB_INPUT_XI_EVENT_MASK_MOTION;
    EventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? bits : 0u};
    xcb_connection_t *c = m_x->connection;
    if (!wait) {
        xcb_input_xi_select_events(c, m_x->root, 1, &mask.head);
        xcb_flush(c);
        return;
    }
    // The round trip reads whatever came before the answer into the queue,
    // where the socket notifier never sees it: motion from before the
    // selection took hold is old news (the caller looks at the pointer
    // next), so it is dropped.
    if (xcb_generic_error_t *error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_x->root, 1, &mask.head)))
        std::free(error);
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(c))
        std::free(event);
    if (xcb_connection_has_error(c))
        lost();
}

void PointerMotionWatch::drain()
{
    if (!m_x)
        return;
    bool motion = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            motion = motion
                || (generic->extension == m_x->opcode
                    && (generic->event_type == XCB_INPUT_RAW_MOTION || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS
                        || generic->event_type == XCB_INPUT_MOTION));
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_x->connection)) {
        lost();
        // Whoever waits for motion must look at the pointer itself now.
        Q_EMIT moved();
        return;
    }
    if (motion && m_watching)
        Q_EMIT moved();
}

// The display went away: no more events will come.
void PointerMotionWatch::lost()
{
    // Called from the notifier's own signal at times.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    xcb_disconnect(m_x->connection);
    delete m_x;
    m_x = nullptr;
    m_watching = false;
}

#include "moc_PointerMotionWatch.cpp"
