// The scheduler on a clock that only moves when the test moves it.

#include "SQL/SnowflakeSQLAPIClient.h"
#include "Support/Clock.h"
#include "Support/Text.h"
#include "Support/URLError.h"
#include "Watch/WatchScheduler.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a UTC time in March 2026. The day defaults to the 2nd, a Monday, so weekday windows are
// open unless a test picks another day; day 3 is the Tuesday after.
QDateTime schedulerTime(int hour, int minute, int second = 0, int day = 2)
{
    // 2 March 2026 is a Monday.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

Schedule every(double seconds) { return Schedule::every(seconds); }

// The window's bounds are minutes after midnight, so 9 * 60 is 09:00 and 17 * 60 is 17:00. The end
// is exclusive: a run that falls due at exactly 17:00 is outside.
Schedule officeHours(double seconds)
{
    return Schedule::every(seconds, ActiveWindow{ActiveWindow::weekdays(), 9 * 60, 17 * 60});
}

Schedule cron(const QString &text) { return Schedule::cron({CronExpression::parse(text)}); }

// Each test gets a fresh fixture, so the clock starts at 10:07:12 on Monday with an empty
// scheduler. The start lies off every slot the tests use, which keeps "due at once" (10:07:12)
// distinct from "due at the next slot" (10:15 for 900 seconds).
struct Scheduler : ::testing::Test {
    FixedClock clock{schedulerTime(10, 7, 12)};
    WatchScheduler scheduler{QTimeZone::utc()};

    QDateTime now() const { return clock.now(); }
    // The limit caps how many monitors run at the same time, not how many one call returns: with
    // two still running, take() has room for one more. What is taken keeps running, and holding
    // its place, until finish() is called for it.
    QStringList take(qsizetype limit = 3) { return scheduler.takeDue(now(), limit); }
    // Passes on the scheduler's answer, which the tests expect to be false just for a listed
    // monitor's first transient failure, when a quiet retry follows. The optional wake time
    // matters to a success only.
    bool finish(const QString &id, WatchScheduler::Completion completion = WatchScheduler::Completion::success,
                std::optional<QDateTime> wake = std::nullopt)
    {
        return scheduler.finish(id, now(), completion, wake);
    }
};

TEST_F(Scheduler, NewIntervalMonitorsRunAtOnceInsideTheirWindow)
{
    // 07:30 is before the office window opens and before the cron slot, so only the monitor
    // without a window is due at once.
    clock.set(schedulerTime(7, 30));
    scheduler.sync({{u"plain.sql"_s, every(900)}, {u"office.sql"_s, officeHours(900)}, {u"cron.sql"_s, cron(u"0 9 * * *"_s)}},
                   now());
    EXPECT_EQ(scheduler.nextDue(u"plain.sql"_s), now());
    EXPECT_EQ(scheduler.nextDue(u"office.sql"_s), schedulerTime(9, 0));
    EXPECT_EQ(scheduler.nextDue(u"cron.sql"_s), schedulerTime(9, 0));
    EXPECT_EQ(take(), QStringList{u"plain.sql"_s});

    clock.set(schedulerTime(9, 0));
    // Both fell due at 09:00, so the id decides the order. plain.sql is still running and holds
    // one of the three places, which leaves exactly two.
    EXPECT_EQ(take(), (QStringList{u"cron.sql"_s, u"office.sql"_s}));

    // A second, empty scheduler is needed because office.sql is already known to the first, and
    // only a new entry starts at once.
    WatchScheduler inside{QTimeZone::utc()};
    inside.sync({{u"office.sql"_s, officeHours(900)}}, schedulerTime(12, 0));
    EXPECT_EQ(inside.nextDue(u"office.sql"_s), schedulerTime(12, 0));
}

TEST_F(Scheduler, IntervalRunsAlignToWholeMultiplesOfTheInterval)
{
    scheduler.sync({{u"a.sql"_s, every(900)}}, now());
    ASSERT_EQ(take(), QStringList{u"a.sql"_s});
    EXPECT_TRUE(finish(u"a.sql"_s));
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), schedulerTime(10, 15));

    clock.set(schedulerTime(10, 15));
    ASSERT_EQ(take(), QStringList{u"a.sql"_s});
    finish(u"a.sql"_s);
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), schedulerTime(10, 30));

    EXPECT_EQ(WatchScheduler::aligned(schedulerTime(10, 7, 12), 900), schedulerTime(10, 15));
    // A time already on a slot gives the following slot, never itself. Otherwise a monitor
    // finishing at exactly 10:15 would be due again immediately.
    EXPECT_EQ(WatchScheduler::aligned(schedulerTime(10, 15), 900), schedulerTime(10, 30));
    EXPECT_EQ(WatchScheduler::aligned(schedulerTime(10, 7, 12), 3600), schedulerTime(11, 0));
    EXPECT_EQ(WatchScheduler::aligned(schedulerTime(10, 7, 12).addMSecs(500), 30), schedulerTime(10, 7, 30));
    // An interval not exact in binary still moves on from a run it produced.
    QDateTime run = schedulerTime(10, 0);
    // The interval is a hair above 3960 seconds, so dividing a slot by it can round to just under
    // a whole number and give the same slot again. The walk feeds each result back in to show that
    // it keeps moving.
    for (int i = 0; i < 400; ++i) {
        const QDateTime next = WatchScheduler::aligned(run, 3960.0000000000005);
        ASSERT_GT(next, run) << i;
        // The first step only goes from 10:00 to the nearest slot, so its length may be shorter.
        // From the second step on, both ends are slots and the gap must be 66 minutes to the
        // millisecond.
        if (i > 0) {
            ASSERT_EQ(run.msecsTo(next), 3'960'000) << i;
        }
        run = next;
    }
}

