// The schedule card's edits and words on a draft: Once starts at the next
// full hour, Add Time, the cron round trip, the time field's end of the day,
// the unit menu and the summary line.

#include "EditorHarness.h"

#include "Watch/ScheduleEditing.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A moment in December 2026, UTC, handed to the calls as "now", so that results do not hang on the
// machine's clock or zone.
QDateTime scheduleAt(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone::utc());
}

} // namespace

TEST(ScheduleEditing, OnceStartsAtTheNextFullHourAndKeepsItsChoice)
{
    MonitorDraft draft;
    // 14:20 goes up to the next full hour, 15:00.
    ScheduleEditing::setMode(draft, ScheduleDraft::Mode::once, scheduleAt(17, 14, 20), QTimeZone::utc());
    ASSERT_TRUE(draft.schedule.once);
    EXPECT_EQ(*draft.schedule.once, (LocalDateTime{2026, 12, 17, 15, 0}));
    ScheduleEditing::setMode(draft, ScheduleDraft::Mode::repeating, scheduleAt(17, 16, 0), QTimeZone::utc());
    // On the way back to Once the first choice stands. It is not worked out anew from 18:00, even
    // though 15:00 has passed by then.
    ScheduleEditing::setMode(draft, ScheduleDraft::Mode::once, scheduleAt(17, 18, 0), QTimeZone::utc());
    EXPECT_EQ(*draft.schedule.once, (LocalDateTime{2026, 12, 17, 15, 0}));

    MonitorDraft late;
    // The next full hour after 23:40 is midnight, which has to carry the date over to the 18th as
    // well.
    ScheduleEditing::setMode(late, ScheduleDraft::Mode::once, scheduleAt(17, 23, 40), QTimeZone::utc());
    EXPECT_EQ(*late.schedule.once, (LocalDateTime{2026, 12, 18, 0, 0}));
    // In a zone an hour ahead the next full hour reads on its clock.
    MonitorDraft ahead;
    // The zone is 3600 seconds ahead of UTC: 14:20 UTC is 15:20 there, and the next full hour on
    // that clock is 16:00.
    ScheduleEditing::setMode(ahead, ScheduleDraft::Mode::once, scheduleAt(17, 14, 20), QTimeZone(3600));
    EXPECT_EQ(*ahead.schedule.once, (LocalDateTime{2026, 12, 17, 16, 0}));
}

TEST(ScheduleEditing, AddTimeAndRemove)
{
    MonitorDraft draft;
    // Cleared so that the first addTime starts from an empty list, where it gives 540, that is
    // 09:00.
    draft.schedule.times.clear();
    ScheduleEditing::addTime(draft);
    EXPECT_EQ(draft.schedule.times, (QList<int>{540}));
    // Each added time is an hour after the last, held at the end of the day: 1350 (22:30) gives
    // 1410 (23:30), then 1470 is cut to 1439 (23:59). A further one is 1439 again, so duplicates
    // are allowed.
    draft.schedule.times = {1350};
    ScheduleEditing::addTime(draft);
    ScheduleEditing::addTime(draft);
    ScheduleEditing::addTime(draft);
    EXPECT_EQ(draft.schedule.times, (QList<int>{1350, 1410, 1439, 1439}));
    draft.schedule.times = {540, 600, 660};
    // The argument is a position in the list, not a time: position 1 takes out 600.
    ScheduleEditing::removeTime(draft, 1);
    EXPECT_EQ(draft.schedule.times, (QList<int>{540, 660}));
}

