// The hub with agents that are shell scripts in a PATH of the test's own:
// what a started agent gets (arguments, environment, folder, brief), what a
// failed start shows, following on a clock moved by hand, closing the
// sessions of resolved alerts, and ending agents at quit.

#include "HubTestSupport.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <sys/stat.h>

using HubTest::readText;
using HubTest::script;
using HubTest::spinUntil;

namespace {

// Each test gets a fresh folder, clock, subject list and hub. The hub starts real shell scripts,
// so results of launches, ends and setup checks arrive while spinUntil runs, whereas times come
// from the manual clock and move only when a test advances it. Tests steer the hub through the
// shared timers and subjects and read back its records, states and problems.
class AgentHubTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Shared with the hub through Services, so advancing it here moves the hub's time as well. It
    // starts at the real time and then stands still.
    std::shared_ptr<ManualAgentTimers> timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<HubTest::FakeSubjects> subjects = std::make_shared<HubTest::FakeSubjects>();
    // Declared after dir, timers and subjects, so it is destroyed before them and its temporary
    // folder still exists while it shuts down.
    std::unique_ptr<AgentHub> hub;
    // Counts calls of readLogin, including those that throw, because the increment comes before
    // the throw.
    int logins = 0;
    // What the login read throws instead of answering: 1 an allocation
    // failure, 2 something that is no std::exception.
    int loginFailure = 0;

    QString bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString trace() const { return dir.filePath(QStringLiteral("trace")); }

    void SetUp() override
    {
        // Both folders must exist before any script runs: a shell redirection into "$TRACE/env"
        // creates the file but not the folder around it.
        QDir().mkpath(bin());
        QDir().mkpath(trace());
        AgentHub::Services services;
        services.paths.watches = dir.filePath(QStringLiteral("home/.quenlark/watches"));
        services.paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
        services.subjects = subjects;
        services.home = dir.filePath(QStringLiteral("home"));
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timers = timers;
        // Kept short because the quit test has an agent that ignores the hang-up, so stopAll has
        // to wait this grace out there.
        services.quitGraceMs = 200;
        services.executable = QStringLiteral("/opt/quenlark/quenlark");
        const QString path = bin();
        const QString traceFolder = trace();
        // The two paths are captured as values, while the counters are reached through this, so a
        // test can change loginFailure between two reads. The hub must not outlive the fixture.
        services.readLogin = [this, path, traceFolder] {
            ++logins;
            if (loginFailure == 1)
                throw std::bad_alloc();
            // An int is not caught by a handler for std::exception, so this case needs a handler
            // that takes anything.
            if (loginFailure == 2)
                throw 7;
            // The test's folder comes first on PATH, so its scripts win over installed programs of
            // the same name; the system folders stay for tools such as tr. PWD, OLDPWD, SHLVL and
            // _ are here to be removed: the start test checks that no agent sees them.
            return std::optional(LoginEnvironment({{QStringLiteral("PATH"), path + QStringLiteral(":/usr/bin:/bin")},
                                                   {QStringLiteral("TRACE"), traceFolder},
                                                   {QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                                                   {QStringLiteral("PWD"), QStringLiteral("/nowhere")},
                                                   {QStringLiteral("OLDPWD"), QStringLiteral("/")},
                                                   {QStringLiteral("SHLVL"), QStringLiteral("4")},
                                                   {QStringLiteral("_"), QStringLiteral("/usr/bin/env")}}));
        };
        hub = std::make_unique<AgentHub>(std::move(services));
        // A launch succeeds only while the subjects can give a brief. The default one is set here,
        // and a test takes it away with nextBrief.reset().
        AgentBrief brief;
        brief.title = QStringLiteral("3 failed orders");
        subjects->nextBrief = brief;
    }

    // An agent that writes down what it got, shows "started" and waits for
    // a line before it exits with 3.
    void installTracingAgent(const QString &command)
    {
        // The environment is read from /proc because that shows what the process was started with,
        // before the shell adds variables of its own such as PWD. Entries there end in a zero
        // byte, which tr turns into line breaks. Each argument is followed by a line "--", so
        // arguments with line breaks can still be told apart. "started" is printed last: once it
        // is on the screen, all three trace files are complete.
        script(bin() + u'/' + command,
               "tr '\\0' '\\n' < /proc/$$/environ > \"$TRACE/env\"\n"
               "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"$TRACE/args\"\n"
               "pwd > \"$TRACE/pwd\"\necho started\nread x\nexit 3");
    }

    // launch returns the id at once and prepares the session afterwards, so this spins until the
    // id has left preparing(). That says nothing about success: a failed start leaves it too, and
    // callers check live() or problems(). It uses EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    QUuid launchAndWait(AgentKind kind, const AgentRecord::Subject &subject)
    {
        const QUuid id = hub->launch(kind, subject);
        EXPECT_TRUE(spinUntil([&] { return !hub->preparing().contains(id); }));
        return id;
    }

    // A session without a terminal counts as not showing the text, so this can be polled before
    // the program has started. Rows are joined with line breaks, so text that wraps onto a second
    // row is not found.
    bool shows(const QUuid &id, const QString &text) const
    {
        AgentTerminal *terminal = hub->terminal(id);
        return terminal && terminal->screen().join(u'\n').contains(text);
    }
};

} // namespace

