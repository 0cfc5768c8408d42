/*
 * Reduces a cell's rows to one state, turns ring positions into strings and back, and bounds a
 * card's height. The three parts share no changing state: each result depends on the arguments
 * alone, apart from a constant list of ring cases built on first use.
 */
#include "Agents/ActivitySummary.h"

#include <algorithm>
#include <cmath>

QString AgentSession::word(State state)
{
    switch (state) {
    case State::busy: return QStringLiteral("working");
    case State::waiting: return QStringLiteral("waiting");
    case State::success: return QStringLiteral("complete");
    case State::idle: return QStringLiteral("idle");
    }
    return {};
}

std::optional<ActivitySummary> ActivitySummary::make(QList<AgentSession> sessions, qint64 queued,
                                                     std::optional<QString> note)
{
    if (sessions.isEmpty())
        return std::nullopt;
    auto any = [&sessions](AgentSession::State state) {
        return std::any_of(sessions.cbegin(), sessions.cend(),
                           [state](const AgentSession &session) { return session.state == state; });
    };
    State state = State::idle;
    // The order of these tests is the ranking. Rows of success, busy and waiting give waiting;
    // success and busy give working.
    if (any(AgentSession::State::waiting))
        state = State::waiting;
    else if (any(AgentSession::State::busy))
        state = State::working;
    else if (any(AgentSession::State::success))
        state = State::success;
    // The rows are moved only here, because the lambda above reads them by reference. A queued
    // count of -3 is stored as 0.
    return ActivitySummary{state, std::move(sessions), std::max<qint64>(queued, 0), std::move(note)};
}

namespace WeeklyRings {

const QList<WeeklyRing> &allCases()
{
    static const QList<WeeklyRing> cases{WeeklyRing::off, WeeklyRing::inside, WeeklyRing::outside};
    return cases;
}

QString rawValue(WeeklyRing ring)
{
    switch (ring) {
    case WeeklyRing::off: return QStringLiteral("off");
    case WeeklyRing::inside: return QStringLiteral("inside");
    case WeeklyRing::outside: return QStringLiteral("outside");
    }
    return {};
}

std::optional<WeeklyRing> fromRawValue(QStringView raw)
{
    // Comparing with rawValue() keeps one spelling for both directions, so a ring missing from
    // allCases() could be written but not read back.
    for (WeeklyRing ring : allCases())
        if (raw == rawValue(ring))
            return ring;
    return std::nullopt;
}

} // namespace WeeklyRings

namespace AgentCardSizing {

double fit(double contentHeight)
{
    // Rounding comes before clamping: 96.2 gives 97, 50 gives 96, and 400.5 becomes 401 and then
    // 400.
    return std::clamp(std::ceil(contentHeight), minimumHeight, maximumHeight);
}

double preferred(const QList<double> &reported)
{
    double height = 0;
    for (double value : reported)
        height = std::max(height, value);
    return height;
}

} // namespace AgentCardSizing