TEST(ScheduleEditing, CronRoundTrip)
{
    MonitorDraft draft;
    draft.schedule.mode = ScheduleDraft::Mode::times;
    draft.schedule.days = {1, 3};
    // Minutes after midnight: 09:00 and 17:30.
    draft.schedule.times = {540, 1050};
    draft.schedule.cron = u"old text"_s;
    ScheduleEditing::toggleCron(draft);
    EXPECT_TRUE(draft.schedule.usesCron);
    // Switching to cron fills the field from the picked days and times, over the older text.
    EXPECT_EQ(draft.schedule.cron, draft.schedule.builtCron());
    EXPECT_NE(draft.schedule.cron, u"old text"_s);
    ScheduleEditing::toggleCron(draft);
    EXPECT_FALSE(draft.schedule.usesCron);
    EXPECT_EQ(draft.schedule.days, (QSet<int>{1, 3}));
    // Compared as sets, because the order of the times is not part of the round trip.
    EXPECT_EQ(QSet<int>(draft.schedule.times.cbegin(), draft.schedule.times.cend()), (QSet<int>{540, 1050}));

    // Cron text that picked days and times cannot show keeps them and the text.
    ScheduleEditing::toggleCron(draft);
    // 09:00 on the first of each month: a day of the month has no counterpart among picked
    // weekdays.
    draft.schedule.cron = u"0 9 1 * *"_s;
    ScheduleEditing::toggleCron(draft);
    EXPECT_FALSE(draft.schedule.usesCron);
    EXPECT_EQ(draft.schedule.days, (QSet<int>{1, 3}));
    EXPECT_EQ(draft.schedule.cron, u"0 9 1 * *"_s);
    // An empty cron field likewise.
    ScheduleEditing::toggleCron(draft);
    draft.schedule.cron.clear();
    ScheduleEditing::toggleCron(draft);
    EXPECT_EQ(draft.schedule.days, (QSet<int>{1, 3}));
}

