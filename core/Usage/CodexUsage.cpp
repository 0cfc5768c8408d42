/*
 * Turns per-day token counts into a gap-free 30-day series, its total and today's figure, and
 * converts the record to and from JSON. Days are matched as zero-padded text in the caller's time
 * zone, so a key built from a clock time must have the same form as the source's dates. Parsing is
 * all or nothing: the first bad value ends it with a reason. Reset credits are filtered and sorted
 * by expiry, and the next expiry is read from the head of that order.
 */
#include "Usage/CodexUsage.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>

// The zone decides the date: 2026-03-07 23:30 UTC is "2026-03-08" in a zone two hours ahead. The
// padding matters because keys are compared as text, where "2026-3-8" would not match
// "2026-03-08".
QString CodexTokenUsage::dayKey(const QDateTime &at, const QTimeZone &zone)
{
    const QDate day = at.toTimeZone(zone).date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QList<CodexTokenUsage::DailyBucket> CodexTokenUsage::last30Days(const QDateTime &now, const QTimeZone &zone) const
{
    // insert() replaces the value under an existing key, so repeated days are not added up.
    QHash<QString, qint64> byDay;
    for (const DailyBucket &bucket : dailyUsageBuckets)
        byDay.insert(bucket.startDate, bucket.tokens);
    const QDate today = now.toTimeZone(zone).date();
    QList<DailyBucket> series;
    series.reserve(30);
    // Offsets -29 to 0 make 30 days with today included: for 2026-03-01 the first is 2026-01-31.
    // Stepping by dates, not by 24-hour spans, keeps a clock change from skipping or doubling a
    // day.
    for (int offset = -29; offset <= 0; ++offset) {
        const QDate day = today.addDays(offset);
        // startOfDay() gives the day's first valid moment, even where a clock change skips
        // midnight.
        const QString key = dayKey(day.startOfDay(zone), zone);
        series.append({key, byDay.value(key, 0)});
    }
    return series;
}

// Sums the filled series, not the raw buckets, so days outside the 30 are left out and a repeated
// day counts once.
qint64 CodexTokenUsage::usageInLast30Days(const QDateTime &now, const QTimeZone &zone) const
{
    qint64 total = 0;
    for (const DailyBucket &bucket : last30Days(now, zone))
        total += bucket.tokens;
    return total;
}

std::optional<qint64> CodexTokenUsage::usageToday(const QDateTime &now, const QTimeZone &zone) const
{
    const QString key = dayKey(now, zone);
    // Searching from the back finds the entry that last30Days() keeps for a repeated day.
    for (auto it = dailyUsageBuckets.crbegin(); it != dailyUsageBuckets.crend(); ++it)
        if (it->startDate == key)
            return it->tokens;
    return std::nullopt;
}

QByteArray CodexTokenUsage::toJson() const
{
    QJsonObject root;
    // Unset figures are left out, not written as 0, so fromJson() reads them back as unset.
    if (summary) {
        QJsonObject s;
        if (summary->lifetimeTokens) s.insert(QStringLiteral("lifetimeTokens"), *summary->lifetimeTokens);
        if (summary->peakDailyTokens) s.insert(QStringLiteral("peakDailyTokens"), *summary->peakDailyTokens);
        if (summary->longestRunningTurnSeconds)
            s.insert(QStringLiteral("longestRunningTurnSeconds"), *summary->longestRunningTurnSeconds);
        if (summary->currentStreakDays) s.insert(QStringLiteral("currentStreakDays"), *summary->currentStreakDays);
        if (summary->longestStreakDays) s.insert(QStringLiteral("longestStreakDays"), *summary->longestStreakDays);
        root.insert(QStringLiteral("summary"), s);
    }
    // Written even when empty, because fromJson() refuses a record without this list.
    QJsonArray buckets;
    for (const DailyBucket &bucket : dailyUsageBuckets)
        buckets.append(QJsonObject{{QStringLiteral("startDate"), bucket.startDate}, {QStringLiteral("tokens"), bucket.tokens}});
    root.insert(QStringLiteral("dailyUsageBuckets"), buckets);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<CodexTokenUsage> CodexTokenUsage::fromJson(const QByteArray &json, QString *error, qsizetype maxBytes)
{
    const auto fail = [&](const QString &why) -> std::optional<CodexTokenUsage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before parsing, so oversized input costs no parse.
    if (json.size() > maxBytes)
        return fail(QStringLiteral("The token usage is larger than %1 bytes; it was not read.").arg(maxBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("The token usage is not a whole JSON object."));
    const QJsonObject root = document.object();
    // 3.0 passes; 2.5 and the string "3" do not. The bound of 9.0e18 lies below the qint64 maximum
    // of about 9.22e18, so the cast cannot overflow.
    const auto whole = [](const QJsonValue &v, qint64 *out) {
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        if (d != std::trunc(d) || std::abs(d) > 9.0e18)
            return false;
        *out = qint64(d);
        return true;
    };
    CodexTokenUsage usage;
    const QJsonValue summary = root.value(QStringLiteral("summary"));
    if (summary.isObject()) {
        const QJsonObject s = summary.toObject();
        Summary read;
        // False means a value is present but not whole; a missing or null one leaves the field
        // unset and counts as success.
        const auto integerField = [&](const char *key, std::optional<qint64> &into) {
            const QJsonValue v = s.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull())
                return true;
            qint64 n = 0;
            if (!whole(v, &n))
                return false;
            into = n;
            return true;
        };
        if (!integerField("lifetimeTokens", read.lifetimeTokens) || !integerField("peakDailyTokens", read.peakDailyTokens)
            || !integerField("currentStreakDays", read.currentStreakDays)
            || !integerField("longestStreakDays", read.longestStreakDays))
            return fail(QStringLiteral("The token usage's summary holds a count that is not a whole number."));
        // Read apart from the counts because this figure may have a fraction.
        const QJsonValue turn = s.value(QStringLiteral("longestRunningTurnSeconds"));
        if (turn.isDouble())
            read.longestRunningTurnSeconds = turn.toDouble();
        else if (!turn.isUndefined() && !turn.isNull())
            return fail(QStringLiteral("The token usage's longest turn is not a number."));
        // An empty object still gives a summary, with no figure set; a missing or null one gives
        // none.
        usage.summary = read;
    } else if (!summary.isUndefined() && !summary.isNull()) {
        return fail(QStringLiteral("The token usage's summary is not an object."));
    }
    const QJsonValue buckets = root.value(QStringLiteral("dailyUsageBuckets"));
    if (!buckets.isArray())
        return fail(QStringLiteral("The token usage has no \"dailyUsageBuckets\" list."));
    for (const QJsonValue &value : buckets.toArray()) {
        const QJsonObject bucket = value.toObject();
        qint64 tokens = 0;
        if (!value.isObject() || !bucket.value(QStringLiteral("startDate")).isString()
            || !whole(bucket.value(QStringLiteral("tokens")), &tokens))
            return fail(QStringLiteral("A day of the token usage lacks its \"startDate\" or a whole \"tokens\" count."));
        usage.dailyUsageBuckets.append({bucket.value(QStringLiteral("startDate")).toString(), tokens});
    }
    return usage;
}

QList<CodexResetCredits::Credit> CodexResetCredits::available() const
{
    QList<Credit> unused;
    for (const Credit &credit : credits)
        if (credit.status == QLatin1String("available"))
            unused.append(credit);
    // Two undated credits compare as equal, since the first test answers false for both orders;
    // the sort needs that consistency. Ties keep their order in the source.
    std::stable_sort(unused.begin(), unused.end(), [](const Credit &a, const Credit &b) {
        if (!a.expiresAt)
            return false;
        if (!b.expiresAt)
            return true;
        return *a.expiresAt < *b.expiresAt;
    });
    return unused;
}

std::optional<QDateTime> CodexResetCredits::nextExpiry() const
{
    // Dated credits sort first, so an undated head means that no unused credit has a date.
    const QList<Credit> unused = available();
    if (unused.isEmpty() || !unused.first().expiresAt)
        return std::nullopt;
    return unused.first().expiresAt;
}