TEST_F(Scheduler, APassedOneOffNeverRunsUnlessRequested)
{
    // The one-off was for 1 March and the clock says 2 March, so it gets no due time at all. It
    // stays known to the scheduler, though, which lets makeDue() run it below.
    scheduler.sync({{u"once.sql"_s, Schedule::once(LocalDateTime{2026, 3, 1, 9, 0})}}, now());
    EXPECT_FALSE(scheduler.isScheduled(u"once.sql"_s));
    EXPECT_EQ(scheduler.nextDue(u"once.sql"_s), std::nullopt);
    clock.advance(86400 * 30);
    EXPECT_TRUE(take().isEmpty());

    scheduler.makeDue(u"once.sql"_s, now());
    EXPECT_EQ(take(), QStringList{u"once.sql"_s});
    EXPECT_TRUE(scheduler.isRunning(u"once.sql"_s));
    finish(u"once.sql"_s);
    // The request bought one run. Finishing computes the next time from the schedule again, and a
    // passed one-off has none.
    EXPECT_FALSE(scheduler.isScheduled(u"once.sql"_s));
    EXPECT_FALSE(scheduler.isScheduled(u"unknown.sql"_s));
    EXPECT_FALSE(scheduler.isRunning(u"unknown.sql"_s));
}

TEST_F(Scheduler, ANewScheduleOfARunningMonitorTakesEffectWhenItFinishes)
{
    scheduler.sync({{u"a.sql"_s, every(900)}, {u"b.sql"_s, every(900)}}, now());
    // A limit of one leaves a.sql running and b.sql waiting, so the next sync meets the same
    // change of schedule in both states.
    ASSERT_EQ(take(1), QStringList{u"a.sql"_s});
    scheduler.sync({{u"a.sql"_s, every(3600)}, {u"b.sql"_s, every(3600)}}, now());
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), now()); // kept while running
    // b.sql is not new, so a changed interval does not make it run at once: it moves to the next
    // hourly slot, even though it was already due at 10:07:12.
    EXPECT_EQ(scheduler.nextDue(u"b.sql"_s), schedulerTime(11, 0));
    finish(u"a.sql"_s);
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), schedulerTime(11, 0));
}

