// A cell's hover card below its readings: the list of sessions and alert
// rows (order, cap, words, what each row offers), and what the card's
// controls hand back to the presenter.
#include "Notch/NotchTooltip.h"
#include "Notch/NotchViewModel.h"

#include <gtest/gtest.h>

namespace {

// Runs hand-built sessions through NotchTooltip::sessionList and checks the rows that come back,
// then drives a NotchViewModel whose installed callbacks write to one string log. The first three
// tests look only at row building: order, cap, wording and what is offered. The last one hovers a
// cell, reads the map from tooltipCard, calls the model's control methods and compares the whole
// log, so the order and the arguments of the callbacks are checked together. Ages count back from
// this fixed moment, which the model also receives as its now, so no result hangs on the wall
// clock.
const QDateTime tooltipNow = QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());

// Leaving out agent makes an alert row, giving one makes an agent row. Name and detail are derived
// from the id, so a1 reads "Row a1" and "detail of a1", and an expected text names its session.
AgentSession session(const char *id, AgentSession::State state, int minutesAgo, std::optional<AgentKind> agent = {})
{
    AgentSession s;
    s.id = QString::fromLatin1(id);
    s.name = QStringLiteral("Row ") + s.id;
    s.detail = QStringLiteral("detail of ") + s.id;
    s.state = state;
    // Negative seconds put the start in the past: 5 minutes ago becomes 11:55, so a smaller
    // minutesAgo means a more recent session.
    s.since = tooltipNow.addSecs(-60 * minutesAgo);
    s.agent = agent;
    return s;
}

// Keeps the order of the rows, so a whole sequence can be compared as one joined string.
QStringList ids(const QList<NotchTooltip::SessionRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.id;
    return out;
}

using State = AgentSession::State;

// One mixed list goes through five combinations of cap and order; the input order differs from the
// sorted one, so a missing sort shows.
TEST(NotchTooltip, AgentsComeFirstThenAlertRowsByStateAndRecencyWithinTheCap)
{
    // x1 and x2 carry an agent and lead. The alerts follow by state: waiting, busy, success, idle.
    // Within waiting the newer one wins, so a4 (10 minutes) stands before a2 (50 minutes), then
    // a5, a3 and a1.
    const QList<AgentSession> sessions{session("a1", State::idle, 5), session("x1", State::busy, 1, AgentKind::claude),
                                       session("a2", State::waiting, 50), session("a3", State::success, 2),
                                       session("x2", State::idle, 3, AgentKind::codex), session("a4", State::waiting, 10),
                                       session("a5", State::busy, 1)};
    struct Case {
        // The cap counts agents and alerts together: of seven sessions a cap of 3 leaves x1, x2
        // and a4, and hides 7 - 3 = 4. Zero and a negative cap both show nothing and hide all
        // seven.
        int cap;
        // When true, agents still move to the front, but the alert rows keep the order they were
        // passed in, a1 to a5.
        bool keepsOrder;
        const char *shown;
        int hidden;
        const char *more;
    } cases[] = {
        {10, false, "x1 x2 a4 a2 a5 a3 a1", 0, ""},
        {3, false, "x1 x2 a4", 4, "and 4 more"},
        {10, true, "x1 x2 a1 a2 a3 a4 a5", 0, ""},
        {0, false, "", 7, "and 7 more"},
        {-1, false, "", 7, "and 7 more"},
    };
    for (const Case &c : cases) {
        const auto list = NotchTooltip::sessionList(sessions, c.cap, c.keepsOrder, tooltipNow, {}, QLocale(QLocale::English));
        EXPECT_EQ(ids(list.rows).join(u' '), QString::fromLatin1(c.shown)) << c.cap << c.keepsOrder;
        EXPECT_EQ(list.hidden, c.hidden) << c.cap;
        EXPECT_EQ(list.more, QString::fromLatin1(c.more)) << c.cap;
    }
    EXPECT_TRUE(NotchTooltip::sessionList({}, 4, false, tooltipNow, {}).rows.isEmpty());
}

