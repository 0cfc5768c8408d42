#pragma once
// The status-bar item: the tray icon and its menu of everyday commands
// (welcome, tour, settings, check all, acknowledge all, mute, the watches
// folder, quit). The mute entries are rebuilt each time the menu opens.

#include "Shell/MuteMenu.h"
#include "platform/Desktop/Tray.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QAction;
class QIcon;
class QMenu;
class WatchCenter;

class StatusItemController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openFolder;
        std::function<void()> openSettings;
        // None: the entry is not shown.
        std::function<void()> welcome;
        std::function<void()> tour;
        std::function<void()> quit;
    };

    // `tray` may be null (tests read the menu alone).
    StatusItemController(WatchCenter *center, Actions actions, std::unique_ptr<Tray> tray, QObject *parent = nullptr);
    ~StatusItemController() override;

    QMenu *menu() const { return m_menu.get(); }
    Tray *tray() const { return m_tray.get(); }
    // The refresh the menu runs as it opens; `now` is the current time.
    void menuNeedsUpdate(const QDateTime &now);

    void checkAll();
    void acknowledgeAll();

    // The tray's image: our own mark, or an empty square of `size`.
    static QIcon icon(int size);

private:
    QPointer<WatchCenter> m_center;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<Tray> m_tray;
    MuteMenu m_muteMenu;
    QList<QAction *> m_muteItems;
    QAction *m_beforeMute = nullptr;
};