TEST_F(AgentHubTest, AgentStartsWithItsBriefTheLoginEnvironmentAndFourTerminalVariables)
{
    installTracingAgent(QStringLiteral("claude"));
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const QUuid id = launchAndWait(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
    ASSERT_TRUE(hub->live().contains(id)) << hub->problems().value(id).toStdString();
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("started")); }));
    // Output on the screen does not move the state; without a reading of its activity the session
    // stays at starting.
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::starting);

    const QStringList environment = readText(trace() + QStringLiteral("/env")).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(environment.contains(QStringLiteral("TERM=xterm-256color")));
    EXPECT_TRUE(environment.contains(QStringLiteral("COLORTERM=truecolor")));
    EXPECT_TRUE(environment.contains(QStringLiteral("TERM_PROGRAM=Quenlark")));
    EXPECT_TRUE(environment.contains(QStringLiteral("LANG=de_DE.UTF-8")));
    // OLDPWD needs its own entry, because "OLDPWD=/" does not start with "PWD=".
    for (const QString &entry : environment)
        for (const char *gone : {"PWD=", "OLDPWD=", "SHLVL=", "_="})
            EXPECT_FALSE(entry.startsWith(QLatin1String(gone))) << entry.toStdString();
    // The login gives seven variables; without PWD, OLDPWD, SHLVL and _ three are left, and TERM,
    // COLORTERM and TERM_PROGRAM bring them to six. LANG is the one of the four that comes from
    // the login.
    EXPECT_EQ(environment.size(), 6); // PATH, TRACE and the four terminal variables, sorted
    EXPECT_EQ(environment, [&] { auto sorted = environment; sorted.sort(); return sorted; }());

    const auto record = hub->record(id);
    ASSERT_TRUE(record);
    const QString workspace = dir.filePath(QStringLiteral("home/.quenlark/agents"));
    EXPECT_EQ(record->workingDirectory, workspace);
    EXPECT_EQ(readText(trace() + QStringLiteral("/pwd")).trimmed(), workspace);
    // The separator also follows the last argument, so the split ends in an empty piece: two
    // arguments would give three pieces.
    const QStringList arguments = readText(trace() + QStringLiteral("/args")).split(QStringLiteral("\n--\n"));
    ASSERT_GE(arguments.size(), 3);
    EXPECT_EQ(arguments.at(0), QStringLiteral("--session-id"));
    EXPECT_EQ(arguments.at(1), id.toString(QUuid::WithoutBraces).toLower());
    // A first start uses the session's own id as conversation id. The record keeps it, so that a
    // later resume can name the same conversation.
    EXPECT_EQ(record->conversationID, id.toString(QUuid::WithoutBraces).toLower());
    // The path is relative to the workspace, which works because the agent is started with the
    // workspace as its current folder.
    const QString briefPath = QStringLiteral("briefs/") + id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".md");
    EXPECT_TRUE(arguments.join(u'\n').contains(briefPath));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(workspace + u'/' + briefPath).constData(), &info), 0);
    // The mask drops the file type bits. 0400 means the owner can read the brief and nobody, the
    // owner included, has write permission.
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    EXPECT_TRUE(readText(workspace + u'/' + briefPath).contains(QStringLiteral("3 failed orders")));

    // The agent ends by itself: the end is recorded, its screen stays.
    timers->advance(5000);
    // Return ends the script's read, and it exits. The clock was moved by 5,000 ms before this and
    // stands still while the test spins, so workedFor is exactly 5.0 and endedAt equals now().
    hub->terminal(id)->send("\r");
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(id); }));
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::ended);
    const auto ended = hub->record(id);
    EXPECT_EQ(ended->endedAt, timers->now());
    EXPECT_EQ(ended->workedFor, 5.0);
    EXPECT_TRUE(shows(id, QStringLiteral("started")));
    EXPECT_EQ(hub->existingChat(id), nullptr); // dropped: nobody holds it
    // The whole launch, from finding the program to starting it, took a single read of the login
    // shell.
    EXPECT_EQ(logins, 1);
}