// Each session is passed alone, so value(0) is its row; if no row came back, value(0) gives a
// default one and the expectations fail instead of reading past the end.
TEST(NotchTooltip, RowsSayTheirStateAndWhatTheyWaitFor)
{
    AgentSession waiting = session("w", State::waiting, 5);
    waiting.waitingFor = QStringLiteral("your answer");
    AgentSession emptyWait = session("e", State::waiting, 5);
    // A reason that is set but empty counts as none, so the row falls back to the session's
    // detail.
    emptyWait.waitingFor = QString();
    AgentSession labelled = session("l", State::success, 5);
    // The label takes the place of the state's word in status, and trailingDetail takes the slot
    // that otherwise tells the time since.
    labelled.label = QStringLiteral("fixed");
    labelled.trailingDetail = QStringLiteral("PR #12");
    const AgentSession agent = session("g", State::busy, 5, AgentKind::claude);
    const AgentSession idle = session("i", State::idle, 5);
    struct Case {
        AgentSession session;
        const char *status, *tint, *detail;
        // Wider than State::busy: a waiting row is busy too, while success and idle are not.
        bool busy;
    } cases[] = {
        {waiting, "waiting", "watch", "your answer", true},
        {emptyWait, "waiting", "watch", "detail of e", true},
        {labelled, "fixed", "ample", "detail of l", false},
        {agent, "working", "textPrimary", "detail of g", true},
        {idle, "idle", "secondaryInk", "detail of i", false},
    };
    for (const Case &c : cases) {
        const auto row = NotchTooltip::sessionList({c.session}, 4, false, tooltipNow, {}).rows.value(0);
        EXPECT_EQ(row.status, QString::fromLatin1(c.status)) << c.status;
        EXPECT_EQ(row.tint, QString::fromLatin1(c.tint)) << c.status;
        EXPECT_EQ(row.detail, QString::fromLatin1(c.detail)) << c.status;
        EXPECT_EQ(row.busy, c.busy) << c.status;
    }
    EXPECT_EQ(NotchTooltip::sessionList({labelled}, 4, false, tooltipNow, {}).rows.value(0).trailing, QStringLiteral("PR #12"));
    EXPECT_FALSE(NotchTooltip::sessionList({idle}, 4, false, tooltipNow, {}).rows.value(0).trailing.isEmpty()) << "the time since";
    EXPECT_EQ(NotchTooltip::sessionList({agent}, 4, false, tooltipNow, {}).rows.value(0).agent, QStringLiteral("claude"));
}

TEST(NotchTooltip, ARowOffersOnlyWhatTheIslandCanDoAndAgentsAreNeitherSnoozedNorHandedOn)
{
    AgentSession alert = session("a", State::waiting, 1);
    alert.snoozes = true;
    alert.agents = {AgentKind::claude, AgentKind::codex};
    alert.link = CardAction{QStringLiteral("Open the PR"), QUrl(QStringLiteral("https://example.com/pr/1")), false};
    // Copied from the alert with its snoozes, agents and link, so whatever its row lacks is due to
    // its being an agent and not to missing data.
    AgentSession agent = alert;
    agent.id = QStringLiteral("g");
    agent.agent = AgentKind::claude;
    // The flags are positional. The third case shows the first one alone: the agents stay on offer
    // while snooze and link go.
    const NotchTooltip::Handlers all{true, true, true};
    struct Case {
        AgentSession session;
        NotchTooltip::Handlers handlers;
        bool snooze;
        const char *link;
        QStringList agents;
    } cases[] = {
        {alert, all, true, "Open the PR", {QStringLiteral("claude"), QStringLiteral("codex")}},
        {alert, {}, false, "", {}},
        {alert, {true, false, false}, false, "", {QStringLiteral("claude"), QStringLiteral("codex")}},
        {agent, all, false, "Open the PR", {}},
    };
    for (const Case &c : cases) {
        const auto row = NotchTooltip::sessionList({c.session}, 4, false, tooltipNow, c.handlers).rows.value(0);
        EXPECT_EQ(row.offersSnooze, c.snooze) << row.id.toStdString();
        // value_or makes an absent title and an empty one equal here, so "" in the table stands
        // for no link.
        EXPECT_EQ(row.linkTitle.value_or(QString()), QString::fromLatin1(c.link)) << row.id.toStdString();
        EXPECT_EQ(row.agents, c.agents) << row.id.toStdString();
    }
}

struct Calls {
    QStringList log;
};

NotchCell tooltipCell(const QString &id)
{
    NotchCell c;
    c.id = id;
    c.displayName = id;
    c.glyph = QStringLiteral("postgres");
    c.windows << NotchRow{QStringLiteral("w"), QStringLiteral("Next check"), {}, 0.5};
    return c;
}

// The callbacks hold calls by reference, so the log must exist whenever the model may call them.
// Calling this again replaces the earlier callbacks, which is how the test changes opensRows
// midway.
void wire(NotchViewModel &model, Calls &calls, bool opensRows)
{
    model.onOpenCard = [&calls](const QString &cellId) { calls.log << QStringLiteral("open ") + cellId; };
    model.onCardAction = [&calls](const QString &cellId, const CardAction &a) {
        calls.log << QStringLiteral("action ") + cellId + u' ' + a.url.toString();
    };
    // The result steers the model: false lets clickRow go on to open the cell, true ends the click
    // here.
    model.onOpenRow = [&calls, opensRows](const QString &cellId, const QString &row) {
        calls.log << QStringLiteral("row ") + cellId + u' ' + row;
        return opensRows;
    };
    model.onAskAgentOnRow = [&calls](const QString &cellId, const QString &row, const QString &kind) {
        calls.log << QStringLiteral("ask ") + cellId + u' ' + row + u' ' + kind;
    };
    model.onSnoozeRow = [&calls](const QString &cellId, const QString &row, const QuietPeriod &period) {
        calls.log << QStringLiteral("snooze ") + cellId + u' ' + row + u' ' + period.shortTitle();
    };
    model.onFocusSession = [&calls](qint32 pid) { calls.log << QStringLiteral("focus %1").arg(pid); };
}

