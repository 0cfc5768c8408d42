/*
 * Builds the text and bar values for a local model's rows, an account's unused resets and its
 * token figures. Each builder takes a reading plus the current time and returns plain values, with
 * a placeholder or an empty optional where the source gave nothing. Since the time, zone and
 * locale come in as arguments, the sections of one card can be built for the same moment. The row
 * count is computed apart from the rows, so the two must change together.
 */
#include "Usage/UsageCardSections.h"

#include "Usage/UsageNumbers.h"

#include <algorithm>
#include <cmath>

namespace UsageCardSections {

// Under 45 seconds, and also when `since` lies after `now`, the answer is "just now". From there
// minutes are rounded: 89 seconds is 1 min, 90 is 2 min. 3600 seconds gives "1 hr ago", without a
// zero minute part.
QString elapsedAgo(const QDateTime &since, const QDateTime &now)
{
    const double seconds = double(since.msecsTo(now)) / 1000.0;
    if (seconds < 45)
        return QStringLiteral("just now");
    const qint64 m = qint64(std::round(seconds / 60));
    QString text;
    if (m > 59) {
        text = QString::number(m / 60) + QStringLiteral(" hr");
        if (m % 60 != 0)
            text += QStringLiteral(" %1 min").arg(m % 60);
    } else {
        text = QString::number(std::max<qint64>(m, 1)) + QStringLiteral(" min");
    }
    return text + QStringLiteral(" ago");
}

QString performanceTint(LocalModelPerformance::Band band)
{
    switch (band) {
    case LocalModelPerformance::Band::verySlow: return QStringLiteral("generationSlow");
    case LocalModelPerformance::Band::slow: return QStringLiteral("watch");
    case LocalModelPerformance::Band::smooth: return QStringLiteral("ample");
    case LocalModelPerformance::Band::veryFast: return QStringLiteral("generationFast");
    }
    // Reached only for a value outside the listed bands; the empty name means the secondary ink.
    return QString();
}

// Must agree with modelRows: memory, context limit, quantization and unloading are always there;
// the speed option adds two rows at the top and "Measured" further down; the ledger adds five.
// ProviderSnapshot::localLedgerRowCount repeats that five.
int modelRowCount(bool showsPerformance, bool hasLedger)
{
    return 4 + (showsPerformance ? 3 : 0) + (hasLedger ? 5 : 0);
}

QList<Row> modelRows(const ModelSection &section, const QDateTime &now, const QLocale &locale)
{
    const LocalRuntimeModel &m = section.model;
    const auto &perf = section.performance;
    QList<Row> rows;
    // The option alone decides whether the speed rows exist. Without a measurement they stay, with
    // placeholders, so the count from modelRowCount holds.
    if (section.showsPerformance) {
        rows.append({QStringLiteral("Last speed (derived)"), perf ? perf->speedText(locale) : QStringLiteral("Not measured"),
                     perf ? performanceTint(perf->band()) : QString()});
        rows.append({QStringLiteral("Speed band"),
                     perf ? LocalModelPerformance::bandTitle(perf->band()) : QStringLiteral("—"), QString()});
    }
    // The label depends on what the runtime reported: a model size is named as such, an absent GPU
    // figure gives the neutral "Memory", a GPU figure of 0 means "RAM" and 1 byte or more means
    // "VRAM".
    QString memoryLabel;
    if (m.memoryKind == LocalRuntimeModel::MemoryKind::modelSize)
        memoryLabel = QStringLiteral("Model size");
    else if (!m.gpuMemoryBytes)
        memoryLabel = QStringLiteral("Memory");
    else
        memoryLabel = *m.gpuMemoryBytes >= 1 ? QStringLiteral("VRAM") : QStringLiteral("RAM");
    // A GPU figure of 0 does not count as a reading by itself, so with no memoryBytes the row says
    // "RAM" and "Unavailable".
    const bool hasMemory = (m.gpuMemoryBytes && *m.gpuMemoryBytes >= 1) || m.memoryBytes;
    rows.append({memoryLabel, hasMemory ? m.memoryText(locale) : QStringLiteral("Unavailable"), QString()});
    rows.append({QStringLiteral("Context limit"),
                 m.contextLength ? UsageNumbers::localeInteger(*m.contextLength, locale) + QStringLiteral(" tokens")
                                 : QStringLiteral("Unavailable"),
                 QString()});
    rows.append({QStringLiteral("Quantization"), m.quantizationLevel.value_or(QStringLiteral("Unavailable")), QString()});
    rows.append({QStringLiteral("Unloads"), m.unloadText(now, locale), QString()});
    if (section.showsPerformance)
        rows.append({QStringLiteral("Measured"), perf ? elapsedAgo(perf->measuredAt, now) : QStringLiteral("—"), QString()});
    if (const auto &ledger = section.ledger) {
        // A share of nothing is shown as a dash, which also keeps the division away from zero. 30
        // reasoning tokens out of 120 output tokens pass 0.25 to percentText.
        const auto share = [](qint64 part, qint64 whole) {
            return whole >= 1 ? UsageNumbers::percentText(double(part) / double(whole)) + QLatin1Char('%') : QStringLiteral("—");
        };
        rows.append({QStringLiteral("Context used"), ledger->contextText(m.contextLength), QString()});
        rows.append({QStringLiteral("Tokens today"), ledger->tokensTodayText(), QString()});
        rows.append({QStringLiteral("Requests today"), QString::number(ledger->today.requests), QString()});
        rows.append({QStringLiteral("Reasoning share"), share(ledger->today.reasoningTokens, ledger->today.outputTokens), QString()});
        rows.append({QStringLiteral("Draft accepted"), share(ledger->today.acceptedDraftTokens, ledger->today.draftTokens), QString()});
    }
    return rows;
}

ResetCreditsText resetCreditsText(const CodexResetCredits &credits, const QDateTime &now, const UsageCalendar &calendar)
{
    ResetCreditsText text;
    if (credits.availableCount == 1)
        text.count = QStringLiteral("1 unused reset");
    else if (credits.availableCount == 0)
        text.count = QStringLiteral("No unused resets");
    else
        text.count = QString::number(credits.availableCount) + QStringLiteral(" unused resets");
    // The expiry stays unset when there is nothing left to expire, when no expiry is known, or
    // when the known one has already been reached.
    if (credits.availableCount <= 0)
        return text;
    const auto next = credits.nextExpiry();
    if (!next || *next <= now)
        return text;
    // Same seven-day rule as ResetCopy::text, so both lines switch from weekday to date on the
    // same day.
    const bool withinWeek = ResetCopy::daysApart(now, *next, calendar.zone) < 7;
    const QString stamp = ResetCopy::formatted(*next, withinWeek ? QStringLiteral("E j:mm") : QStringLiteral("MMM d"), calendar);
    text.expiry = (credits.availableCount == 1 ? QStringLiteral("Expires ") : QStringLiteral("Next expires ")) + stamp;
    return text;
}

TokenUsageText tokenUsageText(const CodexTokenUsage &usage, const QDateTime &now, const QTimeZone &zone)
{
    TokenUsageText text;
    // A missing summary is replaced by a default one, so the five metric rows are present either
    // way.
    const auto s = usage.summary.value_or(CodexTokenUsage::Summary{});
    const auto days = [](std::optional<qint64> n) { return n ? QString::number(*n) + QLatin1Char('d') : QStringLiteral("\u2014"); };
    text.metrics = {{QStringLiteral("Lifetime tokens"), UsageNumbers::tokens(s.lifetimeTokens), QString()},
                    {QStringLiteral("Peak tokens"), UsageNumbers::tokens(s.peakDailyTokens), QString()},
                    {QStringLiteral("Longest chat"), UsageNumbers::duration(s.longestRunningTurnSeconds), QString()},
                    {QStringLiteral("Current streak"), days(s.currentStreakDays), QString()},
                    {QStringLiteral("Longest streak"), days(s.longestStreakDays), QString()}};
    const auto today = usage.usageToday(now, zone);
    // No value for today is different from a count of zero: the first reads "Pending", the second
    // is formatted as a number.
    text.today = today ? UsageNumbers::tokens(*today) : QStringLiteral("Pending");
    text.thirtyDays = UsageNumbers::tokens(usage.usageInLast30Days(now, zone));
    const auto series = usage.last30Days(now, zone);
    qint64 maximum = 0;
    for (const auto &bucket : series)
        maximum = std::max(maximum, bucket.tokens);
    // Keeps the divisor at 1 or more, so a month without tokens gives flat bars instead of a
    // division by zero.
    if (maximum < 2)
        maximum = 1;
    // Bars are relative to the busiest day: counts of 50 and 200 become 0.25 and 1. A negative
    // count is drawn as 0.
    for (const auto &bucket : series)
        text.bars.append(std::max(0.0, double(bucket.tokens) / double(maximum)));
    return text;
}

} // namespace UsageCardSections
