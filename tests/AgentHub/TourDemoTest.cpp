// The guided tour's demo session: the replay script really runs on a
// pseudo-terminal with only its three variables and writes the agent's log
// lines that the chat reads back; one demo per agent at a time; the demo
// ends without a trace; nothing of it is saved; and only the demo alert
// itself plays it. Time moves by hand for the turn to "your turn".

#include "HubTestSupport.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentAdapter.h"
#include "Connectors/Secrets.h"
#include "Tour/TourDemo.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using HubTest::readText;
using HubTest::script;
using HubTest::spinUntil;

namespace {

// Files under /proc report a size of 0, so the content is read to its end instead of by size. An
// unreadable file gives an empty array.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets up a hub over fake subjects, with a clock moved by hand and a scripted claude in its PATH.
// Members are destroyed in reverse order, so dir, declared first, outlives the hub that writes
// into it. The demo alert plays the replay; the real one has to start the agent itself.
class TourDemoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualAgentTimers> timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<HubTest::FakeSubjects> subjects = std::make_shared<HubTest::FakeSubjects>();
    std::unique_ptr<AgentHub> hub;
    WatchAlert demo = HubTest::alert(TourDemo::monitorID());
    WatchAlert real = HubTest::alert(QStringLiteral("orders.sql"));

    QString runtime() const { return dir.filePath(QStringLiteral("runtime")); }
    QString agentsFile() const { return dir.filePath(QStringLiteral("state/agents.json")); }
    // Reads demo on each call, so the subject follows when a test assigns a new alert.
    AgentRecord::Subject demoSubject() const { return AgentRecord::Subject::forAlert(demo.id); }

    void SetUp() override
    {
        // The transcripts go to the runtime folder of the test's own.
        QDir().mkpath(runtime());
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        // Takes the place of an installed agent. It prints a marker that the replay does not, then
        // keeps reading, so its session stays live until it is stopped.
        script(dir.filePath(QStringLiteral("bin/claude")), "echo real agent; while read x; do :; done");
        demo.watchName = TourDemo::monitorName();
        subjects->alertList = {demo, real};
        // Being in the alert list is not enough to play the replay; the alert also has to be the
        // one offered here.
        subjects->demo = demo;
        // An empty brief says that the subject exists, so launches of the real agent can go ahead.
        // No brief at all would mean that it is gone.
        subjects->nextBrief = AgentBrief{};
        hub = makeHub(subjects);
    }
    void TearDown() override
    {
        // saved() leaves hub null, so a test that ended with it has nothing left to stop.
        if (hub)
            hub->stopAll();
    }

    std::unique_ptr<AgentHub> makeHub(std::shared_ptr<AgentSubjects> from)
    {
        // State, settings, home and watches all lie in the temporary folder, so a run leaves the
        // user's own untouched.
        AgentHub::Services services;
        services.paths.watches = dir.filePath(QStringLiteral("home/.quenlark/watches"));
        services.paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
        services.subjects = std::move(from);
        services.home = dir.filePath(QStringLiteral("home"));
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timers = timers;
        services.quitGraceMs = 200;
        const QString path = dir.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin");
        // The path is captured by value because the hub can call this after makeHub() has
        // returned. The test's bin folder comes first in it, so the scripted claude is found
        // before an installed one.
        services.readLogin = [path] {
            return std::optional(LoginEnvironment({{QStringLiteral("PATH"), path},
                                                   {QStringLiteral("HOME"), QStringLiteral("/nowhere")}}));
        };
        return std::make_unique<AgentHub>(std::move(services));
    }

    QString transcript(const QUuid &id) const
    {
        // toString() writes the ID in lower case, while the file name has it in upper case.
        return runtime() + QStringLiteral("/quenlark-tour/quenlark-tour-") + id.toString(QUuid::WithoutBraces).toUpper()
            + QStringLiteral(".jsonl");
    }

    bool shows(const QUuid &id, const QString &text) const
    {
        AgentTerminal *terminal = hub->terminal(id);
        // A session without a terminal just shows nothing, so this can be polled at any time. Rows
        // are joined by line breaks, so text that wraps from one row to the next is not found.
        return terminal && terminal->screen().join(u'\n').contains(text);
    }

    QList<QUuid> recordIDs() const
    {
        QList<QUuid> ids;
        // Keeps the hub's order, newest launch first, which the tests compare as a list.
        for (const AgentRecord &record : hub->records())
            ids.append(record.id);
        return ids;
    }

