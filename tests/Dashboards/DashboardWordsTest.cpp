// The words and numbers the dashboards show: formats, changes, the count
// axis, and the tiles', charts' and lists' texts from computed dashboards.
#include "Dashboards/DashboardKit.h"
#include "Dashboards/DashboardView.h"
#include "Dashboards/DashboardViews.h"
#include "Metrics/Metrics.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

// The fixed present for the dashboards computed here. Alerts and checks are placed relative to it,
// so which period they fall into does not depend on the day the tests run.
const QDateTime wordsNow(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc());

// The fill step runs after the defaults are set and before the metrics are computed, so a test can
// add alerts and checks or replace a default. The one monitor has the id a, and the alerts and
// checks in the tests carry that same id.
Dashboard computed(DashboardPeriod period, const std::function<void(Metrics::Inputs &)> &fill)
{
    Metrics::Inputs in;
    in.period = period;
    in.now = wordsNow;
    in.calendar = DashboardCalendar::make(QTimeZone::utc(), 2);
    in.monitors = {{u"a"_qs, u"Alpha"_qs, u"postgres"_qs, u"Default"_qs, true}};
    fill(in);
    return Metrics::dashboard(in);
}

WatchAlert alertAt(const QDateTime &detected, QList<std::pair<WatchAlert::Status, QDateTime>> history = {})
{
    // A fresh id for each call keeps alerts with the same monitor and the same numbers distinct.
    WatchAlert a = WatchAlert::make(QUuid::createUuid(), u"a"_qs, u"Alpha"_qs, detected, AlertRule::newRows(), 1, 1, {},
                                    std::nullopt, std::nullopt, std::nullopt);
    for (const auto &[status, date] : history)
        a.set(status, date);
    return a;
}

// Tiles are addressed by position, so the order in which DashboardView::build lists them is part
// of what these tests fix. A reordered tile shows up as wrong text at an index.
QVariantMap tile(const QVariantMap &view, int index) { return view.value(u"tiles"_qs).toList().at(index).toMap(); }

} // namespace

TEST(DashboardWords, Formats)
{
    // Decimal points and short counts depend on the locale. This sets the default for the whole
    // process, so it stays in force for tests that run later.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double seconds;
        const char *text;
    };
    // The value is first rounded to whole seconds, 0.5 becoming 1 and 59.5 becoming 60, and is
    // then cut at each unit. So 3599 stays "59m", and 89999, a second short of 25 hours, reads
    // "1d". Minutes after an hour have two digits, and negative input reads "0s".
    for (const Case &c : {Case{0.4, "0s"}, Case{0.5, "1s"}, Case{59.5, "1m"}, Case{3599, "59m"}, Case{3600, "1h 00m"},
                          Case{86400, "1d"}, Case{90000, "1d 1h"}, Case{89999, "1d"}, Case{-5, "0s"}})
        EXPECT_EQ(DashboardFormat::duration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    EXPECT_EQ(DashboardFormat::age(3599), u"59m"_qs);
    EXPECT_EQ(DashboardFormat::age(3600), u"1h"_qs);
    // An age keeps its largest unit alone and cuts the rest: a second short of a day is still
    // "23h".
    EXPECT_EQ(DashboardFormat::age(86399), u"23h"_qs);
    EXPECT_EQ(DashboardFormat::age(86400), u"1d"_qs);
    EXPECT_EQ(DashboardFormat::percent(1), u"100%"_qs);
    EXPECT_EQ(DashboardFormat::percent(0.12345), u"12.3%"_qs);
    // 0.04% rounds to 0.0, and a zero after the point is not written.
    EXPECT_EQ(DashboardFormat::percent(0.0004), u"0%"_qs);
    EXPECT_EQ(DashboardFormat::percent(11.0 / 12.0), u"91.7%"_qs);
    // share() writes whole percents but does not let a real amount vanish: 0.4% reads "<1%", while
    // 0% is kept for exactly nothing.
    EXPECT_EQ(DashboardFormat::share(0.004), u"<1%"_qs);
    EXPECT_EQ(DashboardFormat::share(0.005), u"1%"_qs);
    EXPECT_EQ(DashboardFormat::share(0), u"0%"_qs);
    EXPECT_EQ(DashboardFormat::count(10000).right(1), u"K"_qs);
    EXPECT_EQ(DashboardFormat::count(-3), u"-3"_qs);
}