TEST(ScheduleEditing, TheTimeFieldAndTheEndOfTheDay)
{
    // Picked as seconds after midnight UTC: 00:00 is 1440 where allowed.
    EXPECT_EQ(ScheduleEditing::minutesFromSeconds(0, true), 1440);
    // Where midnight cannot mean the end of a day, the same 0 seconds stay minute 0.
    EXPECT_EQ(ScheduleEditing::minutesFromSeconds(0, false), 0);
    // Whole days and odd seconds are dropped: 259230 seconds is three days and 30 seconds, so
    // minute 0, which is read as 1440 here.
    EXPECT_EQ(ScheduleEditing::minutesFromSeconds(86400 * 3 + 30, true), 1440);
    EXPECT_EQ(ScheduleEditing::minutesFromSeconds(23 * 3600 + 59 * 60, false), 1439);
    // The flag touches midnight alone: 34200 seconds are 570 minutes even with it set.
    EXPECT_EQ(ScheduleEditing::minutesFromSeconds(570 * 60, true), 570);
    EXPECT_EQ(ScheduleEditing::timeText(570), u"09:30"_s);
    EXPECT_EQ(ScheduleEditing::timeText(1440), u"00:00"_s);
    // "end" says whether midnight counts as the end of the day, and nullopt marks text that is
    // refused. A one-digit hour and a missing colon are accepted, a one-digit minute is not. 24:00
    // reads as 1440, while 24:01 lies past the day.
    const struct {
        const char16_t *text;
        bool end;
        std::optional<int> minutes;
    } cases[] = {
        {u"09:30", false, 570}, {u"9:30", false, 570}, {u"0930", false, 570}, {u"00:00", true, 1440},
        {u"00:00", false, 0},   {u"24:00", true, 1440}, {u"23:59", false, 1439}, {u"24:01", true, std::nullopt},
        {u"9:5", false, std::nullopt}, {u"ab:cd", false, std::nullopt}, {u"", false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScheduleEditing::minutesFromText(QString::fromUtf16(c.text), c.end), c.minutes)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(ScheduleEditing, UnitsDaysAndSummary)
{
    MonitorDraft draft;
    // A draft starts with three units on offer. Seconds join as a fourth when the draft already
    // uses them, so that its current unit can be shown.
    EXPECT_EQ(ScheduleEditing::unitOptions(draft).size(), 3);
    draft.unit = MonitorDraft::IntervalUnit::seconds;
    EXPECT_EQ(ScheduleEditing::unitOptions(draft).size(), 4);
    QStringList letters;
    for (int day : ScheduleEditing::dayOrder())
        letters.append(ScheduleEditing::dayLetter(day));
    // The letters repeat, T for two days and S for two, so the order is pinned down further by the
    // first day's full name.
    EXPECT_EQ(letters.join(QString()), u"MTWTFSS"_s);
    EXPECT_EQ(ScheduleEditing::dayName(ScheduleEditing::dayOrder().first()), u"Monday"_s);

    MonitorDraft limited;
    limited.schedule.limited = true;
    // Limited to certain days with none picked, the schedule could never run, so the summary
    // reports a problem.
    limited.schedule.days.clear();
    EXPECT_EQ(ScheduleEditing::summary(limited, scheduleAt(17, 14, 20), QTimeZone::utc()).problem, u"Pick at least one day."_s);

    MonitorDraft once;
    once.schedule.mode = ScheduleDraft::Mode::once;
    // 09:00 is earlier on the same day than the 14:20 passed as now, so the choice has passed;
    // 15:00 below is still to come.
    once.schedule.once = LocalDateTime{2026, 12, 17, 9, 0};
    EXPECT_EQ(ScheduleEditing::summary(once, scheduleAt(17, 14, 20), QTimeZone::utc()).next,
              u"That time has passed: pick one to come."_s);
    once.schedule.once = LocalDateTime{2026, 12, 17, 15, 0};
    const QString next = ScheduleEditing::summary(once, scheduleAt(17, 14, 20), QTimeZone::utc()).next;
    EXPECT_TRUE(next.startsWith(u"Next: "_s));
    // The middle dot parts one upcoming run from the next, and a Once schedule has a single run.
    EXPECT_FALSE(next.contains(u"\u00B7"_s));

    MonitorDraft paused;
    paused.paused = true;
    const auto summary = ScheduleEditing::summary(paused, scheduleAt(17, 14, 20), QTimeZone::utc());
    EXPECT_EQ(summary.next, u"Paused: nothing runs until you turn it back on."_s);
    // Pausing replaces the line about the next run, but the schedule itself is still described.
    EXPECT_FALSE(summary.description.isEmpty());
    EXPECT_EQ(ScheduleEditing::activeDetail(true), u"Paused: it keeps its alerts and history, and checks nothing."_s);

    MonitorDraft every;
    const QString three = ScheduleEditing::summary(every, scheduleAt(17, 14, 20), QTimeZone::utc()).next;
    // Two dots part three upcoming runs.
    EXPECT_EQ(three.count(u"\u00B7"_s), 2) << three.toStdString();
}

TEST(ScheduleEditing, TheModelsScheduleCard)
{
    EditorHarness h;
    MonitorEditorModel editor(h.services());
    ASSERT_TRUE(editor.openNew(u"fakesql.custom-sql"_s, {}, u"SELECT 1"_s));
    editor.schedule()->setScheduleMode(u"once"_s);
    EXPECT_EQ(editor.schedule()->onceDate(), u"2026-12-17"_s);
    // The card follows the same full-hour rule as above, counted from the time the harness
    // supplies.
    EXPECT_EQ(editor.schedule()->onceTime(), u"15:00"_s);
    editor.schedule()->setOnceTime(u"16:45"_s);
    // Date and time are set one after the other, and each setter has to leave the other half
    // alone. The file text shows both together.
    editor.schedule()->setOnceDate(u"2027-01-02"_s);
    EXPECT_EQ(editor.current().fileText().contains(u"-- once: 2027-01-02 16:45"_s), true);
    editor.schedule()->setScheduleMode(u"times"_s);
    editor.schedule()->addTime();
    // The draft already holds 09:00, so the added time is an hour later.
    EXPECT_EQ(editor.schedule()->times(), (QStringList{u"09:00"_s, u"10:00"_s}));
    editor.schedule()->setTime(1, u"17:30"_s);
    editor.schedule()->toggleDay(1);
    // Switching day 1 off leaves 2 to 5, so the days started as 1 to 5.
    EXPECT_EQ(editor.schedule()->days(), (QVariantList{2, 3, 4, 5}));
    editor.schedule()->setActive(false);
    EXPECT_EQ(editor.schedule()->summaryNext(), u"Paused: nothing runs until you turn it back on."_s);
    editor.schedule()->setScheduleMode(u"repeating"_s);
    editor.schedule()->setLimited(true);
    // For the end of the window midnight is the close of the day: it is stored as 1440, since 0
    // would put the end before the start, and shown as 00:00 again.
    editor.schedule()->setWindowEnd(u"00:00"_s);
    EXPECT_EQ(editor.draft().schedule.end, 1440);
    EXPECT_EQ(editor.schedule()->windowEnd(), u"00:00"_s);
}
