// The island's cells from the watch center's and the hub's state: the
// monitor cell and its card rows, and one whole publication, as tables.
#include "Notch/IslandCells.h"
#include "Notch/MonitorCells.h"


#include <gtest/gtest.h>

namespace {

// Every time in these tests is an offset from this fixed instant, which is handed to the code
// under test as its present time. The expected texts and fractions therefore don't depend on the
// machine's clock or time zone.
const QDateTime islandNow = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
const QTimeZone utc = QTimeZone::utc();

// A monitor that has not been checked yet: lastChecked stays unset, and that alone decides which
// cells several tests expect. The 900 seconds of its schedule come back as "every 15m" in the
// cell's plan.
WatchCenter::Item monitor(const QString &id)
{
    WatchCenter::Item item;
    item.id = id;
    item.name = id.toUpper();
    item.provider = QStringLiteral("postgres");
    item.connectionLabel = QStringLiteral("pg");
    item.schedule = Schedule::every(900);
    return item;
}

// The last check lies 300 seconds back. The ring fractions expected below are built on that
// number, so changing it means working them out again.
WatchCenter::Item checked(const QString &id, qint64 count)
{
    WatchCenter::Item item = monitor(id);
    item.matchCount = count;
    item.lastChecked = islandNow.addSecs(-300);
    return item;
}

// The fields are a list of pairs whose order matters: a row's detail is expected as "total 12 ·
// state open". The title is not among the fields here, unlike in titled() further down.
WatchCenter::FoundRow row(const QString &id)
{
    NewRow r;
    r.id = id;
    r.title = QStringLiteral("Row ") + id;
    r.fields = {{QStringLiteral("total"), QStringLiteral("12")}, {QStringLiteral("state"), QStringLiteral("open")}};
    return {r, islandNow.addSecs(-60)};
}

// Both errors are set at first, and the file error wins: it is the message shown, and the run
// error's settings link stays away with it. Clearing the file error lets the run error through,
// together with its link.
TEST(MonitorCells, ABrokenMonitorShowsItsErrorAndTheSettingsLinkOnlyForARunError)
{
    WatchCenter::Item both = monitor(QStringLiteral("m"));
    both.fileError = QStringLiteral("bad header");
    both.runError = QStringLiteral("no access");
    both.runErrorSettings = QStringLiteral("https://example.com/settings");
    NotchCell cell = MonitorCells::snapshot(both, {}, std::nullopt, islandNow, utc);
    EXPECT_EQ(cell.statusMessage, QStringLiteral("bad header"));
    EXPECT_FALSE(cell.action);
    EXPECT_TRUE(cell.windows.isEmpty());

    both.fileError.reset();
    cell = MonitorCells::snapshot(both, {}, std::nullopt, islandNow, utc);
    EXPECT_EQ(cell.statusMessage, QStringLiteral("no access"));
    ASSERT_TRUE(cell.action);
    EXPECT_EQ(cell.action->title, QStringLiteral("Open Settings"));
    EXPECT_FALSE(cell.action->acknowledges);
}

TEST(MonitorCells, ACheckedMonitorLeadsWithItsNextCheck)
{
    // The texts expected of the first window, the ring. The detail is compared as a prefix,
    // because a distant check is written as a clock time that the table leaves open.
    struct Case {
        qint64 count;
        std::optional<qint64> dueIn;
        qint64 unacknowledged;
        QString label, detail, ring;
    };
    // A check 600 or 1800 seconds away is written in minutes, while one 5400 seconds away becomes
    // "next run" with a time. The ring's text is the plain count, except in the third case, where
    // two unacknowledged rows turn "2" into "+2". For the first case the fraction is 300 / (300 +
    // 600), a third of the ring.
    const Case cases[] = {
        {1, 600, 0, QStringLiteral("Next check"), QStringLiteral("1 matching row · next in 10 min"), QStringLiteral("1")},
        {0, 1800, 0, QStringLiteral("Next check"), QStringLiteral("0 matching rows · next in 30 min"), QStringLiteral("0")},
        {2, 1800, 2, QStringLiteral("Next check"), QStringLiteral("2 matching rows · next in 30 min"), QStringLiteral("+2")},
        {2, 5400, 0, QStringLiteral("Next check"), QStringLiteral("2 matching rows · next run "), QStringLiteral("2")},
    };
    for (const Case &c : cases) {
        WatchCenter::Item item = checked(QStringLiteral("m"), c.count);
        item.unacknowledged = c.unacknowledged;
        const auto due = c.dueIn ? std::optional<QDateTime>(islandNow.addSecs(*c.dueIn)) : std::nullopt;
        const NotchCell cell = MonitorCells::snapshot(item, {AgentKind::claude}, due, islandNow, utc);
        SCOPED_TRACE(c.detail.toStdString());
        EXPECT_EQ(cell.headlineID, QStringLiteral("next-check"));
        EXPECT_EQ(cell.plan, QStringLiteral("pg · every 15m"));
        EXPECT_EQ(cell.agents, QStringList{QStringLiteral("claude")});
        // This has to be an ASSERT: first() on an empty list is not allowed, so the test must stop
        // here if there are no windows.
        ASSERT_FALSE(cell.windows.isEmpty());
        const NotchRow &ring = cell.windows.first();
        EXPECT_EQ(ring.label, c.label);
        EXPECT_TRUE(ring.detail.startsWith(c.detail)) << ring.detail.toStdString();
        EXPECT_EQ(ring.usedText, c.ring);
        EXPECT_TRUE(ring.prefersUsedText);
        // Five minutes into a period that ends at the next check.
        EXPECT_NEAR(*ring.usedFraction, 300.0 / (300.0 + double(*c.dueIn)), 1e-9);
    }
}

TEST(MonitorCells, AMonitorThatRanOnceAndCountdownsToTimedRows)
{
    WatchCenter::Item once = checked(QStringLiteral("m"), 3);
    // The schedule is still a repeating one, so the wording "it ran once" and the full ring come
    // from the missing next run and not from the schedule.
    once.schedule = Schedule::every(900);
    // No next run: nothing more is to come.
    NotchRow ring = MonitorCells::headline(once, 3, QStringLiteral("3 matching rows"), *once.lastChecked, std::nullopt,
                                           islandNow, utc);
    EXPECT_EQ(ring.detail, QStringLiteral("3 matching rows · done, it ran once"));
    EXPECT_EQ(ring.label, QStringLiteral("Next check"));
    EXPECT_EQ(ring.usedText, QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(*ring.usedFraction, 1.0);

    // A monitor of timed rows counts down to the next one.
    once.noun = {QStringLiteral("meeting"), QStringLiteral("meetings")};
    // One start has passed and one is to come. The ring aims at the coming one, 1200 seconds or 20
    // minutes away, and not at the next check in 600 seconds. Its period begins at the last check,
    // 300 seconds ago, as that is later than the start 600 seconds ago: 300 of 1500 seconds, or
    // 0.2.
    once.countdown = {islandNow.addSecs(-600), islandNow.addSecs(1200)};
    ring = MonitorCells::headline(once, 3, QStringLiteral("3 matching meetings"), *once.lastChecked,
                                  islandNow.addSecs(600), islandNow, utc);
    // The label takes the singular of the monitor's noun, so "Next check" gives way to "Next
    // meeting".
    EXPECT_EQ(ring.label, QStringLiteral("Next meeting"));
    EXPECT_EQ(ring.detail, QStringLiteral("3 matching meetings · in 20 min"));
    EXPECT_EQ(ring.usedText, QStringLiteral("20m"));
    EXPECT_NEAR(*ring.usedFraction, 300.0 / 1500.0, 1e-9); // from the last check, the later start
}

TEST(MonitorCells, ContextWindowsOnlyWithoutRowsAndTheSecondLineOfTimedMonitors)
{
    // Two matches but no rows to list yet, so the context fills the card: the ring comes first,
    // then the context, then the warning.
    WatchCenter::Item item = checked(QStringLiteral("m"), 2);
    item.context = {{QStringLiteral("Database"), QStringLiteral("shop")}};
    item.warnings = {QStringLiteral("slow")};
    NotchCell cell = MonitorCells::snapshot(item, {}, islandNow.addSecs(600), islandNow, utc);
    ASSERT_EQ(cell.windows.size(), 3);
    EXPECT_EQ(cell.windows.at(1).id, QStringLiteral("context-0"));
    EXPECT_EQ(cell.windows.at(2).id, QStringLiteral("warning-0"));
    // One recent row is enough to drop the context window. The warning stays and moves up to index
    // 1, as warnings don't depend on the rows.
    item.recentRows = {row(QStringLiteral("1"))};
    cell = MonitorCells::snapshot(item, {}, islandNow.addSecs(600), islandNow, utc);
    ASSERT_EQ(cell.windows.size(), 2);
    EXPECT_EQ(cell.windows.at(1).id, QStringLiteral("warning-0"));

    MonitorKind kind;
    // Naming a countdown column is what makes this a timed monitor. Its plan then loses the "every
    // 15m" part, and its sessions keep the order they were given in.
    kind.countdownColumn = QStringLiteral("starts");
    item.kind = kind;
    cell = MonitorCells::snapshot(item, {}, islandNow.addSecs(600), islandNow, utc);
    EXPECT_EQ(cell.plan, QStringLiteral("pg"));
    EXPECT_TRUE(MonitorCells::keepsSessionOrder(item));
}

TEST(MonitorCells, ANeverCheckedMonitorShowsItsFirstCheckOnlyWhenItIsAMinuteAway)
{
    WatchCenter::Item item = monitor(QStringLiteral("m"));
    item.warnings = {QStringLiteral("slow")};
    struct Case {
        qint64 dueIn;
        std::optional<QString> detail;
    };
    // Three ranges of waiting time: 45 seconds is under a minute and gives no window, 600 seconds
    // is told in minutes, and 7200 seconds is told as a time, again compared by its prefix.
    const Case cases[] = {{45, std::nullopt}, {600, QStringLiteral("next in 10 min")}, {7200, QStringLiteral("next run ")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dueIn);
        const NotchCell cell = MonitorCells::snapshot(item, {}, islandNow.addSecs(c.dueIn), islandNow, utc);
        // Even when a "First check" window is shown it is not named as the headline, unlike the
        // "next-check" window of a monitor that has been checked.
        EXPECT_FALSE(cell.headlineID);
        EXPECT_EQ(cell.windows.last().id, QStringLiteral("warning-0"));
        // With no first check to show, the warning is the only window left, so the checks on the
        // first window's label and detail below would not apply.
        if (!c.detail) {
            EXPECT_EQ(cell.windows.size(), 1);
            continue;
        }
        ASSERT_EQ(cell.windows.size(), 2);
        EXPECT_EQ(cell.windows.first().label, QStringLiteral("First check"));
        EXPECT_TRUE(cell.windows.first().detail.startsWith(*c.detail)) << cell.windows.first().detail.toStdString();
    }
}

TEST(MonitorCells, NewRowsThenTheUnlistedThenTheLatest)
{
    WatchCenter::Item item = checked(QStringLiteral("m"), 9);
    // Five rows are unacknowledged but only two are listed as recent, so the "unlisted" line
    // stands for 5 - 2 = 3 more. Row 2 is both recent and among the latest: it appears once, as
    // new, and only row 3 is left for the latest.
    item.unacknowledged = 5;
    item.recentRows = {row(QStringLiteral("1")), row(QStringLiteral("2"))};
    item.latestRows = {row(QStringLiteral("2")), row(QStringLiteral("3"))};
    const QList<AgentSession> sessions = MonitorCells::sessions(item, islandNow);
    QStringList ids;
    for (const AgentSession &s : sessions)
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("new:1"), QStringLiteral("new:2"), QStringLiteral("m:unlisted"),
                                QStringLiteral("latest:3")}));
    EXPECT_EQ(sessions.at(0).detail, QStringLiteral("total 12 · state open"));
    EXPECT_EQ(sessions.at(0).label, QStringLiteral("new"));
    EXPECT_EQ(sessions.at(2).name, QStringLiteral("3 more new rows"));
    EXPECT_EQ(sessions.at(3).state, AgentSession::State::idle);

    // The "more" cell's rows: new alerts, errors, or what it counts.
    WatchCenter::Item failing = monitor(QStringLiteral("f"));
    failing.runError = QStringLiteral("timeout");
    WatchCenter::Item waiting = monitor(QStringLiteral("w"));
    // The four monitors take different branches and come back in the order given. New alerts go
    // before the count: the first monitor has 9 matches but reads "+5 new".
    const QList<AgentSession> more = MonitorCells::moreSessions({item, failing, waiting, checked(QStringLiteral("q"), 1)}, islandNow);
    ASSERT_EQ(more.size(), 4);
    EXPECT_EQ(more.at(0).label, QStringLiteral("+5 new"));
    EXPECT_EQ(more.at(0).state, AgentSession::State::waiting);
    EXPECT_EQ(more.at(1).label, QStringLiteral("error"));
    EXPECT_EQ(more.at(1).detail, QStringLiteral("timeout"));
    // Here "waiting" is the label of a monitor not checked yet. It is not the session state of the
    // same name, which the first entry has because of its new alerts.
    EXPECT_EQ(more.at(2).label, QStringLiteral("waiting"));
    EXPECT_EQ(more.at(3).label, QStringLiteral("1 row"));
}

