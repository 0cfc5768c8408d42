/*
 * Gives the agent tests their surroundings: files with chosen contents and times, a throwaway home
 * with a fake agent program in it, and ways to follow that program once it runs in a terminal. A
 * test usually creates a FakeHome, installs the fake under a command's name and starts it with the
 * environment made here. It then reads the terminal until an expected word appears and finally
 * waits for the exit, which also reaps the process. The stream operators at the end make failed
 * comparisons readable.
 */
#include "AgentTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AgentTest {

// Creates missing parent folders and returns the path, so a call can stand directly as an
// argument. The file is closed on return, so its bytes are there for the next reader.
QString write(const QString &path, const QByteArray &bytes, bool append)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

void setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    // 1500 ms gives 1 second and 500 * 1000000 nanoseconds. The access time is set to the same
    // value.
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

QDateTime at(const char *isoText)
{
    return QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODate).toUTC();
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

FakeHome::FakeHome()
{
    QDir().mkpath(home());
    QDir().mkpath(bin());
    QDir().mkpath(work());
}

QString FakeHome::install(const QString &command) const
{
    const QString target = bin() + u'/' + command;
    // QFile::copy() refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    QFile::copy(QStringLiteral(FAKE_AGENT), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    return target;
}

QStringList FakeHome::environment(const QStringList &extra) const
{
    // Nothing is taken over from the test's own environment. The bin folder comes first in PATH,
    // so the fake is found before a real agent installed on the machine.
    return QStringList{QStringLiteral("HOME=") + home(), QStringLiteral("PATH=") + bin() + QStringLiteral(":/usr/bin:/bin"),
                       QStringLiteral("FAKE_AGENT_TRACE=") + trace(), QStringLiteral("TERM=xterm-256color")}
           + extra;
}

QByteArray FakeHome::readTrace() const
{
    QFile file(trace());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns everything read so far, also on timeout or when the terminal closes, so callers must
// check for the needle themselves. Searching the collected bytes finds a needle split between two
// reads.
QByteArray readUntil(int terminal, const QByteArray &needle, int timeoutMs)
{
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(needle) && timer.elapsed() < timeoutMs) {
        pollfd p{terminal, POLLIN, 0};
        // A quiet 100 ms or an interrupted poll only leads to another round; the timer ends the
        // loop.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        // On Linux, reading fails once the last program has left the terminal, so this is the
        // normal end of output.
        if (n <= 0)
            break;
        seen.append(buffer, n);
    }
    return seen;
}

// Gives the exit code, 128 plus the signal's number, or -1 on timeout or when pid is no child of
// ours. Success reaps the process, so a second call for the same pid returns -1.
int waitFor(qint32 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0)
            return -1;
        // With no descriptors to watch, poll is just a pause of 20 ms between two checks.
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 20);
    }
    return -1;
}

} // namespace AgentTest

std::ostream &operator<<(std::ostream &out, const AgentConversation::Entry &entry)
{
    switch (entry.kind) {
    case AgentConversation::Entry::Kind::said:
        return out << "said(" << entry.text.toStdString() << ")";
    case AgentConversation::Entry::Kind::reply:
        return out << "reply(" << entry.text.toStdString() << ")";
    case AgentConversation::Entry::Kind::action:
        return out << "action(" << entry.action.id.toStdString() << ", " << entry.action.title.toStdString() << ", "
                   << entry.action.detail.value_or(QStringLiteral("-")).toStdString() << ", "
                   << int(entry.action.outcome) << ")";
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const AgentActivity &activity)
{
    // Indexed by the kind's numeric value, so the names must stay in the order of the enum, and a
    // new kind needs its name here.
    const char *names[] = {"needsYou", "working", "yourTurn"};
    out << names[int(activity.kind)];
    if (activity.question)
        out << "(" << activity.question->toStdString() << ")";
    return out;
}
