#pragma once
// Dates, times and spans of the calendar connector as short English phrases.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

struct CalendarText {
    QTimeZone timeZone;

    // "1 min", "59 min", "1h 0m", "2 days".
    QString until(const QDateTime &date, const QDateTime &now) const;
    // "Mon Jan 5, 14:00-15:00 (1h)", with the event's own times when its zone differs.
    QString when(const QDateTime &start, const QDateTime &end, bool allDay, const std::optional<QTimeZone> &zone) const;
    QString format(const QDateTime &date, const QString &pattern, const std::optional<QTimeZone> &zone = std::nullopt) const;
    // "0 min", "1h 30m", "2h".
    static QString length(double seconds);
    // "12 h", "1 day", "7 days".
    static QString span(qint64 hours);
};