// Three launches fail for different reasons: no program on PATH, a program the system refuses to
// run, and a subject without a brief. Each leaves a text in problems() under the session's id,
// which is how a user learns why nothing started.
TEST_F(AgentHubTest, FailedStartsAreProblemsNotEndedSessions)
{
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const auto subject = AgentRecord::Subject::forAlert(alert.id);

    const QUuid missing = launchAndWait(AgentKind::codex, subject);
    EXPECT_EQ(hub->state(missing).kind, AgentState::Kind::failed);
    EXPECT_EQ(hub->problems().value(missing),
              QStringLiteral("Codex was not found on your login shell's PATH. ") + AgentAdapters::installHint(AgentKind::codex));
    // The start never got as far as a terminal, so there is no screen to show for this session.
    EXPECT_EQ(hub->terminal(missing), nullptr);

    // The program is there but cannot be started.
    QFile broken(bin() + QStringLiteral("/claude"));
    broken.open(QIODevice::WriteOnly);
    broken.write("#!/no/such/interpreter\n");
    broken.close();
    // The file is executable, so the search on PATH accepts it. Running it still fails, because
    // the interpreter in its first line does not exist.
    broken.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QUuid unstartable = launchAndWait(AgentKind::claude, subject);
    EXPECT_EQ(hub->state(unstartable).kind, AgentState::Kind::failed);
    EXPECT_TRUE(hub->problems().value(unstartable).contains(QStringLiteral("could not be started")));
    // An empty ranAt tells a session that never ran from one that ran and ended.
    EXPECT_FALSE(hub->record(unstartable)->ranAt);

    // The subject is gone when the brief is asked for.
    installTracingAgent(QStringLiteral("claude"));
    // The brief is taken away only now. The two launches above had one, so their problems came
    // from the program and not from the subject.
    subjects->nextBrief.reset();
    const QUuid orphan = launchAndWait(AgentKind::claude, subject);
    EXPECT_EQ(hub->problems().value(orphan), QStringLiteral("What it was asked about no longer exists."));
}

TEST_F(AgentHubTest, QuitEndsAnAgentThatIgnoresTheHangUp)
{
    // An empty trap makes the shell ignore the hang-up, and the loop goes on reading lines, so the
    // agent would outlive a polite request to end.
    script(bin() + QStringLiteral("/claude"), "trap '' HUP; echo started; while read x; do :; done");
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const QUuid id = launchAndWait(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("started")); }));
    // The process id is kept from before the stop, so that the process can be looked up after it
    // has ended.
    const qint32 pid = hub->terminal(id)->pid();
    const auto before = hub->record(id);
    // No spinning follows: stopAll returns once the agent is gone, as it must at quit, when no
    // event loop runs afterwards.
    hub->stopAll();
    EXPECT_FALSE(hub->terminal(id)->isRunning());
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still be found, so a failure here means it was reaped as well.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(hub->record(id), before); // records are left as they are
}

