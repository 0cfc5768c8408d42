#include "Transports/Subprocess.h"

#include "Transports/CheckDeadline.h"

#include <QtCore/QStringDecoder>

#include <cerrno>
#include <mutex>
#include <set>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Subprocess {

QString Captured::text() const
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(output);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype chunkSize = 65536;       // per read and per readiness event
constexpr qsizetype finalDrain = 1024 * 1024; // per pipe, once the wait is over
constexpr auto lingering = std::chrono::seconds(1);

Clock::time_point after(Clock::time_point start, double seconds)
{
    if (!(seconds > 0))
        return start;
    const double capped = std::min(seconds, 86400.0 * 365);
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, INT_MAX));
}

qint32 statusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return WTERMSIG(raw);
    return raw;
}

// The bytes kept of one stream, with the stop test on the output.
struct Collected {
    explicit Collected(qsizetype limit) : limit(limit) {}

    // Appends what fits; answers whether the stop test was satisfied now.
    bool append(const char *data, qsizetype size, const StopTest *test)
    {
        const qsizetype room = limit - bytes.size();
        if (room > 0)
            bytes.append(data, std::min(size, room));
        if (size > room)
            cut = true;
        if (!satisfied && test && *test && (*test)(bytes)) {
            satisfied = true;
            return true;
        }
        return false;
    }

    const qsizetype limit;
    QByteArray bytes;
    bool cut = false;
    bool satisfied = false;
};

// One pipe's read end, non-blocking.
struct Reader {
    int fd = -1;
    Collected *into = nullptr;
    const StopTest *test = nullptr;
    bool open = false;

    // Reads at most `budget` bytes; answers whether the stop test was
    // satisfied. Closes the reader at the end of the stream or on an error.
    bool read(qsizetype budget)
    {
        char buffer[chunkSize];
        bool stop = false;
        while (open && budget > 0) {
            const ssize_t n = ::read(fd, buffer, size_t(std::min(budget, chunkSize)));
            if (n > 0) {
                stop = into->append(buffer, n, test) || stop;
                budget -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            open = false; // end of stream, or an error that ends it
        }
        return stop;
    }
};

// Everything one capture holds; the destructor stops and reaps a child that
// is still running (also when a stop test throws) and closes every descriptor.
// The process groups of the programs running now, so an interrupt that
// ends this process can end them too.
std::mutex &groupsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<pid_t> &liveGroups()
{
    static std::set<pid_t> groups;
    return groups;
}

void forgetGroup(pid_t group)
{
    std::lock_guard lock(groupsMutex());
    liveGroups().erase(group);
}

struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    bool reaped = false;
    std::optional<qint32> status;
    Reader output;
    Reader errors;

    ~Child()
    {
        if (pid > 0 && !reaped) {
            stop();
            reap(true);
        }
        if (pid > 0) {
            // What the program left running in its group (a background job,
            // a daemon that did not leave the group) ends with it. The group
            // outlives its reaped leader while members remain, so its id
            // cannot have been reused.
            ::killpg(pid, SIGKILL);
            forgetGroup(pid);
        }
        for (int fd : {pidfd, output.fd, errors.fd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Answers whether the child has ended (and records its status).
    bool reap(bool wait)
    {
        if (reaped)
            return true;
        int raw = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid, &raw, wait ? 0 : WNOHANG);
            if (r == pid) {
                reaped = true;
                status = statusOf(raw);
                return true;
            }
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                // Reaped elsewhere (a broad SIGCHLD handler): it has ended,
                // its status is unknown.
                reaped = true;
                return true;
            }
            return false;
        }
    }

    // SIGKILL to the child's whole process group when it leads one (so its
    // own children go too), else to the child alone.
    void stop() const
    {
        if (::getpgid(pid) == pid && ::killpg(pid, SIGKILL) == 0)
            return;
        ::kill(pid, SIGKILL);
    }
};

QByteArray environmentEntry(const QString &name, const QString &value)
{
    return name.toLocal8Bit() + '=' + value.toLocal8Bit();
}