TEST(DashboardWords, ChangesAndScales)
{
    // With a previous value of 0 there is nothing to divide by, and the amount reads as no change.
    EXPECT_EQ(Delta::relative(5, 0, false, u"x"_qs).amount, u"no change"_qs);
    // The change is measured against the earlier value: 10 against 8 is 2 of 8, or 25%. The false
    // argument says that more is not better, so this rise is not good and is spoken as worse.
    const Delta up = Delta::relative(10, 8, false, u"vs previous 7 days"_qs);
    EXPECT_EQ(up.amount, u"25%"_qs);
    EXPECT_EQ(up.direction, Delta::Direction::up);
    EXPECT_EQ(up.isGood, false);
    EXPECT_EQ(up.spoken(), u"up 25%, worse, vs previous 7 days"_qs);
    // A change of 0.4% rounds to nothing, so it gets no direction either.
    EXPECT_EQ(Delta::relative(1004, 1000, true, u"x"_qs).direction, Delta::Direction::flat);
    EXPECT_EQ(Delta::points(0.95, 0.9, true, u"x"_qs).amount, u"5 pts"_qs);
    // The difference between two shares is given in percentage points and without a sign; 90%
    // against 92.5% reads "2.5 pts", and the direction is held apart from it.
    EXPECT_EQ(Delta::points(0.9, 0.925, true, u"x"_qs).amount, u"2.5 pts"_qs);
    EXPECT_EQ(Delta::points(0.9, 0.9, true, u"x"_qs).spoken(), u" no change, x"_qs);
    // A change in a count carries its sign in the text, with the true minus character U+2212 and
    // not the hyphen that DashboardFormat::count writes. Fewer counts as good here.
    EXPECT_EQ(Delta::count(0, 3, u"x"_qs).amount, QStringLiteral("\u22123"));
    EXPECT_EQ(Delta::count(0, 3, u"x"_qs).isGood, true);
    struct Case {
        qint64 largest;
        double top;
        QList<qint64> ticks;
    };
    // The axis ends 12% above the largest count, which is taken as at least 1, so an empty chart
    // still has a height. Ticks start at 0 and stop below that end: for 31 the end is 34.72 and
    // the step 20, so 40 no longer fits and the ticks are 0 and 20.
    for (const Case &c : {Case{0, 1.12, {0, 1}}, Case{1, 1.12, {0, 1}}, Case{4, 4.48, {0, 2, 4}}, Case{7, 7.84, {0, 5}},
                          Case{12, 13.44, {0, 5, 10}}, Case{31, 34.72, {0, 20}}, Case{100, 112, {0, 50, 100}}}) {
        const CountScale scale = CountScale::upTo(c.largest);
        // The end is a product of floating-point numbers, so it is compared with a tolerance.
        EXPECT_NEAR(scale.top, c.top, 1e-9) << c.largest;
        EXPECT_EQ(scale.ticks, c.ticks) << c.largest;
    }
    // The largest value gets step 4, and a value of 0 gets -1, meaning no step of the ramp at all.
    EXPECT_EQ(ChartPalette::rampStep(1, 3), 1);
    EXPECT_EQ(ChartPalette::rampStep(3, 3), 4);
    EXPECT_EQ(ChartPalette::rampStep(0, 3), -1);
    EXPECT_EQ(ChartPalette::provider(u"other"_qs), u"#6F6E69"_qs);
}

TEST(DashboardWords, TooFewToCompareOnlyBelowFive)
{
    EXPECT_EQ(DashboardWords::earlier(0, u"alert"_qs), u"Nothing earlier to compare"_qs);
    EXPECT_EQ(DashboardWords::earlier(4, u"alert"_qs), u"Only 4 alerts before: too few to compare"_qs);
    EXPECT_EQ(DashboardWords::earlier(1, u"check"_qs), u"Only 1 check before: too few to compare"_qs);
    // Eight earlier alerts are plenty: when no change shows it is for want
    // of a figure now, never "too few".
    EXPECT_FALSE(DashboardWords::earlier(8, u"alert"_qs).contains(u"too few"_qs));
    // Actionability with nothing now and seven alerts before.
    const Dashboard d = computed(DashboardPeriod::week, [](Metrics::Inputs &in) {
        for (int i = 0; i < 7; ++i)
            in.alerts.append(alertAt(wordsNow.addDays(-8).addSecs(i * 60)));
    });
    const QVariantMap view = DashboardView::build(d, {});
    // A share of no alerts has no value, so the tile shows a dash and not 0%.
    EXPECT_EQ(tile(view, 2).value(u"value"_qs).toString(), QStringLiteral("\u2014"));
    EXPECT_FALSE(tile(view, 2).value(u"deltaNote"_qs).toString().contains(u"too few"_qs));
    EXPECT_EQ(tile(view, 2).value(u"caption"_qs).toString(), u"No alerts in the last 7 days"_qs);
}

