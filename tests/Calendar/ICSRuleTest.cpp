/*
 * Checks recurrence rules from text to occurrences. A rule is parsed, a refusal is caught as text,
 * and an accepted rule is expanded into readings that are printed with their weekday. Times are
 * wall-clock readings, seconds counted as if the clock ran on UTC, so no zone or daylight saving
 * shift enters the results. The last tests cover the bounds that keep expansion finite: the
 * window, the cap on periods, overflow of the interval and a work budget that throws.
 */
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

using namespace CalendarTest;

namespace {

// The callback turns an UNTIL value into a reading on the rule's own clock. Here it takes the wall
// time as written, so a trailing Z causes no shift.
ICSRule rule(const char *text)
{
    return ICSRule::read(QString::fromLatin1(text), [](const ICSDateTime &until) { return until.wall(); });
}

// Compares error.text, the bare rule and reason, where the parser tests compare message().
// "(read)" means that the rule was accepted.
QString refusal(const char *text)
{
    try {
        rule(text);
    } catch (const CalendarFeedError &error) {
        return error.text;
    }
    return QStringLiteral("(read)");
}

// Parses and expands in one go. The end, before, is exclusive; after lets the walk skip ahead;
// limit caps the number of results and by default does not bind.
QStringList readings(const char *text, const char *start, const char *before, std::optional<qint64> after = std::nullopt,
                     qint64 limit = std::numeric_limits<qint64>::max())
{
    QStringList result;
    // Formatting in UTC prints the reading unchanged; a local zone would shift the hours.
    for (qint64 reading : rule(text).occurrences(wall(start), wall(before), after, limit))
        result.append(QDateTime::fromSecsSinceEpoch(reading, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ddd")));
    return result;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromLatin1(item));
    return result;
}

} // namespace

TEST(ICSRule, ReadsPartsWithoutRegardToCase)
{
    EXPECT_EQ(rule("freq=daily;byday=mo"), rule("FREQ=DAILY;BYDAY=MO"));
    // When a part is repeated, the last one wins.
    EXPECT_EQ(rule("FREQ=DAILY;FREQ=WEEKLY").frequency, ICSRule::Frequency::weekly);
    EXPECT_EQ(rule("FREQ=DAILY;INTERVAL=+2").interval, 2);
    // An empty COUNT counts as absent, and empty items in a list are skipped, while COUNT=0 is
    // refused further down.
    EXPECT_FALSE(rule("FREQ=DAILY;COUNT=").count);
    EXPECT_EQ(rule("FREQ=DAILY;BYMONTH=1,,2").months, (QList<int>{1, 2}));
    EXPECT_EQ(rule("FREQ=DAILY;BYMONTHDAY=-31").monthDays, QList<int>{-31});
    EXPECT_EQ(rule("FREQ=DAILY;BYHOUR=0").hours, QList<int>{0});
    // Second 60 is folded to 59, as in date-times.
    EXPECT_EQ(rule("FREQ=DAILY;BYSECOND=60").seconds, QList<int>{59});
    // A weekday is held as an ordinal and a day number counted from Sunday = 1, so plain MO is {0,
    // 2} and -1SU is {-1, 1}. Ordinal 0 means that none was given.
    EXPECT_EQ(rule("FREQ=WEEKLY;BYDAY=MO").weekdays, (QList<ICSRule::Weekday>{{0, 2}}));
    EXPECT_EQ(rule("FREQ=MONTHLY;BYDAY=+1MO,-1SU").weekdays, (QList<ICSRule::Weekday>{{1, 2}, {-1, 1}}));
    EXPECT_EQ(rule("FREQ=WEEKLY;WKST=SU").weekStart, 1);
    // An unknown WKST falls back to Monday, 2, and does not refuse the rule.
    EXPECT_EQ(rule("FREQ=WEEKLY;WKST=XX").weekStart, 2);
    // Unknown parts and an empty BYWEEKNO are passed over; a BYWEEKNO with a value is refused.
    EXPECT_EQ(rule("FREQ=WEEKLY;X-NAME=1;RSCALE=GREGORIAN;BYWEEKNO=").frequency, ICSRule::Frequency::weekly);
    // COUNT and UNTIL are both kept when a rule gives both.
    const ICSRule both = rule("FREQ=DAILY;COUNT=3;UNTIL=20240105T000000Z");
    EXPECT_EQ(both.count, 3);
    EXPECT_EQ(both.until, wall("2024-01-05T00:00:00"));
}

TEST(ICSRule, RefusalsNameTheRuleAndThePart)
{
    const QString frequency = QStringLiteral(" (its frequency is not daily, weekly, monthly or yearly)");
    EXPECT_EQ(refusal("FREQ=HOURLY"), QStringLiteral("RRULE:FREQ=HOURLY") + frequency);
    EXPECT_EQ(refusal(""), QStringLiteral("RRULE:") + frequency);
    EXPECT_EQ(refusal("FREQ=SECONDLY"), QStringLiteral("RRULE:FREQ=SECONDLY") + frequency);
    // The frequency is judged first, so the unread BYWEEKNO is not mentioned.
    EXPECT_EQ(refusal("FREQ=HOURLY;BYWEEKNO=1"), QStringLiteral("RRULE:FREQ=HOURLY;BYWEEKNO=1") + frequency);
    EXPECT_EQ(refusal("FREQ=YEARLY;BYWEEKNO=20"), QStringLiteral("RRULE:FREQ=YEARLY;BYWEEKNO=20 (BYWEEKNO is not read)"));
    EXPECT_EQ(refusal("FREQ=MONTHLY;BYMONTHDAY=1,32"), QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=1,32 (BYMONTHDAY=1,32)"));
    // A bad number list is quoted whole, as above, but for BYDAY just the failing item is named,
    // in upper case.
    EXPECT_EQ(refusal("FREQ=WEEKLY;BYDAY=mo,xx"), QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=mo,xx (BYDAY=XX)"));
    // These cases mark the edges: interval and count start at 1, months cannot be negative, a
    // space in a list is an error, a weekday ordinal stands before the day and is neither 0 nor
    // 54, and a count beyond 64 bits is refused, not wrapped.
    for (const char *bad : {"FREQ=DAILY;INTERVAL=0", "FREQ=DAILY;INTERVAL=-1", "FREQ=DAILY;COUNT=0", "FREQ=DAILY;COUNT=abc",
                            "FREQ=DAILY;BYMONTH=1, 2", "FREQ=DAILY;BYMONTH=0", "FREQ=DAILY;BYMONTH=-1",
                            "FREQ=WEEKLY;BYDAY=0MO", "FREQ=WEEKLY;BYDAY=54MO", "FREQ=WEEKLY;BYDAY=MO1",
                            "FREQ=DAILY;COUNT=99999999999999999999", "FREQ=DAILY;UNTIL=2024"})
        EXPECT_NE(refusal(bad), QStringLiteral("(read)")) << bad;
}

TEST(ICSRule, Occurrences)
{
    EXPECT_EQ(readings("FREQ=DAILY;COUNT=1", "2024-01-01T09:00:00", "2025-01-01T00:00:00"), list({"2024-01-01 09:00:00 Mon"}));
    EXPECT_EQ(readings("FREQ=DAILY;COUNT=3", "2024-01-01T09:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-01 09:00:00 Mon", "2024-01-02 09:00:00 Tue", "2024-01-03 09:00:00 Wed"})));
    // A start the rule would not make still counts; the Monday before it is dropped.
    EXPECT_EQ(readings("FREQ=WEEKLY;BYDAY=MO;COUNT=3", "2024-01-03T09:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-03 09:00:00 Wed", "2024-01-08 09:00:00 Mon", "2024-01-15 09:00:00 Mon"})));
    // UNTIL is inclusive: an occurrence exactly on it is kept, and one second less drops the third
    // day.
    EXPECT_EQ(readings("FREQ=DAILY;UNTIL=20240103T090000", "2024-01-01T09:00:00", "2025-01-01T00:00:00").size(), 3);
    EXPECT_EQ(readings("FREQ=DAILY;UNTIL=20240103T085959", "2024-01-01T09:00:00", "2025-01-01T00:00:00").size(), 2);
    // Months without a 31st are skipped, not moved to their last day. BYMONTHDAY=-1 below is the
    // way to reach every month end.
    EXPECT_EQ(readings("FREQ=MONTHLY", "2024-01-31T09:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-31 09:00:00 Wed", "2024-03-31 09:00:00 Sun", "2024-05-31 09:00:00 Fri", "2024-07-31 09:00:00 Wed",
                 "2024-08-31 09:00:00 Sat", "2024-10-31 09:00:00 Thu", "2024-12-31 09:00:00 Tue"})));
    EXPECT_EQ(readings("FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=3", "2024-01-31T00:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-31 00:00:00 Wed", "2024-02-29 00:00:00 Thu", "2024-03-31 00:00:00 Sun"})));
    EXPECT_EQ(readings("FREQ=YEARLY", "2020-02-29T00:00:00", "2029-01-01T00:00:00"),
              (list({"2020-02-29 00:00:00 Sat", "2024-02-29 00:00:00 Thu", "2028-02-29 00:00:00 Tue"})));
    // BYSETPOS picks from the set built for one month. The last weekday of March 2024 is Friday
    // the 29th, as the 30th and 31st fall on a weekend.
    EXPECT_EQ(readings("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3", "2024-01-31T17:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-31 17:00:00 Wed", "2024-02-29 17:00:00 Thu", "2024-03-29 17:00:00 Fri"})));
    // Naming position 1 twice still gives one occurrence a month.
    EXPECT_EQ(readings("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,1;COUNT=3", "2024-01-01T17:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-01 17:00:00 Mon", "2024-02-01 17:00:00 Thu", "2024-03-01 17:00:00 Fri"})));
    // Without BYMONTH the ordinal counts through the year: the first Monday of 2024 is 1 January,
    // and 19 weeks later is 13 May.
    EXPECT_EQ(readings("FREQ=YEARLY;BYDAY=20MO;COUNT=2", "2024-05-13T10:00:00", "2026-01-01T00:00:00"),
              (list({"2024-05-13 10:00:00 Mon", "2025-05-19 10:00:00 Mon"})));
    // With BYMONTH the ordinal counts within that month, so -1FR is the last Friday of January and
    // not of the year.
    EXPECT_EQ(readings("FREQ=YEARLY;BYMONTH=1;BYDAY=-1FR;COUNT=2", "2024-01-26T10:00:00", "2026-01-01T00:00:00"),
              (list({"2024-01-26 10:00:00 Fri", "2025-01-31 10:00:00 Fri"})));
    EXPECT_EQ(readings("FREQ=YEARLY;BYYEARDAY=-1;COUNT=2", "2024-12-31T10:00:00", "2026-01-01T00:00:00"),
              (list({"2024-12-31 10:00:00 Tue", "2025-12-31 10:00:00 Wed"})));
    // In a daily rule the ordinal has no effect: 8 and 15 January are the second and third Mondays
    // and still appear.
    EXPECT_EQ(readings("FREQ=DAILY;BYDAY=1MO;COUNT=3", "2024-01-01T10:00:00", "2026-01-01T00:00:00"),
              (list({"2024-01-01 10:00:00 Mon", "2024-01-08 10:00:00 Mon", "2024-01-15 10:00:00 Mon"})));
    EXPECT_EQ(readings("FREQ=DAILY;BYMONTHDAY=15;COUNT=3", "2024-01-15T10:00:00", "2026-01-01T00:00:00"),
              (list({"2024-01-15 10:00:00 Mon", "2024-02-15 10:00:00 Thu", "2024-03-15 10:00:00 Fri"})));
    // 7 January 2024 is a Sunday. With weeks from Monday it closes the week of 1 January, and the
    // next week taken is 15 to 21 January.
    EXPECT_EQ(readings("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=MO;COUNT=3", "2024-01-07T12:00:00", "2026-01-01T00:00:00"),
              (list({"2024-01-07 12:00:00 Sun", "2024-01-16 12:00:00 Tue", "2024-01-21 12:00:00 Sun"})));
    // With weeks from Sunday the same day opens its week, so Tuesday the 9th belongs to it and the
    // next week taken starts on the 21st.
    EXPECT_EQ(readings("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU;COUNT=3", "2024-01-07T12:00:00", "2026-01-01T00:00:00"),
              (list({"2024-01-07 12:00:00 Sun", "2024-01-09 12:00:00 Tue", "2024-01-21 12:00:00 Sun"})));
    EXPECT_EQ(readings("FREQ=DAILY;BYHOUR=9,17;BYMINUTE=30;COUNT=3", "2024-01-01T09:30:00", "2026-01-01T00:00:00"),
              (list({"2024-01-01 09:30:00 Mon", "2024-01-01 17:30:00 Mon", "2024-01-02 09:30:00 Tue"})));
    // The end is exclusive even for the start itself, so a window that closes on it is empty.
    EXPECT_TRUE(readings("FREQ=DAILY", "2024-01-01T09:00:00", "2024-01-01T09:00:00").isEmpty());
    EXPECT_EQ(readings("FREQ=DAILY", "2024-01-01T09:00:00", "2025-01-01T00:00:00", std::nullopt, 1).size(), 1);
}