// Readings are handed to apply() directly, so the test decides what each session's log would have
// said. The steps build on each other: called keeps growing, and its size after each step shows
// which changes ask for attention.
TEST_F(AgentHubTest, ReadingsMoveActivitiesFinishTimesAndAttention)
{
    script(bin() + QStringLiteral("/claude"), "echo started; while read x; do :; done");
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const QUuid id = launchAndWait(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
    ASSERT_TRUE(hub->live().contains(id));
    QList<QUuid> called;
    hub->onAttention = [&](const QUuid &session) { called.append(session); };
    // A reading with an activity and nothing else. The second field is the conversation id, used
    // further down.
    auto reading = [](std::optional<AgentActivity> activity) { return AgentReading{activity, std::nullopt, std::nullopt}; };

    hub->apply({{id, reading(AgentActivity::yourTurn())}});
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::yourTurn);
    EXPECT_EQ(hub->finishedAt().value(id), timers->now());
    EXPECT_TRUE(called.isEmpty()); // a first reading never calls

    hub->apply({{id, reading(AgentActivity::working())}});
    timers->advance(3000);
    // Going from working to yourTurn is a finished turn: it calls once, and the finish time moves
    // 3 s on from the one the first reading set.
    hub->apply({{id, reading(AgentActivity::yourTurn())}});
    EXPECT_EQ(hub->finishedAt().value(id), timers->now());
    EXPECT_EQ(called.size(), 1);

    hub->apply({{id, reading(AgentActivity::needsYou(QStringLiteral("Run tests?")))}});
    EXPECT_EQ(hub->state(id), (AgentState{AgentState::Kind::needsYou, QStringLiteral("Run tests?"), {}}));
    EXPECT_EQ(called.size(), 2);
    EXPECT_EQ(hub->needingYou(), 1);
    // The session already needed the user, so a different question changes the state's text but
    // does not call again.
    hub->apply({{id, reading(AgentActivity::needsYou(QStringLiteral("Push?")))}});
    EXPECT_EQ(called.size(), 2);

    // A conversation id learned from the log goes into a record without one.
    AgentRecord record = *hub->record(id);
    // The launch has given the record a conversation id, so it is removed first to make room for
    // the learned one.
    record.conversationID.reset();
    hub->replace(record);
    // This reading has no activity. The last one is not kept, so the state goes from needsYou back
    // to starting.
    hub->apply({{id, AgentReading{std::nullopt, QStringLiteral("abc-123"), std::nullopt}}});
    EXPECT_EQ(hub->record(id)->conversationID, QStringLiteral("abc-123"));
    EXPECT_EQ(hub->state(id).kind, AgentState::Kind::starting);

    hub->setAsking(id, true);
    // Setting the same value again is no change: two calls add one to the count, from 2 to 3.
    hub->setAsking(id, true);
    EXPECT_EQ(called.size(), 3);
    EXPECT_TRUE(hub->asking().contains(id));

    // A reading for a session that ended meanwhile is dropped.
    hub->stop(id);
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(id); }));
    hub->apply({{id, reading(AgentActivity::working())}});
    EXPECT_FALSE(hub->activities().contains(id));
}

TEST_F(AgentHubTest, PollsOnTheTimerAndStopsPollingWithoutLiveSessions)
{
    hub->start();
    timers->advance(AgentHub::pollMs);
    EXPECT_GE(timers->pending(), 1); // the next tick waits; nothing read
    script(bin() + QStringLiteral("/claude"), "echo started; while read x; do :; done");
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const QUuid id = launchAndWait(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
    ASSERT_TRUE(hub->live().contains(id));
    // Puts the session at working first. Without this it would be at starting already, and the
    // wait below would pass without any poll having happened.
    hub->apply({{id, AgentReading{AgentActivity::working(), std::nullopt, std::nullopt}}});
    // The clock makes the poll due, but its result comes back through the event loop, hence the
    // spin that follows.
    timers->advance(AgentHub::pollMs);
    // The agent's data folder has no log of this session: the reading says
    // nothing, and the session falls back to starting.
    EXPECT_TRUE(spinUntil([&] { return hub->state(id).kind == AgentState::Kind::starting; }));
    hub->stopAll();
}

// Two agents run side by side, one started on the alert and one on its monitor. Resolving the
// alert must archive and end the first and leave the second alone.
TEST_F(AgentHubTest, ResolvedAlertsCloseTheirSessions)
{
    script(bin() + QStringLiteral("/claude"), "echo started; while read x; do :; done");
    WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    // The monitor session takes its title and provider from this entry: "Orders" and "github".
    subjects->monitors.insert(QStringLiteral("orders.sql"),
                              SubjectMonitor{QStringLiteral("orders.sql"), QStringLiteral("Orders"), QStringLiteral("github"),
                                             std::nullopt, std::nullopt});
    const QUuid onAlert = launchAndWait(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
    const QUuid onMonitor = launchAndWait(AgentKind::claude, AgentRecord::Subject::forMonitor(QStringLiteral("orders.sql")));
    EXPECT_EQ(hub->record(onMonitor)->title, QStringLiteral("Orders"));
    EXPECT_EQ(hub->record(onMonitor)->provider, QStringLiteral("github"));
    hub->start();
    alert.status = WatchAlert::Status::resolved;
    // The list holds a copy of the alert, so it is set again after the status changed; changed()
    // then tells the hub to look.
    subjects->alertList = {alert};
    subjects->changed();
    // Archiving happens within changed(), so it can be checked at once. The program takes longer
    // to end and is waited for below.
    EXPECT_TRUE(hub->record(onAlert)->archived);
    EXPECT_FALSE(hub->record(onMonitor)->archived);
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(onAlert); }));
    // Checked after the other session has ended, so a stop sent to both by mistake would have had
    // time to show.
    EXPECT_TRUE(hub->live().contains(onMonitor));
    hub->resume(onAlert); // its alert is resolved: nothing happens
    EXPECT_FALSE(hub->preparing().contains(onAlert));
    hub->stopAll();
}

