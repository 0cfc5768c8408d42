/*
 * Checks the dashboard's calculations on hand-built alerts, checks and monitors, with the current
 * time passed in as a plain value so that no result depends on the clock. Small builders at the
 * top turn dates and histories into records; the tests then go from single rules (periods,
 * windows, alert history, statistics) to the groupings built on them, and end with
 * Metrics::dashboard, which puts them together. Expected figures are written as literals worked
 * out by hand from the dates, so moving one date can change several expectations in the same test.
 * The tests share only the constant time zones and the builders, and can run in any order.
 */
#include "Metrics/Metrics.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

namespace {

using Status = WatchAlert::Status;
using State = MonitorHealth::State;
using Category = CheckRecord::ErrorCategory;
using Outcome = CheckRecord::Outcome;

// Looked up by name in the time zone data available to Qt, so the tests need these three zones to
// be there. The expected window edges also depend on that data holding the 2026 clock changes.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone kolkata("Asia/Kolkata");
const QTimeZone santiago("America/Santiago");

// Takes a wall-clock time in the zone but returns it as UTC, so the code under test has to convert
// to the calendar's zone itself to get days and hours right. For example 23:30 on 13 December in
// Kolkata comes back as 18:00 UTC.
QDateTime local(const QTimeZone &zone, int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone).toUTC();
}

// Year and month are fixed at December 2026, so utc(15, 10, 5) is 15 December, 10:05:00. The first
// argument is the day, not the hour.
QDateTime utc(int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(2026, 12, d), QTime(h, mi, s), QTimeZone::utc());
}

// The watch name is derived as the id plus " name", which the catalogue test relies on when it
// expects "lonely.sql name". With no history given, the alert is left as make() returns it.
WatchAlert alert(const QString &watch, const QDateTime &detected, QList<std::pair<Status, QDateTime>> history = {})
{
    WatchAlert a = WatchAlert::make(QUuid::createUuid(), watch, watch + QStringLiteral(" name"), detected,
                                    AlertRule::newRows(), 1, 1, {}, QStringLiteral("postgres.custom-sql"),
                                    std::nullopt, std::nullopt);
    // The entries go in exactly as listed and are not sorted by date. Tests use this to build
    // histories whose stored order differs from their date order, so sorting here would take away
    // what they check.
    for (const auto &[status, date] : history)
        a.set(status, date);
    return a;
}

// The defaults give a quiet postgres check with no connector recorded. A failed outcome does not
// set a category by itself: without an explicit error the record has none, and the tests below
// expect such a check under Category::other.
CheckRecord check(const QString &watch, const QDateTime &start, Outcome outcome = Outcome::quiet,
                  std::optional<Category> error = std::nullopt, const QString &provider = QStringLiteral("postgres"),
                  std::optional<QString> connector = std::nullopt)
{
    return CheckRecord(watch, provider, provider + QStringLiteral(".custom-sql"), connector, start, 0.5, outcome,
                       std::nullopt, std::nullopt, error);
}

// By default the monitor is a configured postgres one. Passing false for exists stands for one
// known only from its past records.
MonitorInfo monitor(const QString &id, const QString &name, const QString &provider = QStringLiteral("postgres"),
                    const QString &connector = QStringLiteral("Default"), bool exists = true)
{
    return MonitorInfo{id, name, provider, connector, exists};
}

