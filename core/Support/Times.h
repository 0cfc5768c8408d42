#pragma once
// The one set of rules by which connectors read dates from services, send
// them back, and show dates and lengths of time. Display goes through
// DateFormatter (fixed patterns, POSIX English names, Gregorian calendar), so
// output never depends on the user's language or region settings.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace ISOTime {

// The strict internet date-time form: "yyyy-MM-ddTHH:mm:ss" and a zone that
// is "Z" or "+HH:MM"/"-HH:MM". Nothing else is accepted: no space, no
// missing zone, no lower-case "t" or "z".
std::optional<QDateTime> readWhole(QStringView text);
// The same with a fraction of a second (one or more digits) after the seconds.
std::optional<QDateTime> readWithFractions(QStringView text);

// The forgiving reader for dates from services: trims white space, reads a
// space for "T", cuts fractions to milliseconds, treats a missing zone as
// UTC, and with `orDay` reads a bare day as that day's UTC midnight.
std::optional<QDateTime> date(const std::optional<QString> &text, bool orDay = false);

// Whole seconds since 1970 (cut toward zero) as decimal text.
std::optional<QString> epoch(const std::optional<QString> &text);
std::optional<QString> epoch(const std::optional<QDateTime> &date);

// "2024-03-09T10:30:00Z", or "2024-03-09T10:30:00.250Z" with milliseconds.
QString text(const QDateTime &date, bool milliseconds = false);

} // namespace ISOTime

namespace EpochMilliseconds {

// The whole text read as a decimal number of milliseconds since 1970;
// nothing for zero, negative or unreadable values.
std::optional<QDateTime> date(const std::optional<QString> &text);

} // namespace EpochMilliseconds

// Formats dates with a Unicode date-format pattern ("yyyy-MM-dd HH:mm",
// "EEE d MMM", "yyyy-MM-dd HH:mm:ss xxx") in one time zone, with POSIX
// English month and day names and the Gregorian calendar. Text between single
// quotes is copied; '' is a quote.
class DateFormatter {
public:
    DateFormatter(QString pattern, QTimeZone timeZone);
    // A fixed offset east of UTC, also one a QTimeZone refuses (beyond 14 hours).
    static DateFormatter withOffset(QString pattern, int offsetSeconds);

    QString string(const QDateTime &date) const;

    const QString &pattern() const { return m_pattern; }
    const QTimeZone &timeZone() const { return m_timeZone; }

private:
    QString m_pattern;
    QTimeZone m_timeZone;
    std::optional<int> m_offsetSeconds; // set: a fixed offset instead of the zone
};

namespace DateText {

// A new formatter, owned by the caller alone.
DateFormatter formatter(const QString &pattern, const QTimeZone &timeZone);

} // namespace DateText

namespace TimeWindow {

// "24h" -> 86400, "7d" -> 604800; anything else 0.
double seconds(const QString &word);
// "24h" -> "24 hours", "1d" -> "1 day".
QString words(const QString &word);

} // namespace TimeWindow

namespace RetryTime {

// The clock time ("HH:mm" in the zone) at which a rate limit ends. `value` is
// an epoch time in milliseconds (above 1e11), in seconds (above 1e9), or a
// wait in seconds from `now`.
std::optional<QString> clock(std::optional<double> value, const QDateTime &now, const QTimeZone &timeZone);

} // namespace RetryTime

namespace Durations {

// "45s", "2m 5s", "1h 2m".
QString text(double seconds);
// "45m", "3h 20m", "1d 4h".
QString span(double seconds);
// "2h" for whole hours, else "90m".
QString word(qint64 minutes);
// "1 hr 30 min", "45 min"; empty for 0.
QString spoken(qint64 minutes);

} // namespace Durations
