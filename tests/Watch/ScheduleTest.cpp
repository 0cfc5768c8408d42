/*
 * Covers schedules from header text to run times: repeating intervals with an optional active
 * window, cron expressions, and a single local date and time. Parsing tests compare each failure
 * as its key and reason, and separate an absent header key from one that is present but empty. The
 * run tests use fixed instants and explicit zones, so the machine's clock and zone play no part.
 * Intervals are aligned to the epoch, and a window adds its own opening as a run, which explains
 * several of the expected times.
 */
#include "Connectors/Schedule.h"
#include "Connectors/WatchFileError.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

namespace {

QDateTime utcAt(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    EXPECT_TRUE(t.isValid()) << iso;
    return t.toUTC();
}

// A null pointer stands for a key that is absent and "" for a key with an empty value. The parser
// treats these differently: no at falls back to other keys, while an empty at is an error.
std::optional<QString> opt(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

Schedule::Parsed parse(const char *every, const char *active, const char *at, const char *once)
{
    return Schedule::parse(opt(every), opt(active), opt(at), opt(once));
}

// "key: reason" of the failure, or "(parsed)".
std::string failure(const char *every, const char *active, const char *at, const char *once)
{
    try {
        parse(every, active, at, once);
    } catch (const WatchFileError &error) {
        // When Qt's string builder is enabled, + yields an expression object and not a QString, so
        // the result is converted before toStdString is called.
        return QString(error.key() + QStringLiteral(": ") + error.reason()).toStdString();
    }
    return "(parsed)";
}

ActiveWindow window(const char *text)
{
    return ActiveWindow::fromHeaderValue(QString::fromUtf8(text));
}

// The window reader throws a plain ScheduleError sentence. Schedule::parse reports the same
// failure as a WatchFileError with the key in front, which is why the two helpers catch different
// types.
std::string windowError(const char *text)
{
    try {
        window(text);
    } catch (const ScheduleError &error) {
        return error.message().toStdString();
    }
    return "(read)";
}

} // namespace

TEST(Schedule, NoKeysGiveFifteenMinutes)
{
    const Schedule::Parsed parsed = parse(nullptr, nullptr, nullptr, nullptr);
    // 900 seconds is the interval used when no key asks for anything else.
    EXPECT_EQ(parsed.schedule, Schedule::every(900));
    EXPECT_TRUE(parsed.warnings.isEmpty());
}

TEST(Schedule, ParseFailures)
{
    // The interval limits are inclusive: 30s and 720h pass, 29s and 721h do not. An at value with
    // nothing but separators asks for an expression, while a blank item between two semicolons is
    // read as an expression with 0 fields.
    struct Case {
        const char *every, *active, *at, *once;
        std::string expected;
    } cases[] = {
        {"30s", nullptr, nullptr, nullptr, "(parsed)"},
        {"29s", nullptr, nullptr, nullptr, "every: the minimum is 30s"},
        {"720h", nullptr, nullptr, nullptr, "(parsed)"},
        {"721h", nullptr, nullptr, nullptr, "every: the maximum is 30 days (720h)"},
        {"", nullptr, nullptr, nullptr, "every: use a number followed by s, m or h, e.g. 5m"},
        {"5", nullptr, nullptr, nullptr, "every: use a number followed by s, m or h, e.g. 5m"},
        {nullptr, nullptr, "0 9 * * *", "2026-10-01 09:00",
         "at: a monitor runs at set times or once, not both: remove at or once"},
        {nullptr, nullptr, ";", nullptr, "at: Write a cron expression, such as 0 9 * * wed."},
        {nullptr, nullptr, "", nullptr, "at: Write a cron expression, such as 0 9 * * wed."},
        {nullptr, nullptr, "0 9 * * *; ;",  nullptr,
         "at: Cron has 5 fields (minute, hour, day of the month, month, day of the week); this has 0."},
        {nullptr, nullptr, "0 61 * * *", nullptr, "at: \"61\" is not a hour: use 0 to 23."},
        {nullptr, nullptr, nullptr, "2026-02-29 09:00", "once: use a date and a time, e.g. 2026-10-01 09:00"},
        {nullptr, nullptr, nullptr, "", "once: use a date and a time, e.g. 2026-10-01 09:00"},
        // "every" is not read with at or once.
        {"5", nullptr, nullptr, "2026-10-01 09:00", "(parsed)"},
        {"5m", "09:00 - 18:00", nullptr, nullptr, "active: Write the hours as 09:00-18:00."},
        {"5m", "someday", nullptr, nullptr,
         "active: \"someday\" is not a day of the week: use 0 to 7 (0 and 7 are Sunday), or sun to sat."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.every, c.active, c.at, c.once), c.expected)
            << (c.every ? c.every : "-") << " | " << (c.active ? c.active : "-") << " | " << (c.at ? c.at : "-")
            << " | " << (c.once ? c.once : "-");

    // The failure carries the value as written.
    try {
        // Only the second expression is wrong. The error still quotes the whole at value, while
        // its reason names just the 99.
        parse(nullptr, nullptr, "0 9 * * *; 0 99 * * *", nullptr);
        // Reached when nothing was thrown. Without it a parser that accepted the value would pass
        // the test.
        FAIL();
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Invalid at \"0 9 * * *; 0 99 * * *\": \"99\" is not a hour: use 0 to 23."));
    }
}