// The typical state: A pinned and quiet, B with a new alert, C quiet; a
// token about to expire, a running mute and two recent conversations.
IslandCells::Input typical()
{
    IslandCells::Input in;
    in.now = islandNow;
    in.zone = utc;
    in.capacity = 8;
    WatchCenter::Item b = checked(QStringLiteral("B"), 1);
    b.unacknowledged = 1;
    in.items = {checked(QStringLiteral("A"), 0), b, checked(QStringLiteral("C"), 0)};
    // The modes decide who gets a cell. A is kept although nothing matches, B is shown because of
    // its unacknowledged row, and C has none and is left to the "more" cell.
    in.notchModes = {{QStringLiteral("A"), WatchCenter::NotchMode::always},
                     {QStringLiteral("B"), WatchCenter::NotchMode::onAlert},
                     {QStringLiteral("C"), WatchCenter::NotchMode::onAlert}};
    TokenReminder token;
    token.provider = QStringLiteral("github");
    token.connector = QStringLiteral("work");
    token.daysLeft = 3;
    in.tokens = {token};
    // The mute began ten minutes ago and has 45 minutes to run, so it is in force at the test's
    // present time.
    in.mute = MuteWindow(islandNow.addSecs(-600), islandNow.addSecs(2700));
    in.conversations = {AgentConversationSummary(AgentKind::claude, QStringLiteral("/a.jsonl"), islandNow.addSecs(-30)),
                        AgentConversationSummary(AgentKind::codex, QStringLiteral("/b.jsonl"), islandNow.addSecs(-3600))};
    return in;
}

