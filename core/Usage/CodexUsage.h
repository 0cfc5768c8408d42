#pragma once
// An agent account's token figures (lifetime totals, streaks, tokens per
// day) and its reset credits with their expiry dates.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

struct CodexTokenUsage {
    struct Summary {
        std::optional<qint64> lifetimeTokens;
        std::optional<qint64> peakDailyTokens;
        std::optional<double> longestRunningTurnSeconds;
        std::optional<qint64> currentStreakDays;
        std::optional<qint64> longestStreakDays;
        bool operator==(const Summary &) const = default;
    };
    struct DailyBucket {
        QString startDate; // "2026-12-17", compared as text only
        qint64 tokens = 0;
        bool operator==(const DailyBucket &) const = default;
    };
    std::optional<Summary> summary;
    QList<DailyBucket> dailyUsageBuckets;

    static QString dayKey(const QDateTime &at, const QTimeZone &zone);
    // The 30 days ending today in `zone`, oldest first, 0 for a day without
    // data. Where the source lists a day twice, its last entry counts.
    QList<DailyBucket> last30Days(const QDateTime &now, const QTimeZone &zone) const;
    qint64 usageInLast30Days(const QDateTime &now, const QTimeZone &zone) const;
    // Today's count, from the same entry the series and the total use; none
    // when the source lists no entry for today.
    std::optional<qint64> usageToday(const QDateTime &now, const QTimeZone &zone) const;

    QByteArray toJson() const;
    // Reads what the source wrote; anything that is not whole (a missing
    // "dailyUsageBuckets", a bucket without its day or count, a value of the
    // wrong type, more than `maxBytes`) gives no record and the reason.
    static std::optional<CodexTokenUsage> fromJson(const QByteArray &json, QString *error = nullptr,
                                                   qsizetype maxBytes = 4 * 1024 * 1024);
    bool operator==(const CodexTokenUsage &) const = default;
};

struct CodexResetCredits {
    struct Credit {
        QString id;
        QString status; // only "available" is unused
        std::optional<QDateTime> expiresAt;
        bool operator==(const Credit &) const = default;
    };
    qint64 availableCount = 0;
    QList<Credit> credits;

    // The unused credits, soonest expiry first, undated ones last.
    QList<Credit> available() const;
    std::optional<QDateTime> nextExpiry() const;
    bool operator==(const CodexResetCredits &) const = default;
};
