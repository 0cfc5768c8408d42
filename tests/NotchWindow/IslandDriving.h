#pragma once
// What the island's window tests share: finding the island's window and a
// shown item in it, clicking through the X server, and reading back the
// input shape the X server holds.

#include "Notch/NotchViewModel.h"
#include "AppSupport/PrivateDesktop.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <fcntl.h>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace IslandDriving {

// The first visible item of that name, depth first.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The island's window among the application's shown windows.
inline QQuickView *islandView()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *view = qobject_cast<QQuickView *>(window))
            if (view->isVisible() && view->rootObject()
                && view->rootObject()->property("island").value<NotchViewModel *>())
                return view;
    return nullptr;
}

// A click at a point of the screen, as a user's.
inline void click(QPoint at)
{
    TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                     QString::number(at.y()), QStringLiteral("click"),
                                                     QStringLiteral("1")});
}

// The window's input shape as the X server holds it.
inline QList<QRect> inputShape(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    auto cookie = xcb_shape_get_rectangles(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT);
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(c, cookie, nullptr);
    QList<QRect> rects;
    if (!reply)
        return rects;
    const xcb_rectangle_t *list = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        rects << QRect(list[i].x, list[i].y, list[i].width, list[i].height);
    std::free(reply);
    return rects;
}

using AppTestSupport::PrivateDesktop;
using AppTestSupport::onPrivateDesktop;

} // namespace IslandDriving
