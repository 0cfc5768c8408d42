#pragma once
// The menu entries that mute all alerts for a while or end a running mute.
// The tray menu rebuilds them each time it opens, so the time left in
// "End Mute (…)" is the one at that moment.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>

class QAction;
class QObject;
class WatchCenter;

class MuteMenu {
public:
    explicit MuteMenu(WatchCenter *center) : m_center(center) {}

    // "Mute Alerts" with its submenu of lengths, and "End Mute (… left)" while
    // a mute runs past `now`. The actions belong to `owner`.
    QList<QAction *> items(const QDateTime &now, QObject *owner) const;

    // The chosen length's index in QuietPeriod::mutes(); an index out of
    // range does nothing.
    void mute(int index) const;
    void endMute() const;

private:
    QPointer<WatchCenter> m_center;
};
