/*
 * Turns the kernel's text tables and links under a /proc root into listeners and processes, and
 * tries ports and web addresses to see whether they answer. For listeners, the socket tables give
 * inode numbers, a walk over the processes' open descriptors finds which pid holds each inode, and
 * the pid's identity is then attached. For processes, memory and CPU ticks are read once, or twice
 * around a single wait when CPU is wanted. The ProcLocalDev methods keep nothing between calls, so
 * each call reads afresh. Failed probes come back as short reasons, while unusable tables throw
 * LocalDevError.
 */
#include "LocalDev/LocalDevSource.h"

#include "Support/Text.h"
#include "Support/URLError.h"
#include "Transports/WebFetch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// ---- LocalDevError

QString LocalDevError::message() const
{
    // For invalid and unreadable the stored text is already the full sentence; for unknownKind it
    // is only the kind id, so the sentence is built around it here.
    switch (m_case) {
    case Case::invalid:
    case Case::unreadable:
        return m_text;
    case Case::noConnector:
        if (!m_name)
            return u"No Local dev connector yet. Add one in Connectors."_s;
        return u"No Local dev connector is named "_s + *m_name + u'.';
    case Case::unknownKind:
        return u"This version does not know the monitor type "_s + m_text + u'.';
    }
    return {};
}

CheckErrorCategory LocalDevError::checkCategory() const
{
    // A table that cannot be read is a condition of the computer, so it is kept apart from the
    // three cases that come from the user's setup.
    return m_case == Case::unreadable ? CheckErrorCategory::other : CheckErrorCategory::configuration;
}

// Defined here rather than in the header so that the class's virtual table is emitted in this one
// translation unit.
LocalDevSource::~LocalDevSource() = default;

// ---- Tables

namespace {

QStringList cellsOf(const QString &line)
{
    // Skipping empty parts matters for rows with leading blanks: "   0: 0100007F:0BB8" gives "0:"
    // as cell 0 and the address as cell 1, so column indexes hold however the row is padded.
    static const QRegularExpression blanks(u"\\s+"_s);
    return line.split(blanks, Qt::SkipEmptyParts);
}

std::optional<qint32> int32(QStringView text)
{
    // Parsed as 64 bits first so that a number too large for a pid is refused instead of being cut
    // to a different, valid-looking one.
    const std::optional<qint64> value = Text::parseInteger(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*value);
}

} // namespace

