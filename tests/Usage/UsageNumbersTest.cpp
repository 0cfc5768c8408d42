/*
 * Pins the exact text shown for usage numbers, limit windows, blocks and reset times. Many tests
 * walk a table of inputs and expected texts, with cases on either side of a limit where the
 * rounding or wording changes. Others fill a LimitWindow or UsageBlock by hand and read its
 * summary, pace or JSON form. The current time, zone and locale are passed in as fixed values
 * where a text depends on them, so results do not vary with the machine.
 */
#include "Usage/LocalRuntime.h"
#include "Usage/ResetCopy.h"
#include "Usage/UsageNumbers.h"
#include "Usage/UsageWindows.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The inputs end in Z, so the result is in UTC and a local time in an expected text comes from the
// zone the test passes.
QDateTime usageAt(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

} // namespace

TEST(UsageNumbers, OneRoundingRuleForEveryTie)
{
    // Ties are rounded away from zero wherever a number is shortened.
    EXPECT_EQ(UsageNumbers::tokens(2500), u"3K"_s);
    EXPECT_EQ(UsageNumbers::tokens(1250000), u"1.3M"_s);
    // 0.125 is exact in binary, so this is a true tie: rounding half to even would give $0.12.
    EXPECT_EQ(UsageNumbers::money(0.125, u"USD"_s, QLocale(QLocale::English, QLocale::UnitedStates)), u"$0.13"_s);
    LocalRuntimeModel model;
    // 2.25 GB is a whole number of bytes, so the cast loses nothing and the value sits exactly
    // between 2.2 and 2.3.
    model.memoryBytes = qint64(2.25 * 1024 * 1024 * 1024);
    EXPECT_EQ(model.memoryText(QLocale(QLocale::English, QLocale::UnitedStates)), u"2.3 GB"_s);
    EXPECT_EQ(model.memoryText(QLocale(QLocale::German, QLocale::Germany)), u"2,3 GB"_s);
    // Away from zero means down for a negative number: -2.5 becomes -3, not -2.
    EXPECT_EQ(UsageNumbers::fixed(-2.5, 0), u"-3"_s);
    EXPECT_EQ(UsageNumbers::money(12.5, u"usd"_s, QLocale::c()), u"$12.50"_s);
    EXPECT_EQ(UsageNumbers::money(3, u"rmb"_s, QLocale::c()), u"¥3.00"_s);
    // A code without a known symbol is written in front as it was given, with its case kept.
    EXPECT_EQ(UsageNumbers::money(3, u"gbp"_s, QLocale::c()), u"gbp 3.00"_s);
    // The nearest double to 0.285 lies slightly below it, so rounding the binary value would give
    // 0.28. The tie has to be judged on the decimal form.
    EXPECT_EQ(UsageNumbers::fixed(0.285, 2), u"0.29"_s);
}

TEST(UsageNumbers, TokenCountsAndDurations)
{
    // The unit is picked before rounding, so 999999 stays in thousands and reads 1000K, not 1.0M.
    // A missing count shows a dash, which keeps it apart from a real 0.
    const struct {
        std::optional<qint64> n;
        const char *text;
    } tokenRows[] = {{std::nullopt, "\u2014"}, {0, "0"}, {999, "999"}, {1000, "1K"}, {999999, "1000K"},
                     {1234567, "1.2M"}, {2000000000, "2.00B"}, {-5, "-5"}};
    for (const auto &row : tokenRows)
        EXPECT_EQ(UsageNumbers::tokens(row.n), QString::fromUtf8(row.text)) << row.n.value_or(-1);
    // Missing, zero, negative and non-finite times all give the dash. Anything shorter than a
    // minute still shows 1m, and 90 seconds is a tie that goes up to 2m. Zero minutes are left out
    // after a full hour.
    const struct {
        std::optional<double> seconds;
        const char *text;
    } durationRows[] = {{std::nullopt, "\u2014"}, {0, "\u2014"}, {-3, "\u2014"},
                        {std::numeric_limits<double>::infinity(), "\u2014"},
                        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
                        {20, "1m"}, {89, "1m"}, {90, "2m"}, {3600, "1h"}, {3660, "1h 1m"}};
    for (const auto &row : durationRows)
        EXPECT_EQ(UsageNumbers::duration(row.seconds), QString::fromUtf8(row.text)) << row.seconds.value_or(-1);
}

