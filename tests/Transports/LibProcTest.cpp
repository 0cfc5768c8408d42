#include "Transports/LibProc.h"

#include "QtPrinters.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Waits (at most 10 s) until a child has done what it was started to do.
bool eventually(const std::function<bool()> &condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 5);
    }
    return false;
}

struct OnTerminal {};

// A child process, killed and reaped when the object goes.
class Child {
public:
    // Started with posix_spawn; `newSession` leaves it without a terminal.
    Child(const std::vector<QByteArray> &argv, bool newSession = true)
    {
        std::vector<char *> args;
        for (const QByteArray &a : argv)
            args.push_back(const_cast<char *>(a.constData()));
        args.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (newSession)
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // Nothing of the test's output pipes may stay open in a child that
        // outlives the test.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        char *environment[] = {const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
        if (::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environment) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        leadsGroup = newSession;
    }

    // Started on a new pseudo-terminal, whose session it leads, in `folder`.
    // The script's first line of output is kept in firstLine.
    Child(OnTerminal, const QString &folder, const char *script)
    {
        const QByteArray where = folder.toLocal8Bit();
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            // Only async-signal-safe calls until exec.
            if (::chdir(where.constData()) != 0)
                ::_exit(126);
            char *environment[] = {const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
            ::execle("/bin/sh", "/bin/sh", "-c", script, static_cast<char *>(nullptr), environment);
            ::_exit(127);
        }
        QByteArray line;
        char c;
        while (pid > 0 && !line.endsWith('\n')) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::read(master, &c, 1) != 1)
                break;
            line += c;
        }
        firstLine = line.trimmed();
    }

    // posix_spawn may return while the kernel is still setting up the new
    // program (its name and arguments come last): waits for the arguments.
    bool execed() const
    {
        // Right after fork the child still shows our own program and command
        // line; it has exec'd once its executable is another file.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return eventually([this, self] {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            return !exe.isEmpty() && exe != self && commandLine.open(QIODevice::ReadOnly)
                   && !commandLine.readAll().isEmpty()
                   && QFile(QStringLiteral("/proc/%1/comm").arg(pid)).open(QIODevice::ReadOnly);
        });
    }

    ~Child()
    {
        for (pid_t other : alsoStop)
            ::kill(other, SIGKILL);
        if (pid > 0) {
            // The whole group: a shell's background job goes too.
            if (!leadsGroup || ::killpg(pid, SIGKILL) != 0)
                ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }

    pid_t pid = -1;
    bool leadsGroup = true;
    std::vector<pid_t> alsoStop;
    int master = -1;
    QByteArray firstLine;
};

QByteArray realPath(const char *path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? QByteArray(resolved) : QByteArray(path);
}

} // namespace

TEST(LibProc, AllPIDs)
{
    const QList<qint32> pids = LibProc::allPIDs();
    EXPECT_TRUE(pids.contains(qint32(::getpid())));
    for (qint32 pid : pids)
        EXPECT_GT(pid, 0);
}

TEST(LibProc, NamesOfProcesses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name longer than the kernel keeps.
    const QString longName = dir.filePath(QStringLiteral("a-program-with-a-rather-long-name"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), longName));
    QFile::setPermissions(longName, QFile::ReadOwner | QFile::ExeOwner);
    Child longChild({longName.toLocal8Bit(), "300"});
    ASSERT_GT(longChild.pid, 0);
    ASSERT_TRUE(longChild.execed());
    EXPECT_EQ(LibProc::name(longChild.pid), QStringLiteral("a-program-with-a-rather-long-name"));

    // A blank name: the executable's file name stands in.
    const QByteArray bash = realPath("/bin/bash");
    Child blank({"/bin/bash", "-c", "printf ' ' > /proc/$$/comm; sleep 300 & wait"});
    ASSERT_TRUE(eventually([&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(blank.pid));
        return comm.open(QIODevice::ReadOnly) && comm.readAll() == " \n";
    }));
    EXPECT_EQ(LibProc::name(blank.pid), QString::fromLocal8Bit(bash.mid(bash.lastIndexOf('/') + 1)));

    // A process that has ended and been reaped.
    pid_t ended = -1;
    {
        Child quick({"/bin/true"});
        ended = quick.pid;
        ::waitpid(quick.pid, nullptr, 0);
        quick.pid = -1;
    }
    EXPECT_EQ(LibProc::name(ended), std::nullopt);
    EXPECT_EQ(LibProc::currentDirectory(ended), std::nullopt);
    EXPECT_EQ(LibProc::names(ended, 3), QStringList());
}

TEST(LibProc, ExecutableAndFirstArguments)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("cli.js"));
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("sleep 300 & wait\n");
    script.close();
    Child child({"/bin/sh", tool.toLocal8Bit(), "--flag"});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.execed());
    const QByteArray shell = realPath("/bin/sh");
    const QString shellName = QString::fromLocal8Bit(shell.mid(shell.lastIndexOf('/') + 1));

    EXPECT_EQ(LibProc::names(child.pid, 0), QStringList{shellName});
    EXPECT_EQ(LibProc::names(child.pid, 2), (QStringList{shellName, QStringLiteral("sh"), QStringLiteral("cli.js")}));
    EXPECT_EQ(LibProc::names(child.pid, 10),
              (QStringList{shellName, QStringLiteral("sh"), QStringLiteral("cli.js"), QStringLiteral("--flag")}));
}

TEST(LibProc, TerminalsFolderAndForegroundGroups)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The shell leads the terminal's session; with job control its
    // background job gets a group of its own, not the foreground one.
    Child terminal(OnTerminal(), dir.path(), "set -m; sleep 300 & echo $!; exec sleep 301");
    ASSERT_GT(terminal.pid, 0);
    bool ok = false;
    const pid_t background = pid_t(terminal.firstLine.toLongLong(&ok));
    ASSERT_TRUE(ok) << terminal.firstLine.toStdString();
    terminal.alsoStop.push_back(background);

    EXPECT_EQ(LibProc::foregroundGroup(terminal.pid), qint32(terminal.pid));
    EXPECT_EQ(LibProc::foregroundGroup(background), std::nullopt);
    EXPECT_EQ(LibProc::currentDirectory(terminal.pid), QDir(dir.path()).canonicalPath());

    // No terminal at all; and this program's own group.
    Child detached({"/usr/bin/sleep", "300"});
    ASSERT_GT(detached.pid, 0);
    EXPECT_EQ(LibProc::foregroundGroup(detached.pid), std::nullopt);
    Child sameGroup({"/usr/bin/sleep", "300"}, false);
    EXPECT_EQ(LibProc::foregroundGroup(sameGroup.pid), std::nullopt);

    const QList<LibProc::TerminalProcess> inTerminals = LibProc::inTerminals();
    const auto find = [&](pid_t pid) -> const LibProc::TerminalProcess * {
        for (const auto &p : inTerminals) {
            if (p.pid == pid)
                return &p;
        }
        return nullptr;
    };
    const LibProc::TerminalProcess *shell = find(terminal.pid);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->parent, qint32(::getpid()));
    const qint64 age = shell->started.secsTo(QDateTime::currentDateTimeUtc());
    EXPECT_GE(age, -2);
    EXPECT_LT(age, 600);
    EXPECT_NE(find(background), nullptr);
    EXPECT_EQ(find(detached.pid), nullptr);
}
