#pragma once
// What the richer sections of a cell's hover card say: a local model's
// rows (speed, memory, context, unloading, today's tokens), an agent
// account's unused resets and its token figures with the 30-day bars. The
// island's card draws these rows as they are.

#include "Usage/CodexUsage.h"
#include "Usage/LocalRuntime.h"
#include "Usage/ResetCopy.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace UsageCardSections {

struct Row {
    QString label;
    QString value;
    // A tint name the island's ink knows ("generationSlow", "watch",
    // "ample", "generationFast"); empty: the secondary ink.
    QString tint;
    bool operator==(const Row &) const = default;
};

// "just now", "5 min ago", "1 hr 5 min ago".
QString elapsedAgo(const QDateTime &since, const QDateTime &now);

struct ModelSection {
    LocalRuntimeModel model;
    std::optional<LocalModelPerformance> performance;
    bool showsPerformance = false;
    std::optional<LocalTokenLedger::Summary> ledger;
    bool operator==(const ModelSection &) const = default;
};
QList<Row> modelRows(const ModelSection &section, const QDateTime &now, const QLocale &locale = QLocale());
// 4 rows, 3 more with the speed rows, 5 more with today's ledger.
int modelRowCount(bool showsPerformance, bool hasLedger);
QString performanceTint(LocalModelPerformance::Band band);

struct ResetCreditsText {
    QString count;                 // "1 unused reset", "3 unused resets"
    std::optional<QString> expiry; // "Expires Tue 14:00", "Next expires Jan 3"
    bool operator==(const ResetCreditsText &) const = default;
};
ResetCreditsText resetCreditsText(const CodexResetCredits &credits, const QDateTime &now, const UsageCalendar &calendar);

struct TokenUsageText {
    QList<Row> metrics;    // five figures, "—" where the source gave none
    QString today;         // today's count, or "Pending"
    QString thirtyDays;    // the 30-day total
    QList<double> bars;    // 30 heights, 0 to 1, oldest first
    bool operator==(const TokenUsageText &) const = default;
};
TokenUsageText tokenUsageText(const CodexTokenUsage &usage, const QDateTime &now, const QTimeZone &zone);

} // namespace UsageCardSections