TEST_F(Scheduler, AMonitorRemovedWhileRunningIsDroppedWhenItFinishes)
{
    scheduler.sync({{u"a.sql"_s, every(900)}, {u"b.sql"_s, every(900)}}, now());
    ASSERT_EQ(take(), (QStringList{u"a.sql"_s, u"b.sql"_s}));
    scheduler.sync({}, now());
    // Running entries outlive their removal from the list, because they must still count against
    // the limit and finish() must find them. They are marked as orphans instead.
    EXPECT_EQ(scheduler.entries().size(), 2);
    EXPECT_TRUE(scheduler.entries()[u"a.sql"_s].isOrphan);
    scheduler.makeAllDue(now());
    EXPECT_TRUE(take().isEmpty());
    // A transient failure would normally be retried after 30 seconds with a result of false. An
    // orphan gets no retry: it is dropped and the result is true.
    EXPECT_TRUE(finish(u"a.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_FALSE(scheduler.entries().contains(u"a.sql"_s));

    // Listed again before it finishes, it carries on as an ordinary entry.
    scheduler.sync({{u"b.sql"_s, every(900)}}, now());
    EXPECT_FALSE(scheduler.entries()[u"b.sql"_s].isOrphan);
    EXPECT_TRUE(scheduler.isRunning(u"b.sql"_s));
    finish(u"b.sql"_s);
    EXPECT_EQ(scheduler.nextDue(u"b.sql"_s), schedulerTime(10, 15));
    // Finishing an id the scheduler has never seen is harmless and gives true.
    EXPECT_TRUE(finish(u"never-listed.sql"_s));
}

TEST_F(Scheduler, ThrottlesBackOffDoublingToACap)
{
    scheduler.sync({{u"a.sql"_s, every(900)}}, now());
    // The wait is 60 seconds doubled for each throttle in a row: 60, 120, 240, 480, and then 960,
    // which is cut to 900. It counts from the moment of finishing and is not aligned to a slot, so
    // the first retry is at 10:08:12.
    const QList<qint64> waits{60, 120, 240, 480, 900, 900};
    for (qint64 wait : waits) {
        ASSERT_EQ(take(), QStringList{u"a.sql"_s});
        EXPECT_TRUE(finish(u"a.sql"_s, WatchScheduler::Completion::throttled));
        EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), now().addSecs(wait));
        clock.advance(wait);
    }
    EXPECT_EQ(scheduler.entries()[u"a.sql"_s].throttleStreak, 6);
    ASSERT_EQ(take(), QStringList{u"a.sql"_s});
    // Any other ending breaks the streak, here an ordinary failure. The next throttle therefore
    // starts again at 60 seconds instead of staying at 900.
    finish(u"a.sql"_s, WatchScheduler::Completion::failure);
    EXPECT_EQ(scheduler.entries()[u"a.sql"_s].throttleStreak, 0);
    clock.set(*scheduler.nextDue(u"a.sql"_s));
    ASSERT_EQ(take(), QStringList{u"a.sql"_s});
    finish(u"a.sql"_s, WatchScheduler::Completion::throttled);
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), now().addSecs(60));
}