TEST(UsageNumbers, CompactCounts)
{
    // Shortening starts at 10000 and cuts off instead of rounding: 999999 reads 999k here, while
    // tokens() gives 1000K. Negative counts are written in full.
    const struct {
        qint64 n;
        const char *text;
    } rows[] = {{9999, "9999"}, {-20000, "-20000"}, {10000, "10k"}, {999999, "999k"}, {1000000, "1.0M"}, {12345678, "12.3M"}};
    for (const auto &row : rows)
        EXPECT_EQ(UsageNumbers::compactCount(row.n), QString::fromLatin1(row.text));
}

TEST(UsageNumbers, PercentTextsAndHalves)
{
    // Below one percent a decimal is kept, so 0.0095 is 0.95% and reads 1.0. Shares above 1 are
    // not capped and negative ones keep their sign.
    const struct {
        double share;
        const char *text;
    } texts[] = {{0.5, "50"}, {0.005, "0.5"}, {0.0095, "1.0"}, {0.0004, "<0.1"}, {0.996, "100"}, {1.25, "125"},
                 {0, "0"}, {-0.2, "-20"}};
    for (const auto &row : texts)
        EXPECT_EQ(UsageNumbers::percentText(row.share), QString::fromLatin1(row.text)) << row.share;
    // The two halves must not claim a full or empty limit too early. For 0.0005 used is 0.05%,
    // rounded to 0.1, and the remaining 99.95% reads >99.9 instead of 100. Past the limit the used
    // half keeps growing while the left half stops at 0.
    const struct {
        double share;
        const char *used;
        const char *left;
    } halves[] = {{0.3, "30", "70"},         {0.005, "0.5", "99.5"},  {0.0004, "<0.1", ">99.9"},
                  {0.0005, "0.1", ">99.9"},  {0.9992, "99.9", "0.1"}, {0.9996, ">99.9", "<0.1"},
                  {1.2, "120", "0"},         {0, "0", "100"}};
    for (const auto &row : halves) {
        const auto got = UsageNumbers::percentHalves(row.share);
        EXPECT_EQ(got.used, QString::fromLatin1(row.used)) << row.share;
        EXPECT_EQ(got.left, QString::fromLatin1(row.left)) << row.share;
    }
}

TEST(UsageWindows, BandsAtTheLimits)
{
    // Each limit belongs to the higher band: 0.5 is already watch, 0.7 critical and 1.0 exhausted.
    // An override wins in both directions, even over a missing reading.
    const struct {
        std::optional<double> used;
        std::optional<UsageBand> override;
        UsageBand band;
    } rows[] = {{std::nullopt, std::nullopt, UsageBand::ample}, {std::nullopt, UsageBand::critical, UsageBand::critical},
                {0.49, std::nullopt, UsageBand::ample},         {0.5, std::nullopt, UsageBand::watch},
                {0.69, std::nullopt, UsageBand::watch},         {0.7, std::nullopt, UsageBand::critical},
                {0.999, std::nullopt, UsageBand::critical},     {1.0, std::nullopt, UsageBand::exhausted},
                {1.3, std::nullopt, UsageBand::exhausted},      {0.95, UsageBand::ample, UsageBand::ample}};
    for (const auto &row : rows)
        EXPECT_EQ(usageBand(row.used, row.override), row.band) << row.used.value_or(-1);
}

