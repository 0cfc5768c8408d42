// Outside terminals through a tmux server the test starts on its own
// socket: the agent's pane is found by its terminal, selected and typed
// into; a reply for an agent that is not in its terminal's foreground (or
// has ended) is not typed at all.

#include "HubTestSupport.h"

#include "Agents/Hub/SessionFocus.h"

#include "Transports/Subprocess.h"

#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using HubTest::readText;
using HubTest::script;
using HubTest::spinUntil;

namespace {

// A private tmux server whose socket, home and files share one temporary folder. The destructor's
// body runs before the members are destroyed, so kill-server still finds the socket in place.
class TmuxServer {
public:
    QTemporaryDir dir;
    QString socket() const { return dir.filePath(QStringLiteral("tmux.sock")); }

    // Gives the command's output, or nothing when there is no result or its status is not zero.
    std::optional<QString> run(const QStringList &arguments) const
    {
        QMap<QString, QString> environment{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                                           {QStringLiteral("HOME"), dir.path()},
                                           {QStringLiteral("SHELL"), QStringLiteral("/bin/sh")},
                                           {QStringLiteral("TERM"), QStringLiteral("xterm")}};
        // -S picks this server's socket, and -f /dev/null stands in for the user's tmux
        // configuration, so windows count from 0 as the targets :0 and :1 below expect.
        const auto done = Subprocess::capture(QStandardPaths::findExecutable(QStringLiteral("tmux")),
                                              QStringList{QStringLiteral("-S"), socket(), QStringLiteral("-f"),
                                                          QStringLiteral("/dev/null")}
                                                  + arguments,
                                              environment, dir.path(), 10, true);
        if (!done || done->status != 0)
            return std::nullopt;
        return done->text();
    }
    QString capture(const QString &pane) const
    {
        // With -p the pane's text goes to the output. A failed call gives an empty string, which a
        // polling caller takes as "not there yet".
        return run({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"), pane}).value_or(QString());
    }
    ~TmuxServer() { run({QStringLiteral("kill-server")}); }
};

bool hasTmux()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty();
}

} // namespace

TEST(SessionFocus, AncestryAndTerminalOfProcesses)
{
    // The chain starts at the process itself and leaves out process 1, so asking for 1 gives an
    // empty list. The second argument caps the length: 0 gives nothing, 1 just the process.
    const QList<qint32> chain = SessionFocus::ancestry(::getpid(), 8);
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.first(), ::getpid());
    EXPECT_FALSE(chain.contains(1));
    EXPECT_TRUE(SessionFocus::ancestry(1, 8).isEmpty());
    EXPECT_TRUE(SessionFocus::ancestry(::getpid(), 0).isEmpty());
    EXPECT_EQ(SessionFocus::ancestry(::getpid(), 1), QList<qint32>{::getpid()});
    // No process has an ID this high, so both calls have to report failure as they would for an
    // ended agent.
    EXPECT_FALSE(SessionFocus::focus(999999999));
    EXPECT_FALSE(SessionFocus::type(QStringLiteral("x"), 999999999));
}

TEST(SessionFocus, TmuxPaneIsFoundByItsTerminalSelectedAndTypedInto)
{
    if (!hasTmux())
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    TmuxServer tmux;
    // The agent writes its own process ID beside itself and then answers each line it reads. The
    // "heard:" prefix tells a line that reached the agent from the terminal's mere echo of typed
    // keys.
    const QString agent = script(tmux.dir.filePath(QStringLiteral("agent")),
                                 "echo $$ > \"$(dirname \"$0\")/pid\"; echo ready\n"
                                 "while read line; do echo \"heard:$line\"; done");
    // exec replaces the shell that tmux starts, so the agent is the pane's own process.
    ASSERT_TRUE(tmux.run({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"), QStringLiteral("120"),
                          QStringLiteral("-y"), QStringLiteral("40"), QStringLiteral("exec ") + agent}));
    // A second window gives the search a wrong pane to tell apart.
    ASSERT_TRUE(tmux.run({QStringLiteral("new-window"), QStringLiteral("-d"), QStringLiteral("cat")}));
    // The shell creates the file before echo fills it, so the wait is for its text and not for its
    // existence.
    ASSERT_TRUE(spinUntil([&] { return !readText(tmux.dir.filePath(QStringLiteral("pid"))).isEmpty(); }));
    const qint32 pid = readText(tmux.dir.filePath(QStringLiteral("pid"))).trimmed().toInt();
    ASSERT_GT(pid, 1);

    EXPECT_EQ(SessionFocus::tmuxSocket(pid), tmux.socket());
    const auto device = SessionFocus::tty(pid);
    ASSERT_TRUE(device);
    const QList<SessionFocus::TmuxPane> panes = SessionFocus::panes(tmux.socket());
    ASSERT_EQ(panes.size(), 2);
    // tty() leaves out the /dev/ that tmux reports, so it is added before comparing.
    const auto pane = std::find_if(panes.cbegin(), panes.cend(),
                                   [&](const SessionFocus::TmuxPane &p) { return p.tty == QStringLiteral("/dev/") + *device; });
    ASSERT_NE(pane, panes.cend());

    // The other window is selected first; focusing brings the agent's back.
    ASSERT_TRUE(tmux.run({QStringLiteral("select-window"), QStringLiteral("-t"), QStringLiteral(":1")}));
    EXPECT_TRUE(SessionFocus::focus(pid));
    // Without a target this reports the active pane, which shows the window that focus() left
    // selected.
    EXPECT_EQ(tmux.run({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pane_id}")})
                  .value_or(QString())
                  .trimmed(),
              pane->id);

    // The line break has to arrive as a space. Typed as it is, it would submit "looks good" on its
    // own and leave "ship it" as a second line.
    EXPECT_TRUE(SessionFocus::type(QStringLiteral("looks good\nship it"), pid));
    ASSERT_TRUE(spinUntil([&] { return tmux.capture(pane->id).contains(QStringLiteral("heard:looks good ship it")); }))
        << tmux.capture(pane->id).toStdString();
}

TEST(SessionFocus, ReplyForAnAgentOutOfTheForegroundIsNotTyped)
{
    if (!hasTmux())
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    TmuxServer tmux;
    // An interactive shell starts the agent in the background: the shell
    // owns the terminal's foreground, and a reply typed now would run as a
    // command there.
    ASSERT_TRUE(tmux.run({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("/bin/sh -i")}));
    const QString pidFile = tmux.dir.filePath(QStringLiteral("bg"));
    // $! is the ID of the job just put in the background. An interactive shell gives such a job a
    // process group of its own, which keeps it out of the terminal's foreground.
    ASSERT_TRUE(tmux.run({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral(":0"),
                          QStringLiteral("sleep 300 & echo $! > ") + pidFile, QStringLiteral("Enter")}));
    ASSERT_TRUE(spinUntil([&] { return !readText(pidFile).isEmpty(); }));
    const qint32 pid = readText(pidFile).trimmed().toInt();
    // The job does have a terminal, so the refusal that follows is not due to a missing device.
    ASSERT_TRUE(SessionFocus::tty(pid));
    EXPECT_FALSE(SessionFocus::type(QStringLiteral("touch typed"), pid));
    // Had the reply reached the shell, touch would have made this file.
    EXPECT_FALSE(QFile::exists(tmux.dir.filePath(QStringLiteral("typed"))));
    ::kill(pid, SIGKILL);
}
