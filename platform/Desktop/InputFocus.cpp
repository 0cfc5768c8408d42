/*
 * Asks the X server directly for the focus window and compares it with the given window's id,
 * falling back to Qt's active state without an X connection.
 */
#include "platform/Desktop/InputFocus.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace InputFocus {

bool holds(QWindow *window)
{
    // winId() below would create a native window that does not exist yet.
    if (!window || !window->handle())
        return false;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return window->isActive();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool held = reply && reply->focus == xcb_window_t(window->winId());
    std::free(reply);
    return held;
}

} // namespace InputFocus
