#pragma once
// An API account's usage over a period, per pair of API key and model, one
// row per day (cached and uncached input, output, requests, cost), with the
// totals the usage block reads; its JSON form; and the texts and chart data
// of that block (time zone, pricing phase, daily points, bar geometry).

#include "Usage/DeepSeekPricing.h"
#include "Usage/ResetCopy.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct UsageDetailDay {
    QDateTime date;
    qint64 cacheHitTokens = 0;
    qint64 cacheMissTokens = 0;
    qint64 outputTokens = 0;
    qint64 requests = 0;
    double cost = 0;
    qint64 tokens() const { return cacheHitTokens + cacheMissTokens + outputTokens; }
    bool operator==(const UsageDetailDay &) const = default;
};

struct UsageDetailGroup {
    QString apiKeyID;
    QString apiKeyLabel;
    QString model;
    QList<UsageDetailDay> days;
    // "<apiKeyID>|<model>".
    QString id() const { return apiKeyID + QLatin1Char('|') + model; }
    // Any tokens, else any cost, else any requests over its days.
    bool carriesUsage() const;
    bool operator==(const UsageDetailGroup &) const = default;
};

struct ProviderUsageDetail {
    QDateTime start;
    QDateTime end;
    qint64 timeZoneSeconds = 0; // east of UTC positive
    QString currency;
    QList<UsageDetailGroup> groups;

    QList<UsageDetailGroup> visibleGroups() const;
    bool hasUsage() const;
    int visibleAPIKeyCount() const;
    // Over every group, those without usage too.
    qint64 totalTokens() const;
    qint64 totalRequests() const;
    double totalCost() const;

    // Keys are the field names; dates are ISO 8601 in UTC with milliseconds
    // ("2026-12-01T00:00:00.000Z"). Every key is required; others are ignored.
    QJsonObject toJson() const;
    static std::optional<ProviderUsageDetail> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const ProviderUsageDetail &) const = default;
};

// The usage block of an API account's card.
namespace UsageDetailView {

// "UTC+8", "UTC-3:30", "UTC+0".
QString timeZoneText(qint64 seconds);
// "Off-peak pricing · baseline" / "Peak pricing · 2× off-peak".
QString pricingText(DeepSeekPricing::Phase phase);
// "Next off-peak" / "Next peak": the phase that begins next.
QString nextPricingLabel(const DeepSeekPricing::Transition &next);
// The next change in the reader's zone and locale ("Mon 9:00 AM").
QString nextPricingTime(const DeepSeekPricing::Transition &next, const UsageCalendar &calendar);

struct Point {
    qint64 timestamp = 0; // seconds since 1970, toward zero
    qint64 tokens = 0;
    double cost = 0;
    bool operator==(const Point &) const = default;
};
// One point per day over the visible groups, oldest first; equal dates are one day.
QList<Point> points(const ProviderUsageDetail &detail);

// The chart's bars, in points, for values oldest first.
inline constexpr double chartWidth = 23584.0 / 117.0;
inline constexpr double chartHeight = 4224.0 / 117.0;
inline constexpr double chartGap = 220.0 / 117.0;
inline constexpr double chartStub = 176.0 / 117.0;
double barWidth(qsizetype count);
QList<double> barHeights(const QList<double> &values);

// The block's height for a card body line of `line` points.
double height(double line, bool showsPricing);

} // namespace UsageDetailView