// Keeps the order of the sessions, so comparing the result checks their sequence as well as their
// presence.
QStringList ids(const QList<AgentSession> &sessions)
{
    QStringList list;
    for (const AgentSession &s : sessions)
        list << s.id;
    return list;
}

TEST(IslandCells, TheTypicalState)
{
    const IslandCells::Publication p = IslandCells::publish(typical());
    // B comes before A although A stands first in the input, as the monitor with the alert leads.
    // The token's id is built from its provider and its connector, "github" and "work".
    EXPECT_EQ(p.cellIDs, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("quenlark.token.github/work"),
                                      QStringLiteral("quenlark.mute"), QStringLiteral("quenlark.agents"),
                                      QStringLiteral("quenlark.more")}));
    EXPECT_EQ(p.dividerBefore, QStringLiteral("quenlark.agents"));
    EXPECT_EQ(p.inNotch, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_TRUE(p.badge);
    EXPECT_EQ(p.badge->alerts, 1);
    // The two recent conversations fill the agents cell but don't count here: the badge counts
    // live agent sessions on monitors, and the typical state has none.
    EXPECT_EQ(p.badge->agents, 0);
    EXPECT_EQ(p.badge->mutedUntil, islandNow.addSecs(2700));
    EXPECT_EQ(p.sessions.value(QStringLiteral("quenlark.more")).size(), 1);
    EXPECT_EQ(p.sessions.value(QStringLiteral("quenlark.agents")).size(), 2);
    EXPECT_EQ(p.cells.at(5).displayName, QStringLiteral("1 more monitor"));
}

