/*
 * Presents a folder of .ics files, or a single such file, as calendars and reminder lists. Each
 * query lists the files afresh through collections(), which first checks the path and the access,
 * and takes their parsed content from items(). That content is cached per file under a mutex and
 * reused while size and modification time stay the same. Events of one calendar are merged before
 * they are expanded, whereas to-dos are turned into reminders file by file. The watcher adds newly
 * found paths on every change before it tells the listener.
 */
#include "Calendar/CalendarFolder.h"

#include "Calendar/ICSRecurrence.h"
#include "Support/StoredFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>

#include <algorithm>

namespace {

// 20 times 1024 times 1024 bytes, for each calendar file and also for the small name file.
constexpr qint64 maximumFileBytes = 20971520;
// Counts files and folders together; rewatch() leaves paths beyond it unwatched, though queries
// still read them.
constexpr int maximumWatchedFiles = 4000;

bool isICS(const QFileInfo &info)
{
    return info.isFile() && info.suffix().compare(QLatin1String("ics"), Qt::CaseInsensitive) == 0;
}

// The first line of a small text file beside the items, trimmed.
std::optional<QString> firstLine(const QString &path)
{
    // Never a FIFO (an open that could block) or a file past the limit.
    const StoredFile::Loaded loaded = StoredFile::loadFollowingLinks(path, maximumFileBytes);
    if (!loaded.bytes)
        return std::nullopt;
    // Looks at no more than the first 4096 bytes, so a longer line is cut. Trimming also removes
    // the carriage return of a Windows line end.
    const QString line = QString::fromUtf8(loaded.bytes->left(4096)).section(u'\n', 0, 0).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

QStringList icsFiles(const QString &folder)
{
    QStringList files;
    // Sorting by name gives the files a steady order, which decides whose to-do is found first
    // when two share an id.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (isICS(entry) && !entry.fileName().startsWith(u'.'))
            files.append(entry.absoluteFilePath());
    }
    return files;
}

// The bytes of a file that stays the same while it is read: a file replaced
// or written meanwhile is read again, at most three times.
std::optional<QByteArray> steadyRead(const QString &path, qint64 &size, QDateTime &modified)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QFileInfo before(path);
        // The type is tested before opening, since opening a pipe could block.
        if (!before.isFile() || before.size() > maximumFileBytes)
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Asking for one byte more than allowed reveals a file that grew past the limit after its
        // size was checked.
        QByteArray bytes = file.read(maximumFileBytes + 1);
        if (bytes.size() > maximumFileBytes)
            return std::nullopt;
        // A new QFileInfo is needed because an existing one keeps the values it has already read,
        // and would hide a change.
        const QFileInfo after(path);
        // The byte count must match too, which catches a read that ended early. The size and time
        // handed back thus belong to exactly these bytes.
        if (after.size() == before.size() && after.lastModified() == before.lastModified() && bytes.size() == after.size()) {
            size = after.size();
            modified = after.lastModified();
            return bytes;
        }
    }
    // A file that changed during all three attempts gives nothing and is tried again at the next
    // query.
    return std::nullopt;
}

// Accepts http and https links with a host. Anything else, such as a mail link, leaves the
// reminder without a link but does not drop the reminder.
std::optional<QUrl> webLink(const ICSParser::Component &todo)
{
    const ICSParser::Property *url = todo.first(QStringLiteral("URL"));
    if (!url)
        return std::nullopt;
    const QUrl link(url->value.trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || link.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return link;
}

} // namespace

// Cleaning removes a trailing slash. With it, QFileInfo would report an empty file name, and that
// name is the id of the calendar formed by the folder's own files.
CalendarFolderSource::CalendarFolderSource(QString path, QTimeZone timeZone, std::function<QDateTime()> now)
    : m_path(QDir::cleanPath(std::move(path))), m_timeZone(std::move(timeZone)), m_now(std::move(now))
{
}

CalendarFolderSource::~CalendarFolderSource() = default;

QString CalendarFolderSource::account()
{
    return QStringLiteral("On this computer");
}

QString CalendarFolderSource::changeNotification()
{
    return QStringLiteral("quenlark.calendarFolderChanged");
}

// A missing path counts as full access here; checkExists() reports it with a clearer sentence. A
// folder needs the execute permission as well, because without it the files inside cannot be
// reached.
CalendarAccess CalendarFolderSource::access() const
{
    const QFileInfo info(m_path);
    if (info.exists() && !info.isReadable())
        return CalendarAccess::denied;
    if (info.isDir() && !info.isExecutable())
        return CalendarAccess::denied;
    return CalendarAccess::full;
}

