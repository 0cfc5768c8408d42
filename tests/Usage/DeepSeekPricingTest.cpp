/*
 * Checks a peak-price calendar: which schedule holds at a moment, whether that moment is peak or
 * off-peak, and when the phase next changes. A schedule is a set of weekdays and a list of minute
 * windows, both counted in UTC, with optional dates of validity. The tests first pick a schedule
 * by date, then ask it for phases and transitions, and end with the edge cases and the JSON form.
 */
#include "Usage/DeepSeekPricing.h"

#include <gtest/gtest.h>

namespace DeepSeekPricingTests {

using namespace Qt::StringLiterals;

using namespace DeepSeekPricing;
using DeepSeekPricing::Schedule;

namespace {

QDateTime pricingAt(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

// Leaves both validity dates open; tests that need them set them afterwards.
Schedule pricingWeekdays(QSet<qint64> days, QList<Window> windows)
{
    return Schedule{std::move(days), std::move(windows), std::nullopt, std::nullopt};
}

} // namespace

TEST(DeepSeekPricing, BuiltInScheduleIsDataWithADate)
{
    const auto &schedules = builtInSchedules();
    ASSERT_EQ(schedules.size(), 1);
    // Weekdays count from Sunday as 1, so 2 to 6 are Monday to Friday. Windows are minutes after
    // midnight: 60 to 240 is 01:00 to 04:00, and 360 to 600 is 06:00 to 10:00.
    EXPECT_EQ(schedules[0].peakWeekdays, (QSet<qint64>{2, 3, 4, 5, 6}));
    EXPECT_EQ(schedules[0].windows, (QList<Window>{{60, 240}, {360, 600}}));
    ASSERT_TRUE(schedules[0].validFrom);
    // The start date itself is included, and a second earlier there is no schedule.
    EXPECT_FALSE(scheduleAt(schedules[0].validFrom->addSecs(-1)));
    EXPECT_TRUE(scheduleAt(pricingAt(u"2026-12-17T12:00:00Z"_s)));

    // A newer schedule takes over on its date; a lapsed one is never shown as current.
    Schedule old = pricingWeekdays({2}, {{0, 60}});
    old.validFrom = pricingAt(u"2026-01-01T00:00:00Z"_s);
    old.validUntil = pricingAt(u"2027-01-01T00:00:00Z"_s);
    Schedule next = pricingWeekdays({3}, {{0, 60}});
    next.validFrom = pricingAt(u"2026-06-01T00:00:00Z"_s);
    next.validUntil = pricingAt(u"2027-01-01T00:00:00Z"_s);
    // In March only the first has begun. In July both are valid and the one that started later
    // wins. The end date is excluded, so at that exact moment neither holds.
    EXPECT_EQ(scheduleAt(pricingAt(u"2026-03-01T00:00:00Z"_s), {old, next}), old);
    EXPECT_EQ(scheduleAt(pricingAt(u"2026-07-01T00:00:00Z"_s), {old, next}), next);
    EXPECT_FALSE(scheduleAt(pricingAt(u"2027-01-01T00:00:00Z"_s), {old, next}));
}

TEST(DeepSeekPricing, PhasesAndTransitionsOfTheBuiltInSchedule)
{
    const Schedule schedule = builtInSchedules().value(0);
    // 2026-12-14 is a Monday.
    const struct {
        const char *at;
        Phase phase;
        Phase next;
        const char *nextAt;
    } rows[] = {{"2026-12-14T00:30:00Z", Phase::offPeak, Phase::peak, "2026-12-14T01:00:00Z"},
                {"2026-12-14T01:00:00Z", Phase::peak, Phase::offPeak, "2026-12-14T04:00:00Z"},
                {"2026-12-14T03:59:59Z", Phase::peak, Phase::offPeak, "2026-12-14T04:00:00Z"},
                {"2026-12-14T04:00:00Z", Phase::offPeak, Phase::peak, "2026-12-14T06:00:00Z"},
                {"2026-12-14T10:00:00Z", Phase::offPeak, Phase::peak, "2026-12-15T01:00:00Z"},
                {"2026-12-18T10:00:00Z", Phase::offPeak, Phase::peak, "2026-12-21T01:00:00Z"},
                {"2026-12-19T12:00:00Z", Phase::offPeak, Phase::peak, "2026-12-21T01:00:00Z"}};
    for (const auto &row : rows) {
        EXPECT_EQ(phase(pricingAt(QString::fromLatin1(row.at)), schedule), row.phase) << row.at;
        EXPECT_EQ(nextTransition(pricingAt(QString::fromLatin1(row.at)), schedule), (Transition{row.next, pricingAt(QString::fromLatin1(row.nextAt))})) << row.at;
    }
}

TEST(DeepSeekPricing, TheSameMomentInAnyZone)
{
    const Schedule schedule = builtInSchedules().value(0);
    const QDateTime utc = pricingAt(u"2026-12-14T01:30:00Z"_s);
    // In Los Angeles this moment is still Sunday, 17:30, so taking the weekday from local time
    // would wrongly give off-peak.
    for (const char *zone : {"Asia/Tokyo", "America/Los_Angeles", "Asia/Kolkata", "Pacific/Chatham"}) {
        const QDateTime local = utc.toTimeZone(QTimeZone(zone));
        EXPECT_EQ(phase(local, schedule), Phase::peak) << zone;
        EXPECT_EQ(nextTransition(local, schedule).date, pricingAt(u"2026-12-14T04:00:00Z"_s)) << zone;
    }
}

TEST(DeepSeekPricing, EdgeSchedules)
{
    const QDateTime monday10 = pricingAt(u"2026-12-14T10:00:00Z"_s);
    // No weekdays, no windows, and a window that ends before it starts, which is not taken to wrap
    // past midnight. None of them ever has a peak, so the answer is off-peak again, 691200 seconds
    // or eight days ahead.
    for (const Schedule &flat : {pricingWeekdays({}, {{60, 240}}), pricingWeekdays({2}, {}), pricingWeekdays({2}, {{1380, 60}})}) {
        EXPECT_EQ(phase(pricingAt(u"2026-12-14T02:00:00Z"_s), flat), Phase::offPeak);
        EXPECT_EQ(nextTransition(monday10, flat), (Transition{Phase::offPeak, monday10.addSecs(691200)}));
    }
    // Windows that meet act as one: 04:00 is a boundary but not a change of phase, so the
    // transition is at 05:00.
    const Schedule touching = pricingWeekdays({2}, {{60, 240}, {240, 300}});
    EXPECT_EQ(phase(pricingAt(u"2026-12-14T04:00:00Z"_s), touching), Phase::peak);
    EXPECT_EQ(nextTransition(pricingAt(u"2026-12-14T02:00:00Z"_s), touching),
              (Transition{Phase::offPeak, pricingAt(u"2026-12-14T05:00:00Z"_s)}));
    // Minute 1440 is the midnight that ends the day, so the change falls on the next date.
    const Schedule lateNight = pricingWeekdays({2, 3}, {{1380, 1440}});
    EXPECT_EQ(nextTransition(pricingAt(u"2026-12-14T23:30:00Z"_s), lateNight),
              (Transition{Phase::offPeak, pricingAt(u"2026-12-15T00:00:00Z"_s)}));
    // With one peak day a week, the next peak after Monday 10:00 is the following Monday, so the
    // search has to reach into the same weekday again.
    const Schedule mondays = pricingWeekdays({2}, {{60, 240}, {360, 600}});
    EXPECT_EQ(nextTransition(monday10, mondays), (Transition{Phase::peak, pricingAt(u"2026-12-21T01:00:00Z"_s)}));
}

TEST(DeepSeekPricing, JsonForm)
{
    // Weekdays form a set, so order and repeats don't matter, and the unknown "note" key in the
    // second text is passed over.
    const auto a = schedulesFromJson(R"({"schedules":[{"peakWeekdays":[6,2,2],"windows":[{"startMinute":60,"endMinute":240}]}]})");
    const auto b = schedulesFromJson(R"({"schedules":[{"peakWeekdays":[2,6],"windows":[{"startMinute":60,"endMinute":240,"note":1}]}]})");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(schedulesFromJson(schedulesToJson(builtInSchedules())), builtInSchedules());
    QString error;
    EXPECT_FALSE(schedulesFromJson(R"({"schedules":[{"peakWeekdays":[2]}]})", &error));
    EXPECT_EQ(error, u"A pricing schedule needs \"peakWeekdays\" and \"windows\" lists."_s);
    EXPECT_FALSE(schedulesFromJson(R"({"schedules":[{"peakWeekdays":[2],"windows":[{"startMinute":"1","endMinute":2}]}]})"));
    // A date that can't be read refuses the document; taking it as absent would make the schedule
    // valid from any time.
    EXPECT_FALSE(schedulesFromJson(R"({"schedules":[{"validFrom":"soon","peakWeekdays":[],"windows":[]}]})"));
}

} // namespace DeepSeekPricingTests