TEST(IslandCells, EdgeCasesOfAPublication)
{
    // A paused monitor is nowhere, not even in the badge or in "more".
    IslandCells::Input in = typical();
    // Index 1 is B in the typical state. Its alert goes with it, leaving a badge with a count of
    // 0, and "more" still counts C alone.
    in.items[1].isPaused = true;
    IslandCells::Publication p = IslandCells::publish(in);
    EXPECT_FALSE(p.cellIDs.contains(QStringLiteral("B")));
    EXPECT_EQ(p.badge->alerts, 0);
    EXPECT_EQ(p.cells.last().displayName, QStringLiteral("1 more monitor"));

    // Nothing hidden and no recent conversation: no "more", no agents, no divider.
    in = typical();
    // The last item is C, the only monitor without a cell of its own, so nothing is left for
    // "more" to hold.
    in.items.removeLast();
    in.conversations.clear();
    p = IslandCells::publish(in);
    EXPECT_EQ(p.cellIDs, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("quenlark.token.github/work"),
                                      QStringLiteral("quenlark.mute")}));
    EXPECT_FALSE(p.dividerBefore);

    // No monitors, no token, no mute: the agents cell stands first, no divider.
    in = typical();
    in.items.clear();
    in.tokens.clear();
    in.mute.reset();
    p = IslandCells::publish(in);
    EXPECT_EQ(p.cellIDs, QStringList{QStringLiteral("quenlark.agents")});
    EXPECT_FALSE(p.dividerBefore);
    EXPECT_FALSE(p.badge);

    // Three tokens on a short edge, muted, with agents: the room of 0 counts as 2.
    in = typical();
    // Three tokens, the mute and the agents cell take up all five places, which leaves 5 - 5 = 0
    // for monitors. Raised to 2, that room goes to B and the "more" cell, so even the pinned A
    // moves into "more".
    in.capacity = 5;
    // The copies get connectors of their own in the next lines, because a token's cell id contains
    // its connector and equal ones would clash.
    in.tokens << in.tokens.first() << in.tokens.first();
    in.tokens[1].connector = QStringLiteral("two");
    in.tokens[2].connector = QStringLiteral("three");
    p = IslandCells::publish(in);
    EXPECT_EQ(p.cellIDs.first(), QStringLiteral("B"));
    EXPECT_EQ(p.cellIDs.last(), QStringLiteral("quenlark.more"));
    EXPECT_EQ(p.inNotch, QSet<QString>{QStringLiteral("B")});
    // An expired mute is not a cell.
    in.mute = MuteWindow(islandNow.addSecs(-600), islandNow.addSecs(-1));
    EXPECT_FALSE(IslandCells::publish(in).cellIDs.contains(QStringLiteral("quenlark.mute")));
}