    // Waits until every write of the hub is done, then reads what it saved.
    QList<AgentRecord> saved()
    {
        // After this call hub is null, so a test has to finish with it first or make a new one.
        // The store is opened afresh on the file, so the result is what reached the disk and not
        // what the hub held in memory.
        hub->stopAll();
        hub.reset();
        return AgentSessionStore(agentsFile()).initial();
    }
};

} // namespace

TEST(TourDemoScript, QuotesTheTranscriptAndLogsEachReplyInTheAgentsFormat)
{
    const QString text = TourDemo::agentScript(AgentKind::codex, QStringLiteral("/tmp/a'b.jsonl"));
    const QStringList lines = text.split(u'\n');
    // An assertion that stops the test, because the indexing below would run past the end of a
    // shorter script.
    ASSERT_EQ(lines.size(), 18);
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("printf '\\033[38;5;209m\u273B\\033[0m \\033[1mCodex\\033[0m  \\033[2mdemo "
                                            "replay: no AI runs, nothing is changed\\033[0m\\n\\n'"));
    EXPECT_EQ(lines[3], QStringLiteral("printf '%s\\n\\n' '\u23FA The deploy of acme/web on main failed at Run "
                                       "database migrations.'"));
    // The terminal shows the plain sentence, while the log line keeps the ** marks for the chat.
    // The adapter builds the expected line, so the script and the agent's own format cannot drift
    // apart.
    const QString reply =
        AgentAdapters::adapter(AgentKind::codex).replyLine(QStringLiteral("The deploy of acme/web on main failed at **Run database migrations**."));
    // The log line is an argument for %s and not the format itself, so its backslashes and percent
    // signs are written unchanged. >> adds to the file, so earlier replies stay.
    EXPECT_EQ(lines[4], QStringLiteral("printf '%s\\n' '") + reply + QStringLiteral("' >> '/tmp/a'\\''b.jsonl'"));
    EXPECT_EQ(lines[5], QStringLiteral("sleep 1.2"));
    EXPECT_EQ(lines[11], QStringLiteral("sleep 0.4"));
    EXPECT_EQ(lines.mid(12, 2), (QStringList{QStringLiteral("printf '\\033[1m>\\033[0m '"), QStringLiteral("read -r answer")}));
    EXPECT_EQ(lines[14], QStringLiteral("printf '%s\\n\\n' 'In a real session, Codex would act on your answer now.'"));
    // The last read keeps the script, and so the session, alive after its closing words until one
    // more line is entered.
    EXPECT_EQ(lines.mid(16), (QStringList{QStringLiteral("sleep 0.0"), QStringLiteral("read -r _")}));

    EXPECT_TRUE(TourDemo::isDemo(QStringLiteral("quenlark.tour-demo")));
    // The match is exact: a capital letter, a suffix or a null string makes it fail.
    for (const QString &other : {QStringLiteral("Quenlark.tour-demo"), QStringLiteral("quenlark.tour-demo.sql"), QString()})
        EXPECT_FALSE(TourDemo::isDemo(other)) << other.toStdString();
}