TEST_F(Scheduler, TheFirstTransientFailureRetriesQuietlyAndTheSecondWaitsForTheSchedule)
{
    scheduler.sync({{u"hourly.sql"_s, every(3600)},
                    {u"minutely.sql"_s, cron(u"* * * * *"_s)},
                    {u"once.sql"_s, Schedule::once(LocalDateTime{2026, 3, 2, 10, 7})}},
                   now());
    // 10:07 has already passed at 10:07:12, so the one-off needs a request to run. The cron
    // monitor waits for 10:08, which is why it is taken in a second step.
    scheduler.makeDue(u"once.sql"_s, now());
    ASSERT_EQ(take(), (QStringList{u"hourly.sql"_s, u"once.sql"_s}));
    clock.set(schedulerTime(10, 8));
    ASSERT_EQ(take(), QStringList{u"minutely.sql"_s});

    const QDateTime failedAt = now();
    EXPECT_FALSE(finish(u"hourly.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_FALSE(finish(u"minutely.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_FALSE(finish(u"once.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_EQ(scheduler.nextDue(u"hourly.sql"_s), failedAt.addSecs(30));
    // The retry is 30 seconds after the failure, at 10:08:30, which comes before the cron
    // monitor's own next slot at 10:09.
    EXPECT_EQ(scheduler.nextDue(u"minutely.sql"_s), failedAt.addSecs(30));
    EXPECT_EQ(scheduler.nextDue(u"once.sql"_s), failedAt.addSecs(30));

    clock.advance(30);
    ASSERT_EQ(take(), (QStringList{u"hourly.sql"_s, u"minutely.sql"_s, u"once.sql"_s}));
    EXPECT_TRUE(finish(u"hourly.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_TRUE(finish(u"minutely.sql"_s, WatchScheduler::Completion::transient));
    EXPECT_TRUE(finish(u"once.sql"_s, WatchScheduler::Completion::transient));
    // After the second failure in a row each monitor returns to its own schedule: the next hour,
    // the next minute, and nothing for the one-off, whose time has passed.
    EXPECT_EQ(scheduler.nextDue(u"hourly.sql"_s), schedulerTime(11, 0));
    EXPECT_EQ(scheduler.nextDue(u"minutely.sql"_s), schedulerTime(10, 9));
    EXPECT_EQ(scheduler.nextDue(u"once.sql"_s), std::nullopt);
    EXPECT_EQ(scheduler.entries()[u"hourly.sql"_s].transientStreak, 2);
}

TEST_F(Scheduler, ASuccessHonoursAWakeTimeNoSoonerThanOneSecond)
{
    scheduler.sync({{u"a.sql"_s, every(900)}, {u"office.sql"_s, officeHours(900)}, {u"cron.sql"_s, cron(u"0 12 * * *"_s)}},
                   now());
    scheduler.makeDue(u"cron.sql"_s, now());
    ASSERT_EQ(take(), (QStringList{u"a.sql"_s, u"cron.sql"_s, u"office.sql"_s}));

    // A wake time in the past is raised to one second from now, so a monitor that keeps naming old
    // times cannot run in a tight loop.
    finish(u"a.sql"_s, WatchScheduler::Completion::success, now().addSecs(-60));
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), now().addSecs(1));
    // Cron monitors keep to their slots: the wake time a minute away is ignored and 12:00 stands.
    finish(u"cron.sql"_s, WatchScheduler::Completion::success, now().addSecs(60));
    EXPECT_EQ(scheduler.nextDue(u"cron.sql"_s), schedulerTime(12, 0));
    // Outside the window the wake time is not honoured.
    finish(u"office.sql"_s, WatchScheduler::Completion::success, schedulerTime(18, 0));
    EXPECT_EQ(scheduler.nextDue(u"office.sql"_s), schedulerTime(10, 15));

    clock.advance(1);
    ASSERT_EQ(take(), QStringList{u"a.sql"_s});
    // A wake time after the next aligned run changes nothing.
    finish(u"a.sql"_s, WatchScheduler::Completion::success, schedulerTime(10, 20));
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), schedulerTime(10, 15));
    // A failure ignores it.
    clock.set(schedulerTime(10, 15));
    ASSERT_EQ(take(), (QStringList{u"a.sql"_s, u"office.sql"_s}));
    finish(u"a.sql"_s, WatchScheduler::Completion::failure, schedulerTime(10, 16));
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), schedulerTime(10, 30));
}

TEST_F(Scheduler, AtMostTheLimitRunsAtOnceOldestFirstThenById)
{
    scheduler.sync({{u"c.sql"_s, every(900)}, {u"b.sql"_s, every(900)}, {u"a.sql"_s, every(900)},
                    {u"d.sql"_s, every(900)}, {u"e.sql"_s, every(1800)}},
                   now());
    // All five are due at the same moment, so the ids alone decide, not the order in which they
    // were listed.
    ASSERT_EQ(take(), (QStringList{u"a.sql"_s, u"b.sql"_s, u"c.sql"_s}));
    clock.set(schedulerTime(11, 0));
    EXPECT_TRUE(take().isEmpty()); // three still running
    EXPECT_EQ(scheduler.nextDue(u"d.sql"_s), schedulerTime(10, 7, 12));

    // Frees one place, which goes to d.sql. It has waited since 10:07:12 and comes before e.sql by
    // id.
    finish(u"b.sql"_s); // next due 11:15
    ASSERT_EQ(take(), QStringList{u"d.sql"_s});
    finish(u"a.sql"_s);
    finish(u"c.sql"_s);
    // Two places are free but only e.sql is due: a.sql, b.sql and c.sql finished at 11:00 and now
    // wait for 11:15.
    ASSERT_EQ(take(), QStringList{u"e.sql"_s});
    EXPECT_TRUE(take(0).isEmpty());
}