// session() picks between three outcomes for the same agent and subject: a live session gives its
// id, an ended one is started again under its id, and an archived one is passed over for a new
// launch. The test brings one session through all three.
TEST_F(AgentHubTest, SessionsAreReusedResumedOrLaunched)
{
    installTracingAgent(QStringLiteral("claude"));
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const auto subject = AgentRecord::Subject::forAlert(alert.id);
    // Calls launch without waiting, so that the second call below falls into the time when the
    // first is still being prepared.
    const QUuid first = hub->launch(AgentKind::claude, subject);
    EXPECT_EQ(hub->launch(AgentKind::claude, subject), first); // still preparing, within 2 s
    EXPECT_EQ(hub->records().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return shows(first, QStringLiteral("started")); }));
    EXPECT_EQ(hub->session(AgentKind::claude, subject), first); // live: just its id

    hub->terminal(first)->send("\r");
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(first); }));
    // Ended: resumed, continuing its conversation without a new brief.
    EXPECT_EQ(hub->session(AgentKind::claude, subject), first);
    // live() is waited for first because an ended session keeps its screen, where the "started" of
    // the first run can still be seen.
    ASSERT_TRUE(spinUntil([&] { return hub->live().contains(first); }));
    ASSERT_TRUE(spinUntil([&] { return shows(first, QStringLiteral("started")); }));
    const QString arguments = readText(trace() + QStringLiteral("/args"));
    // The script overwrites its trace on each run, so this is the second run's list. The separator
    // in the text shows that the conversation id is the argument right after --resume.
    EXPECT_TRUE(arguments.contains(QStringLiteral("--resume\n--\n") + *hub->record(first)->conversationID));
    hub->stopAll();

    AgentRecord archived = *hub->record(first);
    // The record is changed as a copy and handed back through replace(), which leaves the hub's
    // own copy untouched until then.
    archived.archived = true;
    hub->replace(archived);
    const QUuid second = hub->session(AgentKind::claude, subject);
    EXPECT_NE(second, first);
    // The newest session comes first in records().
    EXPECT_EQ(hub->records().first().id, second);
    ASSERT_TRUE(spinUntil([&] { return !hub->preparing().contains(second); }));
    hub->stopAll();

    // Saved: a new hub over the same state reads both records.
    hub.reset();
    // The hub is gone before the file is read, so both records, the archived and the new one, must
    // have been written by then. agents.json lies next to the state file named in SetUp.
    EXPECT_EQ(AgentSessionStore(dir.filePath(QStringLiteral("state/agents.json"))).initial().size(), 2);
}

