/*
 * Pins the exact English wording that schedules turn into. Cron texts go through describeAt(),
 * which parses them and describes the resulting schedule, while intervals and one-off times are
 * built directly and described. The smaller word functions are then tested on their own with edge
 * values such as an empty list or minute 1440. Relative days are worked out against a fixed moment
 * and a fixed zone, so the results do not depend on the clock or the machine.
 */
#include "Connectors/Schedule.h"
#include "Connectors/ScheduleWords.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

namespace {

// Fills the third argument alone, so the text is read as a cron list and the other settings stay
// absent.
QString describeAt(const char *at)
{
    return Schedule::parse(std::nullopt, std::nullopt, QString::fromUtf8(at), std::nullopt).schedule.describe();
}

// The trailing Z in the texts makes Qt read them as UTC, whatever zone the machine is in.
QDateTime scheduleUtc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace

TEST(ScheduleWords, CronDescriptions)
{
    struct Case {
        const char *at;
        const char *words;
    } cases[] = {
        {"0 9 * * *", "Every day at 9:00"},
        {"0 9,17 * * 1-5", "Every weekday at 9:00 and 17:00"},
        {"0 9 * * 1-5; 30 12 * * 1-5", "Every weekday at 9:00 and 12:30"},
        {"0 9 * * *; */30 * * * *", "Every day at 9:00; and every 30 minutes"},
        {"* * * * *", "Every minute"},
        {"0 * * * *", "Every hour"},
        {"15,45 * * * *", "Every hour at :15 and :45"},
        {"30 */2 * * *", "Every 2 hours at :30"},
        {"0 */3 * * *", "Every 3 hours"},
        {"0 */6 * * *", "Every day at 0:00, 6:00, 12:00 and 18:00"},
        {"0 8-10,14-16 * * *", "Every day at 8:00, 9:00, 10:00, 14:00, 15:00 and 16:00"},
        {"0 8-11,14-16 * * *", "Every hour from 8:00 to 11:00 and 14:00 to 16:00"},
        {"*/15 9-17 * * *", "Every 15 minutes from 9:00 to 17:45"},
        {"*/15 9-17 * * 1-5", "Every 15 minutes from 9:00 to 17:45, weekdays"},
        {"* 9 * * *", "Every minute from 9:00 to 9:59"},
        {"0 0 1,15 * *", "On the 1st and 15th of every month at 0:00"},
        {"0 9 1 1,7 *", "On the 1st of January and July at 9:00"},
        {"0 9 * 1 *", "Every day in January at 9:00"},
        {"0 9 1 * 1", "On the 1st of every month and every Monday at 9:00"},
        {"0 9 */2 * mon", "On the 1st, 3rd, 5th, 7th, 9th, 11th, 13th, 15th, 17th, 19th, 21st, 23rd, 25th, 27th, "
                          "29th and 31st of every month when it is a Monday at 9:00"},
        {"*/15 * * 1 1-5", "Every 15 minutes, weekdays, in January"},
        {"*/10 * 2,3 * *", "Every 10 minutes, on the 2nd and 3rd of every month"},
        {"*/10 * 1 * mon", "Every 10 minutes, on the 1st of every month and every Monday"},
        {"0 0 * * 6,0", "Every Saturday and Sunday at 0:00"},
        {"0 7 * 3 1", "Every Monday in March at 7:00"},
        {"0 7 * * 1,3,5", "Every Monday, Wednesday and Friday at 7:00"},
        {"0 9 * * mon; 0 9 * * tue; 30 9 * * mon", "Every Monday at 9:00 and 9:30; and every Tuesday at 9:00"},
        {"0 9 11,12,13,22,23 * *", "On the 11th, 12th, 13th, 22nd and 23rd of every month at 9:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describeAt(c.at), QString::fromUtf8(c.words)) << c.at;
}

TEST(ScheduleWords, IntervalAndOnceDescriptions)
{
    EXPECT_EQ(Schedule::every(900).describe(), QStringLiteral("Every 15 minutes"));
    // Window bounds are minutes after midnight: 540 is 9 * 60, and 1080 is 18 * 60.
    EXPECT_EQ(Schedule::every(300, ActiveWindow{ActiveWindow::weekdays(), 540, 1080}).describe(),
              QStringLiteral("Every 5 minutes, weekdays, 9:00 to 18:00"));
    // A window from 0 to 1440 covers the whole day, so just the day is mentioned.
    EXPECT_EQ(Schedule::every(3600, ActiveWindow{{1}, 0, 1440}).describe(), QStringLiteral("Every hour, Mondays"));
    // The end may lie before the start: 1320 to 360 runs across midnight, from 22:00 to 6:00.
    EXPECT_EQ(Schedule::every(1800, ActiveWindow{ActiveWindow::everyDay(), 1320, 360}).describe(),
              QStringLiteral("Every 30 minutes, 22:00 to 6:00"));
    EXPECT_EQ(Schedule::once(LocalDateTime{2026, 10, 1, 9, 0}).describe(), QStringLiteral("Once, 1 Oct 2026 at 9:00"));
}

TEST(ScheduleWords, WordFunctions)
{
    // The largest unit that divides evenly is used: 90 seconds is no whole number of minutes, and
    // 5400 is 90 minutes but no whole number of hours. Fractions are rounded first, so 899.6 reads
    // as 900.
    struct Every {
        double seconds;
        const char *words;
    } everies[] = {{60, "Every minute"},      {90, "Every 90 seconds"}, {5400, "Every 90 minutes"},
                   {7200, "Every 2 hours"},   {86400, "Every day"},     {3600, "Every hour"},
                   {899.6, "Every 15 minutes"}, {172800, "Every 2 days"}};
    for (const Every &e : everies)
        EXPECT_EQ(ScheduleWords::every(e.seconds), QString::fromLatin1(e.words)) << e.seconds;

    EXPECT_EQ(ScheduleWords::time(545), QStringLiteral("9:05"));
    EXPECT_EQ(ScheduleWords::time(0), QStringLiteral("0:00"));
    // The end of a day stays 24:00 instead of wrapping to 0:00, which keeps a window's end
    // distinct from its start.
    EXPECT_EQ(ScheduleWords::time(1440), QStringLiteral("24:00"));

    EXPECT_EQ(ScheduleWords::list({}), QString());
    EXPECT_EQ(ScheduleWords::list({QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(ScheduleWords::list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a, b and c"));

    using ScheduleWords::DayStyle;
    // All seven days give no value at all, unlike the empty set below, which gives an empty text.
    EXPECT_EQ(ScheduleWords::days(ActiveWindow::everyDay(), DayStyle::plural), std::nullopt);
    EXPECT_EQ(ScheduleWords::days(ActiveWindow::weekdays(), DayStyle::plural), QStringLiteral("weekdays"));
    EXPECT_EQ(ScheduleWords::days(ActiveWindow::weekdays(), DayStyle::singular), QStringLiteral("weekday"));
    // Days count from 0 for Sunday to 6 for Saturday. The pair has a word of its own in the plural
    // only; the singular names both days.
    EXPECT_EQ(ScheduleWords::days({0, 6}, DayStyle::plural), QStringLiteral("weekends"));
    EXPECT_EQ(ScheduleWords::days({0, 6}, DayStyle::singular), QStringLiteral("Saturday and Sunday"));
    EXPECT_EQ(ScheduleWords::days({1}, DayStyle::plural), QStringLiteral("Mondays"));
    EXPECT_EQ(ScheduleWords::days({1}, DayStyle::singular), QStringLiteral("Monday"));
    // Sunday is listed last although its number is the lowest.
    EXPECT_EQ(ScheduleWords::days({0, 1}, DayStyle::plural), QStringLiteral("Monday and Sunday"));
    EXPECT_EQ(ScheduleWords::days({}, DayStyle::plural), QString());
    EXPECT_EQ((LocalDateTime{2026, 10, 1, 9, 0}).dayText(), QStringLiteral("1 Oct 2026"));
}

TEST(ScheduleWords, RelativeDays)
{
    const QTimeZone berlin("Europe/Berlin");
    // 2026-06-01 is a Monday; Berlin is at +02:00 in June.
    const QDateTime now = scheduleUtc("2026-06-01T21:50:00Z");  // 23:50 local
    // Days are counted on the local calendar, not in blocks of 24 hours: 22:10Z is 0:10 in Berlin,
    // 20 minutes after now, yet already tomorrow. Weekday names stop at six days ahead, because
    // the seventh day would be a Monday again, like today.
    struct Case {
        const char *date;
        const char *words;
    } cases[] = {
        {"2026-06-01T22:10:00Z", "Tomorrow 0:10"},  // across midnight
        {"2026-06-01T07:05:00Z", "Today 9:05"},     // earlier the same day
        {"2026-06-02T12:30:00Z", "Tomorrow 14:30"},
        {"2026-06-05T07:00:00Z", "Friday 9:00"},
        {"2026-06-07T07:00:00Z", "Sunday 9:00"},     // six days ahead
        {"2026-06-08T07:00:00Z", "8 Jun 9:00"},      // seven days ahead
        {"2026-05-31T07:00:00Z", "31 May 9:00"},     // yesterday
        {"2027-01-05T08:00:00Z", "5 Jan 2027 9:00"}, // another year (+01:00 in winter)
    };
    for (const Case &c : cases)
        EXPECT_EQ(Schedule::relative(scheduleUtc(c.date), now, berlin), QString::fromLatin1(c.words)) << c.date;
}