TEST_F(TourDemoTest, TheReplayRunsOnThePseudoTerminalAndTheChatReadsItsTranscript)
{
    const QUuid id = hub->launch(AgentKind::claude, demoSubject());
    // At once, with no login shell read: a running session, never saved.
    const auto record = hub->record(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(hub->records().first().id, id);
    EXPECT_EQ(record->title, demo.title());
    EXPECT_EQ(record->monitorID, TourDemo::monitorID());
    EXPECT_EQ(record->workingDirectory, QDir::tempPath());
    // The clock stands still until the test moves it, so both times can be compared exactly.
    EXPECT_EQ(record->startedAt, timers->now());
    EXPECT_EQ(record->ranAt, timers->now());
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::working);
    EXPECT_EQ(hub->focusRequest(), id);
    AgentTerminal *terminal = hub->terminal(id);
    ASSERT_TRUE(terminal && terminal->isRunning());

    // The script is /bin/sh -c with exactly three variables, in the
    // temporary folder.
    const QString proc = QStringLiteral("/proc/%1/").arg(terminal->pid());
    // A zero byte ends each argument, so the split leaves an empty item after the last one. The
    // check is therefore for at least three items.
    const QList<QByteArray> arguments = bytesOf(proc + QStringLiteral("cmdline")).split('\0');
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments[0], "/bin/sh");
    EXPECT_EQ(arguments[1], "-c");
    EXPECT_EQ(QString::fromUtf8(arguments[2]), TourDemo::agentScript(AgentKind::claude, transcript(id)));
    QList<QByteArray> environment = bytesOf(proc + QStringLiteral("environ")).split('\0');
    // The zero byte at the end leaves an empty item here too. Once it is gone and the rest is
    // sorted, the whole list can be compared, so a variable inherited from the test's own
    // environment would show up.
    environment.removeAll(QByteArray());
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment, (QList<QByteArray>{"LANG=en_US.UTF-8", "PATH=/usr/bin:/bin", "TERM=xterm-256color"}));
    EXPECT_EQ(QFileInfo(proc + QStringLiteral("cwd")).symLinkTarget(), QDir::tempPath());

    // The transcript is made empty, for the user alone, in the private folder.
    EXPECT_EQ(hub->conversationFile(id), transcript(id));
    struct stat info {};
    // lstat looks at the entry itself, so a link in the transcript's place would fail the check
    // for a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(transcript(id)).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);

    // Your turn 6.5 s in, on the hub's clock; no finish time, no attention.
    int attention = 0;
    hub->onAttention = [&](const QUuid &) { ++attention; };
    // One millisecond short of the turn nothing may change, and the next one has to bring it,
    // which pins the delay exactly.
    timers->advance(AgentHub::demoTurnMs - 1);
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::working);
    timers->advance(1);
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::yourTurn);
    EXPECT_FALSE(hub->finishedAt().contains(id));
    EXPECT_EQ(attention, 0);

    // The script asks; the chat shows the agent's three replies.
    AgentChat &chat = hub->chat(id);
    chat.hold();
    // The script sleeps in real time, whatever the hand-moved clock says, so its screen has to be
    // polled. Waiting for the prompt as well as the question means that the answer is not sent too
    // early.
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("What I would do")) && shows(id, QStringLiteral(">")); }));
    EXPECT_TRUE(shows(id, QStringLiteral("Claude Code")));
    // Polls the chat on each call, so the count grows as the script adds lines to the transcript.
    // Entries of other kinds are left out.
    auto replies = [&] {
        chat.poll();
        QStringList texts;
        for (const auto &entry : chat.conversation().entries)
            if (entry.kind == AgentConversation::Entry::Kind::reply)
                texts.append(entry.text);
        return texts;
    };
    ASSERT_TRUE(spinUntil([&] { return replies().size() == 3; })) << readText(transcript(id)).toStdString();
    EXPECT_EQ(replies().first(), QStringLiteral("The deploy of acme/web on main failed at **Run database migrations**."));
    EXPECT_TRUE(replies().last().endsWith(QStringLiteral("Which one?")));

    // The answer typed on the terminal brings the last reply; one more line
    // ends the script, and the session with it.
    terminal->send("2\r");
    ASSERT_TRUE(spinUntil([&] { return replies().size() == 4; }));
    EXPECT_EQ(replies().last(), QStringLiteral("In a real session, Claude Code would act on your answer now. For the demo, "
                                               "this is where it stops."));
    // The terminal turns the carriage return into the line end that the script's last read waits
    // for. Nothing follows that read, so the script exits by itself.
    terminal->send("\r");
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(id); }));
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::ended);
    EXPECT_TRUE(hub->record(id)->endedAt);
    hub->resume(id); // a demo is never resumed
    EXPECT_FALSE(hub->preparing().contains(id));
    EXPECT_FALSE(hub->live().contains(id));
    chat.release();

    // Changed through replace() as well: agents.json never hears of it.
    AgentRecord changed = *hub->record(id);
    // The record is a copy, so the hub learns of the change through replace() alone.
    changed.archived = true;
    hub->replace(changed);
    EXPECT_TRUE(hub->record(id)->archived);
    EXPECT_TRUE(saved().isEmpty());
    // An empty list could also come from a file without records, so the file itself has to be
    // absent.
    EXPECT_FALSE(QFileInfo::exists(agentsFile()));
}