namespace NetstatTable {

std::optional<std::pair<QString, int>> split(const QString &address)
{
    // The last dot separates the port, since an IPv4 address has dots of its own. "*.3000" gives
    // "*" and 3000; "*.*" has no number after the dot and gives none.
    const qsizetype dot = address.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const QStringView digits = QStringView(address).mid(dot + 1);
    if (digits.isEmpty() || digits.startsWith(u'-'))
        return std::nullopt;
    const std::optional<qint64> port = Text::parseInteger(digits);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return std::pair{address.left(dot), int(*port)};
}

QList<ListeningSocket> listening(const QString &text)
{
    QStringList lines = Text::splitLines(text);
    lines.removeAll(QString());
    const auto header = std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.startsWith(u"Proto"); });
    if (header == lines.cend())
        throw LocalDevError::unreadable(u"netstat printed no column header."_s);
    QString titled = *header;
    // The two-word titles are joined before splitting at blanks. Otherwise "Local Address" would
    // take two cells in the header but one in the rows, and every later title index would be off.
    titled.replace(u"Local Address"_s, u"Local-Address"_s);
    titled.replace(u"Foreign Address"_s, u"Foreign-Address"_s);
    const QStringList titles = cellsOf(titled);
    const qsizetype addressColumn = titles.indexOf(u"Local-Address"_s);
    const qsizetype stateColumn = titles.indexOf(u"(state)"_s);
    qsizetype processColumn = -1;
    bool named = false;
    // Two layouts are accepted: a bare "pid" column, or "process:pid" with the name in front. The
    // first match wins, and named records which way the rows must be read below.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles[i] == u"pid" || titles[i] == u"process:pid") {
            processColumn = i;
            named = titles[i] == u"process:pid";
            break;
        }
    }
    // The state has to stand before the process column because a process name with blanks adds
    // cells to its row. Columns to the left of it keep their index, those to the right do not.
    if (addressColumn < 0 || stateColumn < 0 || processColumn < 0 || stateColumn >= processColumn)
        throw LocalDevError::unreadable(u"netstat's columns are not the ones Quenlark reads: "_s + titles.join(u' ')
                                        + u'.');

    QList<ListeningSocket> sockets;
    for (const QString &line : std::as_const(lines)) {
        // The prefix also takes in variants such as "tcp4" and "tcp6"; the header and other
        // protocols are passed over.
        if (!line.startsWith(u"tcp"))
            continue;
        const QStringList cells = cellsOf(line);
        // A row too short to reach all three columns is skipped, which keeps the indexing below
        // within bounds.
        if (cells.size() <= std::max({addressColumn, stateColumn, processColumn}))
            continue;
        if (cells[stateColumn] != u"LISTEN")
            continue;
        const std::optional<std::pair<QString, int>> local = split(cells[addressColumn]);
        if (!local)
            continue;
        std::optional<qint32> pid;
        if (named) {
            // A cell without a colon is one of the columns after the
            // process (its state flags), never the process itself.
            for (qsizetype i = processColumn; i < cells.size() && !pid; ++i) {
                // A name with blanks spreads over several cells: "Code Helper:4120" becomes "Code"
                // and "Helper:4120". The first has no colon, the second yields 4120. The last
                // colon is used because the name may contain colons too, and a cell whose tail is
                // no number lets the search go on.
                const qsizetype colon = cells[i].lastIndexOf(u':');
                if (colon >= 0)
                    pid = int32(QStringView(cells[i]).mid(colon + 1));
            }
        } else {
            pid = int32(cells[processColumn]);
        }
        if (!pid)
            continue;
        sockets.append(ListeningSocket{local->second, local->first, *pid});
    }
    return sockets;
}

} // namespace NetstatTable

namespace ProcNetTable {

namespace {

std::optional<quint32> hexWord(QStringView text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // The length is checked as well as the conversion, because a shorter text could also convert
    // but would not be one full 32-bit word.
    if (!ok || text.size() != 8)
        return std::nullopt;
    return quint32(value);
}

// The kernel prints each 32-bit word of the address as it lies in memory,
// read as a host-order number: copying the numbers back gives the bytes.
std::optional<QString> address(QStringView hex, bool ipv6)
{
    const qsizetype words = ipv6 ? 4 : 1;
    // An IPv4 address is 8 hex digits and an IPv6 address 32; any other length means the row does
    // not belong to this kind of table.
    if (hex.size() != words * 8)
        return std::nullopt;
    unsigned char bytes[16] = {};
    bool wildcard = true;
    for (qsizetype i = 0; i < words; ++i) {
        const std::optional<quint32> word = hexWord(hex.mid(i * 8, 8));
        if (!word)
            return std::nullopt;
        wildcard = wildcard && *word == 0;
        // On a little-endian machine "0100007F" is the number 0x0100007F, whose bytes in memory
        // are 7F 00 00 01, which prints as 127.0.0.1. Swapping the bytes here would turn the
        // address round.
        std::memcpy(bytes + i * 4, &*word, 4);
    }
    if (wildcard)
        return u"*"_s;
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, text, sizeof text))
        return std::nullopt;
    return QString::fromLatin1(text);
}

} // namespace

QList<Socket> listening(const QString &text, bool ipv6)
{
    QList<Socket> sockets;
    for (const QString &line : Text::splitLines(text)) {
        const QStringList cells = cellsOf(line);
        // Cell 3 is the state and cell 9 the inode, hence at least ten cells. The title row drops
        // out here too, as its cell 3 is not "0A".
        if (cells.size() < 10 || cells[3] != u"0A")
            continue;
        const qsizetype colon = cells[1].indexOf(u':');
        if (colon < 0)
            continue;
        bool ok = false;
        // The port is hexadecimal, so "0BB8" is 3000. A failed conversion gives 0, which the range
        // check below refuses; that is why ok can be reused for the inode.
        const uint port = QStringView(cells[1]).mid(colon + 1).toUInt(&ok, 16);
        const std::optional<QString> host = address(QStringView(cells[1]).left(colon), ipv6);
        const quint64 inode = cells[9].toULongLong(&ok);
        if (!host || port < 1 || port > 65535 || !ok)
            continue;
        sockets.append(Socket{int(port), *host, inode});
    }
    return sockets;
}

} // namespace ProcNetTable

