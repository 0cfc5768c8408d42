// The island's agents cell and rows, and the bar's agents panel.
#include "Bar/BarAgentsPanel.h"
#include "Notch/AgentSessionCells.h"

#include <gtest/gtest.h>

namespace {

// Every age in these tests is counted back from this fixed moment, so the expected texts don't
// depend on the clock.
const QDateTime cellsNow(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

// The file name is also the last folder of the working directory: "outside" gives /src/outside.
AgentConversationSummary summary(const QString &file, int secondsAgo)
{
    AgentConversationSummary s(AgentKind::claude, file, cellsNow.addSecs(-secondsAgo));
    s.workingDirectory = QStringLiteral("/src/") + file;
    return s;
}

// Status and endsProcess keep their defaults here; a test that depends on them sets them itself.
BarModel::Agent agent(const QString &id, const QString &project)
{
    BarModel::Agent a;
    a.id = id;
    a.kind = QStringLiteral("claude");
    a.project = project;
    return a;
}

} // namespace

TEST(AgentSessionCells, TheAgentsCellSaysHowLongAgoTheNewestConversationMoved)
{
    const QList<AgentKind> kinds{AgentKind::claude};
    // Thirty seconds is under a minute, which gives an empty text rather than "0m".
    EXPECT_EQ(AgentSessionCells::agentsSnapshot({summary(QStringLiteral("a"), 30)}, kinds, cellsNow).windows[0].usedText,
              QString());
    // Elapsed, not a countdown to a past time (which always read "1m").
    EXPECT_EQ(AgentSessionCells::agentsSnapshot({summary(QStringLiteral("a"), 45 * 60)}, kinds, cellsNow).windows[0].usedText,
              QStringLiteral("45m"));
    // 10800 seconds pass the hour, so the unit changes to hours.
    EXPECT_EQ(AgentSessionCells::agentsSnapshot({summary(QStringLiteral("a"), 3 * 3600)}, kinds, cellsNow).windows[0].usedText,
              QStringLiteral("3h"));
    // The cell has its first window even without conversations, so indexing it is valid here; only
    // its text is empty.
    EXPECT_EQ(AgentSessionCells::agentsSnapshot({}, kinds, cellsNow).windows[0].usedText, QString());
    const NotchCell cell = AgentSessionCells::agentsSnapshot({}, kinds, cellsNow);
    // The same id is the first half of the row keys checked in the next test.
    EXPECT_EQ(cell.id, QStringLiteral("quenlark.agents"));
    EXPECT_TRUE(cell.opensAgentCards);
}

TEST(AgentSessionCells, RowsStandForTheirSessionOrOfferToResume)
{
    // This record's title, not the conversation's file name, becomes the name of the row linked to
    // it.
    AgentRecord record = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                           AgentRecord::Subject::forMonitor(QStringLiteral("m")),
                                           QStringLiteral("Fix login"), QStringLiteral("/src"), cellsNow);
    AgentConversationSummary mine = summary(QStringLiteral("mine"), 600);
    AgentConversationSummary outside = summary(QStringLiteral("outside"), 20);
    // Only this conversation has a process id and usage, so the checks below can tell whose values
    // reached which row.
    outside.processID = 4242;
    outside.usage = AgentUsage{1500, 0, 0};
    AgentSessionCells::Lookups lookups;
    // Links the file "mine" to the record and leaves the other conversation without one. The
    // record is captured by reference, so it must outlive the lookups.
    lookups.recordOf = [&](const AgentConversationSummary &s) {
        return s.file == QLatin1String("mine") ? std::optional<AgentRecord>(record) : std::nullopt;
    };
    // Answers working for whatever id is asked; the linked row turns that into busy.
    lookups.state = [](const QUuid &) { return AgentState::of(AgentState::Kind::working); };
    // Offers a resume to any conversation asked about. The single entry in rowResumes at the end
    // therefore comes from a choice made in agentRows, not from this lookup.
    lookups.resume = [](const AgentConversationSummary &) {
        return std::optional<CardAction>(CardAction{QStringLiteral("Resume in Terminal"), QUrl(), false});
    };
    const auto rows = AgentSessionCells::agentRows({mine, outside}, cellsNow, lookups);
    // Stops the test here on a wrong count, since the checks below index both rows.
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows[0].name, QStringLiteral("Fix login"));
    EXPECT_EQ(rows.rows[0].state, AgentSession::State::busy);
    EXPECT_FALSE(rows.rows[0].processID);
    // The key joins the cell's id with the row's id, which is "conversation:" followed by the
    // file. Its value is the record's id, leading from a row back to its session.
    EXPECT_EQ(rows.rowSessions.value(AgentSessionCells::rowKey(QStringLiteral("quenlark.agents"),
                                                              QStringLiteral("conversation:mine"))),
              record.id);
    EXPECT_EQ(rows.rows[1].name, QStringLiteral("outside"));
    EXPECT_EQ(rows.rows[1].processID, 4242);
    // 1500 tokens are rounded to the nearest thousand, giving 2k.
    EXPECT_EQ(rows.rows[1].trailingDetail, QStringLiteral("2k tokens"));
    EXPECT_EQ(rows.rows[1].label, QStringLiteral("working"));
    EXPECT_EQ(rows.rowResumes.size(), 1);
}

