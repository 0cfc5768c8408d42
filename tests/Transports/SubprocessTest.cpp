/*
 * Runs real programs through capture() and checks the output, errors and status that come back,
 * and which processes are left afterwards. An empty result means the program could not be started;
 * a result without a status means that capture() ended it, because of a time-out, the output
 * limit, a stop test or a cancelled check. Where a script leaves a background process, it prints
 * that process's id, and the test takes the id from the captured text to see whether the process
 * ended. The checks rely on Linux, through /proc and process descriptors.
 */
#include "Transports/Subprocess.h"

#include "Transports/CheckDeadline.h"

#include "QtPrinters.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

using Subprocess::capture;

namespace {

const QString sh = QStringLiteral("/bin/sh");

// The whole text is one argument after -c, so the shell does all the parsing and the callers need
// no quoting of their own.
QStringList script(const QString &text)
{
    return {QStringLiteral("-c"), text};
}

// The child gets this map and nothing from the test's own environment, so scripts need PATH here
// to find sleep, head or ls.
const QMap<QString, QString> plainEnvironment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};

// Waits (at most 10 s) for a process that is not our child to end; a
// signal's delivery is not instantaneous.
bool ends(qint64 pid)
{
    // waitpid() works for children only. A process descriptor can be had for any process and
    // becomes readable when that process ends.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    // ESRCH means the process is already gone, which counts as ended. Any other error is reported
    // as not ended.
    if (fd < 0)
        return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    // poll() gives 1 when the process has ended, 0 after the ten seconds and -1 on an error, so
    // only 1 is a yes.
    const bool ended = ::poll(&p, 1, 10000) == 1;
    ::close(fd);
    return ended;
}

// Reads one line of /proc/<pid>/status, such as "SigBlk".
QByteArray statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon makes the whole field name match, so a name that is the start of a longer one
        // does not pick the wrong line. Trimming removes the tab after the colon.
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

TEST(Subprocess, ExitStatusAndEmptyOutput)
{
    const auto quiet = capture(QStringLiteral("/bin/true"), {}, plainEnvironment, std::nullopt, 10, true);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(*quiet, (Subprocess::Captured{{}, {}, 0}));

    const auto failing = capture(sh, script(QStringLiteral("exit 7")), plainEnvironment, std::nullopt, 10, false);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 7);

    // `$$` is the shell's own id, so the shell kills itself. A death by signal is reported as the
    // bare signal number, 9, not as the 137 a shell would show, so the status alone does not tell
    // it from "exit 9".
    const auto killed = capture(sh, script(QStringLiteral("kill -9 $$")), plainEnvironment, std::nullopt, 10, false);
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status, SIGKILL);
}

TEST(Subprocess, ProgramsThatCannotStart)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("not-executable")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho hi\n");
    // Closing flushes the text and leaves no writer on the file, so the missing execute permission
    // is all that keeps this valid script from starting.
    plain.close();
    EXPECT_EQ(capture(dir.filePath(QStringLiteral("missing")), {}, plainEnvironment, std::nullopt, 10, false),
              std::nullopt);
    EXPECT_EQ(capture(plain.fileName(), {}, plainEnvironment, std::nullopt, 10, false), std::nullopt);
    // The program exists but its folder does not. That must count as a failed start, not as a run
    // in some other directory.
    EXPECT_EQ(capture(QStringLiteral("/bin/true"), {}, plainEnvironment, dir.filePath(QStringLiteral("no-folder")),
                      10, false),
              std::nullopt);
}

TEST(Subprocess, EnvironmentArgumentsAndDirectoryAreExactlyTheGivenOnes)
{
    QTemporaryDir dir;
    const QMap<QString, QString> environment{{QStringLiteral("A"), QStringLiteral("1")},
                                             {QStringLiteral("B"), QStringLiteral("two words=and more")}};
    // env prints all it was given, so one inherited variable would break the comparison. QMap
    // keeps its keys sorted, which puts A before B.
    const auto env = capture(QStringLiteral("/usr/bin/env"), {}, environment, std::nullopt, 10, false);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->output, QByteArray("A=1\nB=two words=and more\n"));

    // printf repeats its format for each argument, so the brackets show where each one begins and
    // ends: the space stays inside, the empty argument survives and no shell expands the star.
    const auto args = capture(QStringLiteral("/usr/bin/printf"), {QStringLiteral("[%s]"), QStringLiteral("a b"),
                                                                  QString(), QStringLiteral("*")},
                              {}, dir.path(), 10, false);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->output, QByteArray("[a b][][*]"));

    // -P prints the path with links resolved, and canonicalPath() does the same on the test's
    // side, in case the temporary folder lies behind a link.
    const auto pwd = capture(QStringLiteral("/bin/pwd"), {QStringLiteral("-P")}, {}, dir.path(), 10, false);
    ASSERT_TRUE(pwd);
    EXPECT_EQ(pwd->text(), QDir(dir.path()).canonicalPath() + QLatin1Char('\n'));
}