QList<PortListener> PortListener::named(const QList<ListeningSocket> &sockets,
                                        const QHash<qint32, ProcessIdentity> &identities)
{
    QList<PortListener> listeners;
    for (const ListeningSocket &socket : sockets) {
        // A pid missing from the hash, such as 0 for an owner not found, gives an empty identity,
        // so the listener is kept with the program "unknown" and no parent or folder.
        const ProcessIdentity identity = identities.value(socket.pid);
        listeners.append(PortListener{socket.port, socket.address, socket.pid,
                                      identity.program.value_or(u"unknown"_s), identity.parent, identity.folder});
    }
    return listeners;
}

// ---- Reading /proc

namespace {

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> linkTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    char buffer[4096];
    const ssize_t length = ::readlink(native.constData(), buffer, sizeof buffer);
    // readlink adds no terminator and cuts silently, so a result that fills the whole buffer may
    // be incomplete and is refused. The length returned is what bounds the text.
    if (length <= 0 || length >= ssize_t(sizeof buffer))
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, length));
}

// The fields after the name in /proc/<pid>/stat: state, parent, ...; the
// name may hold blanks and parentheses, so it ends at the last ")".
std::optional<QList<QByteArray>> statFields(const QByteArray &stat)
{
    // For "4120 (my (app)) S 1 ..." the split starts after the final parenthesis, so index 0 is
    // "S" and index 1 is the parent, 1. Counting from the start of the line would shift with each
    // blank in the name.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    return stat.mid(close + 1).simplified().split(' ');
}

struct Usage {
    quint64 memory = 0;
    quint64 ticks = 0;
};

} // namespace

// An empty sampler is replaced by oneSecond, so processes() can call m_sampler without checking
// it.
ProcLocalDev::ProcLocalDev(std::shared_ptr<HTTPFetching> http, QString procRoot, Sampler sampler)
    : m_http(std::move(http)), m_root(std::move(procRoot)), m_sampler(sampler ? std::move(sampler) : Sampler(&oneSecond))
{
}

