#include "Usage/UsageDetail.h"
#include "Usage/UsageNumbers.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime detailDay(int day)
{
    return QDateTime(QDate(2026, 12, day), QTime(0, 0), Qt::UTC);
}

UsageDetailDay detailRow(int day, qint64 hit, qint64 miss, qint64 out, qint64 requests, double cost)
{
    return UsageDetailDay{detailDay(day), hit, miss, out, requests, cost};
}

ProviderUsageDetail detailOfGroups(QList<UsageDetailGroup> groups)
{
    return ProviderUsageDetail{detailDay(1), detailDay(31), 28800, u"USD"_s, std::move(groups)};
}

} // namespace

TEST(ProviderUsageDetail, GroupsCarryUsageByTokensElseCostElseRequests)
{
    const ProviderUsageDetail empty = detailOfGroups({});
    EXPECT_TRUE(empty.visibleGroups().isEmpty());
    EXPECT_FALSE(empty.hasUsage());
    EXPECT_EQ(empty.visibleAPIKeyCount(), 0);
    EXPECT_EQ(empty.totalTokens(), 0);
    EXPECT_EQ(empty.totalRequests(), 0);
    EXPECT_EQ(empty.totalCost(), 0.0);

    const ProviderUsageDetail detail = detailOfGroups({
        {u"k1"_s, u"Main"_s, u"deepseek-chat"_s, {detailRow(1, 0, 0, 0, 3, 0)}},        // requests only
        {u"k1"_s, u"Main"_s, u"deepseek-reasoner"_s, {detailRow(1, 0, 0, 0, 0, 0.25)}}, // cost only
        {u"k2"_s, u"Spare"_s, u"deepseek-chat"_s, {}},                                   // no days
        {u"k3"_s, u"Zero"_s, u"deepseek-chat"_s, {detailRow(2, 0, 0, 0, 0, 0)}},
        {u"k4"_s, u"Refund"_s, u"deepseek-chat"_s, {detailRow(2, 0, 0, 0, 0, -1.0)}},
        {u"k5"_s, u"Busy"_s, u"deepseek-chat"_s, {detailRow(2, 100, 200, 50, 2, 0.5), detailRow(3, 1, 2, 3, 1, 0.25)}},
    });
    QStringList ids;
    for (const UsageDetailGroup &group : detail.visibleGroups())
        ids << group.id();
    EXPECT_EQ(ids, (QStringList{u"k1|deepseek-chat"_s, u"k1|deepseek-reasoner"_s, u"k5|deepseek-chat"_s}));
    EXPECT_TRUE(detail.hasUsage());
    EXPECT_EQ(detail.visibleAPIKeyCount(), 2) << "one key with two models counts once";
    // The totals run over every group, those without usage too.
    EXPECT_EQ(detail.totalTokens(), 356);
    EXPECT_EQ(detail.totalRequests(), 6);
    EXPECT_DOUBLE_EQ(detail.totalCost(), 0.25 - 1.0 + 0.5 + 0.25);
}

TEST(ProviderUsageDetail, JSONRoundTripsAndNeedsEveryKey)
{
    const ProviderUsageDetail detail = detailOfGroups({
        {u"k1"_s, u"Main"_s, u"deepseek-chat"_s, {detailRow(2, 1, 2, 3, 4, 0.5), detailRow(1, 5, 6, 7, 8, 1.25)}},
        {u"k2"_s, u"Spare"_s, u"deepseek-reasoner"_s, {}},
    });
    const QJsonObject json = detail.toJson();
    EXPECT_EQ(json.keys(), (QStringList{u"currency"_s, u"end"_s, u"groups"_s, u"start"_s, u"timeZoneSeconds"_s}));
    EXPECT_EQ(json.value(u"start"_s).toString(), u"2026-12-01T00:00:00.000Z"_s);
    EXPECT_EQ(ProviderUsageDetail::fromJson(json), detail) << "order of groups and days is kept";

    QJsonObject extra = json;
    extra.insert(u"newer"_s, 1);
    EXPECT_EQ(ProviderUsageDetail::fromJson(extra), detail);

    const auto without = [&](auto edit) {
        QJsonObject broken = json;
        edit(broken);
        QString error;
        EXPECT_FALSE(ProviderUsageDetail::fromJson(broken, &error));
        return error;
    };
    EXPECT_EQ(without([](QJsonObject &o) { o.remove(u"currency"_s); }), u"The usage detail has no \"currency\"."_s);
    EXPECT_EQ(without([](QJsonObject &o) { o.insert(u"timeZoneSeconds"_s, u"8"_s); }),
              u"\"timeZoneSeconds\" of The usage detail has the wrong type."_s);
    EXPECT_EQ(without([](QJsonObject &o) {
                  QJsonArray groups = o.value(u"groups"_s).toArray();
                  QJsonObject group = groups.at(0).toObject();
                  QJsonArray days = group.value(u"days"_s).toArray();
                  QJsonObject day = days.at(1).toObject();
                  day.remove(u"cost"_s);
                  days[1] = day;
                  group.insert(u"days"_s, days);
                  groups[0] = group;
                  o.insert(u"groups"_s, groups);
              }),
              u"Day 2 of group 1 has no \"cost\"."_s);
    EXPECT_FALSE(without([](QJsonObject &o) { o.insert(u"start"_s, u"yesterday"_s); }).isEmpty());
}

