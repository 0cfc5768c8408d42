/*
 * Checks how a task's due day and optional moment are read, placed relative to now and put into
 * words, and how the window of days is read and named. The current time and the time zone are
 * passed in, so the results don't hang on the machine's clock.
 */
#include "Connectors/ItemFields.h"
#include "Connectors/TaskDue.h"
#include "ItemsTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone utcZone = QTimeZone::utc();

// Days are in March 2024, in UTC: at(9, 23, 30) is 23:30 on the 9th.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), utcZone);
}

TEST(TaskDue, ReadsTheDayOrTheMomentsDay)
{
    // Text around the date is dropped. If no date is found, the day comes from the moment.
    EXPECT_EQ(TaskDue::from(u"2024-03-09T00:00:00Z"_qs, std::nullopt, utcZone), (TaskDue{u"2024-03-09"_qs, {}}));
    EXPECT_EQ(TaskDue::from(u"TT2024-03-09"_qs, std::nullopt, utcZone), (TaskDue{u"2024-03-09"_qs, {}}));
    EXPECT_EQ(TaskDue::from(u"soon"_qs, at(9, 23, 30), utcZone), (TaskDue{u"2024-03-09"_qs, at(9, 23, 30)}));
    // 23:30 UTC is already the next day two hours east.
    EXPECT_EQ(TaskDue::from(std::nullopt, at(9, 23, 30), QTimeZone(7200))->day, u"2024-03-10"_qs);
    // February 2024 has 29 days, so this is no date, and there is no moment to fall back on.
    EXPECT_EQ(TaskDue::from(u"2024-02-30"_qs, std::nullopt, utcZone), std::nullopt);
    EXPECT_EQ(TaskDue::from(std::nullopt, std::nullopt, utcZone), std::nullopt);
}

TEST(TaskDue, ReadsSavedFields)
{
    // Spaces around the day are ignored.
    const SavedFields fields({{u"DUE_ON"_qs, u" 2024-03-10 "_qs}, {u"DUE_AT"_qs, u"2024-03-10 08:15:00"_qs}});
    EXPECT_EQ(TaskDue::from(fields, utcZone), (TaskDue{u"2024-03-10"_qs, at(10, 8, 15)}));
    // The text "NULL" counts as no day, so the moment decides: 1710000000 seconds after the epoch
    // is 16:00 UTC on 9 March 2024.
    const SavedFields momentOnly({{u"DUE_ON"_qs, u"NULL"_qs}, {u"DUE_AT"_qs, u"1710000000"_qs}});
    EXPECT_EQ(TaskDue::from(momentOnly, utcZone)->day, u"2024-03-09"_qs);
}

TEST(TaskDue, TextsRelativeToNow)
{
    const QDateTime now = at(9, 10);
    struct Case {
        TaskDue due;
        TaskDue::Standing standing;
        QString text;
    };
    // With a moment, a task can be overdue on its own day: 09:00 has passed at 10:00. With a day
    // alone it stays due until the day is over. Overdue tasks from earlier days are shown without
    // their time. Text that is no date still gets a standing, in line with sorting it against
    // "2024-03-09": "someday" comes after, "1999" before.
    const QList<Case> cases{
        {{u"2024-03-09"_qs, at(9, 9)}, TaskDue::Standing::overdue, u"Overdue, today 09:00"_qs},
        {{u"2024-03-09"_qs, at(9, 11)}, TaskDue::Standing::today, u"Today 11:00"_qs},
        {{u"2024-03-09"_qs, std::nullopt}, TaskDue::Standing::today, u"Today"_qs},
        {{u"2024-03-10"_qs, at(10, 8, 15)}, TaskDue::Standing::tomorrow, u"Tomorrow 08:15"_qs},
        {{u"2024-03-12"_qs, std::nullopt}, TaskDue::Standing::later, u"Tue 12 Mar"_qs},
        {{u"2024-03-12"_qs, at(12, 7, 5)}, TaskDue::Standing::later, u"Tue 12 Mar 07:05"_qs},
        {{u"2024-03-01"_qs, at(1, 8)}, TaskDue::Standing::overdue, u"Overdue, Fri 1 Mar"_qs},
        {{u"someday"_qs, std::nullopt}, TaskDue::Standing::later, u"someday"_qs},
        {{u"1999"_qs, std::nullopt}, TaskDue::Standing::overdue, u"Overdue, 1999"_qs},
    };
    for (const Case &each : cases) {
        EXPECT_EQ(each.due.standing(now, utcZone), each.standing) << each.text.toStdString();
        EXPECT_EQ(each.due.text(now, utcZone), each.text);
    }
}