TEST_F(TourDemoTest, OneDemoPerAgentAtATimeAndAgentsSideBySide)
{
    const QUuid claude = hub->launch(AgentKind::claude, demoSubject());
    AgentTerminal *terminal = hub->terminal(claude);
    ASSERT_TRUE(terminal);
    // Compared again after the repeated launches: the same ID could otherwise hide a restarted
    // process.
    const qint32 pid = terminal->pid();
    // While the replay runs, a second launch hands back its ID and starts nothing.
    EXPECT_EQ(hub->launch(AgentKind::claude, demoSubject()), claude);
    EXPECT_EQ(hub->session(AgentKind::claude, demoSubject()), claude);
    // The tour fired again: a new demo alert, still the same replay.
    demo = HubTest::alert(TourDemo::monitorID());
    subjects->alertList.prepend(demo);
    subjects->demo = demo;
    // The subject now carries another alert's ID, so the running replay is found by its agent and
    // not by its alert.
    EXPECT_EQ(hub->launch(AgentKind::claude, demoSubject()), claude);
    EXPECT_EQ(hub->records().size(), 1);
    EXPECT_EQ(hub->terminal(claude), terminal);
    EXPECT_EQ(hub->terminal(claude)->pid(), pid);

    const QUuid codex = hub->launch(AgentKind::codex, demoSubject());
    EXPECT_NE(codex, claude);
    // The second agent gets a record and a process of its own, and leads the list as the latest
    // launch.
    EXPECT_EQ(recordIDs(), (QList<QUuid>{codex, claude}));
    EXPECT_EQ(hub->live(), (QSet<QUuid>{claude, codex}));
    ASSERT_TRUE(spinUntil([&] { return shows(claude, QStringLiteral("Claude Code")) && shows(codex, QStringLiteral("Codex")); }));
    EXPECT_NE(hub->terminal(codex)->pid(), pid);

    // A demo that ended is replaced by a new one for the next hand-off.
    hub->stop(claude);
    // A replay that is still live would be handed back by the next launch, so its end is waited
    // for first.
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(claude); }));
    const QUuid again = hub->launch(AgentKind::claude, demoSubject());
    EXPECT_NE(again, claude);
    // The ended replay keeps its record, which makes three records for two agents.
    EXPECT_EQ(recordIDs(), (QList<QUuid>{again, codex, claude}));
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(TourDemoTest, EndingTheDemoLeavesNothingBehind)
{
    const QList<QUuid> untouched = recordIDs();
    hub->endDemo(); // no demo: nothing changes
    EXPECT_EQ(recordIDs(), untouched);

    // One real session starts before the replays and one after them, so taking the replays out of
    // the middle has to leave both neighbours and their order alone.
    const QUuid before = hub->launch(AgentKind::claude, AgentRecord::Subject::forAlert(real.id));
    // Unlike a replay, a real launch needs the login environment first, so it may not be live as
    // soon as launch() returns.
    ASSERT_TRUE(spinUntil([&] { return hub->live().contains(before); }));
    const QUuid claude = hub->launch(AgentKind::claude, demoSubject());
    const QUuid codex = hub->launch(AgentKind::codex, demoSubject());
    const QUuid after = hub->launch(AgentKind::claude, AgentRecord::Subject::forMonitor(QStringLiteral("orders.sql")));
    ASSERT_TRUE(spinUntil([&] { return hub->live().contains(after); }));
    ASSERT_EQ(recordIDs(), (QList<QUuid>{after, codex, claude, before}));
    // The Claude replay waits for the answer when the tour ends.
    ASSERT_TRUE(spinUntil([&] { return shows(claude, QStringLiteral("What I would do")); }));
    // Both process IDs are read now, because endDemo() takes the terminals away and the check that
    // the scripts have ended needs them.
    const qint32 claudePid = hub->terminal(claude)->pid();
    const qint32 codexPid = hub->terminal(codex)->pid();
    ASSERT_TRUE(QFileInfo::exists(transcript(claude)));

    hub->endDemo();
    EXPECT_EQ(recordIDs(), (QList<QUuid>{after, before}));
    EXPECT_EQ(hub->live(), (QSet<QUuid>{after, before}));
    // Each trace is checked on its own: terminal, activity and transcript. An ID that the hub no
    // longer has in its list still gets an answer, the ended state.
    for (const QUuid &id : {claude, codex}) {
        EXPECT_FALSE(hub->terminal(id));
        EXPECT_FALSE(hub->activities().contains(id));
        EXPECT_FALSE(QFileInfo::exists(transcript(id)));
        EXPECT_EQ(hub->state(id).kind, AgentState::Kind::ended);
    }
    // The hang-up ends both scripts; the delayed turn finds nothing to do.
    EXPECT_TRUE(spinUntil([&] { return ::kill(claudePid, 0) != 0 && ::kill(codexPid, 0) != 0; }));
    // Moves the clock past the moment when the turns were due. An activity set now would belong to
    // a session that has been removed.
    timers->advance(AgentHub::demoTurnMs);
    EXPECT_FALSE(hub->activities().contains(claude));
    EXPECT_FALSE(hub->activities().contains(codex));

    hub->endDemo(); // again: nothing left to end
    EXPECT_EQ(recordIDs(), (QList<QUuid>{after, before}));
    // Just the two real sessions may reach the disk, in the hub's own order.
    QList<QUuid> stored;
    for (const AgentRecord &record : saved())
        stored.append(record.id);
    EXPECT_EQ(stored, (QList<QUuid>{after, before}));
}