TEST(DashboardWords, TilesAndCardTexts)
{
    // One alert ten minutes old and one failed check put a count of 1 into nearly every sentence,
    // which tests the singular forms. There is nothing in the day before, so the change reads +1.
    const Dashboard one = computed(DashboardPeriod::day, [](Metrics::Inputs &in) {
        in.alerts = {alertAt(wordsNow.addSecs(-600))};
        in.checks = {CheckRecord(u"a"_qs, u"postgres"_qs, u"postgres.custom-sql"_qs, std::nullopt, wordsNow.addSecs(-60), 0.1,
                                 CheckRecord::Outcome::failed, std::nullopt, std::nullopt, std::nullopt)};
    });
    // The map gives the display name for a provider id; the timeline legend below must show
    // PostgreSQL and not postgres.
    const QVariantMap view = DashboardView::build(one, {{{u"postgres"_qs, u"PostgreSQL"_qs}}, 500});
    EXPECT_EQ(view.value(u"comparison"_qs).toString(), u"Last 24 hours vs previous 24 hours"_qs);
    EXPECT_EQ(tile(view, 0).value(u"caption"_qs).toString(), u"From 1 monitor"_qs);
    EXPECT_EQ(tile(view, 0).value(u"delta"_qs).toMap().value(u"amount"_qs).toString(), u"+1"_qs);
    EXPECT_EQ(tile(view, 1).value(u"caption"_qs).toString(), QStringLiteral("1 new \u00b7 oldest 10m"));
    EXPECT_EQ(tile(view, 4).value(u"caption"_qs).toString(), u"None of 1 alert resolved yet"_qs);
    EXPECT_EQ(tile(view, 5).value(u"caption"_qs).toString(), u"1 failed of 1 check"_qs);
    EXPECT_EQ(view.value(u"responses"_qs).toMap().value(u"emptyText"_qs).toString(), u"None of the 1 alert handled yet."_qs);
    EXPECT_EQ(view.value(u"checkErrors"_qs).toMap().value(u"subtitle"_qs).toString(), u"1 failed check of 1, by cause."_qs);
    EXPECT_EQ(view.value(u"heatmap"_qs).toMap().value(u"subtitle"_qs).toString(),
              u"By weekday and hour, local time. A weekly pattern needs 7 or 30 days."_qs);
    const QVariantList legend = view.value(u"timeline"_qs).toMap().value(u"legend"_qs).toList();
    ASSERT_EQ(legend.size(), 1);
    EXPECT_EQ(legend[0].toMap().value(u"label"_qs).toString(), u"PostgreSQL"_qs);
    // The response-times card's legend names the two series it draws.
    const QVariantList series = view.value(u"responses"_qs).toMap().value(u"legend"_qs).toList();
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[0].toMap().value(u"label"_qs).toString(), u"Acknowledged"_qs);
    EXPECT_EQ(series[1].toMap().value(u"label"_qs).toString(), u"Resolved"_qs);
    // The id other has a word of its own, while an id without an entry in the map is shown as it
    // is.
    EXPECT_EQ(DashboardWords::providerName(u"other"_qs, {}), u"Unknown"_qs);
    EXPECT_EQ(DashboardWords::providerName(u"zeta"_qs, {}), u"zeta"_qs);

    const QVariantMap readout = DashboardView::heatmapReadout(one.heatmap, 0, 23);
    // The last hour of the day must end at 00:00 and not 24:00. Comparing the end of the caption
    // leaves the day's name in front of it open.
    EXPECT_TRUE(readout.value(u"caption"_qs).toString().endsWith(QStringLiteral("23:00\u201300:00")));
    // The only alert came ten minutes before now, so slot 0 of the timeline has none to report.
    EXPECT_EQ(DashboardView::timelineReadout(one, {}, 0).value(u"detail"_qs).toString(), u"None raised"_qs);
}

