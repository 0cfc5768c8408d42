// Process discovery: agent processes found in their terminals, matched to
// conversations by folder and time, and stopped only when they are still
// the foreground job that was seen.

#include "AgentTestSupport.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentConversationIndex.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentProcess.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/AgentPty.h"
#include "Agents/ClaudeAdapter.h"
#include "Transports/LibProc.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using AgentTest::strings;

namespace {

// The file text becomes the key under which AgentProcess::running() reports a match, so the tests
// use short names like "a" in place of real paths.
AgentConversationSummary conversation(const char *file, const QString &folder, const QDateTime &updated)
{
    AgentConversationSummary summary(AgentKind::codex, QString::fromUtf8(file), updated);
    summary.workingDirectory = folder;
    return summary;
}

// Returns the decimal number standing after "label: " up to the end of that line, or 0 when the
// label is absent or no number follows. Callers therefore treat 0 as "not traced".
qint32 tracedNumber(const QByteArray &trace, const QByteArray &label)
{
    const qsizetype at = trace.indexOf(QByteArray(label + ": "));
    if (at < 0)
        return 0;
    // With the label "child" and "child: 123\n" at offset 0, the number starts at 5 + 2 = 7 and
    // the line feed is at 10, so 10 - 0 - 5 - 2 = 3 bytes are taken.
    return trace.mid(at + label.size() + 2, trace.indexOf('\n', at) - at - label.size() - 2).toInt();
}

} // namespace

// The first name is the executable, and the rest come from the command line. An interpreter keeps
// all its names, since the agent is the script it runs.
TEST(AgentProcess, NamesThatIdentifyAnAgent)
{
    // The executable decides; a script interpreter's script counts too.
    EXPECT_EQ(AgentProcess::identifying(strings({"node", "node", "codex"})), strings({"node", "node", "codex"}));
    // A version suffix on the executable does not stop it from counting as an interpreter.
    EXPECT_EQ(AgentProcess::identifying(strings({"python3.11", "python3", "vibe"})).last(), QStringLiteral("vibe"));
    // An editor's arguments are only files it has open, so they are dropped and "codex" cannot
    // identify it.
    EXPECT_EQ(AgentProcess::identifying(strings({"vim", "vim", "codex"})), strings({"vim"}));
    EXPECT_TRUE(AgentProcess::identifying({}).isEmpty());
}

// Uses the overload of running() that is handed its processes, so made-up pids and start times are
// enough and no program is started. The result maps each conversation's file to the pid that owns
// it, and unmatched conversations are left out.
TEST(AgentProcess, MatchingByFolderAndTime)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    QFile::link(app, dir.filePath(QStringLiteral("link")));
    const QDateTime t = AgentTest::at("2025-03-01T10:00:00Z");
    // Names are compared with case: the process called "Codex" at the end of this test matches
    // nothing.
    const QStringList names = strings({"codex"});
    // startedAt is in seconds relative to t, the same base the conversations' times use, so the
    // two can be compared at a glance.
    auto process = [&](qint32 pid, qint32 parent, int startedAt, const QStringList &n, std::optional<QString> folder) {
        return AgentProcess{pid, parent, t.addSecs(startedAt), n, std::move(folder)};
    };

    // 5 seconds of slack, and one folder in several spellings.
    const QList<AgentConversationSummary> conversations{
        conversation("a", app + QStringLiteral("/"), t.addSecs(-5)),
        conversation("b", dir.path() + QStringLiteral("/./app"), t.addSecs(-6)),
    };
    // The process started at t. Conversation a, last written at t - 5, is just inside the slack,
    // while b at t - 6 is one second outside. The trailing slash and the "/./" must not count as a
    // different folder.
    auto matched = AgentProcess::running(conversations, names, {process(10, 1, 0, strings({"codex"}), app)});
    EXPECT_EQ(matched, (QHash<QString, qint32>{{QStringLiteral("a"), 10}}));
    // The conversation names the symbolic link and the process the real folder, so the match holds
    // only if links are resolved before comparing.
    matched = AgentProcess::running({conversation("l", dir.filePath(QStringLiteral("link")), t)}, names,
                                    {process(10, 1, 0, strings({"codex"}), app)});
    EXPECT_EQ(matched.value(QStringLiteral("l")), 10);

    // Two processes in one folder: the newer takes the more recent log.
    matched = AgentProcess::running({conversation("old", app, t.addSecs(20)), conversation("new", app, t.addSecs(30))}, names,
                                    {process(1, 0, 0, strings({"codex"}), app), process(2, 0, 10, strings({"codex"}), app)});
    // Both logs were written after both processes had started, so the time limit alone would allow
    // either pairing. The order decides: pid 2, started at 10, takes the log of 30, and pid 1,
    // started at 0, takes the one of 20.
    EXPECT_EQ(matched, (QHash<QString, qint32>{{QStringLiteral("new"), 2}, {QStringLiteral("old"), 1}}));

    // A launcher and the program it started: only the launcher counts.
    matched = AgentProcess::running({conversation("c", app, t)}, strings({"cursor-agent", "agent"}),
                                    {process(5, 1, 0, strings({"agent"}), app), process(6, 5, 0, strings({"cursor-agent"}), app)});
    // Pid 6 has pid 5 as its parent and both carry an accepted name. Without the parent check the
    // child, too, would be a candidate for the conversation.
    EXPECT_EQ(matched, (QHash<QString, qint32>{{QStringLiteral("c"), 5}}));

    // No folder, another name, an editor on a file named like the agent.
    EXPECT_TRUE(AgentProcess::running(conversations, names, {process(7, 1, 0, strings({"codex"}), std::nullopt),
                                                             process(8, 1, 0, strings({"Codex"}), app),
                                                             process(9, 1, 0, strings({"vim", "vim", "codex"}), app)})
                    .isEmpty());
}

