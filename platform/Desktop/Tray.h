#pragma once
// The status-bar item: a tray icon with a menu. QSystemTrayIcon speaks
// StatusNotifierItem where a watcher runs on the session bus and XEmbed
// elsewhere; stock GNOME shows neither, so every tray command is also
// reachable from the edge bar.

#include <QtCore/QString>

#include <functional>
#include <memory>

class QIcon;
class QMenu;

class Tray {
public:
    virtual ~Tray() = default;
    // The menu stays owned by the caller. `aboutToShow` runs each time it opens.
    virtual void show(const QIcon &icon, QMenu *menu, const QString &toolTip) = 0;
    // A short notice beside the icon; `clicked` runs when the user clicks it.
    virtual void notify(const QString &title, const QString &text, std::function<void()> clicked) = 0;
    virtual bool isAvailable() const = 0;
};

std::unique_ptr<Tray> systemTray();
