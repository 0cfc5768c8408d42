#pragma once
// When a monitor runs: every so many seconds (optionally inside an active
// window), at cron times, or once at a wall-clock date and time.

#include "Connectors/CronExpression.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class QTimeZone;
class WatchFileError;

struct ActiveWindow {
    QSet<int> days;  // weekdays, 0 = Sunday ... 6 = Saturday
    int start = 0;   // minutes after local midnight, 0...1439
    int end = 1440;  // exclusive, 0...1440; before start runs past midnight

    bool operator==(const ActiveWindow &) const = default;

    static QSet<int> everyDay();
    static QSet<int> weekdays();
    static QSet<int> weekends();

    // Reads the "active" header value; throws ScheduleError.
    static ActiveWindow fromHeaderValue(QStringView text);
    // "9:00" to 540; "24:00" is 1440. Nothing when unreadable.
    static std::optional<int> minutes(QStringView text);

    QString headerValue() const;
    static QString daysValue(const QSet<int> &days);

    bool contains(const QDateTime &instant, const QTimeZone &zone) const;
    std::optional<QDateTime> nextOpening(const QDateTime &after, const QTimeZone &zone) const;
};

struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;

    bool operator==(const LocalDateTime &) const = default;

    // The reading of an instant on the zone's wall clock.
    static LocalDateTime fromInstant(const QDateTime &instant, const QTimeZone &zone);
    // "2026-10-01 09:00"; nothing when not a valid date and time.
    static std::optional<LocalDateTime> fromHeaderValue(QStringView text);
    QString headerValue() const;
    // "1 Oct 2026".
    QString dayText() const;
    // A reading that occurs twice gives the earlier instant; one that the
    // clock skips moves later by the length of the jump.
    QDateTime instant(const QTimeZone &zone) const;
};

struct Schedule {
    enum class Kind { interval, cron, once };

    Kind kind = Kind::interval;
    double seconds = 900;                  // interval
    std::optional<ActiveWindow> window;    // interval
    QList<CronExpression> expressions;     // cron
    LocalDateTime date;                    // once

    static Schedule every(double seconds, std::optional<ActiveWindow> window = std::nullopt);
    static Schedule cron(QList<CronExpression> expressions);
    static Schedule once(LocalDateTime date);

    // Equal when the same case with equal contents.
    bool operator==(const Schedule &other) const;

    struct Parsed;
    // The four header values as written (absent when the key is absent).
    // Throws WatchFileError::invalidValue.
    // The interval a monitor without "every" or "cron" is checked at.
    static constexpr double defaultInterval = 900;
    // "90s", "15m", "1.5h" to seconds; bounds are checked by parse().
    static std::optional<double> parseInterval(QStringView text);

    static Parsed parse(const std::optional<QString> &every, const std::optional<QString> &active,
                        const std::optional<QString> &at, const std::optional<QString> &once);

    std::optional<QDateTime> nextRun(const QDateTime &after, const QTimeZone &zone) const;
    // The first whole multiple of an interval in seconds, counted from
    // 1970-01-01 00:00 UTC, strictly after an instant; none for an interval
    // that is not positive or too long to count in milliseconds.
    static std::optional<QDateTime> nextMultiple(const QDateTime &after, double interval);
    QList<QDateTime> nextRuns(const QDateTime &after, int count, const QTimeZone &zone) const;
    bool allows(const QDateTime &instant, const QTimeZone &zone) const;
    std::optional<double> gap() const;

    // Wording for people.
    QString describe() const;
    static QString relative(const QDateTime &instant, const QDateTime &now, const QTimeZone &zone);
};

struct Schedule::Parsed {
    Schedule schedule;
    QStringList warnings;
};