// The first half loosens the workspace's permissions and expects a resume to tighten them. The
// second half puts a symbolic link in its place and expects the resume to fail without touching
// the folder behind it.
TEST_F(AgentHubTest, ResumingMakesTheWorkspaceOwnerOnlyAgainAndRefusesALinkInItsPlace)
{
    installTracingAgent(QStringLiteral("claude"));
    const WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
    subjects->alertList = {alert};
    const auto subject = AgentRecord::Subject::forAlert(alert.id);
    const QUuid id = launchAndWait(AgentKind::claude, subject);
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("started")); }));
    hub->terminal(id)->send("\r");
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(id); }));

    const QString workspace = dir.filePath(QStringLiteral("home/.quenlark/agents"));
    const QByteArray native = QFile::encodeName(workspace);
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    hub->resume(id);
    ASSERT_TRUE(spinUntil([&] { return !hub->preparing().contains(id); }));
    ASSERT_TRUE(hub->live().contains(id)) << hub->problems().value(id).toStdString();
    struct stat info {};
    // lstat describes the path itself, not what a link there points to, so 0700 is the mode of the
    // workspace folder proper.
    ASSERT_EQ(::lstat(native.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("started")); }));
    hub->terminal(id)->send("\r");
    ASSERT_TRUE(spinUntil([&] { return !hub->live().contains(id); }));

    // A link in the workspace's place is neither followed nor changed.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    // The real folder is moved aside and a link to it takes its name, so following the link would
    // find a perfectly usable workspace.
    ASSERT_TRUE(QDir().rename(workspace, elsewhere));
    // The resume above left the folder at 0700. It is opened to 0755 again so that a change made
    // through the link would show.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    hub->resume(id);
    ASSERT_TRUE(spinUntil([&] { return !hub->preparing().contains(id); }));
    EXPECT_FALSE(hub->live().contains(id));
    // Compares the beginning only, because a reason follows the colon.
    EXPECT_TRUE(hub->problems().value(id).startsWith(QStringLiteral("The agents' workspace could not be made private: ")))
        << hub->problems().value(id).toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(AgentHubTest, ALoginReadThatThrowsFallsBackToTheUsualFolders)
{
    installTracingAgent(QStringLiteral("claude"));
    // True once no agent kind is left at checking, whatever the result of its check was.
    const auto settled = [&] {
        for (AgentKind kind : AgentKinds::allCases())
            if (hub->setups().value(kind).kind == AgentSetupState::Kind::checking)
                return false;
        return true;
    };
    for (int failure : {1, 2}) {
        loginFailure = failure;
        hub->checkSetup(true);
        // Still running: the failure came back to the hub instead of ending
        // the process. The usual folders do not hold the test's agents.
        ASSERT_TRUE(spinUntil(settled)) << failure;
        // claude lies only in the test's bin folder, which the hub knows solely from the login's
        // PATH. Missing therefore means the login was not used.
        EXPECT_TRUE(hub->isMissing(AgentKind::claude)) << failure;
    }
    // Each round asked the login shell again: a failed read is not kept as an answer.
    EXPECT_EQ(logins, 2);

    // Once the shell answers again, its folders are used.
    loginFailure = 0;
    hub->checkSetup(true);
    ASSERT_TRUE(spinUntil(settled));
    // The same script is found now, which shows that the two failures left nothing behind in the
    // hub.
    EXPECT_FALSE(hub->isMissing(AgentKind::claude));
}

// An agent still being checked counts as available and is left out only when its check finds
// nothing. So all three are listed at first, and codex alone afterwards.
TEST_F(AgentHubTest, AvailableAgentsLeaveOutTheMissing)
{
    hub->setEnabled({AgentKind::claude, AgentKind::codex, AgentKind::cursor});
    // The script prints no version, yet codex is not missing: finding the program is enough.
    script(bin() + QStringLiteral("/codex"), "exit 0");
    hub->checkSetup(false);
    EXPECT_EQ(hub->setups().value(AgentKind::claude).kind, AgentSetupState::Kind::checking);
    EXPECT_EQ(hub->available(), (QList<AgentKind>{AgentKind::claude, AgentKind::codex, AgentKind::cursor}));
    ASSERT_TRUE(spinUntil([&] {
        for (AgentKind kind : AgentKinds::allCases())
            if (hub->setups().value(kind).kind == AgentSetupState::Kind::checking)
                return false;
        return true;
    }));
    EXPECT_EQ(hub->available(), (QList<AgentKind>{AgentKind::codex}));
    EXPECT_TRUE(hub->isMissing(AgentKind::claude));
    EXPECT_FALSE(hub->isMissing(AgentKind::codex));
}
