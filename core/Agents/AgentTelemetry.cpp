/*
 * Sends questions about a session to the adapter of its agent kind, together with the folder where
 * that kind keeps its data. The folder table is the object's only state: locations fills it, and
 * read and conversationFile look the kind up there and pass the rest on. The other functions are
 * static helpers that work from a path or a name. They keep nothing between calls, so adapters can
 * use them without a table.
 */
#include "Agents/AgentTelemetry.h"

#include "Agents/AgentFileReading.h"
#include "Agents/AgentRecord.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Relative paths are taken from the current directory. Links are then resolved, so two spellings
// of one place compare equal in samePath.
QString resolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    // A path that does not exist keeps its cleaned form.
    return canonical.isEmpty() ? clean : canonical;
}

} // namespace

AgentTelemetry AgentTelemetry::locations(const AgentEnvironment &environment, const QString &home)
{
    QHash<AgentKind, QString> folders;
    for (AgentKind kind : AgentKinds::allCases())
        folders.insert(kind, AgentAdapters::adapter(kind).folder(environment, home));
    return AgentTelemetry(folders);
}

AgentReading AgentTelemetry::read(const AgentRecord &record, const QSet<QString> &claimed, bool alone,
                                  const std::optional<QString> &known, const QDateTime &now) const
{
    // A default-constructed object has an empty table, so a kind without a folder gives an empty
    // reading.
    const auto folder = m_folders.constFind(record.kind);
    if (folder == m_folders.constEnd())
        return {};
    return AgentAdapters::adapter(record.kind).read(record, *folder, claimed, alone, known, now);
}

std::optional<QString> AgentTelemetry::conversationFile(const AgentRecord &record,
                                                        const std::optional<QString> &known) const
{
    const auto folder = m_folders.constFind(record.kind);
    if (folder == m_folders.constEnd())
        return std::nullopt;
    return AgentAdapters::adapter(record.kind).conversationFile(record, *folder, known);
}

QString AgentTelemetry::folder(const std::optional<QString> &value, const QString &fallback, const QString &home)
{
    if (!value || value->isEmpty())
        return fallback;
    // With home "/h", "~/x" becomes "/h//x", which cleanPath reduces to "/h/x".
    if (value->startsWith(u'~'))
        return QDir::cleanPath(home + u'/' + value->mid(1));
    return *value;
}

std::optional<QDateTime> AgentTelemetry::modified(const QString &file)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 10 s and 1,999,999 ns give 10001.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000,
                                          QTimeZone::utc());
}

QStringList AgentTelemetry::dayFolders(const QString &base, const QDateTime &from, const QDateTime &to,
                                       const QTimeZone &zone)
{
    QStringList out;
    // The dates are those of the given zone, widened by a day on both sides. When both times fall
    // on 10 March, the result holds the folders of 9, 10 and 11 March.
    const QDate first = from.toTimeZone(zone).date().addDays(-1);
    const QDate last = to.toTimeZone(zone).date().addDays(1);
    if (!first.isValid() || !last.isValid())
        return out;
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        out.append(base + QStringLiteral("/%1/%2/%3")
                              .arg(day.year(), 4, 10, QLatin1Char('0'))
                              .arg(day.month(), 2, 10, QLatin1Char('0'))
                              .arg(day.day(), 2, 10, QLatin1Char('0')));
    }
    return out;
}