double ProcLocalDev::oneSecond()
{
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The measured time is returned instead of a flat 1, because a sleep may run longer and the
    // CPU share is divided by this value.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString ProcLocalDev::path(qint32 pid, const char *entry) const
{
    return m_root + u'/' + QString::number(pid) + u'/' + QLatin1StringView(entry);
}

QList<qint32> ProcLocalDev::pids(bool ownOnly) const
{
    QList<qint32> pids;
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    const uid_t me = ::getuid();
    for (const QString &name : names) {
        // /proc also holds folders that are not processes, such as "net"; only names that are
        // positive numbers within 32 bits count as pids.
        const std::optional<qint64> pid = Text::parseInteger(name);
        if (!pid || *pid <= 0 || *pid > std::numeric_limits<qint32>::max())
            continue;
        // Other users' processes can be read in part here; "your own
        // processes" means the ones this user owns.
        struct stat info {};
        // A folder that can no longer be examined, for instance because its process has just
        // ended, is left out as well.
        if (ownOnly && (::stat(QFile::encodeName(m_root + u'/' + name).constData(), &info) != 0 || info.st_uid != me))
            continue;
        pids.append(qint32(*pid));
    }
    // listeners() relies on this ascending order to credit a shared socket to its lowest pid.
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<QString> ProcLocalDev::processName(qint32 pid) const
{
    std::optional<QString> executable;
    if (std::optional<QString> target = linkTarget(path(pid, "exe"))) {
        QString file = QFileInfo(*target).fileName();
        // The kernel appends this ten-character mark to the link when the executable has been
        // removed or replaced while running, as after an upgrade.
        if (file.endsWith(u" (deleted)"))
            file.chop(10);
        if (!file.isEmpty())
            executable = file;
    }
    const std::optional<QByteArray> comm = readSmallFile(path(pid, "comm"));
    const QByteArray bytes = comm ? comm->trimmed() : QByteArray();
    // Without a usable kernel name the executable's file name stands in, and if that is missing
    // too the result is empty.
    if (bytes.isEmpty())
        return executable;
    const QString name = QString::fromUtf8(bytes);
    // The kernel keeps 15 bytes of the name.
    if (bytes.size() == 15 && executable && executable->startsWith(name))
        return executable;
    return name;
}

ProcessIdentity ProcLocalDev::identity(qint32 pid) const
{
    ProcessIdentity identity;
    identity.program = processName(pid);
    if (const std::optional<QByteArray> stat = readSmallFile(path(pid, "stat"))) {
        if (const auto fields = statFields(*stat); fields && fields->size() > 1) {
            bool ok = false;
            const int parent = fields->at(1).toInt(&ok);
            if (ok)
                identity.parent = parent;
        }
    }
    // The root folder says nothing about a project, so it is treated like an unreadable link and
    // the folder stays absent.
    if (std::optional<QString> cwd = linkTarget(path(pid, "cwd")); cwd && *cwd != u"/")
        identity.folder = *cwd;
    return identity;
}

QList<PortListener> ProcLocalDev::listeners() const
{
    QList<ProcNetTable::Socket> sockets;
    bool readAny = false;
    for (const auto &[file, ipv6] : {std::pair{"tcp", false}, std::pair{"tcp6", true}}) {
        const std::optional<QByteArray> table = readSmallFile(m_root + u"/net/"_s + QLatin1StringView(file));
        if (!table)
            continue;
        // One readable table is enough, even an empty one, since a system without IPv6 may have no
        // tcp6. The error is thrown only when neither could be opened.
        readAny = true;
        sockets += ProcNetTable::listening(QString::fromUtf8(*table), ipv6);
    }
    if (!readAny)
        throw LocalDevError::unreadable(m_root + u"/net/tcp cannot be read."_s);

    QHash<quint64, qint32> owners;
    // The listening inodes are registered first with owner 0, meaning not found yet, so the walk
    // below can ignore sockets that are not listening.
    for (const ProcNetTable::Socket &socket : std::as_const(sockets))
        owners.insert(socket.inode, 0);
    // Forked workers share one socket: it counts once, under its lowest pid
    // (the ids come in ascending order). Every process is looked at: another
    // user's server (a database running as its own user) listens all the
    // same, though its descriptors can usually not be read.
    for (const qint32 pid : pids(false)) {
        const QString fdFolder = m_root + u'/' + QString::number(pid) + u"/fd"_s;
        // The descriptor links point at names such as "socket:[12345]" that are no real paths. Qt
        // counts such broken links as system entries, so without QDir::System they would not be
        // listed.
        const QStringList fds = QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                                                         QDir::Unsorted);
        for (const QString &fd : fds) {
            const std::optional<QString> target = linkTarget(fdFolder + u'/' + fd);
            if (!target || !target->startsWith(u"socket:[") || !target->endsWith(u']'))
                continue;
            bool ok = false;
            // Strips the 8 characters of "socket:[" and the closing bracket: "socket:[12345]" has
            // 14 characters, so 5 are taken from position 8, giving 12345.
            const quint64 inode = QStringView(*target).mid(8, target->size() - 9).toULongLong(&ok);
            auto owner = owners.find(inode);
            // Only an owner still at 0 is filled in, so later pids holding the same socket do not
            // replace the lowest one.
            if (ok && owner != owners.end() && *owner == 0)
                *owner = pid;
        }
    }

    QList<ListeningSocket> owned;
    QHash<qint32, ProcessIdentity> identities;
    for (const ProcNetTable::Socket &socket : std::as_const(sockets)) {
        // A socket whose process cannot be found (another user's) still
        // listens: it counts under pid 0, with the program "unknown".
        const qint32 pid = owners.value(socket.inode);
        owned.append(ListeningSocket{socket.port, socket.address, pid});
        // A process with several sockets is looked up once, and its listeners therefore share one
        // identity.
        if (pid != 0 && !identities.contains(pid))
            identities.insert(pid, identity(pid));
    }
    return PortListener::named(owned, identities);
}

QList<LocalProcess> ProcLocalDev::processes(bool sampleCPU) const
{
    // Reads one process's resident memory and the CPU ticks it has used so far. It gives none when
    // a file is gone, as when the process ends meanwhile, or when a needed number is missing.
    const auto usage = [this](qint32 pid) -> std::optional<Usage> {
        const std::optional<QByteArray> status = readSmallFile(path(pid, "status"));
        const std::optional<QByteArray> stat = readSmallFile(path(pid, "stat"));
        if (!status || !stat)
            return std::nullopt;
        std::optional<quint64> memory;
        for (const QByteArray &line : status->split('\n')) {
            if (!line.startsWith("VmRSS:"))
                continue;
            const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
            bool ok = false;
            const quint64 kilobytes = parts.value(0).toULongLong(&ok);
            // The kernel reports this value in units of 1024 bytes: "VmRSS: 5120 kB" becomes
            // 5242880 bytes.
            if (ok)
                memory = kilobytes * 1024;
        }
        const auto fields = statFields(*stat);
        // A process without resident memory of its own is a kernel thread.
        if (!memory || !fields || fields->size() < 13)
            return std::nullopt;
        bool userOK = false, systemOK = false;
        // Counted from the state at index 0, these are the ticks spent in user mode and in the
        // kernel. Both are running totals since the process started, so a share needs two
        // readings.
        const quint64 ticks = fields->at(11).toULongLong(&userOK) + fields->at(12).toULongLong(&systemOK);
        if (!userOK || !systemOK)
            return std::nullopt;
        return Usage{*memory, ticks};
    };

    struct Seen {
        qint32 pid;
        Usage usage;
    };
    QList<Seen> seen;
    // All first readings are taken before the wait, so a single sample serves every process
    // instead of one wait for each.
    for (const qint32 pid : pids(true)) {
        if (const std::optional<Usage> first = usage(pid))
            seen.append(Seen{pid, *first});
    }

    const auto make = [this](qint32 pid, quint64 memory, std::optional<double> cpu) {
        const ProcessIdentity who = identity(pid);
        return LocalProcess{pid, who.program.value_or(u"unknown"_s), who.folder, memory, cpu};
    };
    QList<LocalProcess> processes;
    if (!sampleCPU) {
        for (const Seen &s : std::as_const(seen))
            processes.append(make(s.pid, s.usage.memory, std::nullopt));
        return processes;
    }
    // Blocks for the length of the sample, about a second with the default sampler.
    const double elapsed = m_sampler();
    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));
    for (const Seen &s : std::as_const(seen)) {
        // A process that ended during the sample has no second reading and is dropped from the
        // result.
        const std::optional<Usage> second = usage(s.pid);
        if (!second)
            continue;
        // The totals are unsigned, so a smaller second value, possible if the pid now belongs to a
        // new process, would wrap to a huge number; it counts as 0 instead.
        const quint64 used = second->ticks >= s.usage.ticks ? second->ticks - s.usage.ticks : 0;
        // With 100 ticks a second, 153 ticks used over 1.0 seconds make 153%: the share is of one
        // core, so a process with several busy threads can pass 100. The guards avoid dividing by
        // zero.
        const double cpu =
            elapsed > 0 && ticksPerSecond > 0 ? double(used) / ticksPerSecond / elapsed * 100.0 : 0.0;
        processes.append(make(s.pid, second->memory, cpu));
    }
    return processes;
}