// Turns the exception of checkExists() into its sentence. Permissions are not looked at, so a
// folder that exists but cannot be read gives no problem here.
std::optional<QString> CalendarFolderSource::problem(bool reminders) const
{
    try {
        checkExists(reminders);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

// The flag changes the wording and the error type, not the test: either way a folder or a single
// .ics file will do.
void CalendarFolderSource::checkExists(bool reminders) const
{
    const QFileInfo info(m_path);
    if (info.isDir() || isICS(info))
        return;
    const QString what = reminders ? QStringLiteral("The reminders folder ") : QStringLiteral("The calendar folder ");
    const QString sentence = info.exists()
        ? what + m_path + QStringLiteral(" is neither a folder nor an .ics file.")
        : what + m_path + QStringLiteral(" does not exist. Pick the folder your calendar tool keeps in sync.");
    if (reminders)
        throw RemindersError::invalid(sentence);
    throw CalendarError::invalid(sentence);
}

// Returns null for a file that is gone, too large, changing or not a calendar, and callers skip
// it. The lock covers the lookup and the store but not the parsing, so two threads may parse the
// same file at once; each returns its own result and the later store stays. Failures are not
// remembered, so such a file is read again at each query.
std::shared_ptr<const CalendarFolderSource::FileItems> CalendarFolderSource::items(const QString &file) const
{
    const QFileInfo info(file);
    {
        std::lock_guard guard(m_lock);
        const auto found = m_files.find(file);
        if (found != m_files.end() && found->second->size == info.size() && found->second->modified == info.lastModified())
            return found->second;
    }
    auto made = std::make_shared<FileItems>();
    // Size and time come from the read itself and not from the earlier look at the file; otherwise
    // new bytes could be cached under an old stamp.
    const std::optional<QByteArray> bytes = steadyRead(file, made->size, made->modified);
    if (!bytes)
        return nullptr;
    try {
        const QList<ICSParser::Component> blocks = ICSParser::components(QString::fromUtf8(*bytes));
        const ICSParser::Component *block = ICSCalendar::calendarBlock(blocks);
        if (!block)
            return nullptr;
        made->calendar = std::make_shared<const ICSCalendar>(ICSCalendar::from(*block));
        for (const ICSParser::Component &child : block->children) {
            // To-dos are kept as raw components; reminders() interprets them, because that needs
            // the zone and the collection they are listed under.
            if (child.name == QLatin1String("VTODO"))
                made->todos.append(child);
        }
    } catch (const CalendarFeedError &) {
        // A file that does not read (or is being written) counts as absent.
        return nullptr;
    }
    std::lock_guard guard(m_lock);
    m_files[file] = made;
    return made;
}

QList<CalendarFolderSource::Collection> CalendarFolderSource::collections(bool reminders) const
{
    // The existence check comes first because access() answers full for a missing path, which
    // would then look like an empty calendar.
    checkExists(reminders);
    if (reminders)
        throwUnlessRemindersFull(access());
    else
        throwUnlessFull(access());
    QList<Collection> result;
    // An empty folder argument stands for a single file. The title then comes from the calendar
    // name inside it, while a folder takes its title from the "displayname" file; without either,
    // the id is shown.
    auto add = [&](const QString &id, const QString &folder, const QStringList &files) {
        Collection collection{id, id, files, false, false};
        if (!folder.isEmpty()) {
            if (const std::optional<QString> name = firstLine(folder + QStringLiteral("/displayname")))
                collection.title = *name;
        }
        for (const QString &file : files) {
            const std::shared_ptr<const FileItems> read = items(file);
            if (!read)
                continue;
            // Events that could not be read count as events too, so a calendar with nothing but
            // damaged ones is still offered as a calendar.
            collection.hasEvents = collection.hasEvents || !read->calendar->events.isEmpty() || read->calendar->unreadable > 0;
            collection.hasTasks = collection.hasTasks || !read->todos.isEmpty();
            if (folder.isEmpty() && read->calendar->name)
                collection.title = *read->calendar->name;
        }
        result.append(collection);
    };
    const QFileInfo root(m_path);
    if (root.isFile()) {
        // The id is the file name without its last suffix: "team.old.ics" becomes "team.old".
        add(root.completeBaseName(), QString(), {root.absoluteFilePath()});
        return result;
    }
    const QStringList own = icsFiles(m_path);
    // Files lying directly in the folder form one collection named after it. Without such files it
    // is left out, while a subfolder is listed even when empty.
    if (!own.isEmpty())
        add(root.fileName(), m_path, own);
    const QFileInfoList folders = QDir(m_path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Goes one level deep: .ics files in folders below these are not found.
    for (const QFileInfo &folder : folders) {
        if (folder.fileName().startsWith(u'.'))
            continue;
        add(folder.fileName(), folder.absoluteFilePath(), icsFiles(folder.absoluteFilePath()));
    }
    return result;
}

QList<CalendarInfo> CalendarFolderSource::calendars() const
{
    QList<CalendarInfo> result;
    for (const Collection &collection : collections(false)) {
        // A collection with nothing in it appears both here and in reminderLists(), as its kind is
        // not known yet. One that holds only to-dos is left out here.
        if (collection.hasEvents || !collection.hasTasks)
            result.append({collection.id, collection.title, account()});
    }
    return result;
}

QList<CalendarEvent> CalendarFolderSource::events(const QDateTime &from, const QDateTime &to,
                                                  const std::optional<QStringList> &calendars) const
{
    QList<CalendarEvent> result;
    for (const Collection &collection : collections(false)) {
        if (calendars && !calendars->contains(collection.id))
            continue;
        // The items of one calendar expand together, so an occurrence moved
        // in a file of its own still replaces its series' one.
        auto merged = std::make_shared<ICSCalendar>();
        for (const QString &file : collection.files) {
            // This normally hits the cache that collections() has just filled. It can still give
            // null if the file changed in between.
            const std::shared_ptr<const FileItems> read = items(file);
            if (!read)
                continue;
            // Events are copied into a calendar of their own, since the cached ones are const and
            // shared with other threads.
            merged->events += read->calendar->events;
            // The zones have to come along, because the expansion sees nothing but the merged
            // calendar.
            for (auto it = read->calendar->zones.cbegin(); it != read->calendar->zones.cend(); ++it)
                merged->zones.insert(it.key(), it.value());
        }
        if (merged->events.isEmpty())
            continue;
        const ICSExpansion expansion{merged, m_timeZone, collection.id, collection.title, account()};
        result += expansion.occurrences(from, to).events;
    }
    // Results were added calendar by calendar, so they are put in order of start and then title.
    // The stable sort keeps the collection order where both are equal.
    std::stable_sort(result.begin(), result.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        return a.start != b.start ? a.start < b.start : a.title < b.title;
    });
    return result;
}

std::optional<CalendarEvent> CalendarFolderSource::event(const QString &, const QString &externalID,
                                                         const QDateTime &occurrence, const QDateTime &near) const
{
    // A repeating event is looked for around its own occurrence. One that does not repeat carries
    // the 1970 marker, which says nothing about its date, so its last seen start is used, or the
    // current time if that is not valid. 1296000 seconds are 15 days to each side.
    const QDateTime centre = occurrence == CalendarEvent::single() ? (near.isValid() ? near : m_now()) : occurrence;
    for (const CalendarEvent &event : events(centre.addSecs(-1296000), centre.addSecs(1296000), std::nullopt)) {
        // The event id is not used: the external id names the event, and the occurrence picks one
        // time of a series.
        if (event.externalID == externalID && event.occurrence == occurrence)
            return event;
    }
    return std::nullopt;
}

QList<CalendarInfo> CalendarFolderSource::reminderLists() const
{
    QList<CalendarInfo> result;
    for (const Collection &collection : collections(true)) {
        // The mirror of calendars(): a collection with events and no to-dos is left out, an empty
        // one is kept.
        if (collection.hasTasks || !collection.hasEvents)
            result.append({collection.id, collection.title, account()});
    }
    return result;
}

QList<Reminder> CalendarFolderSource::reminders(const Collection &collection) const
{
    QList<Reminder> result;
    for (const QString &file : collection.files) {
        const std::shared_ptr<const FileItems> read = items(file);
        if (!read)
            continue;
        // Serves here just to turn the file's local times into instants with the file's own zones;
        // no occurrences are expanded.
        const ICSExpansion zones{read->calendar, m_timeZone, collection.id, collection.title, account()};
        // Every to-do of a file counts, though the layout keeps one per file.
        for (const ICSParser::Component &todo : read->todos) {
            const ICSParser::Property *uid = todo.first(QStringLiteral("UID"));
            // The UID becomes the id that reminder() searches for, so a to-do without one could
            // not be found again and is skipped.
            if (!uid || uid->value.trimmed().isEmpty())
                continue;
            Reminder reminder;
            reminder.id = uid->value.trimmed();
            if (const ICSParser::Property *summary = todo.first(QStringLiteral("SUMMARY")))
                reminder.title = ICSParser::unescaped(summary->value);
            if (const ICSParser::Property *due = todo.first(QStringLiteral("DUE"))) {
                // A due date that cannot be read leaves the reminder without one instead of
                // dropping it. A date without a time is also stored as an instant, and the flag
                // tells the two apart.
                if (const std::optional<ICSDateTime> value = ICSDateTime::read(due->value, due->parameters)) {
                    reminder.due = QDateTime::fromSecsSinceEpoch(zones.instant(*value, *value), QTimeZone::utc());
                    reminder.isDateOnly = value->isDate();
                }
            }
            reminder.listID = collection.id;
            reminder.listTitle = collection.title;
            reminder.account = account();
            if (const ICSParser::Property *priority = todo.first(QStringLiteral("PRIORITY"))) {
                bool ok = false;
                const qint64 number = priority->value.trimmed().toLongLong(&ok);
                // Text that is not a number counts as 0: " 5 " gives 5, "high" gives 0.
                reminder.priority = ok ? number : 0;
            }
            reminder.notes = ICSParser::textOrNothing(todo, QStringLiteral("DESCRIPTION"));
            reminder.url = webLink(todo);
            const ICSParser::Property *status = todo.first(QStringLiteral("STATUS"));
            // Either sign is enough: the status, in any letter case, or the mere presence of a
            // completion time, since a tool may write one without the other.
            reminder.isCompleted = (status && status->value.trimmed().toUpper() == QLatin1String("COMPLETED"))
                || todo.first(QStringLiteral("COMPLETED")) != nullptr;
            if (const ICSParser::Property *created = todo.first(QStringLiteral("CREATED"))) {
                if (const std::optional<ICSDateTime> value = ICSDateTime::read(created->value, created->parameters))
                    reminder.created = QDateTime::fromSecsSinceEpoch(zones.instant(*value, *value), QTimeZone::utc());
            }
            // The rule is noted but not expanded, so a repeating to-do stays a single entry with
            // the due date written in the file.
            reminder.isRecurring = todo.first(QStringLiteral("RRULE")) != nullptr;
            result.append(reminder);
        }
    }
    return result;
}

QList<Reminder> CalendarFolderSource::incompleteReminders(const std::optional<QStringList> &lists) const
{
    QList<Reminder> result;
    for (const Collection &collection : collections(true)) {
        if (lists && !lists->contains(collection.id))
            continue;
        for (const Reminder &reminder : reminders(collection)) {
            if (!reminder.isCompleted)
                result.append(reminder);
        }
    }
    return result;
}

// Completed reminders are found as well, unlike in incompleteReminders(), so a reminder ticked off
// since it was listed can still be looked up. If two share an id, the first in collection order is
// returned.
std::optional<Reminder> CalendarFolderSource::reminder(const QString &id) const
{
    for (const Collection &collection : collections(true)) {
        for (const Reminder &reminder : reminders(collection)) {
            if (reminder.id == id)
                return reminder;
        }
    }
    return std::nullopt;
}

void CalendarFolderSource::watch(std::function<void()> changed)
{
    m_changed = std::move(changed);
    // A second call replaces the watcher, and the connections of the earlier one end with it.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    auto seen = [this](const QString &) {
        // Paths are renewed before the listener runs. Qt stops watching a file once it is removed
        // or renamed, which is how many tools save, so without this step later changes to the
        // replacement would go unnoticed.
        rewatch();
        if (m_changed)
            m_changed();
    };
    // The watcher is also the context object, so the connection, whose handler holds this source's
    // pointer, lasts no longer than the watcher.
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(), seen);
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(), seen);
    rewatch();
}

