/*
 * Tests the editable form of a schedule: opening an existing schedule as a draft, turning a draft
 * into header text, and building a schedule from it or failing with a sentence fit to show. Set
 * times and raw cron text are two views of the same mode, and a good part of the cases decide
 * which view can show a given expression. Schedules for comparison come from the real header
 * parser, so these tests also depend on its behaviour.
 */
#include "Watch/ScheduleDraft.h"

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

namespace {

// Only the at value is passed. Text the parser refuses throws out of the helper and fails the
// calling test.
Schedule atSchedule(const char *at)
{
    return Schedule::parse(std::nullopt, std::nullopt, QString::fromLatin1(at), std::nullopt).schedule;
}

// Returns the sentence from building the draft, or a marker on success. The default interval is
// valid, so cases about days, times or dates cannot fail because of it.
std::string failure(const ScheduleDraft &draft, const QString &every = QStringLiteral("15m"))
{
    try {
        draft.schedule(every);
    } catch (const ScheduleError &error) {
        return error.message().toStdString();
    }
    return "(built)";
}

} // namespace

TEST(ScheduleDraft, NewDraftIsARepeatingScheduleWithoutWindow)
{
    const ScheduleDraft draft;
    EXPECT_EQ(draft.header(), ScheduleDraft::Header{});
    // The interval is not part of the draft but is handed in when building: "5m" becomes 300
    // seconds. That is why a schedule of 300 seconds opens as a draft equal to a new one.
    EXPECT_EQ(draft.schedule(QStringLiteral("5m")), Schedule::every(300));
    EXPECT_EQ(ScheduleDraft::fromSchedule(Schedule::every(300)), draft);
    EXPECT_EQ(ScheduleDraft::modeFromRawValue(u"times"), ScheduleDraft::Mode::times);
    EXPECT_EQ(ScheduleDraft::modeFromRawValue(u"Times"), std::nullopt);
    EXPECT_EQ(ScheduleDraft::title(ScheduleDraft::Mode::times), QStringLiteral("At set times"));
}

