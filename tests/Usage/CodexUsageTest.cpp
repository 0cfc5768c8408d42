/*
 * Checks how token usage per day is turned into a 30-day series, today's figure and a total, how
 * strictly the JSON is read, and how reset credits are sorted. The current moment and the zone are
 * passed in, so the results don't depend on the machine's clock.
 */
#include "Usage/CodexUsage.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The trailing Z in the strings makes the result UTC.
QDateTime codexAt(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

} // namespace

TEST(CodexTokenUsage, ThirtyDaysEndingTodayInTheReadersZone)
{
    const QTimeZone berlin("Europe/Berlin");
    CodexTokenUsage empty;
    const QDateTime now = codexAt(u"2026-12-16T23:30:00Z"_s); // 00:30 on the 17th in Berlin
    const auto series = empty.last30Days(now, berlin);
    // Both ends count: 13 days from 18 to 30 November and 17 in December make 30.
    ASSERT_EQ(series.size(), 30);
    EXPECT_EQ(series.first().startDate, u"2026-11-18"_s);
    EXPECT_EQ(series.last().startDate, u"2026-12-17"_s);
    EXPECT_EQ(empty.usageInLast30Days(now, berlin), 0);
    // With no bucket for today there is no figure at all, while the total is a plain 0.
    EXPECT_FALSE(empty.usageToday(now, berlin));

    // Across the end of summer time (25 October) every calendar day appears once.
    const auto autumn = empty.last30Days(codexAt(u"2026-11-05T12:00:00Z"_s), berlin);
    QSet<QString> days;
    for (const auto &bucket : autumn)
        days.insert(bucket.startDate);
    EXPECT_EQ(days.size(), 30);
    EXPECT_TRUE(days.contains(u"2026-10-25"_s));
    EXPECT_TRUE(days.contains(u"2026-10-26"_s));
}

TEST(CodexTokenUsage, TodayIsTheSameBucketInTheFigureTheChartAndTheTotal)
{
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now = codexAt(u"2026-12-17T12:00:00Z"_s);
    CodexTokenUsage usage;
    // The later of two buckets for one day wins, giving 250 and not 100 or 350. The date with a
    // time attached isn't counted for the 17th, and 17 November and 18 December fall just outside
    // the window, so the total is 250 + 7 = 257.
    usage.dailyUsageBuckets = {{u"2026-12-17"_s, 100}, {u"2026-12-16"_s, 7}, {u"2026-12-17"_s, 250},
                               {u"2026-3-7"_s, 5},     {u"2026-12-17T00:00"_s, 9}, {u"2026-11-17"_s, 1000}, {u"2026-12-18"_s, 1000}};
    EXPECT_EQ(usage.usageToday(now, utc), 250);
    EXPECT_EQ(usage.last30Days(now, utc).last().tokens, 250);
    EXPECT_EQ(usage.usageInLast30Days(now, utc), 257);
    // A bucket that says 0 is a known figure, unlike a missing one.
    usage.dailyUsageBuckets = {{u"2026-12-17"_s, 0}};
    EXPECT_EQ(usage.usageToday(now, utc), 0);
}

TEST(CodexTokenUsage, JsonIsReadOnlyWhenWhole)
{
    const auto minimal = CodexTokenUsage::fromJson(R"({"dailyUsageBuckets": []})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->summary);
    QString error;
    EXPECT_FALSE(CodexTokenUsage::fromJson(R"({"summary": {}})", &error));
    EXPECT_EQ(error, u"The token usage has no \"dailyUsageBuckets\" list."_s);
    // One wrong value, such as a fractional count or a numeric date, refuses the whole document
    // instead of dropping that bucket.
    EXPECT_FALSE(CodexTokenUsage::fromJson(R"({"dailyUsageBuckets": [{"startDate": "2026-12-17", "tokens": 1.5}]})"));
    EXPECT_FALSE(CodexTokenUsage::fromJson(R"({"dailyUsageBuckets": [{"startDate": 20261217, "tokens": 1}]})"));
    EXPECT_FALSE(CodexTokenUsage::fromJson(R"({"dailyUsageBuckets": [{"startDate": "2026-12-17", "tok)", &error));
    EXPECT_EQ(error, u"The token usage is not a whole JSON object."_s);
    // 64 bytes against a limit of 32: the size is what gets reported, not the missing object.
    EXPECT_FALSE(CodexTokenUsage::fromJson(QByteArray(64, ' '), &error, 32));
    EXPECT_TRUE(error.contains(u"larger than 32 bytes"_s));
    // A newer writer's extra keys are passed over.
    const auto newer = CodexTokenUsage::fromJson(
        R"({"version": 9, "summary": {"lifetimeTokens": 5, "badge": "x"}, "dailyUsageBuckets": [{"startDate": "2026-12-17", "tokens": 3, "model": "m"}]})");
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->summary->lifetimeTokens, 5);

    CodexTokenUsage only;
    // Unset summary fields are left out of the JSON rather than written as null or 0, and reading
    // it back gives an equal value.
    only.summary = CodexTokenUsage::Summary{.lifetimeTokens = 42};
    EXPECT_EQ(only.toJson(), R"({"dailyUsageBuckets":[],"summary":{"lifetimeTokens":42}})");
    EXPECT_EQ(CodexTokenUsage::fromJson(only.toJson()), only);
}

TEST(CodexResetCredits, UnusedCreditsSoonestFirst)
{
    const QDateTime may1 = codexAt(u"2027-05-01T00:00:00Z"_s), may3 = codexAt(u"2027-05-03T00:00:00Z"_s);
    // The status must match exactly, so "Available" is dropped along with the used and expired
    // credits, early as their dates are. Of the rest, f comes before a by date, and c, which never
    // expires, goes last.
    CodexResetCredits credits{.availableCount = 9,
                              .credits = {{u"a"_s, u"available"_s, may3}, {u"b"_s, u"used"_s, may1}, {u"c"_s, u"available"_s, std::nullopt},
                                          {u"d"_s, u"expired"_s, may1}, {u"e"_s, u"Available"_s, may1}, {u"f"_s, u"available"_s, may1}}};
    QStringList ids;
    for (const auto &credit : credits.available())
        ids << credit.id;
    EXPECT_EQ(ids, QStringList({u"f"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(credits.nextExpiry(), may1);
    EXPECT_FALSE((CodexResetCredits{.availableCount = 1, .credits = {{u"c"_s, u"available"_s, std::nullopt}}}.nextExpiry()));
    // The count alone makes no credits; the list decides.
    EXPECT_TRUE((CodexResetCredits{.availableCount = 3}.available().isEmpty()));
}
