/*
 * Sums and filters an API account's usage, converts it to and from JSON, and prepares the texts
 * and chart geometry of its block. Reading is all or nothing: fromJson checks presence and type
 * through the small helpers, stops at the first problem and puts its reason in `error`. A group
 * counts as visible when carriesUsage finds something in its days, and the group list, the key
 * count and the chart points rest on that test, while the totals run over all groups. The view
 * functions hold no state and work from their arguments.
 */
#include "Usage/UsageDetail.h"

#include <QtCore/QJsonArray>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace {

// Converting to UTC first makes the text end in "Z" whatever zone the date was held in.
QString usageDetailDate(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// A required key of the given JSON type, or a reason naming it.
bool usageDetailNeeds(const QJsonObject &object, const char *key, QJsonValue::Type type, const QString &where,
                      QString *error)
{
    // An absent key yields an undefined value, while an explicit null has a type of its own. So a
    // null is reported as the wrong type, not as missing.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (error)
            *error = QStringLiteral("%1 has no \"%2\".").arg(where, QLatin1String(key));
        return false;
    }
    if (value.type() != type) {
        if (error)
            *error = QStringLiteral("\"%2\" of %1 has the wrong type.").arg(where, QLatin1String(key));
        return false;
    }
    return true;
}

std::optional<qint64> usageDetailInteger(const QJsonObject &object, const char *key, const QString &where, QString *error)
{
    if (!usageDetailNeeds(object, key, QJsonValue::Double, where, error))
        return std::nullopt;
    const double v = object.value(QLatin1String(key)).toDouble();
    // JSON numbers arrive as doubles. Whole values are exact up to 2^53, about 9.007e15, and the
    // limit sits just below that, so the cast loses nothing. 3.0 passes and 2.5 is refused.
    // Negative values pass too, which timeZoneSeconds needs west of UTC.
    if (v != std::floor(v) || std::abs(v) > 9.0e15) {
        if (error)
            *error = QStringLiteral("\"%2\" of %1 is not a whole number.").arg(where, QLatin1String(key));
        return std::nullopt;
    }
    return qint64(v);
}

std::optional<QDateTime> usageDetailDateOf(const QJsonObject &object, const char *key, const QString &where, QString *error)
{
    if (!usageDetailNeeds(object, key, QJsonValue::String, where, error))
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(object.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
    if (!at.isValid()) {
        if (error)
            *error = QStringLiteral("\"%2\" of %1 is not a date.").arg(where, QLatin1String(key));
        return std::nullopt;
    }
    // Dates written with an offset are brought to UTC: "2026-12-01T08:00:00.000+08:00" becomes
    // midnight UTC of that day. Equal moments therefore also look equal when written out again.
    return at.toUTC();
}

} // namespace

// Tests the sums over all days, not single days. A group with requests but no tokens or cost still
// counts; one without days does not.
bool UsageDetailGroup::carriesUsage() const
{
    qint64 tokens = 0, requests = 0;
    double cost = 0;
    for (const UsageDetailDay &day : days) {
        tokens += day.tokens();
        requests += day.requests;
        cost += day.cost;
    }
    return tokens > 0 || cost > 0 || requests > 0;
}

// Keeps the order of `groups` and returns copies, so changing the result leaves the detail as it
// was.
QList<UsageDetailGroup> ProviderUsageDetail::visibleGroups() const
{
    QList<UsageDetailGroup> shown;
    for (const UsageDetailGroup &group : groups)
        if (group.carriesUsage())
            shown << group;
    return shown;
}

bool ProviderUsageDetail::hasUsage() const
{
    return std::any_of(groups.cbegin(), groups.cend(), [](const UsageDetailGroup &g) { return g.carriesUsage(); });
}

// Counts distinct keys, not groups: one key used with two models is two groups but adds 1.
int ProviderUsageDetail::visibleAPIKeyCount() const
{
    QSet<QString> keys;
    for (const UsageDetailGroup &group : groups)
        if (group.carriesUsage())
            keys.insert(group.apiKeyID);
    return int(keys.size());
}

qint64 ProviderUsageDetail::totalTokens() const
{
    qint64 sum = 0;
    for (const UsageDetailGroup &group : groups)
        for (const UsageDetailDay &day : group.days)
            sum += day.tokens();
    return sum;
}

qint64 ProviderUsageDetail::totalRequests() const
{
    qint64 sum = 0;
    for (const UsageDetailGroup &group : groups)
        for (const UsageDetailDay &day : group.days)
            sum += day.requests;
    return sum;
}