// Adds what is missing and removes nothing. Before watch() has run there is no watcher, and the
// call does nothing.
void CalendarFolderSource::rewatch()
{
    if (!m_watcher)
        return;
    QStringList paths;
    const QFileInfo root(m_path);
    if (root.isFile()) {
        paths.append(root.absoluteFilePath());
        paths.append(root.absolutePath()); // a file replaced by a rename
    } else if (root.isDir()) {
        // Folders are watched for files that appear or vanish, and the files themselves for
        // changes to their content.
        paths.append(m_path);
        paths += icsFiles(m_path);
        for (const QFileInfo &folder : QDir(m_path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (folder.fileName().startsWith(u'.'))
                continue;
            paths.append(folder.absoluteFilePath());
            paths += icsFiles(folder.absoluteFilePath());
        }
    } else if (root.dir().exists()) {
        paths.append(root.absolutePath()); // the folder appears later
    }
    // The list is cut at the end, so the main folder and its own files come before the subfolders,
    // which follow in name order.
    if (paths.size() > maximumWatchedFiles)
        paths = paths.mid(0, maximumWatchedFiles);
    QStringList watched = m_watcher->files() + m_watcher->directories();
    QStringList added;
    for (const QString &path : paths) {
        if (!watched.contains(path))
            added.append(path);
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}
