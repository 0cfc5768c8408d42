#pragma once
// Driving the inbox window on the test display as a user would: waiting on
// the event loop, xdotool's keys and clicks, and finding drawn items.

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <atomic>
#include <functional>
#include <memory>

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

void key(const char *keys)
{
    xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

QQuickItem *item(QQuickView *view, const char *name)
{
    return view->rootObject() ? view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

// Down the items as drawn, for those a repeater made.
QQuickItem *drawn(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = drawn(child, name))
            return found;
    return nullptr;
}

// The first visible item of that name, as drawn.
QQuickItem *shown(QQuickItem *from, const QString &name)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = shown(child, name))
            return found;
    return nullptr;
}

// Until the window has drawn a frame from now on: the positioners and
// layouts place their items (polish) only for the next frame, so an item
// just made or moved is where the screen shows it only after that.
bool drawnFrame(QQuickWindow *window)
{
    auto swapped = std::make_shared<std::atomic<bool>>(false);
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; },
                                             Qt::DirectConnection);
    window->update();
    const bool drawn = waitFor([&] { return swapped->load(); });
    QObject::disconnect(connection);
    return drawn;
}

// A click with the pointer in the middle of the item, where the screen shows it.
void click(QQuickItem *item)
{
    drawnFrame(item->window());
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace
