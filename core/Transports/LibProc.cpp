/*
 * Answers questions about running processes by reading Linux's /proc: names, working directory,
 * start time and which of them sit on a terminal. The helpers at the top turn a pid and an entry
 * name into raw bytes, and the public functions decode or parse those bytes into Qt types. No
 * state is kept between calls, so a process may exit between two reads; a failed read becomes an
 * empty optional, a skipped process or a shorter list. Two reads for one pid are therefore not a
 * consistent snapshot.
 */
#include "Transports/LibProc.h"

#include "Support/Text.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LibProc {

namespace {

// The kernel keeps a process name in 16 bytes with the final NUL.
constexpr qsizetype nameLimit = 15;

QByteArray procPath(qint32 pid, const char *entry)
{
    return "/proc/" + QByteArray::number(pid) + '/' + entry;
}

// An engaged but empty result means the entry was read and held nothing, which differs from
// nullopt for a failed open or read; names() tests for both.
std::optional<QByteArray> readProcFile(qint32 pid, const char *entry)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QString::fromLatin1(procPath(pid, entry)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // Files of /proc report a size of 0: read until the end.
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return contents;
}

std::optional<QByteArray> readLink(qint32 pid, const char *entry)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray path = procPath(pid, entry);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
    // readlink() cuts a long target silently and adds no NUL, so a completely filled buffer counts
    // as possibly cut and is refused, and the array is then shrunk to the bytes written.
    if (size <= 0 || size >= target.size())
        return std::nullopt;
    target.truncate(size);
    return target;
}

QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(bytes);
}

// Empty text counts as blank too, since the loop then finds nothing to reject.
bool isBlank(const QString &text)
{
    for (char32_t c : Text::codePoints(text)) {
        if (!Text::isWhiteSpace(c))
            return false;
    }
    return true;
}

// The executable's file name, as bytes.
std::optional<QByteArray> executableBytes(qint32 pid)
{
    auto path = readLink(pid, "exe");
    if (!path)
        return std::nullopt;
    // An executable replaced on disk since it started (an upgrade) reads
    // with this mark after its path.
    const QByteArray deleted = " (deleted)";
    if (path->endsWith(deleted))
        path->chop(deleted.size());
    // Without a slash lastIndexOf() gives -1, so the whole text is kept. "/usr/bin/foo (deleted)"
    // ends up as "foo".
    QByteArray fileName = path->mid(path->lastIndexOf('/') + 1);
    if (isBlank(decoded(fileName)))
        return std::nullopt;
    return fileName;
}

std::optional<QString> executable(qint32 pid)
{
    const auto bytes = executableBytes(pid);
    if (!bytes)
        return std::nullopt;
    return decoded(*bytes);
}

// The fields of /proc/<pid>/stat after the name, which may itself hold
// spaces and parentheses: fields()[0] is the state, [1] the parent, [2] the
// group, [3] the session, [4] the terminal, [5] the terminal's foreground
// group, [19] the start time in clock ticks since boot.
std::optional<QList<QByteArray>> statFields(qint32 pid)
{
    const auto stat = readProcFile(pid, "stat");
    if (!stat)
        return std::nullopt;
    // The last parenthesis ends the name whatever the name holds: "42 (a) b) S 1 42 ..." gives "S"
    // as fields[0]. Trimming drops the space after it, which would otherwise shift the indexes by
    // one.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    QList<QByteArray> fields = stat->mid(close + 1).trimmed().split(' ');
    // Callers index up to 19 with at(), so 20 fields are the minimum.
    if (fields.size() < 20)
        return std::nullopt;
    return fields;
}

std::optional<qint64> number(const QByteArray &text)
{
    return Text::parseInteger(QString::fromLatin1(text));
}

std::optional<qint64> bootTime()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("btime "))
            return number(line.mid(6).trimmed());
    }
    return std::nullopt;
}

} // namespace

QList<qint32> allPIDs()
{
    QList<qint32> pids;
    DIR *folder = ::opendir("/proc");
    if (!folder)
        return pids;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        const auto pid = number(name);
        // Entries that aren't numbers are passed over, and the upper bound keeps the cast to
        // qint32 from changing the value.
        if (pid && *pid > 0 && *pid <= INT32_MAX)
            pids.append(qint32(*pid));
    }
    ::closedir(folder);
    return pids;
}