TEST(IslandCells, RowsCarryTheWorkInProgress)
{
    IslandCells::Input in = typical();
    // A reference into the input, so the changes below reach publish(). The list must not grow or
    // shrink while it is in use.
    WatchCenter::Item &b = in.items[1];
    b.unacknowledged = 2;
    b.recentRows = {row(QStringLiteral("1")), row(QStringLiteral("2"))};
    b.latestRows = {row(QStringLiteral("3"))};
    // The open alert covers row 1, and the acknowledged one below covers rows 2 and 3. That split
    // decides what each row shows and in which of the publication's maps it is found.
    const WatchAlert open = WatchAlert::make(QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("B"), islandNow,
                                             AlertRule::newRows(), 1, 1, {row(QStringLiteral("1")).row}, std::nullopt,
                                             std::nullopt, std::nullopt);
    WatchAlert seen = WatchAlert::make(QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("B"), islandNow,
                                       AlertRule::newRows(), 1, 1, {row(QStringLiteral("2")).row, row(QStringLiteral("3")).row},
                                       std::nullopt, std::nullopt, std::nullopt);
    seen.set(WatchAlert::Status::acknowledged, islandNow);
    in.alerts = {open, seen};
    in.agentsOn = [](const QString &) { return QList<AgentKind>{AgentKind::claude, AgentKind::codex}; };
    // One agent on the open alert, a second one on the same alert, one on the monitor itself.
    AgentRecord onAlert = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                            AgentRecord::Subject::forAlert(open.id), QStringLiteral("t"), {}, islandNow);
    onAlert.monitorID = QStringLiteral("B");
    // A copy with an id of its own is a separate session on the same alert. It tests that a row
    // takes one agent: row 1 keeps the first one's "working" and its session id, although this one
    // needs the user.
    AgentRecord again = onAlert;
    again.id = QUuid::createUuid();
    AgentRecord onMonitor = AgentRecord::make(QUuid::createUuid(), AgentKind::codex,
                                              AgentRecord::Subject::forMonitor(QStringLiteral("B")), QStringLiteral("m"), {}, islandNow);
    onMonitor.monitorID = QStringLiteral("B");
    AgentRecord ended = onMonitor;
    ended.id = QUuid::createUuid();
    in.agents = {{onAlert, AgentState::of(AgentState::Kind::working)},
                 {again, AgentState::needsYou()},
                 {onMonitor, AgentState::needsYou(QStringLiteral("Which table?"))},
                 {ended, AgentState::of(AgentState::Kind::ended)}};
    const IslandCells::Publication p = IslandCells::publish(in);
    const QList<AgentSession> card = p.sessions.value(QStringLiteral("B"));
    // A session's id in the card is the record's UUID in upper case and without braces, behind
    // "agent:". The expected id has to be built in the same form to match.
    const QString monitorAgent = QStringLiteral("agent:") + onMonitor.id.toString(QUuid::WithoutBraces).toUpper();
    // The agent on the monitor itself leads the card, followed by the new rows and the latest one.
    // The ended session is not listed.
    EXPECT_EQ(ids(card), (QStringList{monitorAgent, QStringLiteral("new:1"), QStringLiteral("new:2"),
                                      QStringLiteral("latest:3")}));
    EXPECT_EQ(card.at(0).name, QStringLiteral("The monitor"));
    EXPECT_EQ(card.at(0).state, AgentSession::State::waiting);
    EXPECT_EQ(card.at(0).label, QStringLiteral("needs you"));
    // The agent on the alert shows on its row only.
    EXPECT_EQ(card.at(1).state, AgentSession::State::busy);
    EXPECT_EQ(card.at(1).label, QStringLiteral("working"));
    EXPECT_EQ(card.at(1).agent, AgentKind::claude);
    // Rows of the acknowledged alert, offered to the agents.
    EXPECT_EQ(card.at(2).state, AgentSession::State::success);
    EXPECT_EQ(card.at(2).label, QStringLiteral("acknowledged"));
    EXPECT_EQ(card.at(2).agents, (QList<AgentKind>{AgentKind::claude, AgentKind::codex}));
    EXPECT_TRUE(card.at(2).snoozes);
    // The maps are keyed by monitor id and row id with the control character U+001F between them,
    // so the same row id under two monitors gives two keys.
    const QString key = QStringLiteral("B") + QChar(0x1F);
    EXPECT_EQ(p.rowSessions.value(key + QStringLiteral("1")), onAlert.id);
    EXPECT_EQ(p.rowAlerts.value(key + QStringLiteral("2")), seen.id);
    EXPECT_EQ(p.rowAlerts.value(key + QStringLiteral("3")), seen.id);
    EXPECT_FALSE(p.rowAlerts.contains(key + QStringLiteral("1")));
    // Two live sessions on the monitor: the second one on the same alert is not counted.
    EXPECT_EQ(p.badge->agents, 2);
    EXPECT_TRUE(p.inNotch.contains(QStringLiteral("B")));
}