TEST_F(TourDemoTest, OnlyTheDemoAlertPlaysTheDemo)
{
    // demoAlert says whether the subjects still offer the demo alert while the case runs.
    struct Case {
        const char *name;
        AgentRecord::Subject subject;
        bool demoAlert;
    };
    const QList<Case> cases{
        {"another alert", AgentRecord::Subject::forAlert(real.id), true},
        {"the demo's monitor", AgentRecord::Subject::forMonitor(TourDemo::monitorID()), true},
        {"the demo alert after the demo is gone", AgentRecord::Subject::forAlert(demo.id), false},
    };
    // The first two cases have a demo on offer but the wrong subject. The third has the right
    // alert, which is still in the list, but no demo on offer.
    for (const Case &c : cases) {
        subjects->demo = c.demoAlert ? std::optional(demo) : std::nullopt;
        EXPECT_FALSE(hub->playsDemo(c.subject)) << c.name;
        // The three subjects differ, so each launch adds a record, and the count after the loop
        // relies on that.
        const QUuid id = hub->launch(AgentKind::claude, c.subject);
        ASSERT_TRUE(spinUntil([&] { return !hub->preparing().contains(id); })) << c.name;
        // The end of the preparation does not tell which program ran, but the marker on the screen
        // does.
        EXPECT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("real agent")); })) << c.name;
        EXPECT_FALSE(hub->conversationFile(id) == transcript(id)) << c.name;
    }
    subjects->demo = demo;
    EXPECT_TRUE(hub->playsDemo(demoSubject()));
    // Real sessions are saved, one for each case, in contrast to the replay. The call also takes
    // the hub away, so a new one follows.
    EXPECT_EQ(saved().size(), cases.size());

    // No watch center at all: never a demo.
    hub = makeHub(nullptr);
    EXPECT_FALSE(hub->playsDemo(demoSubject()));
}

TEST_F(TourDemoTest, TheWatchCentersDemoAlertIsWhatPlays)
{
    // A real watch center takes the place of the fake subjects here. Its files are kept apart from
    // the hub's, and its secrets stay in memory.
    WatchCenter::Services services;
    services.paths = {dir.filePath(QStringLiteral("center/watches")), dir.filePath(QStringLiteral("center/state.json"))};
    QDir().mkpath(services.paths.watches);
    services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("center.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    // With the center's timers off, the demo alerts come from the fireDemo() calls below.
    services.timers = false;
    WatchCenter center(std::move(services));
    // The center is a local, while the hub belongs to the fixture and would outlive it. The
    // saved() at the end destroys the hub while the center still exists.
    hub = makeHub(watchCenterSubjects(center));
    EXPECT_FALSE(center.demoAlert());

    center.startDemo();
    center.fireDemo();
    const auto first = center.demoAlert();
    ASSERT_TRUE(first);
    // The alert carries the ID of the demo's monitor, but that alone does not make it play, as the
    // older alert shows below.
    EXPECT_TRUE(TourDemo::isDemo(first->watchID));
    center.fireDemo();
    const auto second = center.demoAlert();
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id); // the newest one
    EXPECT_TRUE(hub->playsDemo(AgentRecord::Subject::forAlert(second->id)));
    // The first alert comes from the same monitor, yet it stops playing once a newer one has
    // fired.
    EXPECT_FALSE(hub->playsDemo(AgentRecord::Subject::forAlert(first->id)));

    const QUuid id = hub->launch(AgentKind::claude, AgentRecord::Subject::forAlert(second->id));
    EXPECT_EQ(hub->record(id)->monitorName, TourDemo::monitorName());
    // No waiting is needed: a replay is live by the time launch() returns.
    EXPECT_TRUE(hub->live().contains(id));

    center.endDemo();
    EXPECT_FALSE(center.demoAlert());
    // The same alert ID played a moment ago. Once the center's demo has ended, a late hand-off of
    // it no longer counts as the demo.
    EXPECT_FALSE(hub->playsDemo(AgentRecord::Subject::forAlert(second->id)));
    hub->endDemo();
    EXPECT_TRUE(hub->records().isEmpty());
    EXPECT_TRUE(saved().isEmpty());
}