// Starts the child; false when it cannot be started.
bool spawn(Child &child, const QString &program, const QStringList &arguments,
           const QMap<QString, QString> &environment, const std::optional<QString> &directory,
           bool separatingErrors)
{
    int outputPipe[2];
    int errorPipe[2] = {-1, -1};
    if (::pipe2(outputPipe, O_CLOEXEC) < 0)
        return false;
    if (separatingErrors && ::pipe2(errorPipe, O_CLOEXEC) < 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return false;
    }
    child.output.fd = outputPipe[0];
    child.errors.fd = errorPipe[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, separatingErrors ? errorPipe[1] : outputPipe[1], STDERR_FILENO);
    const QByteArray folder = directory ? directory->toLocal8Bit() : QByteArray();
    if (directory)
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // Close-on-exec covers descriptors this program opens itself; this also
    // covers any a library opened without it (a child must never hold the
    // single-instance lock, a socket or a secret file).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> argumentBytes{path};
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environmentBytes;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        // A name that is empty or holds "=" cannot be written as an entry.
        if (it.key().isEmpty() || it.key().contains(QLatin1Char('=')))
            continue;
        environmentBytes.push_back(environmentEntry(it.key(), it.value()));
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    ::close(outputPipe[1]);
    if (errorPipe[1] >= 0)
        ::close(errorPipe[1]);
    if (started != 0)
        return false;

    child.pid = pid;
    child.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (child.pidfd >= 0)
        ::fcntl(child.pidfd, F_SETFD, FD_CLOEXEC);
    for (Reader *reader : {&child.output, &child.errors}) {
        if (reader->fd >= 0) {
            ::fcntl(reader->fd, F_SETFL, ::fcntl(reader->fd, F_GETFL) | O_NONBLOCK);
            reader->open = true;
        }
    }
    return true;
}

} // namespace

std::optional<Captured> capture(const QString &program, const QStringList &arguments,
                                const QMap<QString, QString> &environment, const std::optional<QString> &directory,
                                double timeout, bool separatingErrors, const StopTest &until)
{
    Collected output(outputLimit);
    Collected errors(errorLimit);
    Child child;
    child.output.into = &output;
    child.output.test = &until;
    child.errors.into = &errors;

    const auto start = Clock::now();
    {
        // Spawned and recorded in one step: endAll never misses a group.
        std::lock_guard lock(groupsMutex());
        if (!spawn(child, program, arguments, environment, directory, separatingErrors))
            return std::nullopt;
        liveGroups().insert(child.pid);
    }

    const auto deadline = after(start, timeout);
    std::optional<Clock::time_point> endedAt;
    bool stopped = false; // the stop test answered yes, or the output was cut
    // Only the check's cancellation counts here, not its budget: a shell
    // monitor's own time-out is the user's to set.
    const bool inCheck = CheckScope::current().has_value();
    bool cancelled = false;
    for (;;) {
        const auto now = Clock::now();
        if (stopped)
            break;
        if (inCheck && !endedAt) {
            const auto limit = CheckScope::current();
            if (limit && limit->cancelled) {
                cancelled = true;
                break;
            }
        }
        if (!endedAt && now >= deadline)
            break;
        if (endedAt && ((!child.output.open && !child.errors.open) || now >= *endedAt + lingering))
            break;

        pollfd fds[3];
        nfds_t count = 0;
        int outputIndex = -1, errorIndex = -1, childIndex = -1;
        if (child.output.open) {
            outputIndex = int(count);
            fds[count++] = {child.output.fd, POLLIN, 0};
        }
        if (child.errors.open) {
            errorIndex = int(count);
            fds[count++] = {child.errors.fd, POLLIN, 0};
        }
        if (!endedAt && child.pidfd >= 0) {
            childIndex = int(count);
            fds[count++] = {child.pidfd, POLLIN, 0};
        }
        int wait = millisecondsUntil(endedAt ? *endedAt + lingering : deadline);
        if (!endedAt && child.pidfd < 0)
            wait = std::min(wait, 10); // no pidfd on this kernel: look for the end now and then
        if (inCheck && !endedAt)
            wait = std::min(wait, 100); // and at the check's cancellation

        if (::poll(fds, count, wait) < 0 && errno != EINTR)
            break;
        if (outputIndex >= 0 && fds[outputIndex].revents)
            stopped = child.output.read(chunkSize) || stopped;
        if (errorIndex >= 0 && fds[errorIndex].revents)
            child.errors.read(chunkSize);
        if (output.cut)
            stopped = true;
        if (!endedAt && (childIndex >= 0 ? fds[childIndex].revents != 0 : child.reap(false))) {
            child.reap(true);
            endedAt = Clock::now();
        }
    }

    // A child still running here is stopped; one that ended just now keeps
    // its status.
    if (!child.reap(false)) {
        child.stop();
        child.reap(true);
        child.status.reset();
    }
    for (Reader *reader : {&child.output, &child.errors})
        reader->read(finalDrain);

    Captured captured;
    captured.output = std::move(output.bytes);
    captured.errors = std::move(errors.bytes);
    captured.status = child.status;
    captured.outputCut = output.cut;
    captured.errorsCut = errors.cut;
    captured.cancelled = cancelled;
    return captured;
}

void endAll()
{
    std::lock_guard lock(groupsMutex());
    for (const pid_t group : liveGroups())
        ::killpg(group, SIGKILL);
}

} // namespace Subprocess