TEST(IslandCells, CapacityAlongAnEdge)
{
    const NotchLayout::Lines lines;
    // No room for three cells still leaves two.
    EXPECT_EQ(IslandCells::capacity(100, 1.0, NotchEdge::right, lines), 2);
    // The upper bound: however long the edge, no more than 40 cells are counted.
    EXPECT_EQ(IslandCells::capacity(100000, 1.0, NotchEdge::top, lines), 40);
    const int full = IslandCells::capacity(1080, 1.0, NotchEdge::right, lines);
    // Makes sure the reference value lies above the lower bound of 2, so that the comparison with
    // the smaller scale says something about the scale.
    EXPECT_GT(full, 2);
    // A smaller island fits more; a scale of 0 counts as 0.1.
    EXPECT_GT(IslandCells::capacity(1080, 0.66, NotchEdge::right, lines), full);
    EXPECT_EQ(IslandCells::capacity(1080, 0, NotchEdge::right, lines),
              IslandCells::capacity(1080, 0.1, NotchEdge::right, lines));
}

} // namespace

namespace {

// The start is given in seconds from now but the length in minutes: -300 and 15 make a meeting
// that began five minutes ago and ends in ten. Only a meeting with a link has openingAcknowledges
// set, and the "Join" action carries that on.
ItemDetail meeting(const QString &title, int startIn, int minutes, const QString &url = QString())
{
    ItemDetail d;
    d.title = title;
    d.when = ItemDetail::Interval{islandNow.addSecs(startIn), islandNow.addSecs(startIn + minutes * 60)};
    d.glance = {QStringLiteral("Room 4"), QStringLiteral("3 people")};
    if (!url.isEmpty()) {
        d.url = QUrl(url);
        d.openingAcknowledges = true;
    }
    return d;
}

// The title is also one of the fields, as when a query returns a column named title. This is the
// repetition that the session's detail has to leave out.
WatchCenter::FoundRow titled(const QString &id, const QString &title)
{
    NewRow r;
    r.id = id;
    r.title = title;
    r.fields = {{QStringLiteral("title"), title}, {QStringLiteral("state"), QStringLiteral("open")}};
    return {r, islandNow.addSecs(-60)};
}

} // namespace