TEST(ICSRule, RepeatedValuesAreDroppedBeforeCounting)
{
    // BYHOUR=9,9 spends COUNT on one instant per day, not on two copies of it.
    EXPECT_EQ(readings("FREQ=DAILY;BYHOUR=9,9;COUNT=3", "2024-01-01T09:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-01 09:00:00 Mon", "2024-01-02 09:00:00 Tue", "2024-01-03 09:00:00 Wed"})));
    // The hours shrink to 9 and 10 before BYSETPOS picks the second. The 09:00 start is not picked
    // by the rule but still uses up one of the two counts.
    EXPECT_EQ(readings("FREQ=DAILY;BYHOUR=9,10,10;BYSETPOS=2;COUNT=2", "2024-01-01T09:00:00", "2025-01-01T00:00:00"),
              (list({"2024-01-01 09:00:00 Mon", "2024-01-01 10:00:00 Mon"})));
}

TEST(ICSRule, WindowsFarFromTheStart)
{
    // Without COUNT the walk jumps to the window; with COUNT it walks from the start.
    const QStringList jumped = readings("FREQ=DAILY", "1990-01-01T09:00:00", "2024-01-03T00:00:00", wall("2024-01-01T00:00:00"));
    // The start is reported even after a jump, and so are two days before the window. A caller
    // that wants just the window has to filter.
    EXPECT_EQ(jumped, (list({"1990-01-01 09:00:00 Mon", "2023-12-30 09:00:00 Sat", "2023-12-31 09:00:00 Sun", "2024-01-01 09:00:00 Mon",
                                   "2024-01-02 09:00:00 Tue"})));
    const QList<qint64> counted = rule("FREQ=DAILY;COUNT=20000").occurrences(wall("1990-01-01T09:00:00"), wall("2024-01-03T00:00:00"),
                                                                         wall("2024-01-01T00:00:00"), std::numeric_limits<qint64>::max());
    // 2 January 2024 is the 12420th day of the series, so the window ends it long before COUNT
    // does.
    EXPECT_EQ(counted.back(), wall("2024-01-02T09:00:00"));
    // The walk ends after 50000 periods whatever COUNT says.
    const QList<qint64> capped = rule("FREQ=DAILY;COUNT=9223372036854775807").occurrences(wall("1900-01-01T09:00:00"),
        wall("2300-01-01T00:00:00"), std::nullopt, std::numeric_limits<qint64>::max());
    // The window spans 146097 days, so the cap is what stops the walk, and it returns a shortened
    // list without throwing.
    EXPECT_EQ(capped.size(), 50000);
    // A huge INTERVAL ends the series instead of overflowing.
    EXPECT_EQ(rule("FREQ=YEARLY;INTERVAL=9223372036854775807").occurrences(wall("2024-01-01T00:00:00"),
        std::numeric_limits<qint64>::max() / 2, std::nullopt, 10).size(), 1);
}

TEST(ICSRule, AHostileRuleEndsWithinItsBudget)
{
    const ICSCalendar hostile = ICSCalendar::read(corpus(QStringLiteral("hostile.ics")));
    ASSERT_EQ(hostile.events.size(), 4);
    // Picked by position, so the order of events in hostile.ics matters. The temporary byte array
    // lives until the end of this statement, long enough for the rule to be parsed.
    const ICSRule everySecond = rule(hostile.events[1].rule->toLatin1().constData());
    // No limit is passed, so the rule has to be stopped by its budget. That ends in an exception,
    // unlike the period cap, which keeps what it has found.
    EXPECT_THROW(everySecond.occurrences(wall("2024-01-01T00:00:00"), wall("2025-01-01T00:00:00"), std::nullopt,
                                         std::numeric_limits<qint64>::max()), CalendarFeedError);
}
