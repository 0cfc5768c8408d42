// The notch's activity values: the cell's one state, the weekly ring's
// choice and the agent card's height.
#include "Agents/ActivitySummary.h"

#include <gtest/gtest.h>

namespace {

// The fixed epoch time keeps two rows equal unless a test changes a field on purpose.
AgentSession row(AgentSession::State state, QString id = QStringLiteral("r"))
{
    AgentSession session;
    session.id = std::move(id);
    session.state = state;
    session.since = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return session;
}

} // namespace

TEST(ActivitySummary, StrongestRowDecidesAndEmptyListsGiveNone)
{
    using S = AgentSession::State;
    using A = ActivitySummary::State;
    struct Case {
        QList<S> rows;
        A expected;
    };
    // The strongest row wins whatever its place or number: one waiting row outranks three busy
    // ones, busy outranks success, and success outranks idle.
    for (const Case &c : {Case{{S::busy, S::waiting, S::idle}, A::waiting}, Case{{S::success, S::busy}, A::working},
                          Case{{S::idle, S::success}, A::success}, Case{{S::idle, S::idle}, A::idle},
                          Case{{S::busy, S::busy, S::busy, S::waiting}, A::waiting}}) {
        QList<AgentSession> sessions;
        // The list's size before each append is the id, so the rows are "0", "1", "2" and stay
        // distinct.
        for (S state : c.rows)
            sessions.append(row(state, QString::number(sessions.size())));
        const auto summary = ActivitySummary::make(sessions, 0, std::nullopt);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->state, c.expected);
        EXPECT_EQ(summary->sessions, sessions);
    }
    // With no sessions there is no summary at all, even when three are queued and a note is set.
    EXPECT_FALSE(ActivitySummary::make({}, 3, QStringLiteral("note")));
    // A negative queue count is raised to zero.
    EXPECT_EQ(ActivitySummary::make({row(S::busy)}, -2, std::nullopt)->queued, 0);
    EXPECT_EQ(ActivitySummary::make({row(S::busy)}, 4, QStringLiteral("n"))->queued, 4);

    AgentSession a = row(S::busy);
    AgentSession b = a;
    b.trailingDetail = QStringLiteral("12k tokens");
    // Both summaries are working with nothing queued, so only the row's trailing detail can tell
    // them apart. Equality must therefore look inside the rows.
    EXPECT_NE(ActivitySummary::make({a}, 0, std::nullopt), ActivitySummary::make({b}, 0, std::nullopt));
    EXPECT_EQ(AgentSession::word(S::success), QStringLiteral("complete"));
}

TEST(ActivitySummary, WeeklyRingAndCardHeight)
{
    EXPECT_EQ(WeeklyRings::fromRawValue(u"inside"), WeeklyRing::inside);
    // Raw values match exactly, case included.
    EXPECT_FALSE(WeeklyRings::fromRawValue(u"Inside"));
    EXPECT_FALSE(WeeklyRings::fromRawValue(u""));
    EXPECT_EQ(WeeklyRings::allCases(), (QList<WeeklyRing>{WeeklyRing::off, WeeklyRing::inside, WeeklyRing::outside}));

    // Heights are rounded up and held between 96 and 400: 60 gives 96, 250.2 gives 251, 900 gives
    // 400.
    EXPECT_EQ(AgentCardSizing::fit(60), 96);
    EXPECT_EQ(AgentCardSizing::fit(250.2), 251);
    EXPECT_EQ(AgentCardSizing::fit(900), 400);
    EXPECT_EQ(AgentCardSizing::fit(AgentCardSizing::preferred({})), 96);
    // The tallest height counts, not the sum, which would have given 300.
    EXPECT_EQ(AgentCardSizing::fit(AgentCardSizing::preferred({120, 180})), 180);
}