double ProviderUsageDetail::totalCost() const
{
    double sum = 0;
    for (const UsageDetailGroup &group : groups) {
        // Each group is summed by itself before it joins the total. Floating-point addition
        // depends on its order, so one flat loop could differ in the last digits.
        double groupSum = 0;
        for (const UsageDetailDay &day : group.days)
            groupSum += day.cost;
        sum += groupSum;
    }
    return sum;
}

QJsonObject ProviderUsageDetail::toJson() const
{
    QJsonArray groupArray;
    for (const UsageDetailGroup &group : groups) {
        QJsonArray dayArray;
        // Counts are written as JSON numbers through double, the form usageDetailInteger reads
        // back. The key names here must match those fromJson asks for, since it refuses a document
        // that lacks one.
        for (const UsageDetailDay &day : group.days)
            dayArray.append(QJsonObject{{QStringLiteral("date"), usageDetailDate(day.date)},
                                        {QStringLiteral("cacheHitTokens"), double(day.cacheHitTokens)},
                                        {QStringLiteral("cacheMissTokens"), double(day.cacheMissTokens)},
                                        {QStringLiteral("outputTokens"), double(day.outputTokens)},
                                        {QStringLiteral("requests"), double(day.requests)},
                                        {QStringLiteral("cost"), day.cost}});
        groupArray.append(QJsonObject{{QStringLiteral("apiKeyID"), group.apiKeyID},
                                      {QStringLiteral("apiKeyLabel"), group.apiKeyLabel},
                                      {QStringLiteral("model"), group.model},
                                      {QStringLiteral("days"), dayArray}});
    }
    return QJsonObject{{QStringLiteral("start"), usageDetailDate(start)},
                       {QStringLiteral("end"), usageDetailDate(end)},
                       {QStringLiteral("timeZoneSeconds"), double(timeZoneSeconds)},
                       {QStringLiteral("currency"), currency},
                       {QStringLiteral("groups"), groupArray}};
}

std::optional<ProviderUsageDetail> ProviderUsageDetail::fromJson(const QJsonObject &object, QString *error)
{
    const QString top = QStringLiteral("The usage detail");
    ProviderUsageDetail detail;
    const auto start = usageDetailDateOf(object, "start", top, error);
    // Each step runs only if the one before succeeded, so `error` keeps the first reason and is
    // not overwritten by a later one. A set `zone` implies that `start` and `end` are set, which
    // makes the dereferences below valid.
    const auto end = start ? usageDetailDateOf(object, "end", top, error) : std::nullopt;
    const auto zone = end ? usageDetailInteger(object, "timeZoneSeconds", top, error) : std::nullopt;
    if (!zone || !usageDetailNeeds(object, "currency", QJsonValue::String, top, error)
        || !usageDetailNeeds(object, "groups", QJsonValue::Array, top, error))
        return std::nullopt;
    detail.start = *start;
    detail.end = *end;
    detail.timeZoneSeconds = *zone;
    detail.currency = object.value(QStringLiteral("currency")).toString();
    const QJsonArray groups = object.value(QStringLiteral("groups")).toArray();
    // Positions in messages count from 1. An empty array is accepted and gives a detail without
    // groups.
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QString where = QStringLiteral("Group %1").arg(g + 1);
        if (!groups.at(g).isObject()) {
            if (error)
                *error = QStringLiteral("%1 is not an object.").arg(where);
            return std::nullopt;
        }
        const QJsonObject o = groups.at(g).toObject();
        UsageDetailGroup group;
        // Presence and type are settled before any value is read, because toString and toArray
        // would turn a wrong type into an empty value without a word.
        for (const char *key : {"apiKeyID", "apiKeyLabel", "model"})
            if (!usageDetailNeeds(o, key, QJsonValue::String, where, error))
                return std::nullopt;
        if (!usageDetailNeeds(o, "days", QJsonValue::Array, where, error))
            return std::nullopt;
        group.apiKeyID = o.value(QStringLiteral("apiKeyID")).toString();
        group.apiKeyLabel = o.value(QStringLiteral("apiKeyLabel")).toString();
        group.model = o.value(QStringLiteral("model")).toString();
        const QJsonArray days = o.value(QStringLiteral("days")).toArray();
        for (qsizetype d = 0; d < days.size(); ++d) {
            const QString dayWhere = QStringLiteral("Day %1 of group %2").arg(d + 1).arg(g + 1);
            if (!days.at(d).isObject()) {
                if (error)
                    *error = QStringLiteral("%1 is not an object.").arg(dayWhere);
                return std::nullopt;
            }
            const QJsonObject dayObject = days.at(d).toObject();
            UsageDetailDay day;
            const auto date = usageDetailDateOf(dayObject, "date", dayWhere, error);
            if (!date)
                return std::nullopt;
            day.date = *date;
            // The two arrays run in parallel: the name at position k fills the field at position
            // k, so a new count needs an entry at the same place in both, and the loop bound
            // raised.
            qint64 *counts[] = {&day.cacheHitTokens, &day.cacheMissTokens, &day.outputTokens, &day.requests};
            const char *keys[] = {"cacheHitTokens", "cacheMissTokens", "outputTokens", "requests"};
            for (int k = 0; k < 4; ++k) {
                const auto value = usageDetailInteger(dayObject, keys[k], dayWhere, error);
                if (!value)
                    return std::nullopt;
                *counts[k] = *value;
            }
            if (!usageDetailNeeds(dayObject, "cost", QJsonValue::Double, dayWhere, error))
                return std::nullopt;
            day.cost = dayObject.value(QStringLiteral("cost")).toDouble();
            group.days << day;
        }
        detail.groups << group;
    }
    // Reached only when each group and day has passed; a failure further up drops everything read
    // so far.
    return detail;
}