TEST(Subprocess, ErrorsSeparatedOrInterleaved)
{
    // The error line sits between two output lines, so a shared stream has to keep the order of
    // writing, while separate streams must each lose the other's text.
    const QString both = QStringLiteral("echo out; echo err >&2; echo out again");
    const auto together = capture(sh, script(both), plainEnvironment, std::nullopt, 10, false);
    ASSERT_TRUE(together);
    EXPECT_EQ(together->output, QByteArray("out\nerr\nout again\n"));
    EXPECT_EQ(together->errors, QByteArray());

    const auto apart = capture(sh, script(both), plainEnvironment, std::nullopt, 10, true);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->output, QByteArray("out\nout again\n"));
    EXPECT_EQ(apart->errors, QByteArray("err\n"));
}

TEST(Subprocess, ErrorStreamIsCappedWhileOutputArrivesWhole)
{
    // The errors come first and exceed their limit. If reading stopped at the limit, the shell
    // would block on a full pipe and reach neither the 6,000,000 bytes of output nor exit 4, so
    // the surplus has to be read and dropped.
    const auto result = capture(sh, script(QStringLiteral("head -c 5000000 /dev/zero >&2; head -c 6000000 /dev/zero; exit 4")),
                                plainEnvironment, std::nullopt, 60, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->errors.size(), Subprocess::errorLimit);
    EXPECT_TRUE(result->errorsCut);
    EXPECT_EQ(result->output.size(), 6000000);
    EXPECT_FALSE(result->outputCut);
    EXPECT_EQ(result->status, 4);
}

TEST(Subprocess, EndlessOutputIsCutAndTheProgramStopped)
{
    // yes never ends by itself, so only the output limit can finish this run well before the 120
    // seconds.
    const auto result = capture(QStringLiteral("/usr/bin/yes"), {}, plainEnvironment, std::nullopt, 120, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output.size(), Subprocess::outputLimit);
    EXPECT_TRUE(result->outputCut);
    // The program was stopped and did not exit by itself, so there is no status to report.
    EXPECT_EQ(result->status, std::nullopt);
    EXPECT_TRUE(result->output.startsWith("y\ny\n"));
}

TEST(Subprocess, TimeOutStopsTheWholeProcessGroup)
{
    // The shell reports its background child, then waits for ever.
    const auto result = capture(sh, script(QStringLiteral("sleep 300 & echo $!; sleep 300")), plainEnvironment,
                                std::nullopt, 0.5, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, std::nullopt);
    bool ok = false;
    // Output that arrived before the time-out is kept, which is how the background process's id
    // gets here.
    const qint64 background = result->text().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok) << result->text().toStdString();
    // The background sleep is a child of the shell, not of this process. It ends only if the
    // signal goes to the whole group and not just to the shell.
    EXPECT_TRUE(ends(background));

    // A time-out of zero still yields a result, one without a status, and not the empty optional
    // of a failed start.
    const auto immediate = capture(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("300")}, plainEnvironment,
                                   std::nullopt, 0, false);
    ASSERT_TRUE(immediate);
    EXPECT_EQ(immediate->status, std::nullopt);
}

