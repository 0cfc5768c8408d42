/*
 * Checks how conversation logs and the application's own sessions become the bar's list of agent
 * rows. Small builders make logs, records and a default set of sources around one fixed time, and
 * a test changes just the fields its case turns on. Most tests then pass these to BarAgents::rows
 * and look at the rows and at the process ids returned beside them. The later ones check titles,
 * project names, session status, the usage line and the stored map of put-away logs directly.
 */
#include "Bar/BarAgents.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

using Status = BarModel::Agent::Status;

// Ages are counted back from this fixed UTC time, so limits such as 60 seconds can be tested
// exactly, whatever the machine's clock or time zone.
const QDateTime barNow = QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());

// secondsAgo is subtracted from barNow: 10 means last written at 11:59:50. The file name goes into
// the title too, which lets a test tell a row made from a log from one titled by its session.
AgentConversationSummary log(const QString &file, qint64 secondsAgo, std::optional<qint32> pid = std::nullopt)
{
    AgentConversationSummary summary(AgentKind::claude, file, barNow.addSecs(-secondsAgo));
    summary.processID = pid;
    summary.workingDirectory = QStringLiteral("/src/shop");
    summary.title = QStringLiteral("Outside ") + file;
    return summary;
}

AgentRecord record(const QString &title, const QString &folder = QStringLiteral("/src/shop"))
{
    AgentRecord made = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                         AgentRecord::Subject::forMonitor(QStringLiteral("m")), title, folder,
                                         barNow.addSecs(-3600));
    made.startedAt = barNow.addSecs(-3600);
    return made;
}

// The defaults report every session as working and let every process be quit. A test that expects
// another status must replace state or fill asking.
BarAgents::Sources sources()
{
    BarAgents::Sources s;
    s.state = [](const QUuid &) { return AgentState::of(AgentState::Kind::working); };
    s.workspace = QStringLiteral("/home/u/.local/share/quenlark/agents");
    s.canQuit = [](qint32) { return true; };
    return s;
}

// Keeps the order of the rows, so one comparison checks both which rows exist and how they are
// sorted.
QStringList ids(const BarAgents::Rows &rows)
{
    QStringList list;
    for (const BarModel::Agent &agent : rows.agents)
        list.append(agent.id);
    return list;
}

} // namespace

TEST(BarAgents, ConversationsAreRowsWhileFreshOrTheirAgentRuns)
{
    struct Case {
        const char *what;
        qint64 secondsAgo;
        std::optional<qint32> pid;
        std::optional<AgentActivity> activity;
        bool shown;
        Status status;
    };
    // The ages sit on either side of the limits. Without a process, 30 s is shown and 61 s is not;
    // a live process keeps a log shown at 300 s but not at 13 hours, which is 46800 s. A finished
    // turn reads as done at 300 s and as idle at 660 s. The status in a row that is not shown is
    // never compared.
    const Case cases[] = {
        {"no process, no activity, 30 s old", 30, std::nullopt, std::nullopt, true, Status::working},
        {"no process, 61 s old", 61, std::nullopt, std::nullopt, false, Status::idle},
        {"a live process, 13 hours old", 13 * 3600, 77, std::nullopt, false, Status::idle},
        {"a live process, quiet for 5 minutes", 300, 77, std::nullopt, true, Status::idle},
        {"asks", 300, 77, AgentActivity::needsYou(), true, Status::asks},
        {"working", 300, 77, AgentActivity::working(), true, Status::working},
        {"its turn ended 5 minutes ago", 300, 77, AgentActivity::yourTurn(), true, Status::done},
        {"its turn ended 11 minutes ago", 660, 77, AgentActivity::yourTurn(), true, Status::idle},
    };
    for (const Case &c : cases) {
        AgentConversationSummary summary = log(QStringLiteral("/logs/a.jsonl"), c.secondsAgo, c.pid);
        summary.activity = c.activity;
        const BarAgents::Rows rows = BarAgents::rows({summary}, barNow, sources(), {});
        // This has to be an ASSERT: it leaves the test on a wrong count, so first() below is not
        // called on an empty list.
        ASSERT_EQ(rows.agents.size(), c.shown ? 1 : 0) << c.what;
        if (!c.shown)
            continue;
        const BarModel::Agent &row = rows.agents.first();
        EXPECT_EQ(row.status, c.status) << c.what;
        EXPECT_EQ(row.id, QStringLiteral("/logs/a.jsonl")) << c.what;
        EXPECT_EQ(row.title, QStringLiteral("Outside /logs/a.jsonl")) << c.what;
        EXPECT_EQ(row.project, QStringLiteral("shop")) << c.what;
        EXPECT_EQ(row.file, QUrl::fromLocalFile(QStringLiteral("/logs/a.jsonl"))) << c.what;
        EXPECT_FALSE(row.session) << c.what;
        EXPECT_EQ(row.endsProcess, c.pid.has_value()) << c.what;
        // value() gives 0 for a missing key, so a log without a process passes when it has no
        // entry in the map.
        EXPECT_EQ(rows.processes.value(row.id), c.pid.value_or(0)) << c.what;
    }
}