TEST(TaskDue, TomorrowIsTheNextCalendarDayAcrossDaylightSaving)
{
    const QTimeZone berlin("Europe/Berlin");
    // Stops here if the system has no data for this zone, as the dates below would mean nothing.
    ASSERT_TRUE(berlin.isValid());
    // Clocks go forward on 31 March 2024 (a 23-hour day) and back on 27 October (25 hours).
    const QDateTime beforeSpring(QDate(2024, 3, 30), QTime(0, 30), berlin);
    EXPECT_EQ(TaskDue::dayAfter(beforeSpring, 1, berlin), u"2024-03-31"_qs);
    EXPECT_EQ(TaskDue::dayAfter(beforeSpring, 2, berlin), u"2024-04-01"_qs);
    const QDateTime lateOnShortDay(QDate(2024, 3, 31), QTime(23, 30), berlin);
    EXPECT_EQ(TaskDue::dayAfter(lateOnShortDay, 1, berlin), u"2024-04-01"_qs);
    // Adding 24 hours would give 23:10 on the same 27 October, so the step has to be made in
    // calendar days.
    const QDateTime earlyOnLongDay(QDate(2024, 10, 27), QTime(0, 10), berlin);
    EXPECT_EQ(TaskDue::dayAfter(earlyOnLongDay, 1, berlin), u"2024-10-28"_qs);
    EXPECT_EQ(TaskDue::dayAfter(earlyOnLongDay, 0, berlin), u"2024-10-27"_qs);

    const TaskDue due{u"2024-04-01"_qs, std::nullopt};
    EXPECT_EQ(due.standing(lateOnShortDay, berlin), TaskDue::Standing::tomorrow);
}

TEST(DueWindow, ReadsDaysFromZeroToFourteen)
{
    // Without a value the window is one day.
    EXPECT_EQ(DueWindow::days<SampleConnectorError>(std::nullopt), 1);
    EXPECT_EQ(DueWindow::days<SampleConnectorError>(u"0d"_qs), 0);
    EXPECT_EQ(DueWindow::days<SampleConnectorError>(u"14D"_qs), 14);
    EXPECT_EQ(DueWindow::days<SampleConnectorError>(u"3d"_qs), 3);
    // Refused are numbers out of range, a missing number or unit, and any space or decimal point.
    // The message repeats the value as given.
    for (const QString &value : {u"15d"_qs, u"-1d"_qs, u"d"_qs, u"3"_qs, u"3 days"_qs, u" 3d"_qs, u"3.0d"_qs})
        EXPECT_EQ(invalidMessage([&] { DueWindow::days<SampleConnectorError>(value); }),
                  u"within:"_qs + value + u" is not a number of days from 0d (today) to 14d, like within:1d."_qs);
}

TEST(DueWindow, NamesTheWindow)
{
    // Windows of 0 and 1 days have wording of their own; the count appears from 2 on.
    EXPECT_EQ(DueWindow::text(0), u"Overdue or due today"_qs);
    EXPECT_EQ(DueWindow::text(1), u"Overdue, today or tomorrow"_qs);
    EXPECT_EQ(DueWindow::text(2), u"Overdue or due within 2 days"_qs);
    EXPECT_EQ(DueWindow::text(7), u"Overdue or due within 7 days"_qs);
}

} // namespace
