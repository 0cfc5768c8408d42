#include "Agents/AgentPty.h"

#include "Support/Errors.h"

#include <QtCore/QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString startFailure(const QString &program, int error)
{
    if (error == E2BIG)
        return QStringLiteral("%1 could not be started: its command line is longer than the system allows.")
            .arg(program);
    return QStringLiteral("%1 could not be started: %2.").arg(program, QString::fromLocal8Bit(::strerror(error)));
}

// In the child after the fork: closes every descriptor above standard error
// but `keep`, so the program inherits none of the application's files,
// sockets or pipes, also those opened without close-on-exec. Only calls
// that are safe between fork and exec.
void closeInherited(int keep)
{
    auto closeRange = [](unsigned first, unsigned last) {
        if (first > last)
            return;
        if (::syscall(SYS_close_range, first, last, 0) == 0)
            return;
        // A kernel without close_range: one by one up to the limit.
        struct rlimit limit {};
        unsigned top = 65536;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < top)
            top = unsigned(limit.rlim_cur);
        for (unsigned fd = first; fd <= last && fd < top; ++fd)
            ::close(int(fd));
    };
    if (keep <= STDERR_FILENO) {
        closeRange(STDERR_FILENO + 1, ~0U);
        return;
    }
    closeRange(STDERR_FILENO + 1, unsigned(keep) - 1);
    closeRange(unsigned(keep) + 1, ~0U);
}

} // namespace

AgentPty AgentPty::start(const QString &program, const QStringList &arguments,
                                   const QStringList &environment, const QString &folder, int columns, int rows)
{
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toUtf8());
    std::vector<QByteArray> environmentBytes;
    for (const QString &entry : environment)
        environmentBytes.push_back(entry.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(folder);

    // The child writes the errno of a failed start here; a successful exec
    // closes it (close-on-exec) and the parent reads nothing.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw MessageError(startFailure(program, errno));
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw MessageError(startFailure(program, error));
    }
    if (pid == 0) {
        ::close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
            ::signal(sig, SIG_DFL);
        closeInherited(report[1]);
        int error = 0;
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
            error = errno;
        else {
            ::execve(argv[0], argv.data(), envp.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof error) {
        ::close(terminal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw MessageError(startFailure(program, error));
    }
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    return {qint32(pid), terminal};
}