// Formats to the minute in the given zone, so the window table can state its expected edges as
// readable local times. Seconds are dropped, which is why exact instants such as the window's end
// are compared as QDateTime instead.
QString localText(const QDateTime &t, const QTimeZone &zone)
{
    return t.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

TEST(DashboardPeriod, ReadsExactlyTheThreeRawValues)
{
    EXPECT_EQ(DashboardPeriods::fromRawValue(u"7d"), DashboardPeriod::week);
    EXPECT_EQ(DashboardPeriods::fromRawValue(u"24h"), DashboardPeriod::day);
    EXPECT_EQ(DashboardPeriods::fromRawValue(u"30d"), DashboardPeriod::month);
    // Matching is exact: another letter case, another spelling of a week, an empty string and a
    // leading space each give no period rather than a default one.
    for (const char *bad : {"7D", "1w", "", " 7d"})
        EXPECT_FALSE(DashboardPeriods::fromRawValue(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(DashboardPeriods::title(DashboardPeriod::month), u"30 days"_qs);
}

// The windows of each period, read in the calendar's own zone: Kolkata is
// half an hour off whole UTC hours, and Berlin changes its clocks.
TEST(DashboardWindows, TableOfPeriodsInTwoZones)
{
    // The four expected texts are local times in the case's own zone. The end of the current
    // window has no field because it must equal now.
    struct Case {
        const char *name;
        QTimeZone zone;
        DashboardPeriod period;
        QDateTime now;
        const char *currentStart, *previousStart, *previousEnd, *lastBucketStart;
        qsizetype buckets;
    };
    // At 14:20 the last hourly bucket starts at 14:00, and 23 hours before that is 15:00 the day
    // before, which gives 24 buckets with the last one partial. The previous window runs from
    // 15:00 to 14:20 a day earlier, so both windows cover 23 hours 20 minutes and compare like
    // with like. At exactly 14:00 the last bucket starts and ends at now, yet still counts among
    // the 24.
    const Case cases[] = {
        {"day at 14:20 Berlin", berlin, DashboardPeriod::day, local(berlin, 2026, 12, 16, 14, 20),
         "2026-12-15 15:00", "2026-12-14 15:00", "2026-12-15 14:20", "2026-12-16 14:00", 24},
        {"day at 14:20 Kolkata", kolkata, DashboardPeriod::day, local(kolkata, 2026, 12, 16, 14, 20),
         "2026-12-15 15:00", "2026-12-14 15:00", "2026-12-15 14:20", "2026-12-16 14:00", 24},
        {"day on the hour", kolkata, DashboardPeriod::day, local(kolkata, 2026, 12, 16, 14, 0),
         "2026-12-15 15:00", "2026-12-14 15:00", "2026-12-15 14:00", "2026-12-16 14:00", 24},
        {"week on Wednesday 09:00 Berlin", berlin, DashboardPeriod::week, local(berlin, 2026, 12, 16, 9, 0),
         "2026-12-10 00:00", "2026-12-03 00:00", "2026-12-09 09:00", "2026-12-16 00:00", 7},
        {"week on Wednesday 09:00 Kolkata", kolkata, DashboardPeriod::week, local(kolkata, 2026, 12, 16, 9, 0),
         "2026-12-10 00:00", "2026-12-03 00:00", "2026-12-09 09:00", "2026-12-16 00:00", 7},
        {"month Kolkata", kolkata, DashboardPeriod::month, local(kolkata, 2026, 12, 16, 23, 59),
         "2026-11-17 00:00", "2026-10-18 00:00", "2026-11-16 23:59", "2026-12-16 00:00", 30},
        // The week holds the night the clocks went forward: that day is 23 hours.
        {"week over spring change Berlin", berlin, DashboardPeriod::week, local(berlin, 2026, 3, 31, 9, 0),
         "2026-03-25 00:00", "2026-03-18 00:00", "2026-03-24 09:00", "2026-03-31 00:00", 7},
        // Santiago skips midnight of 6 September 2026 (00:00 is 01:00): that
        // day starts at 01:00, the days around it at midnight.
        {"week on the day without a midnight", santiago, DashboardPeriod::week,
         local(santiago, 2026, 9, 6, 12, 0), "2026-08-31 00:00", "2026-08-24 00:00", "2026-08-30 12:00",
         "2026-09-06 01:00", 7},
        {"month ending on the day without a midnight", santiago, DashboardPeriod::month,
         local(santiago, 2026, 9, 6, 6, 0), "2026-08-08 00:00", "2026-07-09 00:00", "2026-08-07 06:00",
         "2026-09-06 01:00", 30},
        {"week after the day without a midnight", santiago, DashboardPeriod::week,
         local(santiago, 2026, 9, 9, 8, 0), "2026-09-03 00:00", "2026-08-27 00:00", "2026-09-02 08:00",
         "2026-09-09 00:00", 7},
        // Across the autumn change the 24 hours are 24 absolute hours.
        {"day over autumn change Berlin", berlin, DashboardPeriod::day, local(berlin, 2026, 10, 25, 12, 10),
         "2026-10-24 14:00", "2026-10-23 14:00", "2026-10-24 13:10", "2026-10-25 12:00", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 2 makes Monday the first weekday. It does not move these windows: a week is the
        // seven local days ending today, so on Wednesday the 16th it starts on Thursday the 10th.
        const DashboardWindows w = DashboardWindows::of(c.period, c.now, DashboardCalendar::make(c.zone, 2));
        EXPECT_EQ(localText(w.current.start, c.zone), QString::fromLatin1(c.currentStart));
        EXPECT_EQ(w.current.end, c.now);
        EXPECT_EQ(localText(w.previous.start, c.zone), QString::fromLatin1(c.previousStart));
        // For weeks and months the previous end is now moved back by calendar days, not by a fixed
        // number of seconds. In the Berlin spring case 168 hours before 31 March 09:00 would be
        // 08:00 on the 24th, while the expected value keeps 09:00.
        EXPECT_EQ(localText(w.previous.end, c.zone), QString::fromLatin1(c.previousEnd));
        // An ASSERT, because first() and last() below need a list that is not empty.
        ASSERT_EQ(w.buckets.size(), c.buckets);
        EXPECT_EQ(localText(w.buckets.last().start, c.zone), QString::fromLatin1(c.lastBucketStart));
        EXPECT_EQ(w.buckets.last().end, c.now);
        EXPECT_EQ(w.buckets.first().start, w.current.start);
        // Neighbouring buckets share their edge, with no gap or overlap, so an instant inside the
        // window belongs to exactly one of them.
        for (qsizetype i = 1; i < w.buckets.size(); ++i)
            EXPECT_EQ(w.buckets[i - 1].end, w.buckets[i].start) << i;
        // The windows may leave a gap but must not overlap, or one alert would be counted in both.
        // For the Wednesday week the time from 9 December 09:00 to 10 December 00:00 is in
        // neither.
        EXPECT_LE(w.previous.end, w.current.start);
    }
    // The 23-hour day of the spring change is one bucket of 23 hours.
    const DashboardWindows spring = DashboardWindows::of(DashboardPeriod::week, local(berlin, 2026, 3, 31, 9, 0),
                                                         DashboardCalendar::make(berlin, 2));
    // The window starts on 25 March at index 0, which puts the 29th at index 4.
    EXPECT_EQ(spring.buckets[4].start.secsTo(spring.buckets[4].end), 23 * 3600); // Sunday 29 March
    // Santiago's short day is 23 hours from its first instant; an alert at
    // 01:30 that day falls in it, one at 23:30 the day before does not.
    const DashboardWindows chile = DashboardWindows::of(DashboardPeriod::week, local(santiago, 2026, 9, 9, 8, 0),
                                                        DashboardCalendar::make(santiago, 2));
    // This window starts on 3 September, so index 3 is the 6th.
    EXPECT_EQ(localText(chile.buckets[3].start, santiago), u"2026-09-06 01:00"_qs);
    EXPECT_EQ(chile.buckets[3].start.secsTo(chile.buckets[3].end), 23 * 3600);
    // The day before keeps its full 24 hours: it ends at the instant that reads 01:00 on the 6th,
    // which directly follows 23:59:59 on the 5th.
    EXPECT_EQ(chile.buckets[2].start.secsTo(chile.buckets[2].end), 24 * 3600);
    EXPECT_EQ(Metrics::bucketIndex(local(santiago, 2026, 9, 6, 1, 30), chile.buckets), 3);
    EXPECT_EQ(Metrics::bucketIndex(local(santiago, 2026, 9, 5, 23, 30), chile.buckets), 2);
}

TEST(DashboardRecord, DerivedValues)
{
    EXPECT_EQ((OpenAlerts{3, 2, 0, std::nullopt}).total(), 5);
    DurationSummary summary;
    summary.count = 4;
    // Four values are still thin and five are not, so the limit lies between these two counts.
    EXPECT_TRUE(summary.isThin());
    summary.count = 5;
    EXPECT_FALSE(summary.isThin());
    CheckSummary checks;
    // With no checks there is no rate at all, which avoids a division by zero and keeps "nothing
    // ran" apart from "everything failed".
    EXPECT_FALSE(checks.rate());
    checks.total = 8;
    checks.errors = 2;
    // The rate is the share of checks without an error: (8 - 2) / 8 = 0.75. That value is exact in
    // binary, so plain equality is enough here.
    EXPECT_EQ(checks.rate(), 0.75);
    EXPECT_FALSE(MonitorHealth().successRate());
    Heatmap empty;
    // An empty map has no largest element to take, so the maximum has to fall back to zero.
    EXPECT_EQ(empty.max(), 0);
    EXPECT_EQ(empty.total(), 0);
    // A number outside the known states gives no value instead of being cast to a state that does
    // not exist.
    EXPECT_EQ(MonitorHealth::stateFromInt(4), std::nullopt);
    EXPECT_EQ(MonitorHealth::stateFromInt(0), State::failing);
    // When no connector was recorded, the provider's entry in the map is used, and "Default" if
    // the provider has none. The map here knows only postgres, so github falls through to
    // "Default".
    EXPECT_EQ(MonitorInfo::connectorNamed(std::nullopt, u"github"_qs, {{u"postgres"_qs, u"shop"_qs}}), u"Default"_qs);
    EXPECT_EQ(MonitorInfo::connectorNamed(std::nullopt, u"postgres"_qs, {{u"postgres"_qs, u"shop"_qs}}), u"shop"_qs);
    // Connector names are compared with case, so "prod" does not pass a filter for "Prod". A part
    // of the filter left unset restricts nothing, and a default filter lets the monitor through.
    DashboardFilter prod{std::nullopt, u"Prod"_qs};
    EXPECT_TRUE(prod.includes(monitor(u"a"_qs, u"a"_qs, u"github"_qs, u"Prod"_qs)));
    EXPECT_FALSE(prod.includes(monitor(u"a"_qs, u"a"_qs, u"github"_qs, u"prod"_qs)));
    EXPECT_TRUE(DashboardFilter().includes(monitor(u"a"_qs, u"a"_qs)));
}

TEST(AlertHistory, TableOfHistories)
{
    const QDateTime t0 = utc(15, 10, 0);
    const WatchAlert ackThenResolve =
        alert(u"a"_qs, t0, {{Status::acknowledged, utc(15, 10, 5)}, {Status::resolved, utc(15, 10, 30)}});
    // The second argument is the moment the history is looked at, and entries dated after it are
    // ignored. The same alert therefore has no response at 10:04, is acknowledged at 10:10 and is
    // closed at 10:40.
    EXPECT_EQ(AlertHistory::firstResponse(ackThenResolve, utc(16, 0)), utc(15, 10, 5));
    EXPECT_EQ(AlertHistory::resolution(ackThenResolve, utc(16, 0)), utc(15, 10, 30));
    EXPECT_EQ(AlertHistory::status(ackThenResolve, utc(15, 10, 10)), Status::acknowledged);
    EXPECT_FALSE(AlertHistory::isOpen(ackThenResolve, utc(15, 10, 40)));
    EXPECT_FALSE(AlertHistory::firstResponse(ackThenResolve, utc(15, 10, 4)));

    const WatchAlert reopened = alert(u"a"_qs, t0, {{Status::resolved, utc(15, 10, 20)}, {Status::new_, utc(15, 10, 25)}});
    EXPECT_TRUE(AlertHistory::isOpen(reopened, utc(15, 11)));
    // A resolution counts only while the alert is still resolved at the moment asked about. Looked
    // at from 11:00 the reopening at 10:25 has cancelled it; from 10:22 it still stands.
    EXPECT_FALSE(AlertHistory::resolution(reopened, utc(15, 11)));
    // Resolving without acknowledging first counts as the response, and a later reopening does not
    // take it back.
    EXPECT_EQ(AlertHistory::firstResponse(reopened, utc(15, 11)), utc(15, 10, 20));
    EXPECT_EQ(AlertHistory::resolution(reopened, utc(15, 10, 22)), utc(15, 10, 20));

    // Stored out of date order: the last status entry in stored order decides.
    WatchAlert shuffled = alert(u"a"_qs, t0, {{Status::resolved, utc(15, 10, 50)}, {Status::acknowledged, utc(15, 10, 40)}});
    // At 11:00 both entries have happened, and the acknowledgement wins because it is stored last,
    // although its date is ten minutes earlier. At 10:45 it is the only one that has happened.
    EXPECT_EQ(AlertHistory::status(shuffled, utc(15, 11)), Status::acknowledged);
    EXPECT_EQ(AlertHistory::status(shuffled, utc(15, 10, 45)), Status::acknowledged);
    // Before its detection at 10:00 an alert has no status, which also means that it is not open.
    EXPECT_FALSE(AlertHistory::status(shuffled, utc(15, 9, 59)));
    EXPECT_FALSE(AlertHistory::isOpen(shuffled, utc(15, 9, 59)));

    // Notes and snoozes change nothing.
    WatchAlert noted = ackThenResolve;
    // The note is dated 10:07, between the two status entries, so it would show up below if notes
    // were read as status changes.
    noted.addNote(u"looked"_qs, utc(15, 10, 7));
    noted.snooze(utc(15, 12));
    EXPECT_EQ(AlertHistory::status(noted, utc(15, 10, 10)), Status::acknowledged);
    EXPECT_EQ(AlertHistory::firstResponse(noted, utc(16, 0)), utc(15, 10, 5));
}

TEST(MetricsStatistics, MedianAndIntegerRankPercentiles)
{
    // The values are given unsorted on purpose: the result must come from their sorted order. An
    // even count averages the two middle values, so 1, 2, 3, 4 gives 2.5.
    EXPECT_EQ(Metrics::median({4, 1, 3}), 3);
    EXPECT_EQ(Metrics::median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Metrics::median({}), std::nullopt);
    const QList<double> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        double p;
        QList<double> values;
        std::optional<double> expected;
    };
    // A percentile is one of the values, with no interpolation: the one at rank p * n / 100,
    // rounded up, in sorted order. For 90 of {5, 1} the rank is 1.8, so 2, which gives 5. The rank
    // is never below 1, so p = 0 gives the smallest value, and an empty list gives nothing.
    const Case cases[] = {
        {90, ten, 9},  {50, {1, 2, 3, 4}, 2}, {90, {42}, 42}, {90, {5, 1}, 5}, {90, {}, std::nullopt},
        // 0.7 * 10 in doubles is 7.000000000000001: one rank high before.
        {70, ten, 7},  {10, ten, 1},          {0, ten, 1},    {100, ten, 10},  {12.5, {1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {56, QList<double>(25, 0.0) << 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Metrics::percentile(c.p, c.values), c.expected) << c.p << " of " << c.values.size();
    // 56% of 25 values is exactly rank 14; in doubles 0.56 * 25 is 14.000000000000002.
    QList<double> ranks;
    // Each value equals its own rank, so a rank that is off by one shows directly as 15 instead of
    // 14.
    for (int i = 1; i <= 25; ++i)
        ranks.append(i);
    EXPECT_EQ(Metrics::percentile(56, ranks), 14);
}

TEST(MetricsBins, BoundariesAndNegatives)
{
    // Times are in seconds and a bin includes its lower bound: 299 is under five minutes, 300
    // opens the next bin. 259200 is three days and falls in the last bin, one second less in the
    // bin before it. The first list fills the acknowledged counts, the second the resolved ones.
    const QList<ResponseBin> bins = Metrics::bins({299, 300, 259199, 259200, -5}, {});
    ASSERT_EQ(bins.size(), 7);
    EXPECT_EQ(bins[0].label, u"< 5m"_qs);
    EXPECT_EQ(bins[1].label, QStringLiteral("5\u201330m"));
    EXPECT_EQ(bins[6].label, u"3d +"_qs);
    EXPECT_EQ(bins[0].acknowledged, 2); // 299 and the negative one
    EXPECT_EQ(bins[1].acknowledged, 1);
    EXPECT_EQ(bins[5].acknowledged, 1);
    EXPECT_EQ(bins[6].acknowledged, 1);
    for (const ResponseBin &bin : Metrics::bins({}, {}))
        EXPECT_EQ(bin.acknowledged + bin.resolved, 0);
}

TEST(MetricsChecks, SummaryMixRatesAndBuckets)
{
    // Three one-hour buckets, each including its start but not its end.
    const QList<DateInterval> buckets{{utc(15, 0), utc(15, 1)}, {utc(15, 1), utc(15, 2)}, {utc(15, 2), utc(15, 3)}};
    QList<CheckRecord> checks;
    // Adds three timeouts and three auth failures, all in the first bucket, so that two categories
    // tie. Timeouts go in first, which makes sure the expected order of the tie does not simply
    // follow the input.
    for (int i = 0; i < 3; ++i) {
        checks.append(check(u"a"_qs, utc(15, 0, 10 + i), Outcome::failed, Category::timeout));
        checks.append(check(u"a"_qs, utc(15, 0, 20 + i), Outcome::failed, Category::auth));
    }
    checks.append(check(u"a"_qs, utc(15, 1, 0), Outcome::throttled)); // at the first bucket's end: the second bucket
    checks.append(check(u"a"_qs, utc(15, 1, 5), Outcome::quiet));
    checks.append(check(u"a"_qs, utc(15, 3, 0), Outcome::truncated)); // at the last end: in no bucket
    const CheckSummary summary = Metrics::checkSummary(checks, {check(u"a"_qs, utc(14, 0), Outcome::transient)}, buckets);
    // The total covers the checks passed in, including the one at 03:00 that no bucket holds.
    EXPECT_EQ(summary.total, 9);
    // The six failures and the throttled check are errors; the quiet and the truncated ones are
    // not.
    EXPECT_EQ(summary.errors, 7);
    ASSERT_EQ(summary.mix.size(), 3);
    // Larger counts come first, and auth precedes timeout at three each. The throttled check has
    // no category, so it is counted under other, which keeps the mix adding up to the seven
    // errors.
    EXPECT_EQ(summary.mix[0], (CategoryCount{Category::auth, 3}));
    EXPECT_EQ(summary.mix[1], (CategoryCount{Category::timeout, 3}));
    EXPECT_EQ(summary.mix[2], (CategoryCount{Category::other, 1}));
    // The first bucket holds only failures, so its rate is 0; the second has one error in two
    // checks. The third had no checks and has no value, so it can't be mistaken for a bucket where
    // all failed.
    EXPECT_EQ(summary.rateByBucket, (QList<std::optional<double>>{0.0, 0.5, std::nullopt}));
    EXPECT_EQ(summary.previousTotal, 1);
    EXPECT_EQ(summary.previousErrors, 1);
    const CheckSummary none = Metrics::checkSummary({}, {}, buckets);
    // Without checks the list still has one entry per bucket, so rates and buckets can be matched
    // by index.
    EXPECT_EQ(none.rateByBucket, (QList<std::optional<double>>(3, std::nullopt)));
    EXPECT_TRUE(none.mix.isEmpty());
    // A date before the first bucket, or an empty list of buckets, gives no index rather than the
    // nearest one.
    EXPECT_EQ(Metrics::bucketIndex(utc(14, 0), buckets), std::nullopt);
    EXPECT_EQ(Metrics::bucketIndex(utc(15, 2, 59), buckets), 2);
    EXPECT_EQ(Metrics::bucketIndex(utc(15, 0), {}), std::nullopt);
}

TEST(MetricsBacklog, ReplaysEachAlertByTheDatesOfItsHistory)
{
    // The replay gives a point at the window's start, one wherever the open count changes, and one
    // at its end. An alert already open at the start is part of the first point's count.
    const DateInterval window{utc(15, 10), utc(15, 20)};
    using Points = QList<BacklogPoint>;
    // Detected before the window, resolved inside.
    EXPECT_EQ(Metrics::backlog({alert(u"a"_qs, utc(15, 9), {{Status::resolved, utc(15, 12)}})}, window),
              (Points{{utc(15, 10), 1}, {utc(15, 12), 0}, {utc(15, 20), 0}}));
    // Resolved and reopened at the same moment: one point, the count after both.
    EXPECT_EQ(Metrics::backlog({alert(u"a"_qs, utc(15, 11), {{Status::resolved, utc(15, 12)}, {Status::new_, utc(15, 12)}})},
                               window),
              (Points{{utc(15, 10), 0}, {utc(15, 11), 1}, {utc(15, 20), 1}}));
    // Acknowledging, snoozing and a second resolution change nothing.
    WatchAlert quiet = alert(u"a"_qs, utc(15, 11),
                             {{Status::acknowledged, utc(15, 12)}, {Status::resolved, utc(15, 13)}, {Status::resolved, utc(15, 14)}});
    // The snooze is set to 15:00, inside the window, so it would add a point there if it were
    // taken for a change. Only the detection at 11:00 and the first resolution at 13:00 do.
    quiet.snooze(utc(15, 15));
    EXPECT_EQ(Metrics::backlog({quiet}, window), (Points{{utc(15, 10), 0}, {utc(15, 11), 1}, {utc(15, 13), 0}, {utc(15, 20), 0}}));
    // An event exactly at the window's end is the last point.
    EXPECT_EQ(Metrics::backlog({alert(u"a"_qs, utc(15, 11), {{Status::resolved, utc(15, 20)}})}, window),
              (Points{{utc(15, 10), 0}, {utc(15, 11), 1}, {utc(15, 20), 0}}));
    // Even without alerts both edges are there, so the result is never a single point or empty.
    EXPECT_EQ(Metrics::backlog({}, window), (Points{{utc(15, 10), 0}, {utc(15, 20), 0}}));

    // A resolution dated before the detection (a clock change, an edited
    // file): never open, never below zero.
    const WatchAlert early = alert(u"a"_qs, utc(15, 12), {{Status::resolved, utc(15, 9)}});
    EXPECT_EQ(Metrics::backlog({early}, window), (Points{{utc(15, 10), 0}, {utc(15, 20), 0}}));
    // Entries stored out of date order follow the status at each date.
    const WatchAlert shuffled =
        alert(u"a"_qs, utc(15, 11), {{Status::resolved, utc(15, 15)}, {Status::acknowledged, utc(15, 13)}});
    // Ties the replay to AlertHistory::isOpen, which must agree at each point's date. The shuffled
    // alert is the hard case: from 15:00 its resolution has happened, but the acknowledgement
    // stored after it still decides, so it stays open to the end. Counting resolutions by date
    // alone would close it.
    const Points replay = Metrics::backlog({shuffled, early}, window);
    for (const BacklogPoint &point : replay) {
        qint64 open = 0;
        for (const WatchAlert &a : {shuffled, early})
            open += AlertHistory::isOpen(a, point.date) ? 1 : 0;
        EXPECT_EQ(point.open, open) << point.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(MetricsHeatmap, WeekdayRowsInTwoZonesAndBothWeekStarts)
{
    struct Case {
        QTimeZone zone;
        int first;
        int row;
        const char *firstName;
    };
    // The first weekday is numbered from Sunday as 1, so 2 is Monday. Rows start at that day,
    // which puts Sunday in row 6 of a Monday week and in row 0 of a Sunday week.
    for (const Case &c : {Case{berlin, 2, 6, "Mon"}, Case{berlin, 1, 0, "Sun"}, Case{kolkata, 2, 6, "Mon"},
                          Case{kolkata, 1, 0, "Sun"}}) {
        SCOPED_TRACE(c.zone.id().toStdString() + " first " + std::to_string(c.first));
        // Sunday 13 December 2026, 23:30 local.
        const Heatmap map = Metrics::heatmap({alert(u"a"_qs, local(c.zone, 2026, 12, 13, 23, 30))},
                                             DashboardCalendar::make(c.zone, c.first));
        ASSERT_EQ(map.counts.size(), 7);
        // At 23:30 a shift by a zone's offset would change the hour and could change the day, so
        // the exact cell proves that the calendar's zone was used.
        EXPECT_EQ(map.counts[c.row][23], 1);
        EXPECT_EQ(map.total(), 1);
        EXPECT_EQ(map.weekdays.first(), QString::fromLatin1(c.firstName));
    }
    // 23:30 in Kolkata is 18:00 UTC, on Sunday in both.
    const Heatmap utcMap = Metrics::heatmap({alert(u"a"_qs, local(kolkata, 2026, 12, 13, 23, 30))},
                                            DashboardCalendar::make(QTimeZone::utc(), 2));
    // The same kind of alert read through a UTC calendar moves to hour 18, so the row and hour
    // depend on the calendar and not on where the alert was raised.
    EXPECT_EQ(utcMap.counts[6][18], 1);
}

TEST(MetricsCatalog, ConfiguredHistoryAndAlertOnlyMonitors)
{
    // The same id is configured twice, with different names and providers. The first entry is the
    // one kept, and it also wins over the postgres check recorded for that id.
    const QList<MonitorInfo> configured{monitor(u"a.sql"_qs, u"Alpha"_qs, u"github"_qs, u"Work"_qs),
                                        monitor(u"a.sql"_qs, u"Second"_qs)};
    const QList<CheckRecord> checks{
        check(u"a.sql"_qs, utc(15, 1), Outcome::quiet, std::nullopt, u"postgres"_qs),
        check(u"gone.sql"_qs, utc(15, 1), Outcome::quiet, std::nullopt, u"mysql"_qs, u"old"_qs),
        check(u"gone.sql"_qs, utc(15, 2), Outcome::quiet, std::nullopt, u"postgres"_qs),
        check(u"dir.v2/quiet.sql"_qs, utc(15, 2), Outcome::quiet, std::nullopt, u"shell"_qs),
    };
    // The two alerts carry different names for one watch, so the test can tell which of them names
    // a monitor that is no longer configured.
    WatchAlert older = alert(u"gone.sql"_qs, utc(15, 1));
    older.watchName = u"Old name"_qs;
    WatchAlert newer = alert(u"gone.sql"_qs, utc(15, 3));
    newer.watchName = u"New name"_qs;
    const QList<WatchAlert> alerts{older, newer, alert(u"lonely.sql"_qs, utc(15, 4))};
    const auto catalog = Metrics::catalog(configured, checks, alerts, {{u"postgres"_qs, u"shop"_qs}});
    EXPECT_EQ(catalog.value(u"a.sql"_qs), configured[0]);
    // The name comes from the later alert, provider and connector from the later check. That check
    // has no connector, so the map's "shop" is used and the earlier check's "old" is not carried
    // over.
    EXPECT_EQ(catalog.value(u"gone.sql"_qs),
              (MonitorInfo{u"gone.sql"_qs, u"New name"_qs, u"postgres"_qs, u"shop"_qs, false}));
    // Without an alert to give a name, the id without its last extension is used. Only ".sql"
    // goes; the dot inside "dir.v2" stays.
    EXPECT_EQ(catalog.value(u"dir.v2/quiet.sql"_qs),
              (MonitorInfo{u"dir.v2/quiet.sql"_qs, u"dir.v2/quiet"_qs, u"shell"_qs, u"Default"_qs, false}));
    // With alerts but no checks the provider is "other" and the connector is empty, even though
    // the alert itself was made with "postgres.custom-sql".
    EXPECT_EQ(catalog.value(u"lonely.sql"_qs),
              (MonitorInfo{u"lonely.sql"_qs, u"lonely.sql name"_qs, u"other"_qs, QString(), false}));
    // The providers github and postgres come first, then the remaining ones by name, and "other"
    // goes last instead of to its alphabetical place.
    EXPECT_EQ(Metrics::ordered({u"other"_qs, u"zeta"_qs, u"postgres"_qs, u"Alpha"_qs, u"github"_qs}),
              (QStringList{u"github"_qs, u"postgres"_qs, u"Alpha"_qs, u"zeta"_qs, u"other"_qs}));
    // Names are sorted without regard to case, and equal names by id. "alpha" and "Alpha" tie, so
    // id 1 precedes id 3; a case-sensitive sort would put the capital first.
    const auto names = Metrics::listed({{u"2"_qs, monitor(u"2"_qs, u"beta"_qs)},
                                        {u"3"_qs, monitor(u"3"_qs, u"Alpha"_qs)},
                                        {u"1"_qs, monitor(u"1"_qs, u"alpha"_qs)}});
    EXPECT_EQ(names[0].id, u"1"_qs);
    EXPECT_EQ(names[1].id, u"3"_qs);
    EXPECT_EQ(names[2].id, u"2"_qs);
}

TEST(MetricsNoisiest, RanksSharesAndMedians)
{
    QHash<QString, MonitorInfo> catalog;
    QList<WatchAlert> alerts;
    // Listed in reverse, so that a ranking which just kept the input order would fail.
    const char *names[] = {"g", "f", "e", "d", "c", "b", "a"};
    for (int m = 0; m < 7; ++m) {
        const QString id = QString::fromLatin1(names[m]);
        catalog.insert(id, monitor(id, id.toUpper()));
        // The first two monitors get four alerts and the other five one each, 13 in all. Each is
        // resolved one hour after its detection, so the medians below are 3600 seconds.
        for (int i = 0; i < (m < 2 ? 4 : 1); ++i)
            alerts.append(alert(id, utc(15, 1 + i), {{Status::resolved, utc(15, 2 + i)}}));
    }
    // This watch is missing from the catalogue, yet it counts towards the total that shares are
    // taken from, making it 14.
    alerts.append(alert(u"unknown"_qs, utc(15, 1)));
    // Resolved after now, and resolved then reopened: unresolved.
    alerts[0].activity.last().date = utc(17, 0);
    // Positions 0 and 1 are both alerts of "g", which was added first. Adding alerts in another
    // order would make these edits hit a different monitor.
    alerts[1].set(Status::new_, utc(15, 5));
    const QList<NoisyMonitor> noisy = Metrics::noisiest(alerts, catalog, utc(16, 0));
    // Seven catalogue monitors have alerts but the list stops at six, so "e", the last by name
    // among those with one alert, is dropped.
    ASSERT_EQ(noisy.size(), 6);
    EXPECT_EQ(noisy[0].monitor.id, u"f"_qs); // 4 each: "F" before "G"
    EXPECT_EQ(noisy[1].monitor.id, u"g"_qs);
    EXPECT_EQ(noisy[1].alerts, 4);
    EXPECT_DOUBLE_EQ(noisy[1].share, 4.0 / 14.0);
    // Of the four alerts of "g", one is resolved only after the given time and one was reopened,
    // which leaves two.
    EXPECT_EQ(noisy[1].resolved, 2);
    EXPECT_EQ(noisy[1].medianResolve, 3600);
    EXPECT_EQ(noisy[2].monitor.id, u"a"_qs);
    EXPECT_TRUE(Metrics::noisiest({}, catalog, utc(16, 0)).isEmpty());
}

// The resolved count is the count the median is taken over: a resolution
// dated before its detection is in neither.
TEST(MetricsNoisiest, ResolvedCountsWhatTheMedianCounts)
{
    QHash<QString, MonitorInfo> catalog{{u"a"_qs, monitor(u"a"_qs, u"A"_qs)}};
    const QList<WatchAlert> alerts{
        alert(u"a"_qs, utc(15, 10), {{Status::resolved, utc(15, 12)}}),
        alert(u"a"_qs, utc(15, 10), {{Status::resolved, utc(15, 9)}}),
        alert(u"a"_qs, utc(15, 11)),
    };
    const QList<NoisyMonitor> noisy = Metrics::noisiest(alerts, catalog, utc(16, 0));
    ASSERT_EQ(noisy.size(), 1);
    EXPECT_EQ(noisy[0].alerts, 3);
    EXPECT_EQ(noisy[0].resolved, 1);
    // Only the first alert gives a usable time, from 10:00 to 12:00. The other two still count
    // among the three alerts.
    EXPECT_EQ(noisy[0].medianResolve, 7200);
}

TEST(MetricsHealth, RowsStatesAndOrder)
{
    // The window includes its start but not its end, which the check of "healthy" at exactly 16
    // December 00:00 depends on: if counted, it would be that monitor's latest check and a failed
    // one.
    const DateInterval window{utc(15, 0), utc(16, 0)};
    QHash<QString, MonitorInfo> catalog{
        {u"never"_qs, monitor(u"never"_qs, u"Never"_qs)},
        {u"before"_qs, monitor(u"before"_qs, u"Before"_qs)},
        {u"deleted"_qs, monitor(u"deleted"_qs, u"Deleted"_qs, u"postgres"_qs, u"Default"_qs, false)},
        {u"healthy"_qs, monitor(u"healthy"_qs, u"Healthy"_qs)},
        {u"degraded"_qs, monitor(u"degraded"_qs, u"Degraded"_qs)},
        {u"failing"_qs, monitor(u"failing"_qs, u"beta failing"_qs)},
        {u"failing2"_qs, monitor(u"failing2"_qs, u"Alpha failing"_qs)},
        {u"gh"_qs, monitor(u"gh"_qs, u"GitHub one"_qs, u"github"_qs)},
    };
    QList<CheckRecord> checks{
        check(u"before"_qs, utc(14, 1), Outcome::failed),
        check(u"before"_qs, utc(14, 2), Outcome::quiet),
        check(u"deleted"_qs, utc(14, 1)),
        check(u"healthy"_qs, utc(16, 0), Outcome::failed), // at the window's end: not counted
    };
    // Builds the two sides of the health limit. "healthy" fails once in 20 checks and "degraded"
    // once in 19. The failing pair also fails only once in 20, but in the latest check, so its
    // state cannot come from the rate alone.
    for (int i = 0; i < 20; ++i) {
        checks.append(check(u"healthy"_qs, utc(15, 0, i), i == 3 ? Outcome::failed : Outcome::quiet));
        if (i < 19)
            checks.append(check(u"degraded"_qs, utc(15, 0, i), i == 3 ? Outcome::failed : Outcome::quiet));
        checks.append(check(u"failing"_qs, utc(15, 0, i), i == 19 ? Outcome::failed : Outcome::quiet));
        checks.append(check(u"failing2"_qs, utc(15, 0, i), i == 19 ? Outcome::failed : Outcome::quiet));
    }
    const QList<MonitorHealth> rows = Metrics::health(catalog, {}, checks, window);
    QStringList order;
    for (const MonitorHealth &row : rows)
        order.append(row.monitor.id);
    // States are ordered failing, degraded, healthy, idle, and within a state monitors go by name
    // without regard to case: "Alpha failing" before "beta failing". "deleted" gets no row: it is
    // no longer configured and has nothing inside the window.
    EXPECT_EQ(order, (QStringList{u"failing2"_qs, u"failing"_qs, u"degraded"_qs, u"healthy"_qs, u"before"_qs,
                                  u"gh"_qs, u"never"_qs}));
    const MonitorHealth &before = rows[4];
    // Without checks in the window the state is idle, but the last check and the last error are
    // still taken from before it. The error has no category of its own and is reported as other.
    EXPECT_EQ(before.state, State::idle);
    EXPECT_EQ(before.checks, 0);
    EXPECT_EQ(before.lastCheck, utc(14, 2));
    EXPECT_EQ(before.lastError, (MonitorHealth::LastError{Category::other, utc(14, 1)}));
    EXPECT_EQ(rows[3].checks, 20);
    EXPECT_EQ(rows[3].lastCheck, utc(15, 0, 19));
    EXPECT_EQ(rows[3].state, State::healthy); // 19 of 20: 0.95
    // 18 of 19 is about 0.947, just under the 0.95 that still counts as healthy.
    EXPECT_EQ(rows[2].state, State::degraded); // 18 of 19
    EXPECT_FALSE(rows[6].lastCheck);
    // The filter also removes rows of idle monitors, so only the github one is left although it
    // never ran.
    const QList<MonitorHealth> github = Metrics::health(catalog, {u"github"_qs, std::nullopt}, checks, window);
    ASSERT_EQ(github.size(), 1);
    EXPECT_EQ(github[0].monitor.id, u"gh"_qs);
}

// The whole computation in both zones and with both week starts: the same
// alerts at the same local times give the same figures.
TEST(MetricsDashboard, TableOfEdgeCasesInTwoZonesAndBothWeekStarts)
{
    for (const QTimeZone &zone : {berlin, kolkata}) {
        for (int first : {1, 2}) {
            SCOPED_TRACE(zone.id().toStdString() + " first " + std::to_string(first));
            const DashboardCalendar calendar = DashboardCalendar::make(zone, first);
            // Wednesday 16 December 2026, 09:00 local; the week starts Thursday 10th.
            const QDateTime now = local(zone, 2026, 12, 16, 9, 0);
            const QDateTime start = local(zone, 2026, 12, 10, 0, 0);
            // Day, hour and minute in December 2026 in the loop's zone, so one list of alerts
            // serves both zones.
            auto l = [&](int d, int h, int m = 0) { return local(zone, 2026, 12, d, h, m); };
            Metrics::Inputs in;
            in.period = DashboardPeriod::week;
            in.now = now;
            in.calendar = calendar;
            in.monitors = {monitor(u"a"_qs, u"A"_qs), monitor(u"b"_qs, u"B"_qs),
                           monitor(u"g"_qs, u"G"_qs, u"github"_qs)};
            // Each entry tests one edge. The first is detected exactly at the window's start and
            // must count; the second exactly at now and must not count as raised, though it is
            // open. The previous window runs from 3 December 00:00 to 9 December 09:00, so the
            // alert of the 4th is in it and that of the 1st precedes both.
            in.alerts = {
                alert(u"a"_qs, start, {{Status::acknowledged, l(10, 0, 5)}, {Status::resolved, l(10, 0, 30)}}),
                alert(u"a"_qs, now),                                                  // at now: neither window
                alert(u"a"_qs, l(14, 10), {{Status::resolved, l(14, 10, 20)}, {Status::new_, l(14, 10, 25)}}),
                alert(u"b"_qs, l(15, 10), {{Status::resolved, l(15, 9, 50)}}),       // resolved before detected
                alert(u"b"_qs, l(13, 23, 30)),
                alert(u"g"_qs, l(14, 8)),                                              // filtered out below
                alert(u"a"_qs, l(4, 10), {{Status::acknowledged, l(9, 12)}}),         // previous window, late ack
                alert(u"a"_qs, l(1, 10)),                                              // open since long before
            };
            in.filter = {u"postgres"_qs, std::nullopt};
            const Dashboard d = Metrics::dashboard(in);
            // Four raised now: the ones of the 10th, the 13th, the 14th at 10:00 and the 15th. One
            // was raised in the previous window.
            EXPECT_EQ(d.raised, (CountChange{4, 1}));
            EXPECT_EQ(d.firingMonitors, 2);
            EXPECT_EQ(d.providers, QStringList{u"postgres"_qs});
            // Open now: the at-now one, the reopened one, the Sunday one, the
            // previous one and the old one. The one resolved before it was
            // detected is never open.
            EXPECT_EQ(d.open.total(), 5);
            EXPECT_EQ(d.open.acknowledged, 1);
            EXPECT_EQ(d.open.oldestDetectedAt, l(1, 10));
            // Times to acknowledge: 300 s and 1200 s; the negative one is left out.
            EXPECT_EQ(d.acknowledge.count, 2);
            // The 1200 seconds belong to the reopened alert, whose resolution was its first
            // response. The median of 300 and 1200 is 750.
            EXPECT_EQ(d.acknowledge.median, 750);
            EXPECT_EQ(d.acknowledge.alerts, 4);
            // Only the alert of the 10th has a usable resolution, after 1800 seconds. The reopened
            // one no longer counts as resolved.
            EXPECT_EQ(d.resolve.count, 1);
            EXPECT_EQ(d.resolve.median, 1800);
            EXPECT_EQ(d.acknowledge.previousCount, 0) << "acknowledged after the previous window ended";
            // Three of the four raised alerts had a response. The one resolved before its
            // detection is among them, although its negative time is left out of the medians. The
            // previous window's single alert had none by that window's end.
            EXPECT_EQ(d.actionability, (Actionability{3, 4, 0, 1}));
            // The backlog starts with every scoped alert open at the start
            // (the two older ones and the one detected right at it) and ends
            // at the open count.
            EXPECT_EQ(d.backlog.first(), (BacklogPoint{start, 3}));
            // The alert detected exactly at now falls on the last point, which is how the backlog
            // reaches the same five as the open count.
            EXPECT_EQ(d.backlog.last().date, now);
            EXPECT_EQ(d.backlog.last().open, d.open.total());
            for (const BacklogPoint &point : d.backlog)
                EXPECT_GE(point.open, 0);
            // 300 and 1200 seconds both fall in the bin from 5 to 30 minutes. The resolution after
            // 1800 seconds is exactly 30 minutes and so opens the next bin.
            EXPECT_EQ(d.responseTimes[1].acknowledged, 2);
            EXPECT_EQ(d.responseTimes[2].resolved, 1);
            // The Sunday 23:30 alert sits in Sunday's row, hour 23, by week start.
            EXPECT_EQ(d.heatmap.counts[first == 2 ? 6 : 0][23], 1);
            // The heatmap covers the alerts raised in the current window, so its total matches the
            // raised count and not the open count.
            EXPECT_EQ(d.heatmap.total(), 4);
            ASSERT_EQ(d.timeline.size(), 7);
            // Index 0 is the 10th, with the alert detected right at the window's start; index 5 is
            // the 15th.
            EXPECT_EQ(d.timeline[0].counts.value(u"postgres"_qs), 1);
            EXPECT_EQ(d.timeline[5].counts.value(u"postgres"_qs), 1);
            EXPECT_EQ(d.monitors.size(), 3) << "the filter does not narrow the catalogue";
            // Health rows do follow the filter: the two postgres monitors are listed and the
            // github one is not.
            EXPECT_EQ(d.health.size(), 2);
        }
    }
}

TEST(MetricsDashboard, EmptyInputsAndCompleteness)
{
    Metrics::Inputs in;
    in.period = DashboardPeriod::month;
    in.now = utc(16, 12);
    in.calendar = DashboardCalendar::make(berlin, 2);
    const Dashboard empty = Metrics::dashboard(in);
    EXPECT_EQ(empty.raised, (CountChange{0, 0}));
    EXPECT_EQ(empty.open, OpenAlerts());
    EXPECT_FALSE(empty.acknowledge.median);
    EXPECT_FALSE(empty.actionability.share());
    EXPECT_TRUE(empty.providers.isEmpty());
    // Without data the buckets and bins keep their full number, so an empty dashboard has the same
    // shape as a filled one.
    EXPECT_EQ(empty.timeline.size(), 30);
    EXPECT_EQ(empty.responseTimes.size(), 7);
    EXPECT_FALSE(empty.alertsCompleteSince);

    // The comparison needs data back to the start of the previous window. A check log that begins
    // exactly there is complete and gives no date; one second later leaves a gap, and the log's
    // start is reported.
    const QDateTime previousStart = empty.windows.previous.start;
    in.checkLogStart = previousStart;
    EXPECT_FALSE(Metrics::dashboard(in).checksLoggedSince);
    in.checkLogStart = previousStart.addSecs(1);
    EXPECT_EQ(Metrics::dashboard(in).checksLoggedSince, previousStart.addSecs(1));

    // 500 stored alerts and no mark: the oldest resolved one two days ago.
    QList<WatchAlert> full;
    // One alert a minute back from 11:00 on the 16th, all of them unresolved, so the oldest is
    // from about 02:41 that day. The one at index 7 is then moved back to the 14th and resolved,
    // which makes it the only resolved alert.
    for (int i = 0; i < 500; ++i)
        full.append(alert(u"a"_qs, utc(16, 11).addSecs(-60 * i)));
    full[7].detectedAt = utc(14, 12);
    full[7].set(Status::resolved, utc(16, 0));
    EXPECT_EQ(Metrics::alertsCompleteSince(full, 500, std::nullopt, previousStart), utc(14, 12));
    // With 499 alerts the limit of 500 is not reached, so without a mark nothing points to alerts
    // having been let go.
    EXPECT_FALSE(Metrics::alertsCompleteSince(full.mid(1), 500, std::nullopt, previousStart));
    // Here the period starts at 13:00 on the 14th, after the bound of 12:00, so the whole period
    // is covered and there is nothing to report.
    EXPECT_FALSE(Metrics::alertsCompleteSince(full, 500, std::nullopt, utc(14, 13)));
    // The store's mark is a true bound: what was let go was detected up to it,
    // even when the oldest stored resolved alert is older.
    EXPECT_EQ(Metrics::alertsCompleteSince(full, 500, utc(15, 6), previousStart), utc(15, 6));
    // A mark holds below the limit as well, so the count matters only when there is none.
    EXPECT_EQ(Metrics::alertsCompleteSince(full.mid(1), 500, utc(15, 6), previousStart), utc(15, 6));
    // A mark exactly at the period's start is not a gap; it has to be later to be reported.
    EXPECT_FALSE(Metrics::alertsCompleteSince(full, 500, previousStart, previousStart));
}