TEST(BarAgentsPanel, GroupsByProjectInFirstSeenOrder)
{
    // A and C share project p although B stands between them, so the groups are p with two agents,
    // then q, then the one for D.
    const auto groups = BarAgentsPanel::projects(
        {agent(QStringLiteral("A"), QStringLiteral("p")), agent(QStringLiteral("B"), QStringLiteral("q")),
         agent(QStringLiteral("C"), QStringLiteral("p")), agent(QStringLiteral("D"), QString())});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, QStringLiteral("p"));
    EXPECT_EQ(groups[0].agents.size(), 2);
    EXPECT_EQ(groups[0].agents[1].id, QStringLiteral("C"));
    // An agent without a project is kept, in a group whose name is empty.
    EXPECT_EQ(groups[2].name, QString());

    BarModel::Agent working = agent(QStringLiteral("W"), QStringLiteral("p"));
    working.status = BarModel::Agent::Status::working;
    EXPECT_EQ(BarAgentsPanel::help(working), QStringLiteral("Claude Code \u00B7 working"));
    working.status = BarModel::Agent::Status::asks;
    EXPECT_TRUE(BarAgentsPanel::help(working).endsWith(QStringLiteral("asks you")));
    // The wording follows endsProcess alone here: the status is still asks when the flag flips the
    // text below.
    EXPECT_EQ(BarAgentsPanel::endHelp(working), QStringLiteral("Put it away"));
    working.endsProcess = true;
    EXPECT_EQ(BarAgentsPanel::endHelp(working), QStringLiteral("End its process"));
}

TEST(BarAgentsPanel, RowsScrolledOutOfViewCannotBeReached)
{
    // The visible part runs from y 100 to y 300.
    const QRectF list(0, 100, 380, 200); // the list's visible part
    EXPECT_EQ(BarAgentsPanel::reachable(QRectF(0, 120, 380, 34), list), QRectF(0, 120, 380, 34));
    // The row spans 90 to 124. Its top 10 are hidden, so what can be reached starts at 100 and is
    // 24 high.
    EXPECT_EQ(BarAgentsPanel::reachable(QRectF(0, 90, 380, 34), list), QRectF(0, 100, 380, 24));
    EXPECT_FALSE(BarAgentsPanel::reachable(QRectF(0, 40, 380, 34), list));
    // The row begins exactly where the list ends. Touching the edge leaves no height, so it counts
    // as out of view.
    EXPECT_FALSE(BarAgentsPanel::reachable(QRectF(0, 300, 380, 34), list));
}