// ---- Probes

namespace {

QString systemText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number)).toLower();
}

} // namespace

LocalProbe ProcLocalDev::connectNow(const QString &host, int port)
{
    // No name is looked up: the host is a numeric address, and a colon in it selects IPv6.
    const bool ipv6 = host.contains(u':');
    // Non-blocking, so that connect returns at once and the poll below sets the limit on the wait.
    // The close-on-exec flag keeps the descriptor out of programs started meanwhile.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return LocalProbe::down(systemText(errno));
    // Closes the socket on each of the many return paths below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    sockaddr_storage target{};
    socklen_t length = 0;
    const QByteArray numeric = host.toLatin1();
    if (ipv6) {
        auto *address = reinterpret_cast<sockaddr_in6 *>(&target);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(quint16(port));
        ::inet_pton(AF_INET6, numeric.constData(), &address->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto *address = reinterpret_cast<sockaddr_in *>(&target);
        address->sin_family = AF_INET;
        address->sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, numeric.constData(), &address->sin_addr);
        length = sizeof(sockaddr_in);
    }

    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), length) != 0) {
        if (errno == ECONNREFUSED)
            return LocalProbe::down(u"refused"_s);
        // EINPROGRESS is the normal answer of a non-blocking connect and means the outcome is
        // still open; other errors are final.
        if (errno != EINPROGRESS)
            return LocalProbe::down(systemText(errno));
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, 2000);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return LocalProbe::down(u"timed out"_s);
        // poll reports the socket as writable after a failed attempt too, so the actual outcome
        // has to be fetched from SO_ERROR, where 0 means connected.
        int pending = 0;
        socklen_t size = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
            return LocalProbe::down(systemText(errno));
        if (pending == ECONNREFUSED)
            return LocalProbe::down(u"refused"_s);
        if (pending != 0)
            return LocalProbe::down(systemText(pending));
    }

    // A connection to a port nobody listens on can land on itself.
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    // The system picks the local port from a range that may include the target. If both ends have
    // the same port, the socket has reached itself and no server is there, so it counts as
    // refused.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0) {
        int localPort = -1;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<sockaddr_in *>(&local)->sin_port);
        else if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port);
        if (localPort == port)
            return LocalProbe::down(u"refused"_s);
    }
    return LocalProbe::up();
}

