/*
 * Turns the log files of each agent kind into one list of summaries, newest first, reading only
 * bytes not yet taken in. A refresh brings the stored entry of every listed file up to date, then
 * adds the process and the activity, which can change while the log does not. Entries live in
 * `m_read`, keyed by file, and carry the read offset from one refresh to the next. Files the
 * adapters no longer list are dropped at the end, so if one comes back it is read from its start.
 */
#include "Agents/AgentConversationIndex.h"

#include "Agents/AgentFileReading.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentProcess.h"
#include "Agents/AgentTelemetry.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 indexPiece = 8 * 1024 * 1024;

} // namespace

// Works kind by kind, because the folder, the adapter and the running processes all belong to a
// kind. A kind without a folder is skipped, so its earlier entries are not marked as seen and are
// erased below.
QList<AgentConversationSummary> AgentConversationIndex::refresh(const AgentTelemetry &telemetry,
                                                                const QDateTime &since, const QDateTime &now,
                                                                const QList<AgentProcess> &processes)
{
    QSet<QString> seen;
    for (AgentKind kind : AgentKinds::allCases()) {
        const auto folderAt = telemetry.folders().constFind(kind);
        if (folderAt == telemetry.folders().constEnd())
            continue;
        const QString &folder = *folderAt;
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        const QStringList files = adapter.conversationFiles(folder, since);
        QList<AgentConversationSummary> summaries;
        for (const QString &file : files) {
            seen.insert(file);
            update(file, kind, now);
        }
        // Collected after all updates. A file that could not be examined and has no earlier entry
        // is left out, while one with an earlier entry keeps its last summary.
        for (const QString &file : files) {
            const auto entry = m_read.constFind(file);
            if (entry != m_read.constEnd())
                summaries.append(entry->summary);
        }
        const QHash<QString, qint32> running = adapter.runningConversations(folder);
        QHash<QString, qint32> byFile;
        if (!adapter.reportsRunningConversations())
            byFile = AgentProcess::running(summaries, adapter.processNames(), processes);
        // An id reported by the adapter wins over a match by file. The lookup uses the lower-case
        // id, so the adapter's keys must be lower case. Without a match the process is cleared, or
        // a finished one would linger from the last refresh.
        for (AgentConversationSummary &summary : summaries) {
            if (summary.conversationID && !running.isEmpty() && running.contains(summary.conversationID->toLower()))
                summary.processID = running.value(summary.conversationID->toLower());
            else if (byFile.contains(summary.file))
                summary.processID = byFile.value(summary.file);
            else
                summary.processID.reset();
            // With no process, a log written 599 seconds ago still has its activity asked, and one
            // written 600 seconds ago loses it.
            if (!summary.processID && double(summary.updatedAt.msecsTo(now)) / 1000.0 >= watched)
                summary.activity.reset();
            else
                summary.activity = adapter.activity(summary, folder);
            m_read[summary.file].summary = summary;
        }
    }
    for (auto it = m_read.begin(); it != m_read.end();) {
        if (seen.contains(it.key()))
            ++it;
        else
            it = m_read.erase(it);
    }
    QList<AgentConversationSummary> out;
    out.reserve(m_read.size());
    for (const Entry &entry : std::as_const(m_read))
        out.append(entry.summary);
    std::stable_sort(out.begin(), out.end(), [](const AgentConversationSummary &a, const AgentConversationSummary &b) {
        return a.updatedAt > b.updatedAt;
    });
    return out;
}

// Works on a copy of the entry and stores it at the end. If the file cannot be opened, the offset
// stays where it was and the next refresh tries again.
void AgentConversationIndex::update(const QString &file, AgentKind kind, const QDateTime &now)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return;
    const quint64 size = quint64(status.st_size);
    QDateTime modified = QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
    if (!modified.isValid())
        modified = now;

    Entry entry;
    const auto found = m_read.constFind(file);
    // A grown file counts as appended to and is continued at its offset. A shorter one, or one of
    // equal size with another time, counts as rewritten and starts over with an empty summary, so
    // nothing is counted on top of old content.
    const bool keeps = found != m_read.constEnd()
                       && (found->size < size || (found->size == size && found->summary.updatedAt == modified));
    if (keeps)
        entry = *found;
    else
        entry.summary = AgentConversationSummary(kind, file, modified);
    entry.summary.updatedAt = modified;
    entry.size = size;

    if (entry.offset < size) {
        // Refused before it is opened unless it is a regular file.
        AgentFileReading::ReadOnlyFile handle(file);
        const int fd = handle.fd;
        if (fd >= 0) {
            const AgentAdapter &adapter = AgentAdapters::adapter(kind);
            QByteArray pending;
            // `at` is the next byte to read and `entry.offset` the first byte not yet dealt with.
            // Outside the branches below, `at` equals `entry.offset` plus the size of `pending`.
            quint64 at = entry.offset;
            for (;;) {
                QByteArray chunk(indexPiece, Qt::Uninitialized);
                const ssize_t n = ::pread(fd, chunk.data(), size_t(indexPiece), off_t(at));
                if (n <= 0)
                    break;
                chunk.truncate(n);
                at += quint64(n);
                if (entry.skipping) {
                    // The rest of an overlong line is passed over up to its end.
                    const qsizetype feed = chunk.indexOf('\n');
                    if (feed < 0) {
                        entry.offset += quint64(chunk.size());
                        continue;
                    }
                    entry.offset += quint64(feed + 1);
                    chunk.remove(0, feed + 1);
                    entry.skipping = false;
                }
                pending += chunk;
                const qsizetype last = pending.lastIndexOf('\n');
                if (last < 0) {
                    // One full piece without a line feed equals the limit and is still kept; the
                    // next one exceeds it. The offset then moves past the dropped bytes, and
                    // `skipping` is stored with the entry so that a later refresh still knows it
                    // is inside that line.
                    if (pending.size() > lineLimit) {
                        entry.offset += quint64(pending.size());
                        pending.clear();
                        entry.skipping = true;
                    }
                    continue;
                }
                // Only text up to the last line feed is handed over. An unfinished tail does not
                // move the offset, so it is read again once the log has grown, and no line is
                // summarized twice.
                adapter.summarize(QByteArrayView(pending).first(last + 1), file, entry.summary);
                entry.offset += quint64(last + 1);
                pending.remove(0, last + 1);
                if (pending.size() > lineLimit) {
                    entry.offset += quint64(pending.size());
                    pending.clear();
                    entry.skipping = true;
                }
            }
        }
    }
    m_read.insert(file, entry);
}