TEST_F(Scheduler, PausedNothingIsTakenAndOnResumeOverdueMonitorsGoInDueOrder)
{
    scheduler.sync({{u"z.sql"_s, every(900)}, {u"y.sql"_s, every(900)}, {u"x.sql"_s, every(1800)}}, now());
    ASSERT_EQ(take(), (QStringList{u"x.sql"_s, u"y.sql"_s, u"z.sql"_s}));
    clock.set(schedulerTime(10, 10));
    finish(u"z.sql"_s); // 10:15
    finish(u"y.sql"_s); // 10:15
    finish(u"x.sql"_s); // 10:30
    scheduler.setPaused(true);
    clock.set(schedulerTime(13, 0));
    const auto before = scheduler.entries();
    EXPECT_TRUE(take().isEmpty());
    // A take while paused must leave the entries untouched. Were overdue monitors moved to later
    // slots here, their order on resuming would be lost.
    EXPECT_EQ(scheduler.entries(), before);

    scheduler.setPaused(false);
    EXPECT_EQ(take(2), (QStringList{u"y.sql"_s, u"z.sql"_s}));
    // x.sql comes first by id but fell due at 10:30, after the 10:15 of the other two, so it goes
    // last. With those two running, a limit of three leaves one place.
    EXPECT_EQ(take(3), QStringList{u"x.sql"_s});
}

TEST_F(Scheduler, ARequestRunsOutsideTheWindowAndAnUnrequestedMonitorWaitsForIt)
{
    scheduler.sync({{u"office.sql"_s, officeHours(900)}, {u"other.sql"_s, officeHours(900)}}, now());
    ASSERT_EQ(take(), (QStringList{u"office.sql"_s, u"other.sql"_s}));
    clock.set(schedulerTime(16, 50));
    finish(u"office.sql"_s); // 17:00, which is outside
    finish(u"other.sql"_s);
    clock.set(schedulerTime(17, 0));
    scheduler.makeDue(u"office.sql"_s, now());
    EXPECT_TRUE(scheduler.entries()[u"office.sql"_s].isRequested);
    EXPECT_EQ(take(), QStringList{u"office.sql"_s});
    // The request is used up when the monitor is taken, so later runs obey the window again.
    EXPECT_FALSE(scheduler.entries()[u"office.sql"_s].isRequested);
    // The unrequested monitor is not run late but moved to the next opening, Tuesday at 09:00.
    EXPECT_EQ(scheduler.nextDue(u"other.sql"_s), schedulerTime(9, 0, 0, 3));
}

TEST_F(Scheduler, WakeMovesOnlyIntervalMonitorsInsideTheirWindow)
{
    scheduler.sync({{u"a.sql"_s, every(900)}, {u"office.sql"_s, officeHours(900)}, {u"cron.sql"_s, cron(u"0 12 * * *"_s)},
                    {u"once.sql"_s, Schedule::once(LocalDateTime{2026, 3, 9, 9, 0})}},
                   now());
    ASSERT_EQ(take(), (QStringList{u"a.sql"_s, u"office.sql"_s}));
    finish(u"a.sql"_s);
    finish(u"office.sql"_s);
    // Both interval monitors are waiting for 10:15 at this point, so a wake that works shows up as
    // a due time of 10:09.
    clock.set(schedulerTime(10, 9));
    for (const QString &id : {u"a.sql"_s, u"office.sql"_s, u"cron.sql"_s, u"once.sql"_s})
        scheduler.wake(id, now());
    EXPECT_EQ(scheduler.nextDue(u"a.sql"_s), now());
    EXPECT_EQ(scheduler.nextDue(u"office.sql"_s), now());
    // Unlike makeDue(), a wake is not a request, so it gives no right to run outside the window.
    EXPECT_FALSE(scheduler.entries()[u"a.sql"_s].isRequested);
    EXPECT_EQ(scheduler.nextDue(u"cron.sql"_s), schedulerTime(12, 0));
    EXPECT_EQ(scheduler.nextDue(u"once.sql"_s), schedulerTime(9, 0, 0, 9));

    clock.set(schedulerTime(20, 0));
    scheduler.sync({{u"office.sql"_s, officeHours(900)}}, now());
    const auto due = scheduler.nextDue(u"office.sql"_s);
    scheduler.wake(u"office.sql"_s, now());
    EXPECT_EQ(scheduler.nextDue(u"office.sql"_s), due);
}