TEST(BarAgents, SessionsComeFirstNewestFirstAndTheirLogsAddNoSecondRow)
{
    BarAgents::Sources s = sources();
    // record() gives both sessions the same start, an hour before barNow, so the order expected
    // below cannot come from startedAt.
    AgentRecord older = record(QStringLiteral("Older"));
    AgentRecord newer = record(QStringLiteral("Newer"), s.workspace);
    newer.conversationID = QStringLiteral("ABC-123");
    // atWork lists the older session first and records lists it last; the rows are expected with
    // the newer one first.
    s.atWork = {older, newer};
    s.records = {newer, older};
    // The state source still says working for this session, so its asks status can come only from
    // this set.
    s.asking = {older.id};
    AgentConversationSummary own = log(QStringLiteral("/logs/own.jsonl"), 10, 55);
    own.conversationID = QStringLiteral("abc-123"); // the same id in other letter case
    const BarAgents::Rows rows = BarAgents::rows({own}, barNow, s, {});
    EXPECT_EQ(ids(rows), (QStringList{BarAgents::idText(newer.id), BarAgents::idText(older.id)}));
    EXPECT_EQ(rows.agents[0].project, QStringLiteral("Quenlark"));
    EXPECT_EQ(rows.agents[0].status, Status::working);
    EXPECT_EQ(rows.agents[1].status, Status::asks);
    EXPECT_TRUE(rows.agents[1].endsProcess);
    EXPECT_FALSE(rows.agents[1].file);
    // The log names process 55, but it belongs to a session's row, so its process id must not
    // appear here.
    EXPECT_TRUE(rows.processes.isEmpty());
}

TEST(BarAgents, ALogIsMatchedToTheSessionStartedNearestItWithinAMinute)
{
    BarAgents::Sources s = sources();
    AgentRecord at20 = record(QStringLiteral("Twenty"));
    AgentRecord at40 = record(QStringLiteral("Forty"));
    AgentRecord at60 = record(QStringLiteral("Sixty"));
    AgentConversationSummary summary = log(QStringLiteral("/logs/b.jsonl"), 10, 99);
    // The log starts at 11:43:20. The sessions start at 11:42:40 (at40), 11:43:40 (at20) and
    // 11:44:20 (at60), which puts them 40, 20 and 60 seconds away, on both sides of it.
    summary.startedAt = barNow.addSecs(-1000);
    at40.startedAt = summary.startedAt->addSecs(-40);
    at20.startedAt = summary.startedAt->addSecs(20);
    at60.startedAt = summary.startedAt->addSecs(60);
    // Agents whose sessions carry no conversation id of their own.
    for (AgentRecord *record : {&at20, &at40, &at60})
        record->conversationID.reset();
    // The nearest session is last in the list, so taking the first one within the minute would
    // choose at40 and fail.
    s.records = {at40, at60, at20};
    BarAgents::Rows rows = BarAgents::rows({summary}, barNow, s, {});
    ASSERT_EQ(rows.agents.size(), 1);
    EXPECT_EQ(rows.agents[0].session, at20.id);
    EXPECT_EQ(rows.agents[0].title, QStringLiteral("Twenty"));
    EXPECT_EQ(rows.agents[0].file, QUrl::fromLocalFile(QStringLiteral("/logs/b.jsonl")));
    EXPECT_TRUE(rows.processes.isEmpty());

    // A distance of exactly 60 seconds is already too far: the log keeps a row of its own, with no
    // session.
    s.records = {at60};
    rows = BarAgents::rows({summary}, barNow, s, {});
    ASSERT_EQ(rows.agents.size(), 1);
    EXPECT_FALSE(rows.agents[0].session);

    // A matched session that was archived, or whose alert is resolved, hides its log.
    at20.archived = true;
    s.records = {at20};
    EXPECT_TRUE(BarAgents::rows({summary}, barNow, s, {}).agents.isEmpty());
}