QStringList AgentTelemetry::lastLines(const QString &file, quint64 window)
{
    AgentFileReading::ReadOnlyFile handle(file);
    if (handle.fd < 0)
        return {};
    const off_t end = ::lseek(handle.fd, 0, SEEK_END);
    if (end <= 0)
        return {};
    const quint64 size = quint64(end);
    // A window of 0 is raised to 1, because the widening below multiplies and could never grow
    // from 0.
    quint64 w = std::min(size, std::max<quint64>(window, 1));
    for (;;) {
        const auto bytes = AgentFileReading::readAt(handle.fd, size - w, w);
        if (!bytes)
            return {};
        QList<QByteArray> pieces = bytes->split('\n');
        // Blank lines are dropped here, so they never appear in the result.
        pieces.removeAll(QByteArray());
        const bool fromStart = w == size;
        // Away from the file's start the first piece may be the tail of a longer line, so it is
        // dropped. For "aa\nbb\ncc" and a window of 4 the bytes are "b\ncc", and only "cc" stays.
        // A leading line feed proves that the first piece is whole.
        if (!fromStart && !bytes->startsWith('\n') && !pieces.isEmpty())
            pieces.removeFirst();
        // The loop ends because w reaches size at the latest, and from the start of the file the
        // first piece is kept. A window of 65536 grows to 262144 first.
        if (pieces.isEmpty() && !fromStart) {
            w = std::min(size, w * 4);
            continue;
        }
        QStringList out;
        for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
            // Each line gets its own decoder, so invalid UTF-8 in one line drops that line and not
            // the others.
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(pieces[i]);
            if (!decoder.hasError())
                out.append(text);
        }
        return out;
    }
}

std::optional<QByteArray> AgentTelemetry::firstLine(const QString &file, qint64 limit)
{
    AgentFileReading::ReadOnlyFile handle(file);
    if (handle.fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // A first line longer than `limit` is cut there: outside files never
    // make us hold an unbounded line.
    while (bytes.size() < limit) {
        // The limit is tested between chunks, so the result can run past it: with a limit of
        // 100000 and two full chunks it holds 131072 bytes.
        const auto chunk = AgentFileReading::readAt(handle.fd, quint64(bytes.size()), 65536);
        if (!chunk || chunk->isEmpty())
            break;
        const qsizetype feed = chunk->indexOf('\n');
        if (feed >= 0) {
            // A file that begins with a line feed gives empty bytes here, which differs from the
            // nullopt of an empty file.
            bytes += chunk->left(feed);
            return bytes;
        }
        bytes += *chunk;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool AgentTelemetry::samePath(const QString &a, const QString &b)
{
    return resolvedPath(a) == resolvedPath(b);
}

bool AgentTelemetry::contains(const QString &text, const QString &file, qint64 limit)
{
    AgentFileReading::ReadOnlyFile handle(file);
    if (handle.fd < 0)
        return false;
    const QByteArray needle = text.toUtf8();
    if (needle.isEmpty())
        return false;
    QByteArray carry;
    qint64 count = 0;
    constexpr quint64 chunkSize = 1024 * 1024;
    while (count < limit) {
        const auto chunk = AgentFileReading::readAt(handle.fd, quint64(count), chunkSize);
        if (!chunk || chunk->isEmpty())
            return false;
        const QByteArray joined = carry + *chunk;
        if (joined.contains(needle))
            return true;
        // Keeps one byte less than the needle, so a match split across two chunks is still found.
        // For a needle of 5 bytes, 4 are carried over.
        carry = joined.right(needle.size() - 1);
        // Counts the chunk and not the joined bytes, since count is also the next file offset.
        count += chunk->size();
    }
    return false;
}

QList<AgentFolderEntry> AgentTelemetry::list(const QString &folder)
{
    QList<AgentFolderEntry> out;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString path = folder + u'/' + name;
        // An entry whose date cannot be read stays in the list without a date.
        out.append({path, name, modified(path)});
    }
    ::closedir(dir);
    return out;
}

bool AgentTelemetry::isFile(const QString &path)
{
    struct stat status {};
    // stat follows links, so a link to a regular file counts as a file.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

namespace AgentFiles {

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

bool changedSince(const std::optional<QDateTime> &modified, const QDateTime &since)
{
    // A file without a date counts as older than any ordinary since, so it is taken as unchanged.
    return modified.value_or(distantPast()) >= since;
}

QString extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", and a name ending in a dot gives an empty text.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

std::optional<QString> safeID(const std::optional<QString> &id)
{
    if (id && isSafeAgentID(*id))
        return id;
    return std::nullopt;
}

} // namespace AgentFiles