TEST(DashboardWords, HistoryChart)
{
    EXPECT_EQ(HistoryWords::rows(1), u"1 row"_qs);
    EXPECT_EQ(HistoryWords::rows(12), u"12 rows"_qs);
    // The first argument counts the checks and the second the matching rows. A line needs two
    // points, so a single check is described in words; with no checks the text makes no mention of
    // rows.
    EXPECT_EQ(HistoryWords::empty(1, 1), u"One check so far: 1 matching row. The line starts with the next one."_qs);
    EXPECT_EQ(HistoryWords::empty(1, 3), u"One check so far: 3 matching rows. The line starts with the next one."_qs);
    EXPECT_EQ(HistoryWords::empty(0, 0), u"The chart fills in as checks run."_qs);

    // A check's time in hours and minutes, never seconds; an older day's with its date.
    const QDateTime wordsNow(QDate(2026, 12, 18), QTime(15, 40, 12));
    const QLocale us(QLocale::English, QLocale::UnitedStates), gb(QLocale::English, QLocale::UnitedKingdom);
    const QString morning = HistoryWords::time(us, QDateTime(QDate(2026, 12, 18), QTime(7, 14, 2)), wordsNow);
    // The kind of space before AM varies with the locale data, so just the two ends of the text
    // are compared.
    EXPECT_TRUE(morning.startsWith(u"7:14"_qs) && morning.endsWith(u"AM"_qs)) << morning.toStdString();
    EXPECT_EQ(HistoryWords::time(gb, QDateTime(QDate(2026, 12, 18), QTime(7, 14, 2)), wordsNow), u"07:14"_qs);
    // Seconds are cut, not rounded: 23:05:59 stays 23:05. The day before gets its date although it
    // is less than 24 hours back.
    EXPECT_EQ(HistoryWords::time(gb, QDateTime(QDate(2026, 12, 17), QTime(23, 5, 59)), wordsNow), u"17 Dec 2026, 23:05"_qs);
}

// A row's figure never says what its state denies: under 95% reads under
// 95% (0.9497 is "94.9%", not "95%"), at or above it as before.
TEST(DashboardWords, HealthFigureAgreesWithItsRow)
{
    // Plain rounding would turn 94.97% into "95%", which contradicts a row marked as under 95%. A
    // value below the limit is held to the last tenth under it, here 94.9.
    EXPECT_EQ(DashboardFormat::percentBelow(0.9497, 0.95), u"94.9%"_qs);
    EXPECT_EQ(DashboardFormat::percentBelow(0.94999, 0.95), u"94.9%"_qs);
    EXPECT_EQ(DashboardFormat::percentBelow(0.9494, 0.95), u"94.9%"_qs);
    // The limit itself does not count as below, so from here up ordinary rounding applies, and
    // 99.96% may read "100%".
    EXPECT_EQ(DashboardFormat::percentBelow(0.95, 0.95), u"95%"_qs);
    EXPECT_EQ(DashboardFormat::percentBelow(0.9996, 0.95), u"100%"_qs);
    EXPECT_EQ(DashboardFormat::percentBelow(0.5, 0.95), u"50%"_qs);

    // 9,497 of 10,000 checks answered, the last one too: degraded.
    const Dashboard d = computed(DashboardPeriod::week, [](Metrics::Inputs &in) {
        // The checks are 30 seconds apart, from 300000 seconds before now, about three and a half
        // days and so within the week, up to 30 seconds before it. The first 503 fail, which
        // leaves 9497 successes, or 0.9497. As the failures are the oldest, the latest check
        // succeeded, and the share alone makes the monitor degraded.
        for (int i = 0; i < 10000; ++i)
            in.checks.append(CheckRecord(u"a"_qs, u"postgres"_qs, u"postgres.custom-sql"_qs, std::nullopt,
                                         wordsNow.addSecs(-30 * (10000 - i)), 0.1,
                                         i < 503 ? CheckRecord::Outcome::failed : CheckRecord::Outcome::quiet,
                                         std::nullopt, std::nullopt, std::nullopt));
    });
    const QVariantMap view = DashboardView::build(d, {});
    const QVariantList rows = view.value(u"health"_qs).toList();
    // One monitor gives one row; the check has to stop the test because the lines below index into
    // the list.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value(u"state"_qs).toString(), u"Degraded"_qs);
    EXPECT_EQ(rows[0].toMap().value(u"success"_qs).toString(), u"94.9%"_qs);
    EXPECT_TRUE(view.value(u"healthSubtitle"_qs).toString().endsWith(u"under 95% succeeded."_qs));
}
