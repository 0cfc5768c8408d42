#pragma once
// A cell's measured windows: a usage limit with its used share and reset, a
// count left or used, a money balance; the colour band of a used share, the
// pace against even use, and the one-line texts of a window and a block.

#include "Usage/ResetCopy.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

enum class UsageBand { ample, watch, critical, exhausted };
QString usageBandName(UsageBand band);
std::optional<UsageBand> usageBandNamed(const QString &name);

struct UsageMoneyBreakdown {
    QString currency;
    double spent = 0;
    double remaining = 0;
    bool operator==(const UsageMoneyBreakdown &) const = default;
};

struct UsagePace {
    double points = 0; // used share minus elapsed share, in percentage points
    // "7.3% deficit", "12% reserved", "<0.1% deficit".
    QString summary() const;
    bool operator==(const UsagePace &) const = default;
};

struct LimitWindow {
    QString id;
    std::optional<QString> group;
    QString label;
    std::optional<double> usedFraction;
    std::optional<qint64> remaining;
    std::optional<qint64> used;
    std::optional<QString> detail;
    std::optional<UsageMoneyBreakdown> money;
    std::optional<QString> usedText;
    std::optional<QDateTime> resetsAt;
    std::optional<double> duration; // seconds
    std::optional<UsageBand> bandOverride;
    bool prefersUsedText = false;

    // "30% Used · 70% left", "15k left", "120 used", "No reading".
    QString summary() const;
    std::optional<UsagePace> pace(const QDateTime &now) const;
    // Counts as a one-line row of a card: no share, no money, but a count or
    // a detail. A money window is drawn (and counted) as a money row only.
    bool isCompact() const;

    QJsonObject toJson() const;
    // Fails with a reason when "id" or "label" is missing or a value has the
    // wrong type.
    static std::optional<LimitWindow> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const LimitWindow &) const = default;
};

struct UsageLimits {
    double watch = 0.5;
    double critical = 0.7;
};
UsageBand usageBand(std::optional<double> usedFraction, std::optional<UsageBand> bandOverride,
                    const UsageLimits &limits = {});
inline UsageBand usageBand(const LimitWindow &window, const UsageLimits &limits = {})
{
    return usageBand(window.usedFraction, window.bandOverride, limits);
}

struct UsageBlock {
    QString reason;
    std::optional<QDateTime> resetsAt;
    // "Rate limited until 14:30" (a weekday before the time when the end is
    // on another day); the reason alone once the end has passed.
    QString summary(const QDateTime &now, const UsageCalendar &calendar) const;
    bool operator==(const UsageBlock &) const = default;
};