TEST(BarAgents, TheWorkspaceAndPutAwayLogsStayHidden)
{
    const BarAgents::Sources s = sources();
    AgentConversationSummary inWorkspace = log(QStringLiteral("/logs/w.jsonl"), 10, 5);
    // The log is 10 seconds old and has a process, so it would be shown in another folder; the
    // workspace alone hides it.
    inWorkspace.workingDirectory = s.workspace;
    EXPECT_TRUE(BarAgents::rows({inWorkspace}, barNow, s, {}).agents.isEmpty());

    const AgentConversationSummary running = log(QStringLiteral("/logs/r.jsonl"), 10, 5);
    const AgentConversationSummary stopped = log(QStringLiteral("/logs/s.jsonl"), 10);
    // Put away before the last write: back while its process runs.
    QHash<QString, QDateTime> away{{running.file, barNow.addSecs(-20)}, {stopped.file, barNow.addSecs(-20)}};
    // Both logs were written 10 seconds ago, after being put away 20 seconds ago. Only the one
    // with a process returns; the other stays hidden although it is fresh enough to be shown
    // otherwise.
    EXPECT_EQ(ids(BarAgents::rows({running, stopped}, barNow, s, away)), QStringList{running.file});
    // Put away after it: hidden.
    away.insert(running.file, barNow.addSecs(-5));
    EXPECT_TRUE(BarAgents::rows({running}, barNow, s, away).agents.isEmpty());
}

TEST(BarAgents, TitlesProjectsAndDone)
{
    const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("Orders"), barNow,
                                              AlertRule::newRows(), 2, 2, {}, std::nullopt, std::nullopt, std::nullopt);
    AgentRecord onAlert = record(QStringLiteral("Plain"));
    // The subject holds just the alert's id, so title() and done() depend on the list of alerts
    // passed with the record. An alert absent from that list counts as done, the same as a
    // resolved one.
    onAlert.subject = AgentRecord::Subject::forAlert(alert.id);
    EXPECT_EQ(BarAgents::title(onAlert, {alert}), QStringLiteral("Orders \u00B7 ") + alert.headline());
    EXPECT_FALSE(BarAgents::done(onAlert, {alert}));
    EXPECT_TRUE(BarAgents::done(onAlert, {}));
    WatchAlert resolved = alert;
    resolved.status = WatchAlert::Status::resolved;
    EXPECT_TRUE(BarAgents::done(onAlert, {resolved}));
    AgentRecord onMonitor = record(QStringLiteral("Plain"));
    onMonitor.monitorName = QStringLiteral("Deploys");
    EXPECT_EQ(BarAgents::title(onMonitor, {}), QStringLiteral("Deploys \u00B7 the monitor"));
    EXPECT_FALSE(BarAgents::done(onMonitor, {}));
    EXPECT_EQ(BarAgents::title(record(QStringLiteral("Plain")), {}), QStringLiteral("Plain"));

    EXPECT_EQ(BarAgents::project(std::nullopt, QStringLiteral("/w")), QStringLiteral("Other"));
    EXPECT_EQ(BarAgents::project(QStringLiteral("/w"), QStringLiteral("/w")), QStringLiteral("Quenlark"));
    // The trailing slash must not leave an empty name. A bare "/" has no last folder to name, so
    // it falls back to "Other", as a missing folder does.
    EXPECT_EQ(BarAgents::project(QStringLiteral("/src/shop/"), QStringLiteral("/w")), QStringLiteral("shop"));
    EXPECT_EQ(BarAgents::project(QStringLiteral("/"), QStringLiteral("/w")), QStringLiteral("Other"));
}