TEST(ScheduleDraft, OpensSchedules)
{
    // Window times are minutes after midnight, so 60 and 120 are 01:00 and 02:00. In the header
    // Sunday comes last although it is stored as 0.
    const ScheduleDraft limited = ScheduleDraft::fromSchedule(Schedule::every(600, ActiveWindow{{0, 6}, 60, 120}));
    EXPECT_TRUE(limited.limited);
    EXPECT_EQ(limited.days, (QSet<int>{0, 6}));
    EXPECT_EQ(limited.header().active, QStringLiteral("sat,sun 01:00-02:00"));

    const ScheduleDraft set = ScheduleDraft::fromSchedule(atSchedule("0 9,17 * * mon-fri"));
    EXPECT_EQ(set.mode, ScheduleDraft::Mode::times);
    EXPECT_FALSE(set.usesCron);
    EXPECT_EQ(set.days, (QSet<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(set.times, (QList<int>{540, 1020}));
    // The cron text is filled in even when set times can show the schedule, so both views describe
    // the same runs.
    EXPECT_EQ(set.cron, QStringLiteral("0 9,17 * * mon-fri"));
    EXPECT_EQ(set.header().at, QStringLiteral("0 9,17 * * mon-fri"));

    const ScheduleDraft once = ScheduleDraft::fromSchedule(Schedule::once(LocalDateTime{2026, 10, 1, 9, 0}));
    EXPECT_EQ(once.mode, ScheduleDraft::Mode::once);
    EXPECT_EQ(once.header().once, QStringLiteral("2026-10-01 09:00"));
}

TEST(ScheduleDraft, CronThatSetTimesCannotShowStaysCron)
{
    const char *cases[] = {
        "0,30 9 * * *",               // several minutes
        "0 * * * *",                  // every hour
        "0 9 1 * *",                  // a day of the month
        "0 9 * 1 *",                  // a month
        "0 0-8 * * *",                // nine times
        "0 9 * * mon; 0 10 * * tue",  // different weekdays
        "0 9 1-31 * mon",             // any day: either day field may match
    };
    for (const char *at : cases) {
        // When the set times cannot show the expression, the day and time fields do not hold a
        // partial reading of it. They get no days and 09:00 in each case, and the cron text alone
        // carries the schedule.
        const ScheduleDraft draft = ScheduleDraft::fromSchedule(atSchedule(at));
        EXPECT_TRUE(draft.usesCron) << at;
        EXPECT_TRUE(draft.days.isEmpty()) << at;
        EXPECT_EQ(draft.times, QList<int>{540}) << at;
        EXPECT_EQ(draft.cron, QString::fromLatin1(at)) << at;
    }
    // Two expressions still fit the set times when each has one minute and their days agree: 09:00
    // is 540 and 12:30 is 750. Rejoining them puts a blank after the semicolon, so the text
    // differs from the input.
    const ScheduleDraft two = ScheduleDraft::fromSchedule(atSchedule("0 9 * * *;30 12 * * *"));
    EXPECT_FALSE(two.usesCron);
    EXPECT_TRUE(two.days.isEmpty());
    EXPECT_EQ(two.times, (QList<int>{540, 750}));
    EXPECT_EQ(two.cron, QStringLiteral("0 9 * * *; 30 12 * * *"));
}

TEST(ScheduleDraft, BuildsCronText)
{
    ScheduleDraft draft;
    draft.mode = ScheduleDraft::Mode::times;
    // The times are unsorted and hold a duplicate. They share minute 0, so they merge into one
    // expression with hours 9 and 17. The weekdays come from the new draft's default days.
    draft.times = {1020, 540, 540};
    EXPECT_EQ(draft.builtCron(), QStringLiteral("0 9,17 * * mon-fri"));

    draft.days = {};
    // 08:30 and 12:00 need separate expressions, because a single "0,30 8,12" would run at four
    // times. The groups are ordered by minute, which puts 12:00 ahead of 08:30.
    draft.times = {510, 720};
    EXPECT_EQ(draft.builtCron(), QStringLiteral("0 12 * * *; 30 8 * * *"));

    draft.times = {540, 570};
    const QString noDays = draft.builtCron();
    // No days and all seven days both mean every day and must write the same "*".
    draft.days = ActiveWindow::everyDay();
    EXPECT_EQ(draft.builtCron(), noDays);
    EXPECT_EQ(noDays, QStringLiteral("0 9 * * *; 30 9 * * *"));
    // In this mode the interval is not read, so an empty one does no harm.
    EXPECT_EQ(draft.schedule(QString()), atSchedule("0 9 * * *; 30 9 * * *"));

    draft.times = {};
    EXPECT_EQ(draft.builtCron(), QString());
}

TEST(ScheduleDraft, ChecksBeforeReading)
{
    ScheduleDraft noDay;
    noDay.limited = true;
    // An empty day set is refused for a limited interval, whereas set times take it as every day.
    noDay.days = {};
    EXPECT_EQ(failure(noDay), "Pick at least one day.");

    ScheduleDraft blankCron;
    blankCron.mode = ScheduleDraft::Mode::times;
    blankCron.usesCron = true;
    // Blanks are trimmed before the check, so this counts as nothing typed. The same trimming
    // applies to the header value below.
    blankCron.cron = QStringLiteral(" \t ");
    EXPECT_EQ(failure(blankCron), "Type a cron expression, such as 0 9 * * wed.");
    blankCron.cron = QStringLiteral("  0 9 * * wed\t");
    EXPECT_EQ(blankCron.header().at, QStringLiteral("0 9 * * wed"));
    EXPECT_EQ(failure(blankCron), "(built)");

    ScheduleDraft noTime;
    noTime.mode = ScheduleDraft::Mode::times;
    noTime.times = {};
    EXPECT_EQ(failure(noTime), "Add a time for it to check at.");

    ScheduleDraft noDate;
    // A new draft has no date, so choosing this mode alone is not enough to build a schedule.
    noDate.mode = ScheduleDraft::Mode::once;
    EXPECT_EQ(noDate.header().once, QString());
    EXPECT_EQ(failure(noDate), "Pick the date and time to check.");
}

TEST(ScheduleDraft, ParseFailuresBecomeSentences)
{
    ScheduleDraft cron;
    cron.mode = ScheduleDraft::Mode::times;
    cron.usesCron = true;
    cron.cron = QStringLiteral("0 9 * *");
    // The parser's reason is shown without the key and the quoted value, as the form already shows
    // which field is meant.
    EXPECT_EQ(failure(cron), "Cron has 5 fields (minute, hour, day of the month, month, day of the week); this has 4.");

    ScheduleDraft window;
    window.limited = true;
    window.start = 600;
    window.end = 600;
    EXPECT_EQ(failure(window), "The window starts and ends at the same time.");

    // The interval's own error is the whole sentence.
    EXPECT_EQ(failure(ScheduleDraft(), QStringLiteral("10s")), "Invalid every \"10s\": the minimum is 30s");

    ScheduleDraft once;
    once.mode = ScheduleDraft::Mode::once;
    // 2026 is not a leap year, so the date does not exist. The parser's reason starts in lower
    // case without a full stop, and the draft turns it into a sentence.
    once.once = LocalDateTime{2026, 2, 29, 9, 0};
    EXPECT_EQ(failure(once), "Use a date and a time, e.g. 2026-10-01 09:00.");
}
