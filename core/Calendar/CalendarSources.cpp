/*
 * Keeps the state that calendar connectors share within a process. Folder sources are made on
 * first request and then handed out again under a normalised path, while change snapshots are held
 * per monitor and swapped under a lock. Callers hold shared pointers, so a source lives on while
 * anyone uses it.
 */
#include "Calendar/CalendarSources.h"

#include "Calendar/CalendarFeed.h"
#include "Calendar/CalendarFolder.h"

#include <QtCore/QDir>

CalendarChanges::Snapshot::Snapshot(const QList<CalendarEvent> &listed, QDateTime until) : until(std::move(until))
{
    for (const CalendarEvent &event : listed) {
        const QString id = event.id();
        // When an id occurs twice, the first start listed is kept.
        if (!starts.contains(id))
            starts.insert(id, event.start);
    }
}

std::optional<CalendarChanges::Snapshot> CalendarChanges::snapshot(const QString &monitor) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_snapshots.constFind(monitor);
    if (found == m_snapshots.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<CalendarChanges::Snapshot> CalendarChanges::replace(Snapshot snapshot, const QString &monitor)
{
    std::lock_guard guard(m_lock);
    std::optional<Snapshot> before;
    const auto found = m_snapshots.constFind(monitor);
    if (found != m_snapshots.constEnd())
        before = *found;
    // The old snapshot is copied out first because insert overwrites it; one lock spans both
    // steps, so two checks cannot get the same predecessor.
    m_snapshots.insert(monitor, std::move(snapshot));
    return before;
}

CalendarSources::CalendarSources()
    : feeds(std::make_shared<CalendarFeedCache>()), changes(std::make_shared<CalendarChanges>())
{
}

std::shared_ptr<CalendarFolderSource> CalendarSources::folder(const QString &path)
{
    const QString expanded = path.startsWith(QLatin1String("~/")) ? QDir::homePath() + path.mid(1) : path;
    // Relative paths count from the home folder, not the working directory. Cleaning makes
    // "~/a/../b" and "~/b" one key, hence one source.
    const QString key = QDir::cleanPath(QDir::isRelativePath(expanded) ? QDir::home().absoluteFilePath(expanded) : expanded);
    std::lock_guard guard(m_lock);
    auto &source = m_folders[key];
    if (!source)
        source = std::make_shared<CalendarFolderSource>(key);
    return source;
}

std::shared_ptr<CalendarSources> CalendarSources::shared()
{
    static const std::shared_ptr<CalendarSources> sources = std::make_shared<CalendarSources>();
    return sources;
}

std::shared_ptr<MacSources> MacSources::shared()
{
    static const std::shared_ptr<MacSources> sources = std::make_shared<MacSources>(MacSources{CalendarSources::shared(), nullptr, nullptr, nullptr});
    return sources;
}