TEST(BarAgents, StatusOfASession)
{
    BarAgents::Sources s = sources();
    const QUuid id = QUuid::createUuid();
    const std::pair<AgentState::Kind, Status> table[] = {
        {AgentState::Kind::needsYou, Status::asks},  {AgentState::Kind::failed, Status::idle},
        {AgentState::Kind::preparing, Status::working}, {AgentState::Kind::starting, Status::working},
        {AgentState::Kind::working, Status::working}, {AgentState::Kind::yourTurn, Status::done},
        {AgentState::Kind::ended, Status::idle},
    };
    for (const auto &[kind, status] : table) {
        // The init-capture copies kind because C++17 does not let a lambda capture a structured
        // binding directly.
        s.state = [kind = kind](const QUuid &) { return AgentState::of(kind); };
        EXPECT_EQ(BarAgents::status(id, s), status) << int(kind);
    }
    // The state left by the loop's last turn is ended, which alone would give idle.
    s.asking = {id}; // the asking set wins over the state
    EXPECT_EQ(BarAgents::status(id, s), Status::asks);
}

TEST(BarAgents, UsageLineAndThePutAwayMap)
{
    AgentConversationSummary a = log(QStringLiteral("/a"), 10);
    a.usage = AgentUsage{1000, 200000, 0};
    AgentConversationSummary b = log(QStringLiteral("/b"), 10);
    b.kind = AgentKind::codex;
    b.usage = AgentUsage{0, 0, 1500000};
    // Claude's three counts add up to 1000 + 200000 + 0 = 201000, written 201k, and Codex's to
    // 1500000, written 1.5M. The larger total comes first although its log was passed second.
    EXPECT_EQ(BarAgents::usage({a, b}, 3), QStringLiteral("Codex 1.5M \u00B7 Claude 201k tokens in 3 days"));
    EXPECT_FALSE(BarAgents::usage({log(QStringLiteral("/c"), 10)}, 3));

    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    EXPECT_TRUE(BarAgents::PutAway::read(defaults).isEmpty());
    // Stored settings may hold anything. Text in place of a map, and then a map whose value is not
    // a time, must both read as empty.
    defaults.setValue(BarAgents::PutAway::key(), QStringLiteral("not a map"));
    EXPECT_TRUE(BarAgents::PutAway::read(defaults).isEmpty());
    defaults.setValue(BarAgents::PutAway::key(), QVariantMap{{QStringLiteral("/x"), QStringLiteral("soon")}});
    EXPECT_TRUE(BarAgents::PutAway::read(defaults).isEmpty());

    // The unreadable "/x" entry is still stored when the first put runs. The count of 2 below
    // therefore shows that it is gone as well as "/old", which is 13 hours older than the last
    // put.
    BarAgents::PutAway::put(defaults, QStringLiteral("/old"), barNow.addSecs(-13 * 3600));
    BarAgents::PutAway::put(defaults, QStringLiteral("/recent"), barNow.addSecs(-3600));
    BarAgents::PutAway::put(defaults, QStringLiteral("/new"), barNow);
    // QSettings objects on the same file share their data within a process, so this one sees the
    // writes without a sync.
    QSettings again(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    const QHash<QString, QDateTime> map = BarAgents::PutAway::read(again);
    EXPECT_EQ(map.keys().size(), 2); // the 13-hour-old entry was dropped
    EXPECT_EQ(map.value(QStringLiteral("/new")), barNow);
    EXPECT_EQ(map.value(QStringLiteral("/recent")), barNow.addSecs(-3600));
}