LocalProbe ProcLocalDev::probePort(int port) const
{
    if (port < 1 || port > 65535)
        return LocalProbe::down(u"not a port"_s);
    // A dev server may listen on only one of the two loopback addresses, so both are tried. They
    // run side by side, so two timeouts take about two seconds rather than four.
    auto ipv4 = std::async(std::launch::async, [port] { return connectNow(u"127.0.0.1"_s, port); });
    auto ipv6 = std::async(std::launch::async, [port] { return connectNow(u"::1"_s, port); });
    const LocalProbe first = ipv4.get();
    const LocalProbe second = ipv6.get();
    if (first.isUp || second.isUp)
        return LocalProbe::up();
    if (first.reason == u"refused" || second.reason == u"refused")
        return LocalProbe::down(u"refused"_s);
    if (first.reason == u"timed out" || second.reason == u"timed out")
        return LocalProbe::down(u"timed out"_s);
    return first;
}

LocalProbe ProcLocalDev::probeURL(const QUrl &url) const
{
    try {
        const WebClient client{m_http, WebAccess::none(), nullptr};
        const HTTPReply reply = client.fetch(url, u"*/*"_s);
        // Only a 2xx status counts as up; a server that answers 404 is down with the reason "HTTP
        // 404".
        if (reply.status >= 200 && reply.status <= 299)
            return LocalProbe::up();
        return LocalProbe::down(u"HTTP "_s + QString::number(reply.status));
    } catch (const WebError &error) {
        // A body over the size limit still proves that the address answered, so it counts as up
        // here and in the HTTPBodyTooLarge handler.
        if (error.kind() == WebError::Kind::tooLarge)
            return LocalProbe::up();
        return LocalProbe::down(error.message());
    } catch (const HTTPBodyTooLarge &) {
        return LocalProbe::up();
    } catch (const URLError &error) {
        switch (error.code()) {
        // These codes are given the same short words as connectNow uses, so a refused port and a
        // refused address read alike.
        case URLError::Code::cannotConnectToHost:
            return LocalProbe::down(u"refused"_s);
        case URLError::Code::timedOut:
            return LocalProbe::down(u"timed out"_s);
        case URLError::Code::networkConnectionLost:
            return LocalProbe::down(u"connection lost"_s);
        default: {
            QString text = error.message().toLower();
            // Full stops at either end are removed and the text is lowercased, so a sentence
            // becomes a phrase that fits beside reasons like "refused".
            while (text.startsWith(u'.'))
                text.remove(0, 1);
            while (text.endsWith(u'.'))
                text.chop(1);
            return LocalProbe::down(text);
        }
        }
    } catch (const std::exception &error) {
        // Handlers are tried in order, so this general one has to stay last; it turns the
        // remaining standard exceptions into a down reason, as the interface promises not to
        // throw.
        return LocalProbe::down(errorMessage(error));
    }
}
