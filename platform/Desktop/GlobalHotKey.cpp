/*
 * Registers a passive grab for one key combination with the X server and runs a callback when it
 * is pressed, whichever window has the focus. The first grab() borrows Qt's X connection, installs
 * the object as a native event filter and leaves the work to grabNow(). From then on
 * nativeEventFilter() drives everything: key presses are matched against the grabbed key codes,
 * and a mapping change releases and renews the grab. The key codes and Num Lock mask kept in X tie
 * these together, since releasing and matching must use the values that were grabbed.
 */
#include "platform/Desktop/GlobalHotKey.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

constexpr std::uint32_t numLockKeysym = 0xff7f;
constexpr std::uint8_t badAccess = 10;

// The modifier bit Num Lock sets on this keyboard (Mod2 on most).
std::uint16_t numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    // Both this list and the mapping reply are allocated by xcb and freed here; the list ends with
    // XCB_NO_SYMBOL.
    xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(symbols, numLockKeysym);
    if (!numLock)
        return XCB_MOD_MASK_2;
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t *reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply holds eight rows of perModifier key codes, one row per modifier bit. A Num
        // Lock code in row 4 gives 1 << 4 = 16, which is Mod2; a found mask ends the search after
        // its row.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                for (const xcb_keycode_t *k = numLock; *k != XCB_NO_SYMBOL; ++k)
                    if (codes[modifier * perModifier + i] == *k)
                        mask = std::uint16_t(1u << modifier);
        std::free(reply);
    }
    std::free(numLock);
    return mask ? mask : XCB_MOD_MASK_2;
}

} // namespace

struct GlobalHotKey::X {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;
    QList<xcb_keycode_t> codes;
    std::uint16_t numLock = XCB_MOD_MASK_2;
};

GlobalHotKey::GlobalHotKey(std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action, QObject *parent)
    : QObject(parent), m_keysym(keysym), m_modifiers(modifiers), m_action(std::move(action))
{
}

GlobalHotKey::~GlobalHotKey()
{
    if (m_x) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrab();
        xcb_key_symbols_free(m_x->symbols);
        delete m_x;
    }
}

GlobalHotKey::State GlobalHotKey::grab()
{
    // A repeated call only reports the state, even after a refusal; without an X11 connection m_x
    // stays null, so a later call tries again.
    if (m_x)
        return m_state;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return m_state = State::unavailable;
    m_x = new X;
    m_x->connection = x11->connection();
    m_x->root = xcb_setup_roots_iterator(xcb_get_setup(m_x->connection)).data->root;
    m_x->symbols = xcb_key_symbols_alloc(m_x->connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return m_state = grabNow();
}

GlobalHotKey::State GlobalHotKey::grabNow()
{
    m_x->numLock = numLockMask(m_x->connection, m_x->symbols);
    m_x->codes.clear();
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_x->symbols, m_keysym)) {
        for (const xcb_keycode_t *k = codes; *k != XCB_NO_SYMBOL; ++k)
            if (!m_x->codes.contains(*k))
                m_x->codes << *k;
        std::free(codes);
    }
    if (m_x->codes.isEmpty())
        return State::unavailable;
    // With Control and Mod1 (4 | 8 = 12) and Num Lock on Mod2 (16), the masks grabbed are 12, 14,
    // 28 and 30.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, m_x->numLock, std::uint16_t(XCB_MOD_MASK_LOCK | m_x->numLock)};
    QList<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : std::as_const(m_x->codes))
        for (const std::uint16_t lock : locks)
            cookies << xcb_grab_key_checked(m_x->connection, 1, m_x->root, m_modifiers | lock, code,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    for (const xcb_void_cookie_t cookie : std::as_const(cookies))
        if (xcb_generic_error_t *error = xcb_request_check(m_x->connection, cookie)) {
            taken = taken || error->error_code == badAccess;
            std::free(error);
        }
    if (taken) {
        // Half a combination is no use, and what we did get is someone else's key.
        ungrab();
        return State::taken;
    }
    return State::grabbed;
}

void GlobalHotKey::ungrab()
{
    if (!m_x)
        return;
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, m_x->numLock, std::uint16_t(XCB_MOD_MASK_LOCK | m_x->numLock)};
    for (const xcb_keycode_t code : std::as_const(m_x->codes))
        for (const std::uint16_t lock : locks)
            xcb_ungrab_key(m_x->connection, code, m_x->root, m_modifiers | lock);
    xcb_flush(m_x->connection);
}

bool GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_x || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
        xcb_refresh_keyboard_mapping(m_x->symbols, mapping);
        if (m_state == State::grabbed) {
            // Released first, because grabNow() overwrites the codes and the Num Lock mask that
            // ungrab() needs to name the old grabs.
            ungrab();
            m_state = grabNow();
        }
        return false;
    }
    if (type != XCB_KEY_PRESS || m_state != State::grabbed)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Control, Mod1 and Num Lock together give 28, and clearing 2 and 16 leaves 12. The 0xff drops
    // the pointer button bits above the modifiers. m_modifiers must hold no lock bit itself, or
    // nothing would match.
    const std::uint16_t mods = press->state & ~(XCB_MOD_MASK_LOCK | m_x->numLock) & 0xff;
    if (press->event != m_x->root || mods != m_modifiers || !m_x->codes.contains(press->detail))
        return false;
    if (m_action)
        m_action();
    // Accepted here, so Qt does not handle the press as well.
    return true;
}

#include "moc_GlobalHotKey.cpp"