std::optional<QString> name(qint32 pid)
{
    if (auto comm = readProcFile(pid, "comm")) {
        if (comm->endsWith('\n'))
            comm->chop(1);
        const QString text = decoded(*comm);
        if (!comm->isEmpty() && !isBlank(text)) {
            // A name that fills the limit may have been cut, so the executable's longer name
            // replaces it if it begins with the same bytes: "gnome-terminal-" becomes
            // "gnome-terminal-server". Bytes are compared rather than text because the cut can
            // fall inside a UTF-8 character. A script run by an interpreter usually fails the
            // match and keeps its own name.
            if (comm->size() >= nameLimit) {
                const auto fileName = executableBytes(pid);
                if (fileName && fileName->startsWith(*comm))
                    return decoded(*fileName);
            }
            return text;
        }
    }
    return executable(pid);
}

std::optional<QString> currentDirectory(qint32 pid)
{
    const auto path = readLink(pid, "cwd");
    if (!path)
        return std::nullopt;
    return QString::fromLocal8Bit(*path);
}

std::optional<qint32> foregroundGroup(qint32 pid)
{
    const auto fields = statFields(pid);
    if (!fields)
        return std::nullopt;
    const auto group = number(fields->at(2));
    const auto terminal = number(fields->at(4));
    const auto foreground = number(fields->at(5));
    if (!group || !terminal || !foreground || *terminal == 0)
        return std::nullopt;
    // The group is returned only while it holds its terminal, so a background job gives nullopt.
    // The caller's own group and ids below 2 are refused as well.
    if (*group < 2 || *group != *foreground || *group == ::getpgrp())
        return std::nullopt;
    return qint32(*group);
}

QStringList names(qint32 pid, int arguments)
{
    QStringList result;
    if (const auto fileName = executable(pid))
        result.append(*fileName);
    if (arguments <= 0)
        return result;
    const auto commandLine = readProcFile(pid, "cmdline");
    if (!commandLine || commandLine->isEmpty())
        return result;
    qsizetype at = 0;
    // Arguments are separated by NUL bytes and the count includes argument zero. With arguments =
    // 2, "python3\0/opt/tool.py\0" adds "python3" and "tool.py" after the executable's name. An
    // empty argument still uses up one of the count.
    for (int taken = 0; taken < arguments && at < commandLine->size(); ++taken) {
        qsizetype end = commandLine->indexOf('\0', at);
        if (end < 0)
            end = commandLine->size();
        const QByteArrayView argument(commandLine->constData() + at, end - at);
        result.append(decoded(argument.sliced(argument.lastIndexOf('/') + 1)));
        at = end + 1;
    }
    return result;
}

std::optional<QDateTime> started(qint32 pid)
{
    const auto boot = bootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const auto fields = statFields(pid);
    if (!boot || ticks <= 0 || !fields)
        return std::nullopt;
    const auto begun = number(fields->at(19));
    if (!begun)
        return std::nullopt;
    // Boot time is in seconds and the start in ticks after it. Multiplying before dividing keeps
    // the fraction: 12345 ticks at 100 per second give 123450 ms.
    return QDateTime::fromMSecsSinceEpoch(*boot * 1000 + *begun * 1000 / ticks, Qt::UTC);
}

QList<TerminalProcess> inTerminals()
{
    QList<TerminalProcess> result;
    const auto boot = bootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (!boot || ticks <= 0)
        return result;
    const uid_t me = ::getuid();
    for (const qint32 pid : allPIDs()) {
        struct stat info {};
        // The empty entry makes the path the process's own directory, whose owner is compared with
        // this user. A process that has exited since the listing fails here or in statFields() and
        // is skipped.
        if (::stat(procPath(pid, "").constData(), &info) != 0 || info.st_uid != me)
            continue;
        const auto fields = statFields(pid);
        if (!fields)
            continue;
        const auto parent = number(fields->at(1));
        const auto terminal = number(fields->at(4));
        const auto started = number(fields->at(19));
        if (!parent || !terminal || !started || *terminal == 0)
            continue;
        const qint64 milliseconds = *boot * 1000 + *started * 1000 / ticks;
        result.append({pid, qint32(*parent), QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)});
    }
    return result;
}

} // namespace LibProc
