/*
 * Pins how five-field cron text is read, which texts are refused and with what sentence, and which
 * instants an expression yields in a given time zone. The run tests go through one helper that
 * parses the expression, then feeds each run back in as the next starting point, and compares the
 * results as UTC text. The closing tests cover the layers below: turning a wall clock reading into
 * instants, and the day arithmetic on dates. Daylight saving is the delicate part, as skipped and
 * repeated readings are treated differently for fixed hours and for every hour.
 */
#include "Connectors/CronExpression.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

namespace {

// Milliseconds are accepted so that a test can start between two whole seconds. A bad literal is
// reported with its text, but the helper still returns, so later failures in the same test may
// just follow from it.
QDateTime utc(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(t.isValid()) << iso;
    return t.toUTC();
}

// An identifier the system's time zone data lacks fails here by name, before it can show up as
// puzzling run times.
QTimeZone zone(const char *id)
{
    QTimeZone z(id);
    EXPECT_TRUE(z.isValid()) << id;
    return z;
}

// Gives the sentence of a ScheduleError, or a marker when the text parses. Another type of
// exception passes through and fails the test.
QString errorOf(const QString &text)
{
    try {
        CronExpression::parse(text);
    } catch (const ScheduleError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// The runs one after the other, each strictly after the one before.
QStringList runs(const char *expression, const char *zoneID, const char *after, int count)
{
    const CronExpression e = CronExpression::parse(QString::fromLatin1(expression));
    const QTimeZone z = zone(zoneID);
    QStringList out;
    QDateTime t = utc(after);
    for (int i = 0; i < count; ++i) {
        // The search starts strictly after t, so passing the previous run back in moves forward.
        // If nextRun could return t itself, the list would repeat one instant.
        const std::optional<QDateTime> next = e.nextRun(t, z);
        // Ending early leaves the list shorter than expected, which fails the comparison instead
        // of reading an empty optional.
        if (!next)
            break;
        // Qt writes the trailing Z for UTC times, so the expected texts also require nextRun to
        // answer in UTC and not in the zone it was given.
        out.append(next->toString(Qt::ISODate));
        t = *next;
    }
    return out;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromLatin1(item));
    return out;
}

} // namespace

TEST(CronExpression, ReadsFieldsIntoSortedValues)
{
    // The stored text loses its outer blanks but keeps the spelling inside, such as "JAN,jul".
    // Values do not follow the written order: "17,9" becomes 9, 17.
    const CronExpression e = CronExpression::parse(u"  */20 17,9 1-3 JAN,jul MON-FRI\t");
    EXPECT_EQ(e.text, QStringLiteral("*/20 17,9 1-3 JAN,jul MON-FRI"));
    EXPECT_EQ(e.minutes, (QList<int>{0, 20, 40}));
    EXPECT_EQ(e.hours, (QList<int>{9, 17}));
    EXPECT_EQ(e.daysOfMonth, (QSet<int>{1, 2, 3}));
    EXPECT_EQ(e.months, (QSet<int>{1, 7}));
    EXPECT_EQ(e.daysOfWeek, (QSet<int>{1, 2, 3, 4, 5}));
    // These flags are kept apart from the value sets because they decide how the two day fields
    // combine, which DayMatching below exercises.
    EXPECT_TRUE(e.daysOfMonthRestricted);
    EXPECT_TRUE(e.daysOfWeekRestricted);

    const CronExpression all = CronExpression::parse(u"* * * * *");
    EXPECT_EQ(all.minutes.size(), 60);
    EXPECT_EQ(all.hours.size(), 24);
    EXPECT_EQ(all.daysOfMonth.size(), 31);
    EXPECT_EQ(all.months.size(), 12);
    EXPECT_EQ(all.daysOfWeek.size(), 7);
    EXPECT_FALSE(all.daysOfMonthRestricted);
    EXPECT_FALSE(all.daysOfWeekRestricted);

    // A single value with a step runs on to the end of the field: 5/15 gives 5, 20, 35 and 50.
    EXPECT_EQ(CronExpression::parse(u"5/15 * * * *").minutes, (QList<int>{5, 20, 35, 50}));
    // The step is the largest signed 64-bit value, so adding it to 59 would overflow. The reader
    // has to stop after 59 without computing that sum.
    EXPECT_EQ(CronExpression::parse(u"59/9223372036854775807 * * * *").minutes, QList<int>{59});
}

TEST(CronExpression, ReadsDaysOfTheWeek)
{
    // Sunday may be written as 0 or 7 but is stored as 0. Counting up to 7 is what lets ranges end
    // on Sunday: "fri-sun" is 5, 6, 7 and the 7 becomes 0. In the same way "1/2" walks 1, 3, 5, 7
    // and ends up holding 0.
    struct Case {
        const char *field;
        QSet<int> days;
    } cases[] = {
        {"7", {0}},
        {"sat-sun", {6, 0}},
        {"fri-sun", {5, 6, 0}},
        {"5-0", {5, 6, 0}},
        {"MON-FRI", {1, 2, 3, 4, 5}},
        {"1/2", {1, 3, 5, 0}},
        {"*/2", {0, 2, 4, 6}},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral("0 9 * * ") + QString::fromLatin1(c.field);
        EXPECT_EQ(CronExpression::parse(text).daysOfWeek, c.days) << c.field;
    }
}

TEST(CronExpression, Nicknames)
{
    const CronExpression daily = CronExpression::parse(u"@DAILY");
    // The shortcut is matched without regard to case, yet the text stays as typed and is not
    // replaced by the five fields it stands for.
    EXPECT_EQ(daily.text, QStringLiteral("@DAILY"));
    EXPECT_EQ(daily.minutes, QList<int>{0});
    EXPECT_EQ(daily.hours, QList<int>{0});
    EXPECT_EQ(CronExpression::parse(u"@weekly").daysOfWeek, QSet<int>{0});
    // The weekday has to count as restricted here, since it is the one day field that limits a
    // weekly run.
    EXPECT_TRUE(CronExpression::parse(u"@weekly").daysOfWeekRestricted);
    EXPECT_EQ(CronExpression::parse(u"@annually").months, QSet<int>{1});
    EXPECT_EQ(CronExpression::parse(u"@hourly").hours.size(), 24);
}

TEST(CronExpression, RefusalsSayWhatIsWrong)
{
    // Messages put the offending item in double quotes. Holding the quote in a variable avoids
    // escapes in each expected text.
    const QString q = QStringLiteral("\"");
    // Six fields and four fields get different sentences, and blank text counts as 0 fields. "1-"
    // splits into 1 and nothing, so the message quotes the empty end of the range. "0 0 30 2 *" is
    // valid field by field and is refused because February has no 30th.
    struct Case {
        QString text;
        QString message;
    } cases[] = {
        {QStringLiteral("* * * * * *"),
         QStringLiteral("Cron here has 5 fields (minute, hour, day of the month, month, day of the week): seconds "
                        "and commands are not part of it.")},
        {QStringLiteral("0 9 * *"),
         QStringLiteral("Cron has 5 fields (minute, hour, day of the month, month, day of the week); this has 4.")},
        {QStringLiteral("   "),
         QStringLiteral("Cron has 5 fields (minute, hour, day of the month, month, day of the week); this has 0.")},
        {QStringLiteral("@reboot"),
         QStringLiteral("@reboot runs at startup, which a monitor does not have: use a time instead.")},
        {QStringLiteral("@every"),
         QStringLiteral("@every is not a cron shortcut: use @hourly, @daily, @weekly, @monthly or @yearly.")},
        {QStringLiteral("1,,2 * * * *"), QStringLiteral("The minute field has an empty item: remove the extra comma.")},
        {QStringLiteral("1- * * * *"), q + q + QStringLiteral(" is not a minute: use 0 to 59.")},
        {QStringLiteral("60 * * * *"), q + QStringLiteral("60") + q + QStringLiteral(" is not a minute: use 0 to 59.")},
        {QStringLiteral("0 24 * * *"), q + QStringLiteral("24") + q + QStringLiteral(" is not a hour: use 0 to 23.")},
        {QStringLiteral("0 0 0 * *"),
         q + QStringLiteral("0") + q + QStringLiteral(" is not a day of the month: use 1 to 31.")},
        {QStringLiteral("0 0 * xyz *"),
         q + QStringLiteral("xyz") + q + QStringLiteral(" is not a month: use 1 to 12, or jan to dec.")},
        {QStringLiteral("0 0 * * 8"),
         q + QStringLiteral("8") + q
             + QStringLiteral(" is not a day of the week: use 0 to 7 (0 and 7 are Sunday), or sun to sat.")},
        {QStringLiteral("1/2/3 * * * *"), q + QStringLiteral("1/2/3") + q + QStringLiteral(" has more than one step.")},
        {QStringLiteral("*/0 * * * *"),
         q + QStringLiteral("*/0") + q + QStringLiteral(" needs a whole step of 1 or more after the /, as in */15.")},
        {QStringLiteral("*/x * * * *"),
         q + QStringLiteral("*/x") + q + QStringLiteral(" needs a whole step of 1 or more after the /, as in */15.")},
        {QStringLiteral("0 17-9 * * *"),
         QStringLiteral("The range 17-9 in the hour field runs backwards: write the smaller first.")},
        {QStringLiteral("0 0 30 2 *"), QStringLiteral("This never runs: none of its months has that day.")},
        {QStringLiteral("0 0 30,31 2 *"), QStringLiteral("This never runs: none of its months has those days.")},
        // A sign alone is not a number.
        {QStringLiteral("0 0 1 1 +"), q + QStringLiteral("+") + q
             + QStringLiteral(" is not a day of the week: use 0 to 7 (0 and 7 are Sunday), or sun to sat.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(c.text), c.message) << c.text.toStdString();

    // Both day fields restricted: a day matches either, so it can run.
    EXPECT_EQ(errorOf(QStringLiteral("0 0 30 2 mon")), QStringLiteral("(no error)"));
    // 29 February exists in leap years, so the check for dates that cannot occur must allow 29
    // days for February.
    EXPECT_EQ(errorOf(QStringLiteral("0 0 29 2 *")), QStringLiteral("(no error)"));
}

TEST(CronExpression, DayMatching)
{
    // Both fields restricted: the 1st of each month or any Monday.
    EXPECT_EQ(runs("0 9 1 * mon", "UTC", "2026-06-01T10:00:00Z", 3),
              list({"2026-06-08T09:00:00Z", "2026-06-15T09:00:00Z", "2026-06-22T09:00:00Z"}));
    // 1 July 2026 is a Wednesday and matches through the day of the month alone, right after
    // Monday 29 June.
    EXPECT_EQ(runs("0 9 1 * mon", "UTC", "2026-06-22T10:00:00Z", 2),
              list({"2026-06-29T09:00:00Z", "2026-07-01T09:00:00Z"}));
    // "*/2" begins with "*": only the weekday is restricted, so both must
    // hold: odd days of the month that are Mondays.
    EXPECT_EQ(runs("0 9 */2 * mon", "UTC", "2026-06-01T10:00:00Z", 3),
              list({"2026-06-15T09:00:00Z", "2026-06-29T09:00:00Z", "2026-07-13T09:00:00Z"}));
    // With one day field left as "*", the weekday alone decides. If "*" counted as a match in an
    // either-or test, this would run daily.
    EXPECT_EQ(runs("0 9 * * wed", "UTC", "2026-06-01T00:00:00Z", 2),
              list({"2026-06-03T09:00:00Z", "2026-06-10T09:00:00Z"}));
}

TEST(CronExpression, LeapDayRunsUpToEightYearsAhead)
{
    // From January 2026 the next leap day is two years off, and the one after that another four.
    // The case below needs eight, from 2096 to 2104, so a search that gives up after four years
    // would find no run there.
    EXPECT_EQ(runs("0 0 29 2 *", "UTC", "2026-01-01T00:00:00Z", 2),
              list({"2028-02-29T00:00:00Z", "2032-02-29T00:00:00Z"}));
    // 2100 is not a leap year.
    EXPECT_EQ(runs("0 0 29 2 *", "UTC", "2096-03-01T00:00:00Z", 1), list({"2104-02-29T00:00:00Z"}));
}

TEST(CronExpression, InstantExactlyOnARunGivesTheNextOne)
{
    // A start exactly on 09:00 gives the next day, or a monitor that had just run would be due
    // again at once.
    EXPECT_EQ(runs("0 9 * * *", "UTC", "2026-06-01T09:00:00.000Z", 1), list({"2026-06-02T09:00:00Z"}));
    // Half a second before the run still gives the same day. Rounding the start up to a whole
    // second would skip it.
    EXPECT_EQ(runs("0 9 * * *", "UTC", "2026-06-01T08:59:59.500Z", 1), list({"2026-06-01T09:00:00Z"}));
}

// Expected instants worked out by hand from each zone's rules for 2026.
TEST(CronExpression, DaylightSavingChanges)
{
    // With a fixed hour each changed day gets one run: a skipped reading moves later by the jump,
    // and a repeated one uses its first occurrence. With "*" as the hour the runs follow the hours
    // that really occur: a skipped reading is dropped and a repeated one runs twice. On Lord Howe
    // the clock falls back 30 minutes, so both 01:45 readings run just half an hour apart, at
    // 14:45Z and 15:15Z.
    struct Case {
        const char *expression;
        const char *zone;
        // The starting instant is in UTC, not on the zone's clock. For Kathmandu, 18:14Z is 23:59
        // local time, so midnight follows one minute later at 18:15Z.
        const char *after;
        QStringList expected;
    } cases[] = {
        // Berlin springs from 02:00 CET to 03:00 CEST on 29 March (01:00Z).
        {"30 2 * * *", "Europe/Berlin", "2026-03-28T12:00:00Z",
         list({"2026-03-29T01:30:00Z", "2026-03-30T00:30:00Z"})},  // 03:30 CEST, then 02:30 CEST
        {"0 2 * * *", "Europe/Berlin", "2026-03-28T12:00:00Z", list({"2026-03-29T01:00:00Z"})},  // 03:00 CEST
        {"30 * * * *", "Europe/Berlin", "2026-03-29T00:00:00Z",
         list({"2026-03-29T00:30:00Z", "2026-03-29T01:30:00Z", "2026-03-29T02:30:00Z"})},  // 01:30, 03:30, 04:30
        // Berlin falls from 03:00 CEST to 02:00 CET on 25 October (01:00Z).
        {"30 2 * * *", "Europe/Berlin", "2026-10-24T12:00:00Z",
         list({"2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"})},  // the first 02:30 only
        {"30 * * * *", "Europe/Berlin", "2026-10-24T23:45:00Z",
         list({"2026-10-25T00:30:00Z", "2026-10-25T01:30:00Z", "2026-10-25T02:30:00Z"})},  // both 02:30s
        // New York springs from 02:00 EST to 03:00 EDT on 8 March (07:00Z).
        {"30 2 * * *", "America/New_York", "2026-03-07T12:00:00Z",
         list({"2026-03-08T07:30:00Z", "2026-03-09T06:30:00Z"})},
        {"30 * * * *", "America/New_York", "2026-03-08T06:00:00Z",
         list({"2026-03-08T06:30:00Z", "2026-03-08T07:30:00Z"})},  // 01:30 EST, then 03:30 EDT
        {"0 9 * * *", "America/New_York", "2026-03-07T00:00:00Z",
         list({"2026-03-07T14:00:00Z", "2026-03-08T13:00:00Z"})},
        // New York falls from 02:00 EDT to 01:00 EST on 1 November (06:00Z).
        {"30 1 * * *", "America/New_York", "2026-10-31T12:00:00Z",
         list({"2026-11-01T05:30:00Z", "2026-11-02T06:30:00Z"})},
        {"30 * * * *", "America/New_York", "2026-11-01T05:00:00Z",
         list({"2026-11-01T05:30:00Z", "2026-11-01T06:30:00Z", "2026-11-01T07:30:00Z"})},
        // Kathmandu keeps +05:45 all year.
        {"30 9 * * *", "Asia/Kathmandu", "2026-03-10T00:00:00Z", list({"2026-03-10T03:45:00Z"})},
        {"0 0 * * *", "Asia/Kathmandu", "2026-03-10T18:14:00Z",
         list({"2026-03-10T18:15:00Z", "2026-03-11T18:15:00Z"})},
        // Lord Howe springs 30 minutes, 02:00 +10:30 to 02:30 +11:00, on 4 October (15:30Z on the 3rd).
        {"15 2 * * *", "Australia/Lord_Howe", "2026-10-03T12:00:00Z",
         list({"2026-10-03T15:45:00Z", "2026-10-04T15:15:00Z"})},  // 02:45 +11:00, then 02:15 +11:00
        {"15 * * * *", "Australia/Lord_Howe", "2026-10-03T14:00:00Z",
         list({"2026-10-03T14:45:00Z", "2026-10-03T16:15:00Z"})},  // 01:15, then 03:15: 02:15 is missing
        // Lord Howe falls 30 minutes, 02:00 +11:00 to 01:30 +10:30, on 5 April (15:00Z on the 4th).
        {"45 1 * * *", "Australia/Lord_Howe", "2026-04-04T12:00:00Z",
         list({"2026-04-04T14:45:00Z", "2026-04-05T15:15:00Z"})},
        {"45 * * * *", "Australia/Lord_Howe", "2026-04-04T13:00:00Z",
         list({"2026-04-04T13:45:00Z", "2026-04-04T14:45:00Z", "2026-04-04T15:15:00Z", "2026-04-04T16:15:00Z"})},
    };
    // The length of the expected list sets how many runs are asked for, so adding an instant to a
    // case extends the check without another number to keep in step.
    for (const Case &c : cases)
        EXPECT_EQ(runs(c.expression, c.zone, c.after, int(c.expected.size())), c.expected)
            << c.expression << " in " << c.zone << " after " << c.after;
}

TEST(WallClock, ReadingsInGapsAndOverlaps)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    // A reading is the count of seconds since 1970 as if the wall clock showed UTC: the day number
    // times 86400, plus 9000 seconds for 02:30. It is not an instant until a zone is applied.
    const qint64 gapReading = Civil::day(2026, 3, 29) * 86400 + 2 * 3600 + 30 * 60;
    // No instant shows 02:30 on this day, so the list is empty. The single-answer form below still
    // has to return something: it takes the offset from before the jump, +01:00, which gives
    // 01:30Z, shown locally as 03:30.
    EXPECT_TRUE(WallClock::instants(gapReading, berlin).isEmpty());
    EXPECT_EQ(WallClock::instant(gapReading, berlin), utc("2026-03-29T01:30:00Z").toSecsSinceEpoch());

    // 02:30 happens at +02:00 and again at +01:00, which is 00:30Z and 01:30Z. The list is in
    // ascending order, and instant picks the earlier one.
    const qint64 twice = Civil::day(2026, 10, 25) * 86400 + 2 * 3600 + 30 * 60;
    EXPECT_EQ(WallClock::instants(twice, berlin),
              (QList<qint64>{utc("2026-10-25T00:30:00Z").toSecsSinceEpoch(), utc("2026-10-25T01:30:00Z").toSecsSinceEpoch()}));
    EXPECT_EQ(WallClock::instant(twice, berlin), utc("2026-10-25T00:30:00Z").toSecsSinceEpoch());
}

TEST(Civil, DaysAndDates)
{
    EXPECT_EQ(Civil::day(1970, 1, 1), 0);
    // Day numbers count from 1 January 1970. The start of 2000 is day 10957, and 31 days of
    // January plus 29 of February make 11017, so this value catches a missed leap day in 2000.
    EXPECT_EQ(Civil::day(2000, 3, 1), 11017);
    EXPECT_EQ(Civil::day(1969, 12, 31), -1);
    EXPECT_EQ(Civil::date(-1), (Civil::Date{1969, 12, 31}));
    EXPECT_EQ(Civil::date(Civil::day(2028, 2, 29)), (Civil::Date{2028, 2, 29}));
    // Weekdays use the same numbers as cron, with Sunday as 0.
    EXPECT_EQ(Civil::weekday(0), 4);   // a Thursday
    EXPECT_EQ(Civil::weekday(-1), 3);  // floored
    // C++ division rounds towards zero and would give 0 here, putting the last second of 1969 on
    // the first day of 1970.
    EXPECT_EQ(Civil::floorDiv(-1, 86400), -1);
    // A century year is a leap year when 400 divides it, so 2100 has 28 days in February and 2000
    // has 29.
    EXPECT_EQ(Civil::daysInMonth(2100, 2), 28);
    EXPECT_EQ(Civil::daysInMonth(2000, 2), 29);
    EXPECT_EQ(Civil::daysInMonth(2026, 4), 30);
}