TEST(Schedule, ParsesEachCase)
{
    // The at value wins over the interval, and the unused window gives a warning, not an error.
    // The semicolon at the very end adds no third expression.
    const Schedule::Parsed at = parse("5m", "weekdays", "0 9 * * *; 0 17 * * *;", nullptr);
    ASSERT_EQ(at.schedule.kind, Schedule::Kind::cron);
    // Stops the test here if the count is wrong, because the next line indexes the second
    // expression.
    ASSERT_EQ(at.schedule.expressions.size(), 2);
    EXPECT_EQ(at.schedule.expressions[1].text, QStringLiteral("0 17 * * *"));
    EXPECT_EQ(at.warnings, QStringList{QStringLiteral("Header key \"active\" only limits \"every\"; it is ignored with at.")});

    // The warning depends on the key being present, so even an empty active value causes it. Extra
    // blanks around and inside the date and time are accepted.
    const Schedule::Parsed once = parse(nullptr, "", nullptr, " 2028-02-29   09:05 ");
    EXPECT_EQ(once.schedule, Schedule::once(LocalDateTime{2028, 2, 29, 9, 5}));
    EXPECT_EQ(once.warnings, QStringList{QStringLiteral("Header key \"active\" only limits \"every\"; it is ignored with once.")});

    // 1.5 hours is 5400 seconds, and 9:00 to 17:30 becomes minutes 540 to 1050. The hour may have
    // one digit.
    const Schedule::Parsed every = parse("1.5h", "MON-FRI 9:00-17:30", nullptr, nullptr);
    EXPECT_EQ(every.schedule, Schedule::every(5400, ActiveWindow{{1, 2, 3, 4, 5}, 540, 1050}));

    // An empty window is every day, the whole day: present, not absent.
    const Schedule::Parsed empty = parse(nullptr, "", nullptr, nullptr);
    ASSERT_TRUE(empty.schedule.window.has_value());
    EXPECT_EQ(*empty.schedule.window, (ActiveWindow{ActiveWindow::everyDay(), 0, 1440}));
    EXPECT_EQ(empty.schedule.window->headerValue(), QStringLiteral("daily"));
}

TEST(ActiveWindow, ReadsHeaderValues)
{
    EXPECT_EQ(window("weekdays 09:00-18:00"), (ActiveWindow{{1, 2, 3, 4, 5}, 540, 1080}));
    // An end below the start is not an error: 1320 to 360 runs from 22:00 to 06:00 the next
    // morning.
    EXPECT_EQ(window("mon,wed,fri 22:00-06:00"), (ActiveWindow{{1, 3, 5}, 1320, 360}));
    EXPECT_EQ(window("09:00-17:00"), (ActiveWindow{ActiveWindow::everyDay(), 540, 1020}));
    // Day items separated by a blank do not add up: Monday alone is left here. A comma is what
    // joins days.
    EXPECT_EQ(window("weekdays mon"), (ActiveWindow{{1}, 0, 1440}));
    // 24:00 is valid as an end, stored as 1440. The same text as a start is refused below, since
    // no window can open then.
    EXPECT_EQ(window("weekends 00:00-24:00"), (ActiveWindow{{0, 6}, 0, 1440}));
    EXPECT_EQ(window("sun-sat"), (ActiveWindow{ActiveWindow::everyDay(), 0, 1440}));

    EXPECT_EQ(windowError("09:00-10:00 11:00-12:00"), "Give one time range, such as 09:00-18:00.");
    EXPECT_EQ(windowError("24:00-06:00"), "Write the hours as 09:00-18:00.");
    EXPECT_EQ(windowError("9:5-10:00"), "Write the hours as 09:00-18:00.");
    EXPECT_EQ(windowError("09:00-10:00-11:00"), "Write the hours as 09:00-18:00.");
    EXPECT_EQ(windowError("09:00-09:00"), "The window starts and ends at the same time.");
    EXPECT_EQ(windowError("mon,,tue"), "The day of the week field has an empty item: remove the extra comma.");
}

