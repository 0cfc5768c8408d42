/*
 * Follows a growing log by remembering how far it was read. read either takes a whole conversation
 * from the adapter, continues at m_offset, or starts over near the end of the file; readUpTo then
 * feeds complete lines to the adapter. m_offset, m_partial and m_skipping describe one position
 * together and must be reset together. readEarlier builds a second transcript with a wider window
 * and puts it in this one's place.
 */
#include "Agents/AgentTranscript.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentFileReading.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint64 lineSearchChunk = 65536;
// The bytes read and parsed at a time.
constexpr quint64 readPiece = 4 * 1024 * 1024;


// The inode number tells a log that was replaced under the same name from one that only grew.
std::optional<quint64> serialOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return quint64(status.st_ino);
}

} // namespace

// Searches backwards from p, without looking at byte p itself. In "ab\ncd" both p = 3 and p = 4
// give 3, while p = 2, the line feed, gives 0 because it belongs to the line it ends. A failed
// read also gives 0.
quint64 AgentTranscript::lineStart(int fd, quint64 p)
{
    while (p > 0) {
        const quint64 q = p > lineSearchChunk ? p - lineSearchChunk : 0;
        const auto bytes = AgentFileReading::readAt(fd, q, p - q);
        if (!bytes || bytes->isEmpty())
            return 0;
        const qsizetype last = bytes->lastIndexOf('\n');
        if (last >= 0)
            return q + quint64(last) + 1;
        if (p <= lineSearchChunk)
            return 0;
        p = q;
    }
    return 0;
}

bool AgentTranscript::readUpTo(int fd, quint64 end, const QList<AgentConversation::Entry> &before)
{
    // A piece at a time: a long log is never held whole beside what is
    // parsed from it, and a line longer than lineLimit (no agent writes one)
    // is passed over up to its end rather than held.
    const AgentAdapter &adapter = AgentAdapters::adapter(m_kind);
    while (m_offset < end) {
        const auto bytes = AgentFileReading::readAt(fd, m_offset, std::min<quint64>(end - m_offset, readPiece));
        if (!bytes || bytes->isEmpty())
            break;
        // The offset also covers bytes waiting in m_partial, so the next call does not read them
        // again.
        m_offset += quint64(bytes->size());
        QByteArrayView piece(*bytes);
        if (m_skipping || !m_partial.isEmpty()) {
            // The end of a line begun in an earlier piece.
            const qsizetype feed = piece.indexOf('\n');
            if (feed < 0) {
                if (!m_skipping)
                    m_partial += piece;
            } else {
                // If "a\nbc" is followed by "d\ne", "bc" was kept aside and the adapter now gets
                // "bcd\n". An overlong line is dropped, but the piece still moves on past its line
                // feed.
                if (!m_skipping && m_partial.size() + feed <= lineLimit) {
                    QByteArray line = std::move(m_partial);
                    line.append(piece.first(feed + 1));
                    adapter.append(line, m_conversation);
                }
                m_partial.clear();
                m_skipping = false;
                piece = piece.sliced(feed + 1);
            }
            if (feed < 0) {
                // Without a line feed the whole piece belongs to the same line, so nothing is left
                // to parse in it.
                if (m_partial.size() > lineLimit) {
                    m_partial.clear();
                    m_skipping = true;
                }
                continue;
            }
        }
        const qsizetype last = piece.lastIndexOf('\n');
        if (last >= 0)
            adapter.append(piece.first(last + 1), m_conversation);
        // Without a line feed last is -1, and the whole piece is kept.
        m_partial = piece.sliced(last + 1).toByteArray();
        if (m_partial.size() > lineLimit) {
            m_partial.clear();
            m_skipping = true;
        }
    }
    return m_conversation.entries != before;
}

bool AgentTranscript::read(const QString &file)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(m_kind);
    if (auto whole = adapter.conversation(file)) {
        const bool changed = whole->entries != m_conversation.entries;
        m_conversation = std::move(*whole);
        return changed;
    }
    AgentFileReading::ReadOnlyFile handle(file);
    if (handle.fd < 0)
        return false;
    const off_t size = ::lseek(handle.fd, 0, SEEK_END);
    if (size < 0)
        return false;
    const quint64 end = quint64(size);
    const auto serial = serialOf(handle.fd);
    const bool sameFile = serial ? (m_inode && *m_inode == *serial) : !m_inode;
    // The size is compared first, so the subtraction cannot wrap below zero. A shrunken or
    // replaced file starts over, and so does one that grew by more than 16 windows, which is
    // cheaper to read from its last window. A first read normally lands here too, as m_inode is
    // still empty.
    const bool continues = end >= m_offset && sameFile && (!m_window || end - m_offset <= 16 * *m_window);
    // What the caller showed before this read: a restart that yields no
    // complete line still drops these entries, and that is a change.
    const QList<AgentConversation::Entry> before = m_conversation.entries;
    if (!continues) {
        m_conversation = {};
        m_partial.clear();
        m_skipping = false;
        m_start = 0;
        m_offset = 0;
        m_inode = serial;
        if (m_window && end > *m_window) {
            // Moving back to a line start keeps the first line whole, so slightly more than the
            // window may be read.
            m_start = lineStart(handle.fd, end - *m_window);
            m_offset = m_start;
        }
    }
    return readUpTo(handle.fd, end, before);
}

qint64 AgentTranscript::readEarlier(const QString &file, std::optional<quint64> bytes)
{
    if (!m_window || m_start == 0)
        return 0;
    AgentFileReading::ReadOnlyFile handle(file);
    if (handle.fd < 0)
        return 0;
    const off_t size = ::lseek(handle.fd, 0, SEEK_END);
    if (size < 0)
        return 0;
    const auto serial = serialOf(handle.fd);
    if (serial && m_inode && *serial == *m_inode && quint64(size) >= m_offset) {
        // By default three windows are added, so a window of 1 MiB becomes 4 MiB.
        const quint64 step = bytes.value_or(3 * *m_window);
        AgentTranscript wider(m_kind, *m_window + step);
        wider.m_inode = m_inode;
        wider.m_start = m_start > step ? lineStart(handle.fd, m_start - step) : 0;
        wider.m_offset = wider.m_start;
        // Adapters only append, so older entries cannot be put in front and the log is parsed
        // again from the wider start. Stopping first at the former start, which is a line
        // boundary, lets the earlier entries be counted before the rest is read.
        wider.readUpTo(handle.fd, m_start, {});
        const qint64 before = wider.m_conversation.entries.size();
        wider.readUpTo(handle.fd, quint64(size), {});
        *this = std::move(wider);
        return before;
    }
    // The file was replaced or cut, so the old positions mean nothing; an ordinary read takes
    // over.
    read(file);
    return 0;
}