namespace UsageDetailView {

QString timeZoneText(qint64 seconds)
{
    // The sign is taken off first so that the division works on a positive number. -12600 gives 3
    // hours and 1800 seconds over, hence "UTC-3:30"; 28800 gives "UTC+8". Minutes are padded to
    // two digits, and leftover seconds below a minute are dropped.
    const QString sign = seconds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const qint64 a = seconds < 0 ? -seconds : seconds;
    const qint64 hours = a / 3600;
    const qint64 rest = a - hours * 3600;
    if (rest >= 60)
        return QStringLiteral("UTC%1%2:%3").arg(sign).arg(hours).arg(rest / 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("UTC%1%2").arg(sign).arg(hours);
}

QString pricingText(DeepSeekPricing::Phase phase)
{
    return phase == DeepSeekPricing::Phase::offPeak ? QStringLiteral("Off-peak pricing · baseline")
                                                    : QStringLiteral("Peak pricing · 2× off-peak");
}

QString nextPricingLabel(const DeepSeekPricing::Transition &next)
{
    return next.phase == DeepSeekPricing::Phase::offPeak ? QStringLiteral("Next off-peak") : QStringLiteral("Next peak");
}

QString nextPricingTime(const DeepSeekPricing::Transition &next, const UsageCalendar &calendar)
{
    return ResetCopy::formatted(next.date, QStringLiteral("E j:mm"), calendar);
}

QList<Point> points(const ProviderUsageDetail &detail)
{
    // The map is keyed by time, so its values come out oldest first whatever the order of groups
    // and days. Days that share a key are added up: 100 tokens from one model and 50 from another
    // on the same date make one point of 150.
    QMap<qint64, Point> byDay;
    for (const UsageDetailGroup &group : detail.visibleGroups())
        for (const UsageDetailDay &day : group.days) {
            // Seconds toward zero, also before 1970.
            const qint64 ms = day.date.toMSecsSinceEpoch();
            const qint64 key = ms / 1000;
            // The first access to a key inserts a point of zeros, so the additions below need no
            // separate first case.
            Point &point = byDay[key];
            point.timestamp = key;
            point.tokens += day.tokens();
            point.cost += day.cost;
        }
    return byDay.values();
}

double barWidth(qsizetype count)
{
    // A row of n bars has n - 1 gaps, and the bars split what remains. 30 bars come to about 4.9
    // points each. A count of 0 is treated as 1, which avoids dividing by zero. From 71 bars on
    // the result would fall below 1 point, and the minimum takes over.
    const double n = count > 1 ? double(count) : 1.0;
    return std::max((chartWidth - (n - 1) * chartGap) / n, 1.0);
}

QList<double> barHeights(const QList<double> &values)
{
    double peak = 0;
    for (double v : values)
        peak = std::max(peak, v);
    // The divisor does not go below 1, so small values are not stretched to full height: with 0.2
    // and 0.5 the bars reach a fifth and a half of chartHeight. It also covers an empty list and
    // one of zeros.
    const double divisor = peak > 1 ? peak : 1;
    QList<double> heights;
    // A value above 0 gets at least the stub, so a day with 1 token beside one with 1000 stays
    // visible. Zero and negative values get no bar.
    for (double v : values)
        heights << (v <= 0 ? 0.0 : std::max(v * chartHeight / divisor, chartStub));
    return heights;
}

double height(double line, bool showsPricing)
{
    // Text lines scale with `line`; the rest is fixed space in points. Showing the pricing adds
    // two lines and about 17.5 points: for a line of 14 the height is about 244.5 with it and 199
    // without.
    return showsPricing ? 7 * line + 17138.0 / 117.0 : 5 * line + 15092.0 / 117.0;
}

} // namespace UsageDetailView