// A row reads as the item it stands for; a row without one shows its title
// once, not again among its fields.
TEST(MonitorCells, RowsReadAsTheirItemsAndShowTheirTitleOnce)
{
    WatchCenter::Item item = checked(QStringLiteral("m"), 2);
    item.unacknowledged = 2;
    item.recentRows = {titled(QStringLiteral("1"), QStringLiteral("Fix login")),
                       titled(QStringLiteral("2"), QStringLiteral("Bump deps"))};
    // Only row 1 has an item. Returning nothing for row 2 makes its session fall back on the row's
    // own title and fields.
    const MonitorCells::Details details = [](const WatchCenter::Item &, const NewRow &row) -> std::optional<ItemDetail> {
        if (row.id != QLatin1String("1"))
            return std::nullopt;
        ItemDetail d;
        d.reference = QStringLiteral("#12");
        d.title = QStringLiteral("Fix the login page");
        d.state = QStringLiteral("open");
        d.url = QUrl(QStringLiteral("https://example.com/12"));
        d.openTitle = QStringLiteral("Open in Tracker");
        return d;
    };
    const QList<AgentSession> sessions = MonitorCells::sessions(item, islandNow, details, utc);
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions.at(0).name, QStringLiteral("Fix the login page"));
    // The detail is made of the item's reference and state, and the row's own fields no longer
    // appear in it.
    EXPECT_EQ(sessions.at(0).detail, QStringLiteral("#12 · open"));
    ASSERT_TRUE(sessions.at(0).link);
    EXPECT_EQ(sessions.at(0).link->url, QUrl(QStringLiteral("https://example.com/12")));
    EXPECT_EQ(sessions.at(1).name, QStringLiteral("Bump deps"));
    EXPECT_EQ(sessions.at(1).detail, QStringLiteral("state open")) << "the title is not repeated";
}

