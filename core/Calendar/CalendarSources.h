#pragma once
// What every calendar and reminders connector of one process shares: the
// cache of fetched feeds, the last snapshot of each changes monitor, and one
// source per calendar folder.

#include "Calendar/CalendarEvent.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <map>
#include <memory>
#include <mutex>

class CalendarFeedCache;
class CalendarFolderSource;
class DockBadgeMemory;
class DockBadgeSource;
class MailScripting;

// The start of every event a changes monitor listed at its last check, and
// the end of the window it read.
class CalendarChanges {
public:
    struct Snapshot {
        QHash<QString, QDateTime> starts;
        QDateTime until;
        Snapshot() = default;
        Snapshot(const QList<CalendarEvent> &listed, QDateTime until);
    };
    std::optional<Snapshot> snapshot(const QString &monitor) const;
    // Holds the new snapshot and hands back the one held before, in one step.
    std::optional<Snapshot> replace(Snapshot snapshot, const QString &monitor);

private:
    mutable std::mutex m_lock;
    QHash<QString, Snapshot> m_snapshots;
};

struct CalendarSources {
    std::shared_ptr<CalendarFeedCache> feeds;
    std::shared_ptr<CalendarChanges> changes;

    CalendarSources();
    // The one source of a folder (or .ics file) for this process.
    std::shared_ptr<CalendarFolderSource> folder(const QString &path);
    // The sources of a process that made none of its own.
    static std::shared_ptr<CalendarSources> shared();

private:
    std::mutex m_lock;
    std::map<QString, std::shared_ptr<CalendarFolderSource>> m_folders;
};

// This computer's own sources, handed to the reminders, taskbar badges and
// mail-app connectors: the same folder sources the calendar connector uses,
// the badge counts heard (with what each monitor saw last) and the mail
// app's scripting. A member left empty is what a process without its own
// gets (the command line hears no badges; no mail app runs here). Two
// registries made from one container share all of it.
struct MacSources {
    std::shared_ptr<CalendarSources> calendars;
    std::shared_ptr<const DockBadgeSource> dock;
    std::shared_ptr<DockBadgeMemory> dockMemory;
    std::shared_ptr<const MailScripting> mail;
    static std::shared_ptr<MacSources> shared();
};