TEST(ActiveWindow, ClockTimes)
{
    // Minutes need two digits while the hour may have one. 24:00 gives 1440 and is the one reading
    // accepted beyond 23:59. The blank and the plus sign are refused here, although a plain
    // integer conversion would let them through.
    struct Case {
        const char *text;
        std::optional<int> minutes;
    } cases[] = {{"9:00", 540},   {"24:00", 1440}, {"00:00", 0},          {"9:5", std::nullopt},
                 {"09:60", std::nullopt}, {"24:30", std::nullopt}, {"09:00:00", std::nullopt},
                 {" 9:00", std::nullopt}, {"+9:00", std::nullopt}, {"9:0x", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(ActiveWindow::minutes(QString::fromLatin1(c.text)), c.minutes) << c.text;
}

TEST(ActiveWindow, WritesHeaderValues)
{
    // The header leaves out whatever does not limit: the hours when they cover the whole day, the
    // days when all seven are set, and "daily" stands in when both would vanish. Three days in a
    // row become a range, two are joined by a comma. The week starts on Monday, so Sunday and
    // Monday are not neighbours and give "mon,sun".
    struct Case {
        QSet<int> days;
        int start, end;
        const char *header;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 540, 1080, "mon-fri 09:00-18:00"},
        {ActiveWindow::everyDay(), 0, 1440, "daily"},
        {{0, 6}, 0, 1440, "sat,sun"},
        {{1, 2, 3, 5}, 0, 1440, "mon-wed,fri"},
        {{0, 1}, 0, 1440, "mon,sun"},
        {ActiveWindow::everyDay(), 1320, 360, "22:00-06:00"},
        {{3}, 30, 1440, "wed 00:30-24:00"},
    };
    for (const Case &c : cases) {
        const ActiveWindow w{c.days, c.start, c.end};
        EXPECT_EQ(w.headerValue(), QString::fromLatin1(c.header));
        EXPECT_EQ(ActiveWindow::fromHeaderValue(w.headerValue()), w) << c.header;  // reads back the same
    }
}

TEST(ActiveWindow, ContainsAcrossMidnight)
{
    const QTimeZone z = QTimeZone::utc();
    // 2026-06-01 is a Monday.
    const ActiveWindow overnight{{1}, 1320, 360};
    // The day in a window is the day it opens. Tuesday 02:00 therefore belongs to Monday's window,
    // while Monday 02:00 would belong to Sunday's, which is not set. Tuesday 23:00 would open a
    // window of its own.
    EXPECT_TRUE(overnight.contains(utcAt("2026-06-01T23:00:00Z"), z));
    EXPECT_TRUE(overnight.contains(utcAt("2026-06-02T02:00:00Z"), z));
    EXPECT_FALSE(overnight.contains(utcAt("2026-06-01T02:00:00Z"), z));
    EXPECT_FALSE(overnight.contains(utcAt("2026-06-02T23:00:00Z"), z));

    const ActiveWindow office{ActiveWindow::everyDay(), 540, 1020};
    // The start belongs to the window and the end does not: 16:59:59 is inside and 17:00 is
    // outside.
    EXPECT_TRUE(office.contains(utcAt("2026-06-01T09:00:00Z"), z));
    EXPECT_TRUE(office.contains(utcAt("2026-06-01T16:59:59Z"), z));
    EXPECT_FALSE(office.contains(utcAt("2026-06-01T17:00:00Z"), z));

    // Read on the zone's wall clock: 09:30 in Kathmandu is 03:45Z.
    const QTimeZone kathmandu("Asia/Kathmandu");
    EXPECT_TRUE(office.contains(utcAt("2026-06-01T03:45:00Z"), kathmandu));
    // 03:14Z is 08:59 in Kathmandu, one minute before the window opens.
    EXPECT_FALSE(office.contains(utcAt("2026-06-01T03:14:00Z"), kathmandu));
}

TEST(Schedule, IntervalRunsAlignToTheEpoch)
{
    const QTimeZone z = QTimeZone::utc();
    const Schedule five = Schedule::every(300);
    // Runs fall on multiples of the interval since the epoch, not on the start plus the interval:
    // from 10:02:30 the next is 10:05, not 10:07:30. The same interval thus keeps the same times
    // wherever the search starts.
    EXPECT_EQ(five.nextRun(utcAt("2026-06-01T10:02:30Z"), z), utcAt("2026-06-01T10:05:00Z"));
    // A start exactly on a run gives the following one, and that keeps nextRuns from repeating
    // itself.
    EXPECT_EQ(five.nextRun(utcAt("2026-06-01T10:05:00Z"), z), utcAt("2026-06-01T10:10:00Z"));
    EXPECT_EQ(five.nextRuns(utcAt("2026-06-01T10:05:00Z"), 2, z),
              (QList<QDateTime>{utcAt("2026-06-01T10:10:00Z"), utcAt("2026-06-01T10:15:00Z")}));
    EXPECT_TRUE(five.nextRuns(utcAt("2026-06-01T10:05:00Z"), 0, z).isEmpty());
    EXPECT_TRUE(five.allows(utcAt("2026-06-01T03:00:00Z"), z));
}

TEST(Schedule, IntervalRunsAreStrictlyLaterForIntervalsNotExactInBinary)
{
    // 1.1 h is 3960 s, which floating point holds as 3960.0000000000005.
    const std::optional<double> interval = Schedule::parseInterval(u"1.1h");
    ASSERT_TRUE(interval);
    // Each run starts the search for the next. With an interval slightly above 3960 seconds,
    // careless rounding could return the same instant again or drift over 400 steps.
    const QList<QDateTime> runs =
        Schedule::every(*interval).nextRuns(utcAt("2026-06-01T10:02:30Z"), 400, QTimeZone::utc());
    ASSERT_EQ(runs.size(), 400);
    // The distance has to be exact in milliseconds between each neighbouring pair, so a repeated,
    // skipped or drifting run stops the test and names its position.
    for (qsizetype i = 1; i < runs.size(); ++i)
        ASSERT_EQ(runs[i - 1].msecsTo(runs[i]), 3'960'000) << i;
    // The first run is a whole multiple of the interval since the epoch, so the alignment holds
    // for this interval too.
    EXPECT_EQ(runs.first().toMSecsSinceEpoch() % 3'960'000, 0);
}

TEST(Schedule, IntervalInsideAWindow)
{
    const QTimeZone z = QTimeZone::utc();
    // The window opens at 09:10, which is no multiple of 15 minutes, so the opening itself and the
    // regular times can be told apart.
    const Schedule s = Schedule::every(900, window("weekdays 09:10-17:00"));
    // 2026-06-01 is a Monday; the first run of the window is its opening.
    EXPECT_EQ(s.nextRun(utcAt("2026-06-01T08:40:00Z"), z), utcAt("2026-06-01T09:10:00Z"));
    // After the opening the runs return to the epoch grid, so the first step is 5 minutes and not
    // 15.
    EXPECT_EQ(s.nextRun(utcAt("2026-06-01T09:10:00Z"), z), utcAt("2026-06-01T09:15:00Z"));
    // 5 June is a Friday. The next grid time, 17:00, is already outside because the end is
    // excluded, and the weekend is not in the window, so the run moves to Monday's opening.
    EXPECT_EQ(s.nextRun(utcAt("2026-06-05T16:50:00Z"), z), utcAt("2026-06-08T09:10:00Z"));
    EXPECT_TRUE(s.allows(utcAt("2026-06-05T16:59:00Z"), z));
    EXPECT_FALSE(s.allows(utcAt("2026-06-06T12:00:00Z"), z));

    // An opening the clock skips lands after the jump: 02:30 on Berlin's
    // spring-forward day is 03:30 CEST.
    const QTimeZone berlin("Europe/Berlin");
    // Minutes 150 and 300 are 02:30 and 05:00.
    const ActiveWindow early{ActiveWindow::everyDay(), 150, 300};
    EXPECT_EQ(early.nextOpening(utcAt("2026-03-28T12:00:00Z"), berlin), utcAt("2026-03-29T01:30:00Z"));
}

TEST(Schedule, OnceRunsOnlyInTheFuture)
{
    const QTimeZone newYork("America/New_York");
    const Schedule s = Schedule::once(LocalDateTime{2026, 10, 1, 9, 0});
    // The date and time are read on New York's clock: 09:00 at -04:00 is 13:00Z.
    EXPECT_EQ(s.nextRun(utcAt("2026-09-30T00:00:00Z"), newYork), utcAt("2026-10-01T13:00:00Z"));
    // A past date gives no run at all, so a monitor opened later does not catch up on the one it
    // missed.
    EXPECT_EQ(s.nextRun(utcAt("2026-10-01T13:01:00Z"), newYork), std::nullopt);
    EXPECT_TRUE(s.nextRuns(utcAt("2026-10-01T13:01:00Z"), 3, newYork).isEmpty());
    // For this kind allows is false even at the planned instant. Whether it is due has to come
    // from nextRun.
    EXPECT_FALSE(s.allows(utcAt("2026-10-01T13:00:00Z"), newYork));

    // A reading that occurs twice is the earlier; one that is skipped moves
    // later by the jump.
    EXPECT_EQ((LocalDateTime{2026, 11, 1, 1, 30}).instant(newYork), utcAt("2026-11-01T05:30:00Z"));
    EXPECT_EQ((LocalDateTime{2026, 3, 8, 2, 30}).instant(newYork), utcAt("2026-03-08T07:30:00Z"));
    // A skipped reading does not come back unchanged: 02:30 moved to 07:30Z, and that instant
    // reads as 03:30.
    EXPECT_EQ(LocalDateTime::fromInstant(utcAt("2026-03-08T07:30:00Z"), newYork), (LocalDateTime{2026, 3, 8, 3, 30}));
}

TEST(Schedule, CronUsesTheEarliestExpression)
{
    const Schedule s = parse(nullptr, nullptr, "0 17 * * *; 30 8 * * *", nullptr).schedule;
    // The order of the expressions does not matter. From 09:00 the first one is due today at
    // 17:00, ahead of the second at 08:30 tomorrow. From 17:00 the second comes first.
    EXPECT_EQ(s.nextRun(utcAt("2026-06-01T09:00:00Z"), QTimeZone::utc()), utcAt("2026-06-01T17:00:00Z"));
    EXPECT_EQ(s.nextRun(utcAt("2026-06-01T17:00:00Z"), QTimeZone::utc()), utcAt("2026-06-02T08:30:00Z"));
}

TEST(Schedule, Gap)
{
    // Where the distances differ, the gap is the shortest, in seconds: 9 and 17 o'clock are 8
    // hours apart one way and 16 the other, giving 28800.
    struct Case {
        const char *at;
        double gap;
    } cases[] = {{"0 9 * * *", 86400}, {"0 9,17 * * *", 28800}, {"0 9 * * 1", 604800}, {"*/5 * * * *", 300}};
    for (const Case &c : cases)
        EXPECT_EQ(parse(nullptr, nullptr, c.at, nullptr).schedule.gap(), c.gap) << c.at;
    // A window does not lengthen the gap, even though this one leaves out the weekend.
    EXPECT_EQ(Schedule::every(600, window("weekdays")).gap(), 600);
    // A single run has no distance to another, so there is no value, not zero.
    EXPECT_EQ(Schedule::once(LocalDateTime{2026, 1, 1, 0, 0}).gap(), std::nullopt);
}

TEST(LocalDateTime, HeaderValues)
{
    // Each field has a fixed width. "2026-1-001" is as long as a correct date, so checking the
    // length alone would let it through. 24:00 is refused here, although a window accepts it as an
    // end.
    struct Case {
        const char *text;
        std::optional<LocalDateTime> value;
    } cases[] = {
        {"2026-10-01 09:00", LocalDateTime{2026, 10, 1, 9, 0}},
        {"2028-02-29 23:59", LocalDateTime{2028, 2, 29, 23, 59}},
        {"2026-02-29 09:00", std::nullopt},
        {"2026-10-01 24:00", std::nullopt},
        {"2026-10-1 09:00", std::nullopt},
        {"2026-13-01 09:00", std::nullopt},
        {"2026-10-01T09:00", std::nullopt},
        {"2026-10-01 09:00 x", std::nullopt},
        {"2026-1-001 09:00", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalDateTime::fromHeaderValue(QString::fromLatin1(c.text)), c.value) << c.text;
    // The year is padded to four digits; otherwise the written value would not match the fixed
    // widths the reader expects.
    EXPECT_EQ((LocalDateTime{26, 1, 2, 3, 4}).headerValue(), QStringLiteral("0026-01-02 03:04"));
    EXPECT_EQ(LocalDateTime::fromHeaderValue((LocalDateTime{2026, 10, 1, 9, 0}).headerValue()),
              (LocalDateTime{2026, 10, 1, 9, 0}));
}

TEST(Schedule, EqualityComparesTheCaseOnly)
{
    EXPECT_EQ(Schedule::every(60), Schedule::every(60));
    // A window of every day, all day, allows the same instants as no window, yet the schedules are
    // not equal. The same distinction between a present and an absent window is made when the
    // header is parsed.
    EXPECT_NE(Schedule::every(60), Schedule::every(60, ActiveWindow{ActiveWindow::everyDay(), 0, 1440}));
    EXPECT_NE(Schedule::every(900), Schedule::once(LocalDateTime{}));
}