TEST(UsageWindows, SummaryAndPace)
{
    // The same window is filled step by step, and each reading added outranks the earlier ones:
    // used text over the used count, remaining over used, and the fraction over them all. A detail
    // alone is no reading.
    LimitWindow w{.id = u"w"_s, .label = u"Session"_s};
    EXPECT_EQ(w.summary(), u"No reading"_s);
    w.detail = u"only a detail"_s;
    EXPECT_EQ(w.summary(), u"No reading"_s);
    w.used = 120;
    w.usedText = u"120 requests"_s;
    EXPECT_EQ(w.summary(), u"120 requests"_s);
    w.usedText.reset();
    EXPECT_EQ(w.summary(), u"120 used"_s);
    w.remaining = 15000;
    EXPECT_EQ(w.summary(), u"15k left"_s);
    w.usedFraction = 0.3;
    EXPECT_EQ(w.summary(), u"30% Used · 70% left"_s);

    const QDateTime now = usageAt(u"2026-12-17T12:00:00Z"_s);
    // Half of the 3600 second window has passed, so even use would be 50%. With 60% used the pace
    // is 10 points ahead.
    LimitWindow paced{.id = u"p"_s, .label = u"Week"_s, .usedFraction = 0.6, .resetsAt = now.addSecs(1800), .duration = 3600};
    ASSERT_TRUE(paced.pace(now));
    EXPECT_NEAR(paced.pace(now)->points, 10, 1e-9);
    paced.usedFraction = 0.2;
    // With 2700 seconds left a quarter has passed: 20 used minus 25 elapsed gives -5.
    paced.resetsAt = now.addSecs(2700);
    EXPECT_NEAR(paced.pace(now)->points, -5, 1e-9);
    paced.usedFraction = 1.4;
    EXPECT_NEAR(paced.pace(now)->points, 75, 1e-9); // capped at the whole limit
    paced.resetsAt = now.addSecs(7200);              // further than one window: nothing elapsed
    EXPECT_NEAR(paced.pace(now)->points, 100, 1e-9);
    // There is no pace once the reset time is reached, for a window of zero length, which has no
    // elapsed share, or for a negative used share.
    paced.resetsAt = now;
    EXPECT_FALSE(paced.pace(now));
    paced.resetsAt = now.addSecs(60);
    paced.duration = 0;
    EXPECT_FALSE(paced.pace(now));
    paced.duration = 3600;
    paced.usedFraction = -0.1;
    EXPECT_FALSE(paced.pace(now));

    // A positive pace is a deficit and a negative one a reserve, shown without its sign. Exactly
    // zero falls on the reserved side.
    EXPECT_EQ(UsagePace{0.04}.summary(), u"<0.1% deficit"_s);
    EXPECT_EQ(UsagePace{-12.0}.summary(), u"12% reserved"_s);
    EXPECT_EQ(UsagePace{7.25}.summary(), u"7.3% deficit"_s);
    EXPECT_EQ(UsagePace{0}.summary(), u"0% reserved"_s);
}

TEST(UsageWindows, JsonFormAndItsFailures)
{
    LimitWindow w{.id = u"five-hour"_s, .group = u"Claude"_s, .label = u"Session"_s, .usedFraction = 0.25, .remaining = 3,
                  .money = UsageMoneyBreakdown{u"USD"_s, 1.5, 8.5}, .resetsAt = usageAt(u"2026-12-17T15:00:00Z"_s),
                  .duration = 18000, .bandOverride = UsageBand::watch};
    const auto back = LimitWindow::fromJson(w.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, w);
    // The flag is written even when it was never set, yet a reader must accept its absence as
    // false, as the plain window below shows.
    EXPECT_TRUE(w.toJson().contains(u"prefersUsedText"_s));

    QString error;
    EXPECT_FALSE(LimitWindow::fromJson(QJsonDocument::fromJson(R"({"id":"a"})").object(), &error));
    EXPECT_EQ(error, u"The usage window has no \"label\"."_s);
    const auto plain = LimitWindow::fromJson(QJsonDocument::fromJson(R"({"id":"a","label":"A"})").object());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->prefersUsedText);
    // Counts are whole numbers: 1.5 makes the whole window fail instead of being rounded. An
    // unknown band name does the same, and the error pointer may be left out.
    EXPECT_FALSE(LimitWindow::fromJson(QJsonDocument::fromJson(R"({"id":"a","label":"A","used":1.5})").object(), &error));
    EXPECT_FALSE(LimitWindow::fromJson(QJsonDocument::fromJson(R"({"id":"a","label":"A","bandOverride":"red"})").object()));
}

TEST(UsageWindows, MoneyWindowIsCountedOnce)
{
    LimitWindow money{.id = u"credit"_s, .label = u"Credit"_s, .used = 12, .detail = u"Prepaid"_s,
                      .money = UsageMoneyBreakdown{u"USD"_s, 12, 38}};
    EXPECT_FALSE(money.isCompact());
    LimitWindow count{.id = u"req"_s, .label = u"Requests"_s, .used = 12};
    EXPECT_TRUE(count.isCompact());
}

