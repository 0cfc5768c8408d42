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

// This computer's own stores the reminders connector reads: the same folder
// sources the calendar connector uses.
struct MacSources {
    std::shared_ptr<CalendarSources> calendars;
    static std::shared_ptr<MacSources> shared();
};
