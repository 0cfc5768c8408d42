// The initial values that records of the watch engine and the alerts start
// with when built without them.

#include "Alerts/WatchAlert.h"
#include "ItemsTestSupport.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ScheduleDraft.h"
#include "Watch/ValidationRules.h"
#include "Watch/WatchScheduler.h"
#include "Watch/WatchStateStore.h"

#include <gtest/gtest.h>

namespace {

// The expected default for both draft types, kept apart from them so that a changed default is
// noticed.
const QSet<int> weekdays{1, 2, 3, 4, 5};

TEST(CoreDefaults, BlankMonitorDraft)
{
    const MonitorDraft draft;
    // Goes through pointers, so the draft's own fields are checked without copying them.
    for (const QString *text : {&draft.name, &draft.warehouse, &draft.database, &draft.schema, &draft.sql,
                                &draft.keyColumns, &draft.title, &draft.agentFolder})
        EXPECT_TRUE(text->isEmpty());
    EXPECT_EQ(draft.connection, std::nullopt);
    EXPECT_EQ(draft.icon, std::nullopt);
    EXPECT_EQ(draft.originalBody, std::nullopt);
    EXPECT_EQ(draft.alert.kind, AlertRule::Kind::newRows);
    // Read together with the unit on the next line: a blank monitor runs every 15 minutes.
    EXPECT_EQ(draft.every, 15);
    EXPECT_EQ(draft.unit, MonitorDraft::IntervalUnit::minutes);
    // Compares with a fresh schedule; the values themselves are pinned in the next test.
    EXPECT_EQ(draft.schedule, ScheduleDraft());
    EXPECT_FALSE(draft.paused);
    EXPECT_EQ(draft.sound, u"Glass"_qs);
    EXPECT_TRUE(draft.agents.isEmpty());
    EXPECT_TRUE(draft.preserved.isEmpty());
    EXPECT_TRUE(draft.headerExtras.isEmpty());
    EXPECT_EQ(draft.kind, u"snowflake.custom-sql"_qs);
}

TEST(CoreDefaults, BlankScheduleDraftRepeatsOnWeekdaysFromNineToSix)
{
    const ScheduleDraft draft;
    EXPECT_EQ(draft.mode, ScheduleDraft::Mode::repeating);
    // The days and hours below are filled in even though the limit is off, so they are starting
    // values and not a sign that a window applies.
    EXPECT_FALSE(draft.limited);
    EXPECT_EQ(draft.days, weekdays);
    // Times are minutes after midnight: 9 × 60 = 540 and 18 × 60 = 1080.
    EXPECT_EQ(draft.start, 540);
    EXPECT_EQ(draft.end, 1080);
    EXPECT_EQ(draft.times, QList<int>{540});
    EXPECT_FALSE(draft.usesCron);
    EXPECT_TRUE(draft.cron.isEmpty());
    EXPECT_EQ(draft.once, std::nullopt);
}

TEST(CoreDefaults, EachDraftHoldsItsOwnDays)
{
    // Changes the days of two drafts, one directly and one through a monitor, then builds new
    // ones. If drafts shared one default set, these edits would show up in later drafts.
    ScheduleDraft changed;
    changed.days.insert(6);
    changed.days.remove(1);
    MonitorDraft monitor;
    monitor.schedule.days.clear();
    EXPECT_EQ(ScheduleDraft().days, weekdays);
    EXPECT_EQ(MonitorDraft().schedule.days, weekdays);
}

TEST(CoreDefaults, OtherWatchRecords)
{
    const ValidationRule rule;
    EXPECT_TRUE(rule.table.isEmpty());
    EXPECT_TRUE(rule.column.isEmpty());
    EXPECT_EQ(rule.condition, ValidationRule::Condition::isNull);
    EXPECT_TRUE(rule.value.isEmpty());

    // No breach verdict is distinct from "not breached".
    const WatchState state;
    // The value has three states, so code must test for its presence before reading it as true or
    // false.
    EXPECT_EQ(state.breached, std::nullopt);

    // A new scheduler is running, not paused, but has nothing to run until entries are added.
    const WatchScheduler scheduler(QTimeZone::utc());
    EXPECT_FALSE(scheduler.isPaused());
    EXPECT_TRUE(scheduler.entries().isEmpty());

    const WatchAlert alert;
    EXPECT_EQ(alert.kind, std::nullopt);
    EXPECT_EQ(alert.connector, std::nullopt);
    EXPECT_EQ(alert.noun, std::nullopt);
}

} // namespace