// Runs a fake agent in a real terminal and follows it from discovery to its end. The order
// matters: the refusals are checked while the agent is alive, then it is stopped and reaped, and
// only then are the checks for a vanished process made. The helper survives all this and has to be
// killed separately.
TEST(AgentProcess, FindsAndStopsAgentsInTheirTerminals)
{
    AgentTest::FakeHome home;
    const QString program = home.install(QStringLiteral("codex"));
    // The extra variable makes the fake agent start a helper process, whose pid it writes to its
    // trace as "child".
    const AgentPty run = AgentPty::start(program, AgentAdapters::adapter(AgentKind::codex).launchArguments(QStringLiteral("go"), QString()),
                                                   home.environment({QStringLiteral("FAKE_AGENT_BACKGROUND_CHILD=1")}), home.work());
    // The trace is read only after the agent has reported itself ready; read earlier, it could
    // still lack the helper's pid.
    AgentTest::readUntil(run.terminal, "ready");
    const QByteArray trace = home.readTrace();
    const qint32 child = tracedNumber(trace, "child");
    ASSERT_GT(child, 0) << trace.constData();

    // This overload looks at the processes of the whole machine, where other agents may be running
    // too. So the test searches for its own pid and expects nothing about the size of the list.
    const QList<AgentProcess> running = AgentProcess::running();
    const auto found = std::find_if(running.begin(), running.end(), [&](const AgentProcess &p) { return p.pid == run.pid; });
    // Must stop the test on failure, because found is dereferenced from here on.
    ASSERT_NE(found, running.end());
    // The expected folder is made canonical because the process reports its working folder with
    // links resolved, and the temporary folder's path may contain some.
    EXPECT_EQ(found->folder, QDir(home.work()).canonicalPath());
    EXPECT_EQ(found->names.first(), QStringLiteral("codex"));

    // Its rollout is matched to it by the working folder.
    const QString codexFolder = AgentAdapters::adapter(AgentKind::codex).folder({}, home.home());
    // Only logs changed in the last ten minutes are asked for. The home was created for this test,
    // so the agent's own log is the one to expect.
    const QStringList logs = AgentAdapters::adapter(AgentKind::codex).conversationFiles(codexFolder, QDateTime::currentDateTimeUtc().addSecs(-600));
    ASSERT_EQ(logs.size(), 1);
    AgentConversationSummary summary(AgentKind::codex, logs.first(), *AgentTelemetry::modified(logs.first()));
    QFile log(logs.first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The summary starts with just kind, file and time. Its working folder comes out of the log's
    // text here, and running() needs that folder for the match below.
    AgentAdapters::adapter(AgentKind::codex).summarize(log.readAll(), logs.first(), summary);
    EXPECT_EQ(AgentProcess::running({summary}, strings({"codex"}), running).value(logs.first()), run.pid);

    // Its helper in another process group is not the terminal's foreground
    // job: it can never be signalled.
    EXPECT_FALSE(AgentProcess::canQuit(child));
    EXPECT_FALSE(AgentProcess::quit(child));
    // Signal 0 delivers nothing and only asks whether the process exists, so a result of 0 shows
    // that the helper survived the refused quit().
    EXPECT_EQ(::kill(child, 0), 0);

    // A start time that no longer fits means another process: nothing sent.
    EXPECT_TRUE(AgentProcess::canQuit(run.pid));
    // The pid is right but the start time is 30 seconds off, as it would be had the number passed
    // to another process since the list was made.
    EXPECT_FALSE(AgentProcess::quit(run.pid, found->started.addSecs(-30)));
    EXPECT_EQ(::kill(run.pid, 0), 0);
    EXPECT_TRUE(AgentProcess::quit(run.pid, found->started));
    // waitFor() reports death by a signal as 128 plus its number, here 128 + 15 = 143. It also
    // reaps the process; until then the pid would still exist as a zombie and the two checks below
    // would not be about a vanished process.
    EXPECT_EQ(AgentTest::waitFor(run.pid), 128 + SIGTERM);
    EXPECT_FALSE(AgentProcess::canQuit(run.pid));
    EXPECT_FALSE(AgentProcess::quit(run.pid));
    ::kill(child, SIGKILL);
    ::close(run.terminal);
}

// Run (as another user) only by the test below: a register naming a process of
// root's is a running conversation, since signal 0 is refused only for lack
// of permission.
TEST(AgentProcess, DISABLED_PeerUserSeesAlive)
{
    // This test runs in a process of its own, so the folder and the expected pid reach it through
    // environment variables. Without them it fails at once.
    const QByteArray folder = qgetenv("QUENLARK_AGENT_PEER_FOLDER");
    ASSERT_FALSE(folder.isEmpty()) << "run by AnotherUsersProcessCountsAsAlive";
    // Root may signal every process, so the permission error this test depends on would not occur.
    ASSERT_NE(::getuid(), 0u);
    const auto running = ClaudeAdapter().runningConversations(QString::fromLocal8Bit(folder));
    EXPECT_EQ(running.value(QStringLiteral("peer")), qgetenv("QUENLARK_AGENT_PEER_PID").toInt());
    // Here the signal fails because there is no such process, which must not be taken for a lack
    // of permission.
    EXPECT_FALSE(running.contains(QStringLiteral("gone")));
}

// Writes one register entry for a living process of root's and one for a pid that does not exist,
// then runs the disabled test above as an unprivileged user and judges it by exit code and output.
TEST(AgentProcess, AnotherUsersProcessCountsAsAlive)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a check as another user";
    // QTemporaryDir gives access to its owner alone. The mode is widened to 0755 because the other
    // user has to enter the folder.
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString sessions = dir.filePath(QStringLiteral("sessions"));
    // The test's own pid serves as the living process: it belongs to root and is sure to exist
    // while the test waits for its child.
    AgentTest::write(sessions + QStringLiteral("/peer.json"),
                     QStringLiteral("{\"sessionId\":\"peer\",\"pid\":%1}").arg(::getpid()).toUtf8());
    // Linux hands out no pid this large, so the entry cannot hit a real process by chance.
    AgentTest::write(sessions + QStringLiteral("/gone.json"), "{\"sessionId\":\"gone\",\"pid\":999999999}");
    for (const QString &path : QStringList{sessions, sessions + QStringLiteral("/peer.json"), sessions + QStringLiteral("/gone.json")})
        ::chmod(QFile::encodeName(path).constData(), 0755);
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENLARK_AGENT_PEER_FOLDER"), dir.path());
    environment.insert(QStringLiteral("QUENLARK_AGENT_PEER_PID"), QString::number(::getpid()));
    // Root's home is normally closed to other users, so the child gets the folder it can read.
    environment.insert(QStringLiteral("HOME"), dir.path());
    peer.setProcessEnvironment(environment);
    // Starts this same test program again with user and group 65534 and no supplementary groups.
    // The filter picks the one test, and the other flag is needed because its name marks it as
    // disabled.
    peer.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=AgentProcess.DISABLED_PeerUserSeesAlive")});
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QByteArray output = peer.readAllStandardOutput() + peer.readAllStandardError();
    EXPECT_EQ(peer.exitCode(), 0) << output.constData();
    // The exit code is not enough: a filter that matches no test also ends with 0. The text proves
    // that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Repeats the same path for each listed kind: start the fake agent, find its session from the
// record alone, then find its process and join the two through the index.
TEST(AgentProcess, EachFakeAgentsLaunchIsMatchedToItsSession)
{
    for (AgentKind kind : {AgentKind::codex, AgentKind::cortex, AgentKind::cursor, AgentKind::vibe}) {
        SCOPED_TRACE(AgentKinds::rawValue(kind).toStdString());
        AgentTest::FakeHome home;
        const AgentAdapter &adapter = AgentAdapters::adapter(kind);
        const QString program = home.install(adapter.command());
        // Canonical, so that the record, the agent's start folder and the folder read back from
        // the process are spelled alike.
        const QString work = QDir(home.work()).canonicalPath();
        const AgentRecord record = AgentRecord::make(QUuid::createUuid(), kind, AgentRecord::Subject::forMonitor(QStringLiteral("m")),
                                                     QStringLiteral("t"), work, QDateTime::currentDateTimeUtc());
        // The prompt contains the brief's path, which is built from the record's id, so the
        // agent's log can hold text unique to this record.
        const QString prompt = QStringLiteral("Its full context is too long to paste here: it is in ") + record.briefPath()
                               + QStringLiteral(", in this folder.");
        const AgentPty run = AgentPty::start(program, adapter.launchArguments(prompt, QString()), home.environment(), work);
        EXPECT_TRUE(AgentTest::readUntil(run.terminal, "ready").contains("ready")) << home.readTrace().constData();

        const QString folder = adapter.folder({}, home.home());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // No conversation is claimed yet, so the adapter is free to pick the one the agent has
        // just written. The same call with the id claimed must find none.
        const AgentReading reading = adapter.read(record, folder, {}, false, std::nullopt, now);
        ASSERT_TRUE(reading.conversationID) << home.readTrace().constData();
        // The id comes from the agent's files and may end up in file names or arguments, so it has
        // to pass the same check as any other id.
        EXPECT_TRUE(isSafeAgentID(*reading.conversationID));
        EXPECT_EQ(reading.activity.has_value(), true);
        // Claimed by another session, it is nobody else's.
        EXPECT_FALSE(adapter.read(record, folder, {*reading.conversationID}, false, std::nullopt, now).conversationID);

        // The live process is found in its terminal and matched by folder.
        const QList<AgentProcess> processes = AgentProcess::running();
        AgentConversationIndex index;
        const QList<AgentConversationSummary> summaries =
            index.refresh(AgentTelemetry({{kind, folder}}), now.addSecs(-3600), now, processes);
        // Each round has a fresh home, so exactly one log can fall within the last hour. The
        // assertion also guards the index below.
        ASSERT_EQ(summaries.size(), 1);
        EXPECT_EQ(summaries[0].processID, run.pid);

        ::write(run.terminal, "\r", 1);
        // The carriage return ends the fake agent as a user would, so it exits with 0 and not
        // through a signal.
        EXPECT_EQ(AgentTest::waitFor(run.pid), 0);
        ::close(run.terminal);
    }
}

TEST(AgentProcess, TheTerminalsProgramInheritsNoDescriptorAboveTheStandardOnes)
{
    // Opened without close-on-exec, as a descriptor the application was
    // itself started with (7</etc/hostname).
    const int opened = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    // The number 77 is far above what the shell opens for itself, so finding it in the list could
    // only mean it was inherited.
    const int inherited = ::dup2(opened, 77); // without close-on-exec
    ::close(opened);
    ASSERT_EQ(inherited, 77);
    QTemporaryDir work;
    // Inside the command substitution $$ is still the pid of the outer shell, so ls lists that
    // shell's descriptors and not its own. The tr puts them on one line, closed by the "end" the
    // test waits for.
    const AgentPty run = AgentPty::start(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), QStringLiteral("echo fds: $(ls /proc/$$/fd | sort -n | tr '\\n' ' ')end")},
                                         {QStringLiteral("PATH=/usr/bin:/bin")}, work.path());
    const QByteArray seen = AgentTest::readUntil(run.terminal, "end");
    ::close(inherited);
    const qsizetype at = seen.indexOf("fds: ");
    ASSERT_GE(at, 0) << seen.constData();
    // The shell holds 0, 1, 2, the pipe of the command substitution (and
    // perhaps 255 for its own use), nothing it was given.
    const QList<QByteArray> fds = seen.mid(at + 5, seen.indexOf("end", at) - at - 5).trimmed().split(' ');
    for (const QByteArray &fd : fds)
        EXPECT_TRUE(fd.toInt() <= 4 || fd == "255") << seen.constData();
    EXPECT_FALSE(fds.contains(QByteArray::number(inherited))) << seen.constData();
    ::close(run.terminal);
    // The status is of no interest; the call reaps the shell so that no zombie is left for later
    // tests.
    AgentTest::waitFor(run.pid);
}