TEST(UsageDetailView, TimeZoneAndPricingTexts)
{
    const struct {
        qint64 seconds;
        const char *text;
    } zones[] = {{28800, "UTC+8"}, {0, "UTC+0"}, {-12600, "UTC-3:30"}, {20700, "UTC+5:45"},
                 {3630, "UTC+1"}, {19800, "UTC+5:30"}, {-30, "UTC-0"}};
    for (const auto &row : zones)
        EXPECT_EQ(UsageDetailView::timeZoneText(row.seconds), QString::fromUtf8(row.text)) << row.seconds;

    using namespace DeepSeekPricing;
    using DeepSeekPricing::Schedule;
    EXPECT_EQ(UsageDetailView::pricingText(Phase::offPeak), u"Off-peak pricing · baseline"_s);
    EXPECT_EQ(UsageDetailView::pricingText(Phase::peak), u"Peak pricing · 2× off-peak"_s);
    const Schedule schedule = builtInSchedules().value(0);
    // Inside a peak window the next change is to off-peak, and the other way round.
    const QDateTime peak = QDateTime::fromString(u"2026-12-14T02:00:00Z"_s, Qt::ISODate);
    EXPECT_EQ(phase(peak, schedule), Phase::peak);
    EXPECT_EQ(UsageDetailView::nextPricingLabel(nextTransition(peak, schedule)), u"Next off-peak"_s);
    const QDateTime weekend = QDateTime::fromString(u"2026-12-19T12:00:00Z"_s, Qt::ISODate);
    const Transition monday = nextTransition(weekend, schedule);
    EXPECT_EQ(UsageDetailView::nextPricingLabel(monday), u"Next peak"_s);
    // Monday 01:00 UTC for a United States reader at UTC+8.
    const UsageCalendar reader{QTimeZone("Asia/Shanghai"), QLocale(QLocale::English, QLocale::UnitedStates)};
    EXPECT_EQ(UsageDetailView::nextPricingTime(monday, reader).replace(QChar(0x202f), u' '), u"Mon 9:00 AM"_s);
    // A schedule that never changes: off-peak eight days on.
    const Schedule flat{{}, {}, std::nullopt, std::nullopt};
    const Transition never = nextTransition(weekend, flat);
    EXPECT_EQ(UsageDetailView::nextPricingLabel(never), u"Next off-peak"_s);
    EXPECT_EQ(never.date, weekend.addDays(8));
}

TEST(UsageDetailView, PointsMergeEqualDatesOverVisibleGroups)
{
    const ProviderUsageDetail detail = detailOfGroups({
        {u"k1"_s, u"Main"_s, u"deepseek-chat"_s, {detailRow(3, 10, 0, 5, 1, 0.5), detailRow(1, 1, 1, 1, 1, 0.25)}},
        {u"k2"_s, u"Spare"_s, u"deepseek-chat"_s, {detailRow(3, 0, 20, 0, 1, 0.25)}},
        {u"k3"_s, u"Idle"_s, u"deepseek-chat"_s, {detailRow(2, 0, 0, 0, 0, 0)}},
    });
    const QList<UsageDetailView::Point> points = UsageDetailView::points(detail);
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points.at(0), (UsageDetailView::Point{detailDay(1).toSecsSinceEpoch(), 3, 0.25}));
    EXPECT_EQ(points.at(1), (UsageDetailView::Point{detailDay(3).toSecsSinceEpoch(), 35, 0.75}));
}

TEST(UsageDetailView, BarGeometry)
{
    using namespace UsageDetailView;
    EXPECT_DOUBLE_EQ(barWidth(1), 23584.0 / 117.0);
    EXPECT_DOUBLE_EQ(barWidth(0), 23584.0 / 117.0);
    EXPECT_NEAR(barWidth(30), 4.90, 0.005);
    EXPECT_DOUBLE_EQ(barWidth(1000), 1.0) << "never narrower than a point";
    // Largest cost 0.40: the divisor is 1, so it is not the full height; a
    // cent shows the stub; nothing shows nothing but keeps its slot.
    const QList<double> costs = barHeights({0.40, 0.01, 0, -2});
    ASSERT_EQ(costs.size(), 4);
    EXPECT_NEAR(costs.at(0), 0.40 * 4224.0 / 117.0, 1e-9);
    EXPECT_DOUBLE_EQ(costs.at(1), 176.0 / 117.0);
    EXPECT_EQ(costs.at(2), 0.0);
    EXPECT_EQ(costs.at(3), 0.0);
    const QList<double> tokens = barHeights({500, 1000});
    EXPECT_DOUBLE_EQ(tokens.at(1), 4224.0 / 117.0);
    EXPECT_DOUBLE_EQ(tokens.at(0), 500 * (4224.0 / 117.0) / 1000);
    EXPECT_TRUE(barHeights({}).isEmpty());
    EXPECT_DOUBLE_EQ(height(12, false), 60 + 15092.0 / 117.0);
    EXPECT_DOUBLE_EQ(height(12, true), 84 + 17138.0 / 117.0);
}

TEST(UsageDetailView, MoneyOfTheBlockWithoutALocale)
{
    const struct {
        double amount;
        const char *code;
        const char *text;
    } rows[] = {{12.3, "usd", "$12.30"}, {3, "EUR", "€3.00"}, {0.5, "cny", "¥0.50"}, {4.2, "gbp", "gbp 4.20"},
                {1, "", " 1.00"}, {1, "xyz", "xyz 1.00"}, {0, "USD", "$0.00"}, {1, "Usd", "$1.00"}};
    for (const auto &row : rows)
        EXPECT_EQ(UsageNumbers::money(row.amount, QString::fromUtf8(row.code), QLocale::c()), QString::fromUtf8(row.text))
            << row.code;
}