TEST(UsageWindows, BlockLine)
{
    const QDateTime now = usageAt(u"2026-12-17T10:00:00Z"_s);
    const UsageCalendar berlin{QTimeZone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ((UsageBlock{u"Rate limited"_s, std::nullopt}.summary(now, berlin)), u"Rate limited"_s);
    // An end that has already passed is dropped, as if none had been given.
    EXPECT_EQ((UsageBlock{u"Rate limited"_s, now.addSecs(-1)}.summary(now, berlin)), u"Rate limited"_s);
    EXPECT_EQ((UsageBlock{u"Rate limited"_s, usageAt(u"2026-12-17T13:30:00Z"_s)}.summary(now, berlin)), u"Rate limited until 14:30"_s);
    const UsageCalendar newYork{QTimeZone("America/New_York"), QLocale(QLocale::English, QLocale::UnitedStates)};
    // 13:30 UTC is 8:30 in New York on the next calendar day, so the weekday is added. A narrow
    // no-break space stands before AM.
    EXPECT_EQ((UsageBlock{u"Paused"_s, usageAt(u"2026-12-18T13:30:00Z"_s)}.summary(now, newYork)), u"Paused until Fri 8:30\u202fAM"_s);
}

TEST(ResetCopy, RemainingAndAutomaticWording)
{
    const QDateTime now = usageAt(u"2026-12-17T10:00:00Z"_s); // a Thursday
    const UsageCalendar utcEnglish{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
    // Minutes round up: 20 seconds read 1 min, and 59 min 40 s become 1h 0m. Hours beside days are
    // cut: 4000 minutes are 2 days and 18h 40m, shown as 18h. The automatic form counts down below
    // an hour, then names weekday and time. At seven days the weekday would repeat today's, so it
    // turns to a date.
    const struct {
        qint64 seconds;
        ResetTimeFormat format;
        const char *text;
    } rows[] = {{0, ResetTimeFormat::remaining, "Resetting…"},
                {-30, ResetTimeFormat::automatic, "Resetting…"},
                {20, ResetTimeFormat::remaining, "Resets in 1 min"},
                {59 * 60, ResetTimeFormat::automatic, "Resets in 59 min"},
                {59 * 60 + 40, ResetTimeFormat::remaining, "Resets in 1h 0m"},
                {200 * 60, ResetTimeFormat::remaining, "Resets in 3h 20m"},
                {1439 * 60, ResetTimeFormat::remaining, "Resets in 23h 59m"},
                {1440 * 60, ResetTimeFormat::remaining, "Resets in 1 Day 0h"},
                {2880 * 60, ResetTimeFormat::remaining, "Resets in 2 Days 0h"},
                {4000 * 60, ResetTimeFormat::remaining, "Resets in 2 Days 18h"},
                {60 * 60, ResetTimeFormat::automatic, "Resets Thu 11:00\u202fAM"},
                {6 * 86400, ResetTimeFormat::automatic, "Resets Wed 10:00\u202fAM"},
                {7 * 86400, ResetTimeFormat::automatic, "Resets Dec 24"}};
    for (const auto &row : rows)
        EXPECT_EQ(ResetCopy::text(now.addSecs(row.seconds), now, utcEnglish, row.format), QString::fromUtf8(row.text))
            << row.seconds;
}

TEST(ResetCopy, ClockFormFollowsZoneAndLocale)
{
    const QDateTime now = usageAt(u"2026-12-17T22:30:00Z"_s);
    // This instant is Friday 01:30 in Berlin but still Thursday 16:30 in Los Angeles, so the
    // weekday must be taken after converting to the zone.
    const QDateTime reset = usageAt(u"2026-12-18T00:30:00Z"_s);
    EXPECT_EQ(ResetCopy::text(reset, now, {QTimeZone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany)},
                              ResetTimeFormat::automatic),
              u"Resets Fr., 01:30"_s);
    EXPECT_EQ(ResetCopy::text(reset, now, {QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)},
                              ResetTimeFormat::automatic),
              u"Resets Thu 4:30\u202fPM"_s);
    // 6 days 23 hours ahead falls on the 7th calendar day in Berlin: month and day.
    const UsageCalendar berlin{QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedKingdom)};
    // 21:00 in Berlin on the 17th plus this span is 20:00 on the 24th: less than seven times 24
    // hours, but seven dates apart.
    const QDateTime evening = usageAt(u"2026-12-17T20:00:00Z"_s);
    EXPECT_EQ(ResetCopy::daysApart(evening, evening.addSecs(6 * 86400 + 23 * 3600), berlin.zone), 7);
    EXPECT_EQ(ResetCopy::text(evening.addSecs(6 * 86400 + 23 * 3600), evening, berlin, ResetTimeFormat::automatic),
              u"Resets 24 Dec"_s);
    // Two minutes across midnight in Berlin, 23:59 to 00:01, count as one day, while twelve hours
    // within one date count as none.
    EXPECT_EQ(ResetCopy::daysApart(usageAt(u"2026-12-17T22:59:00Z"_s), usageAt(u"2026-12-17T23:01:00Z"_s), berlin.zone), 1);
    EXPECT_EQ(ResetCopy::daysApart(usageAt(u"2026-12-17T08:00:00Z"_s), usageAt(u"2026-12-17T20:00:00Z"_s), berlin.zone), 0);
}