// A monitor of timed rows lists its agenda (in progress first, countdown
// labels, overlaps), counts down to the next one, and offers the join link
// of the meeting under way.
TEST(MonitorCells, TimedRowsMakeAnAgendaWithItsJoinLink)
{
    WatchCenter::Item item = checked(QStringLiteral("cal"), 3);
    item.kind = MonitorKind{};
    item.kind->id = QStringLiteral("calendar.events");
    item.kind->countdownColumn = QStringLiteral("start");
    item.noun = {QStringLiteral("event"), QStringLiteral("events")};
    // The rows are deliberately not in order of time. The agenda sorts them by their items'
    // intervals: the one that began 300 seconds ago, then the one in 600 seconds, then the one in
    // 7200.
    item.latestRows = {row(QStringLiteral("later")), row(QStringLiteral("now")), row(QStringLiteral("soon"))};
    item.countdown = {islandNow.addSecs(600)};
    const QHash<QString, ItemDetail> items{
        {QStringLiteral("now"), meeting(QStringLiteral("Stand-up"), -300, 15, QStringLiteral("https://meet.example.com/a"))},
        {QStringLiteral("soon"), meeting(QStringLiteral("Review"), 600, 30)},
        {QStringLiteral("later"), meeting(QStringLiteral("Planning"), 7200, 60)}};
    // The lambda holds the table by reference, so the table must live as long as the lambda is
    // called.
    const MonitorCells::Details details = [&](const WatchCenter::Item &, const NewRow &r) -> std::optional<ItemDetail> {
        if (!items.contains(r.id))
            return std::nullopt;
        return items.value(r.id);
    };
    const QList<AgentSession> agenda = MonitorCells::sessions(item, islandNow, details, utc);
    ASSERT_EQ(agenda.size(), 3);
    EXPECT_EQ(agenda.at(0).name, QStringLiteral("Stand-up"));
    EXPECT_EQ(agenda.at(0).label, QStringLiteral("now"));
    EXPECT_EQ(agenda.at(0).state, AgentSession::State::busy);
    EXPECT_EQ(agenda.at(0).detail, QStringLiteral("Room 4 · 3 people"));
    EXPECT_EQ(agenda.at(1).name, QStringLiteral("Review"));
    EXPECT_EQ(agenda.at(1).state, AgentSession::State::idle);
    EXPECT_EQ(agenda.at(2).name, QStringLiteral("Planning"));

    // The next check is 900 seconds away, yet the ring speaks of the meeting under way: it is
    // full, reads "now" and gives the time to the meeting's end. The label still names the next
    // event.
    const NotchCell cell = MonitorCells::snapshot(item, {}, islandNow.addSecs(900), islandNow, utc, details);
    ASSERT_FALSE(cell.windows.isEmpty());
    const NotchRow &ring = cell.windows.first();
    EXPECT_EQ(ring.detail, QStringLiteral("Stand-up · ends in 10 min"));
    EXPECT_EQ(ring.usedFraction, 1.0);
    EXPECT_EQ(ring.usedText, QStringLiteral("now"));
    EXPECT_EQ(ring.label, QStringLiteral("Next event"));
    ASSERT_TRUE(cell.action) << "the meeting under way offers its link";
    EXPECT_EQ(cell.action->title, QStringLiteral("Join"));
    EXPECT_EQ(cell.action->url, QUrl(QStringLiteral("https://meet.example.com/a")));
    EXPECT_TRUE(cell.action->acknowledges);

    // Without the meeting under way, the ring counts down to the next one.
    item.latestRows = {row(QStringLiteral("soon")), row(QStringLiteral("later"))};
    const NotchCell next = MonitorCells::snapshot(item, {}, islandNow.addSecs(900), islandNow, utc, details);
    EXPECT_EQ(next.windows.first().detail, QStringLiteral("Review · in 10 min"));
    EXPECT_FALSE(next.action) << "no link to join yet";
}