TEST(NotchTooltip, TheCardsControlsHandTheHoveredCellAndRowBack)
{
    NotchViewModel model;
    NotchState &s = model.state();
    s.edge = NotchEdge::top;
    s.screenSize = QSizeF(1920, 1080);
    s.lines = {17, 17, 12};
    s.textHeight = [](const QString &) { return 12.0; };
    s.cells = {tooltipCell(QStringLiteral("orders")), tooltipCell(QStringLiteral("signups"))};
    s.cells[1].action = NotchCardAction{QStringLiteral("Open"), QUrl(QStringLiteral("https://example.com/s")), true};
    s.cells[1].blockSummary = QStringLiteral("Blocked until 14:00");
    AgentSession alert = session("r1", State::waiting, 1);
    alert.snoozes = true;
    alert.agents = {AgentKind::claude};
    AgentSession agent = session("r2", State::busy, 1, AgentKind::codex);
    agent.processID = 4242;
    s.sessions.insert(QStringLiteral("signups"), {alert, agent});
    s.isExpanded = true;
    // Index 1 is signups. The action and the sessions sit on that cell, so its id in the log shows
    // that the hovered cell was used and not the first.
    s.hoveredIndex = 1;
    model.now = tooltipNow;

    // Without handlers the card offers nothing but says what it is.
    QVariantMap card = model.tooltipCard();
    EXPECT_FALSE(card.value(QStringLiteral("opens")).toBool());
    EXPECT_EQ(card.value(QStringLiteral("blocked")).toString(), QStringLiteral("Blocked until 14:00"));
    ASSERT_EQ(card.value(QStringLiteral("sessions")).toList().size(), 2);
    // r2 was inserted second but is an agent, so it leads the card as well.
    EXPECT_EQ(card.value(QStringLiteral("sessions")).toList().first().toMap().value(QStringLiteral("id")), QStringLiteral("r2"));
    model.clickRow(QStringLiteral("r1"));
    model.snoozeRow(QStringLiteral("r1"), 0); // nothing installed: nothing happens

    Calls calls;
    wire(model, calls, false);
    // tooltipCard returns a map by value, so the earlier one cannot change; it is read again to
    // see what the callbacks add.
    card = model.tooltipCard();
    EXPECT_TRUE(card.value(QStringLiteral("opens")).toBool());
    const QVariantMap row = card.value(QStringLiteral("sessions")).toList().last().toMap();
    EXPECT_TRUE(row.value(QStringLiteral("offersSnooze")).toBool());
    EXPECT_EQ(row.value(QStringLiteral("agents")).toStringList(), QStringList{QStringLiteral("claude")});

    model.openCard();
    model.followCardLink();
    model.clickRow(QStringLiteral("r2"));  // an agent at work comes forward
    model.clickRow(QStringLiteral("r1"));  // not opened by the row: the cell opens
    model.askAgentOnRow(QStringLiteral("r1"), QStringLiteral("claude"));
    model.askAgentOnRow(QStringLiteral("r2"), QStringLiteral("claude")); // an agent is not handed on
    // The second argument is an index into QuietPeriod::snoozes(). The expected line takes its
    // title from the same list, so changing the lengths does not break the test.
    model.snoozeRow(QStringLiteral("r1"), 1);
    model.snoozeRow(QStringLiteral("r1"), 9);  // no such length
    model.snoozeRow(QStringLiteral("r2"), 0);  // an agent is not snoozed
    model.clickRow(QStringLiteral("gone"));
    // Ten calls give seven lines: the click on r1 writes two, row and then open, while asking on
    // r2, index 9, snoozing r2 and the unknown row write none.
    const QStringList expected{QStringLiteral("open signups"),
                               QStringLiteral("action signups https://example.com/s"),
                               QStringLiteral("focus 4242"),
                               QStringLiteral("row signups r1"),
                               QStringLiteral("open signups"),
                               QStringLiteral("ask signups r1 claude"),
                               QStringLiteral("snooze signups r1 ") + QuietPeriod::snoozes().at(1).shortTitle()};
    EXPECT_EQ(calls.log, expected);

    // A row the presenter opens does not open the cell too.
    calls.log.clear();
    wire(model, calls, true);
    model.clickRow(QStringLiteral("r1"));
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("row signups r1")});

    // A local model's card lists no sessions.
    s.cells[1].localModelName = QStringLiteral("qwen3");
    EXPECT_FALSE(model.tooltipCard().contains(QStringLiteral("sessions")));
    EXPECT_EQ(NotchViewModel::snoozeChoices().size(), QuietPeriod::snoozes().size());
}

} // namespace