// The scheduler keeps its monitors in start order as they change, so taking
// the next few does not walk them all. Whatever happens to them, what it
// takes and the next due time it names are those a walk over every entry
// finds: the earliest due first, then by id, never more than the limit
// running.
TEST_F(Scheduler, ManyMonitorsAreTakenInDueOrderThroughEveryKindOfChange)
{
    quint32 seed = 7;
    // A small generator with a fixed seed, so a failing step number can be reproduced. The
    // unsigned arithmetic wraps by design, and the low eight bits are dropped because they repeat
    // quickly in such a generator. The bound must not be zero, as it is a divisor.
    const auto next = [&seed](quint32 below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    const QList<double> intervals{30, 60, 300, 900};
    QHash<QString, double> listed;
    // Hands the whole list over each time, since sync() treats a missing monitor as removed. QHash
    // has no fixed order, so the scheduler must not depend on the order of the list.
    const auto sync = [&] {
        QList<WatchScheduler::Monitor> monitors;
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            monitors.append({it.key(), every(it.value())});
        scheduler.sync(monitors, now());
    };
    for (int i = 0; i < 60; ++i)
        listed.insert(u"m%1.sql"_s.arg(i), intervals[next(4)]);
    sync();

    // The plain walk that takeDue() is compared with. It needs no window check because every
    // schedule here is a bare interval. Orphans still running count against the limit, but one is
    // never chosen.
    const auto expectedTake = [this](qsizetype limit) {
        qsizetype running = 0;
        QList<std::pair<QDateTime, QString>> due;
        for (auto it = scheduler.entries().cbegin(); it != scheduler.entries().cend(); ++it) {
            if (it->isRunning)
                ++running;
            else if (!it->isOrphan && it->nextDue && *it->nextDue <= now())
                due.append({*it->nextDue, it.key()});
        }
        std::sort(due.begin(), due.end(), [](const auto &a, const auto &b) {
            // The ids are compared as text, so among monitors due together m10.sql comes before
            // m2.sql.
            return a.first != b.first ? a.first < b.first : Text::compareScalars(a.second, b.second) < 0;
        });
        QStringList ids;
        // The limit changes from step to step, so more may be running than it allows: with four
        // running and a limit of one the room is -3, and nothing is taken.
        for (qsizetype i = 0; i < due.size() && i < limit - running; ++i)
            ids.append(due[i].second);
        return ids;
    };
    // Only times strictly after now count. A monitor that is overdue and waiting for a free place
    // is left out, as are running ones.
    const auto expectedNext = [this]() -> std::optional<QDateTime> {
        std::optional<QDateTime> earliest;
        for (const WatchScheduler::Entry &entry : scheduler.entries())
            if (!entry.isRunning && !entry.isOrphan && entry.nextDue && *entry.nextDue > now()
                && (!earliest || *entry.nextDue < *earliest))
                earliest = entry.nextDue;
        return earliest;
    };

    // The test's own record of what was taken and not yet finished. A monitor dropped from the
    // list stays in it until its run ends.
    QStringList running;
    qsizetype taken = 0;
    for (int step = 0; step < 3000; ++step) {
        switch (next(10)) {
        case 0: // the clock moves on, a little or past a slot
            // Half the moves are under 20 seconds, the others up to nearly 400, enough to pass
            // several slots of a 30-second monitor. Milliseconds put the clock off the slots.
            clock.set(now().addMSecs(next(2) ? qint64(next(20000)) : qint64(next(400000))));
            break;
        case 1: { // a monitor is added, dropped or given another interval
            // Ids go up to 79 while only 60 are listed at first, so new monitors appear too. The
            // requests and wakes below draw from the same range and so also hit ids that are not
            // listed.
            const QString id = u"m%1.sql"_s.arg(next(80));
            if (listed.contains(id) && next(2))
                listed.remove(id);
            else
                listed.insert(id, intervals[next(4)]);
            sync();
            break;
        }
        case 2:
            if (next(4) == 0)
                scheduler.makeAllDue(now());
            else
                scheduler.makeDue(u"m%1.sql"_s.arg(next(80)), now());
            break;
        case 3:
            scheduler.wake(u"m%1.sql"_s.arg(next(80)), now());
            break;
        case 4:
        case 5:
        case 6:
            // The check also protects the draw below, which would otherwise divide by zero.
            if (!running.isEmpty()) {
                const QString id = running.takeAt(next(quint32(running.size())));
                const QList<WatchScheduler::Completion> ends{
                    WatchScheduler::Completion::success, WatchScheduler::Completion::failure,
                    WatchScheduler::Completion::throttled, WatchScheduler::Completion::transient};
                scheduler.finish(id, now(), ends[next(4)],
                                 next(3) == 0 ? std::optional(now().addSecs(next(120))) : std::nullopt);
            }
            break;
        default: {
            const qsizetype limit = next(5);
            // This must be worked out before takeDue(), which marks what it takes as running and
            // so changes the entries the walk reads.
            const QStringList expected = expectedTake(limit);
            const QStringList got = scheduler.takeDue(now(), limit);
            ASSERT_EQ(got, expected) << "step " << step;
            for (const QString &id : got)
                EXPECT_TRUE(scheduler.isRunning(id));
            running += got;
            taken += got.size();
            break;
        }
        }
        // Checked after every step, not just after a take, so a start order left stale by any one
        // kind of change shows up at the step that caused it.
        ASSERT_EQ(scheduler.nextDueAfter(now()), expectedNext()) << "step " << step;
        qsizetype runningNow = 0;
        for (const WatchScheduler::Entry &entry : scheduler.entries())
            runningNow += entry.isRunning ? 1 : 0;
        // Nothing but finish() may end a run: being dropped, requested, woken or rescheduled must
        // leave the count as it is.
        ASSERT_EQ(runningNow, running.size()) << "step " << step;
    }
    // The walk went through every kind of change many times.
    EXPECT_GT(taken, 500);
}

TEST(SchedulerCompletion, ErrorsAreClassified)
{
    struct Case {
        const char *what;
        std::function<void()> raise;
        WatchScheduler::Completion expected;
    };
    using C = WatchScheduler::Completion;
    // Rate limiting counts as throttled, and connection trouble such as a reset, a time-out or a
    // refusal as transient. Everything else is a failure, including a cancelled request, a
    // rejected login and an exception type the scheduler does not know.
    const QList<Case> cases{
        {"throttle", [] { throw MessageError(u"slow down"_s, CheckErrorCategory::rateLimited, true); }, C::throttled},
        {"api throttled", [] { throw SQLAPIError::throttled(429); }, C::throttled},
        {"api transport", [] { throw SQLAPIError::transport(u"reset"_s); }, C::transient},
        {"api unauthorized", [] { throw SQLAPIError::unauthorized(std::nullopt); }, C::failure},
        {"time-out", [] { throw URLError(URLError::Code::timedOut, u"db.example.com"_s); }, C::transient},
        {"refused", [] { throw URLError(URLError::Code::cannotConnectToHost); }, C::transient},
        {"cancelled", [] { throw URLError(URLError::Code::cancelled); }, C::failure},
        {"plain", [] { throw MessageError(u"no"_s); }, C::failure},
        {"foreign", [] { throw std::runtime_error("boom"); }, C::failure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            // Reached only if raise() returns normally. Without it, a case that threw nothing
            // would pass unnoticed.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception &error) {
            // The error is caught by reference to the base class, so its real type survives for
            // completion() to tell the cases apart.
            EXPECT_EQ(WatchScheduler::completion(error), c.expected);
        }
    }
}

} // namespace