TEST(Subprocess, StopTestEndsTheWait)
{
    int calls = 0;
    const auto result = capture(
        sh, script(QStringLiteral("echo ready; sleep 300")), plainEnvironment, std::nullopt, 120, false,
        [&](const QByteArray &output) {
            // The stop test is handed the output so far. The script writes one short line and then
            // sleeps, so one call is enough, and none may follow once it has returned true.
            ++calls;
            return output.contains("ready");
        });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, QByteArray("ready\n"));
    EXPECT_EQ(result->status, std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(Subprocess, LingeringDescendantDoesNotHoldTheCapture)
{
    QElapsedTimer timer;
    timer.start();
    // The background sleep inherits the shell's output pipe and keeps it open after the shell has
    // left with 3. Waiting for the end of the pipe would take the full 300 seconds.
    const auto result = capture(sh, script(QStringLiteral("sleep 300 & echo $!; exit 3")), plainEnvironment,
                                std::nullopt, 120, false);
    const qint64 elapsed = timer.elapsed();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    // About one second of waiting for the pipe, far from the descendant's 300.
    EXPECT_LT(elapsed, 60000);
    bool ok = false;
    const qint64 background = result->text().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    ::kill(pid_t(background), SIGKILL);
}

TEST(Subprocess, WhatTheProgramLeftRunningInItsGroupEndsWithIt)
{
    // Its output goes elsewhere, so the capture does not linger on the pipe.
    const auto result = capture(sh, script(QStringLiteral("sleep 300 >/dev/null 2>&1 & echo $!")), plainEnvironment,
                                std::nullopt, 120, false);
    ASSERT_TRUE(result);
    // The shell exits normally, so its status is kept even though the rest of its group is ended
    // afterwards.
    EXPECT_EQ(result->status, 0);
    bool ok = false;
    const qint64 background = result->text().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok);
    // The answer is kept so that the clean-up kill runs only while the process is known to be
    // alive. After its end the id could belong to another process.
    const bool ended = ends(background);
    if (!ended)
        ::kill(pid_t(background), SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(Subprocess, ChildInheritsNoDescriptorsSignalsOrSession)
{
    // Descriptors this process holds without close-on-exec.
    const int file = ::open("/dev/null", O_RDONLY);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(socket, 0);
    const auto fds = capture(sh, script(QStringLiteral("ls /proc/$$/fd")), plainEnvironment, std::nullopt, 10, true);
    ::close(file);
    ::close(socket);
    // The descriptors are closed before this assertion because a failed one leaves the test at
    // once.
    ASSERT_TRUE(fds);
    EXPECT_EQ(fds->output, QByteArray("0\n1\n2\n"));

    // An ignored and a blocked signal here; neither reaches the child.
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, unlike one with a handler, and a blocked mask
    // is inherited too. The child therefore starts clean only if both are reset for it.
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previous);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const auto status = capture(QStringLiteral("/usr/bin/cat"), {QStringLiteral("/proc/self/status")},
                                plainEnvironment, std::nullopt, 10, true);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGHUP, &previous, nullptr);
    // The mask and the old action are restored before anything can leave the test, so later tests
    // do not inherit them.
    ASSERT_TRUE(status);
    EXPECT_EQ(statusField(status->output, "SigBlk"), QByteArray("0000000000000000"));
    const quint64 ignored = statusField(status->output, "SigIgn").toULongLong(nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is bit 14, or 0x4000.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        EXPECT_EQ(ignored & (1ull << (signal - 1)), 0u) << "signal " << signal;

    // Its own session, led by itself.
    const auto stat = capture(QStringLiteral("/usr/bin/cat"), {QStringLiteral("/proc/self/stat")}, plainEnvironment,
                              std::nullopt, 10, true);
    ASSERT_TRUE(stat);
    // The second field is the command in parentheses and may itself hold spaces or parentheses, so
    // splitting starts after the last ")" and the space behind it. Index 0 is then the state and
    // index 1 the parent, which puts the group at 2, the session at 3 and the terminal at 4.
    const QList<QByteArray> fields = stat->output.mid(stat->output.lastIndexOf(')') + 2).split(' ');
    ASSERT_GT(fields.size(), 4);
    const QByteArray pid = stat->output.left(stat->output.indexOf(' '));
    EXPECT_EQ(fields[2], pid); // process group
    EXPECT_EQ(fields[3], pid); // session
    EXPECT_EQ(fields[4], QByteArray("0")); // no controlling terminal
}

TEST(Subprocess, TextReplacesIllFormedSequences)
{
    // printf itself turns the octal escapes into the bytes 0xFF and 0xC0, neither of which can
    // stand alone in UTF-8.
    const auto result = capture(QStringLiteral("/usr/bin/printf"), {QStringLiteral("a\\377b\\300")}, {},
                                std::nullopt, 10, false);
    ASSERT_TRUE(result);
    // The raw bytes stay in `output`; only text() replaces them. The literal is split because "b"
    // would otherwise be read as one more digit of the hex escape.
    EXPECT_EQ(result->output, QByteArray("a\xff" "b\xc0"));
    EXPECT_EQ(result->text(), QStringLiteral("a\uFFFDb\uFFFD"));
}

TEST(Subprocess, ACancelledCheckStopsItsProgramButItsBudgetDoesNot)
{
    // Cancelled a moment after it began: the program ends at once, group and all.
    {
        auto deadline = std::make_shared<CheckDeadline>(std::chrono::milliseconds(60'000));
        // capture() is not handed the deadline; it finds it through this scope. Budget and
        // time-out are both 60 seconds, so only the cancel after 200 ms can end the run within the
        // 5 seconds allowed below.
        CheckScope scope(deadline);
        std::thread canceller([deadline] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            deadline->cancel();
        });
        QElapsedTimer took;
        took.start();
        const auto result = capture(sh, script(QStringLiteral("sleep 300 & echo $!; sleep 300")), plainEnvironment,
                                    std::nullopt, 60, false);
        // Joined before the assertions, since leaving the test with a joinable thread would
        // terminate the process.
        canceller.join();
        ASSERT_TRUE(result);
        EXPECT_LT(took.elapsed(), 5000);
        // A time-out also leaves the status empty; this flag tells the two apart.
        EXPECT_TRUE(result->cancelled);
        EXPECT_EQ(result->status, std::nullopt);
        bool ok = false;
        const qint64 background = result->text().trimmed().toLongLong(&ok);
        ASSERT_TRUE(ok) << result->text().toStdString();
        EXPECT_TRUE(ends(background));
    }

    // A check's budget running out is not the program's time-out.
    CheckScope brief(std::chrono::milliseconds(1));
    // Sleeping 5 ms lets the 1 ms budget run out before the program even starts. The program must
    // still get its 0.3 seconds, limited only by its own time-out of 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto ran = capture(sh, script(QStringLiteral("sleep 0.3; echo done")), plainEnvironment, std::nullopt, 10,
                             false);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(ran->cancelled);
    EXPECT_EQ(ran->status, 0);
    EXPECT_EQ(ran->text(), QStringLiteral("done\n"));
}
