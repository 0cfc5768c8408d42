/*
 * Turns dates and spans into short phrases, using the struct's time zone unless a call names
 * another. Countdowns round up and lengths round to the nearest minute, so the same number of
 * seconds can read differently in each.
 */
#include "Calendar/CalendarText.h"

#include "Support/Times.h"

#include <cmath>

QString CalendarText::format(const QDateTime &date, const QString &pattern, const std::optional<QTimeZone> &zone) const
{
    return DateText::formatter(pattern, zone.value_or(timeZone)).string(date);
}

QString CalendarText::until(const QDateTime &date, const QDateTime &now) const
{
    const double seconds = double(now.msecsTo(date)) / 1000.0;
    // Rounding up means 61 seconds read as "2 min"; a date already past gives zero or less and
    // ends up as "1 min".
    const qint64 minutes = qint64(std::ceil(seconds / 60.0));
    if (minutes <= 1)
        return QStringLiteral("1 min");
    if (minutes <= 59)
        return QString::number(minutes) + QStringLiteral(" min");
    if (minutes <= 1439)
        return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
    // Whole days only, the rest is dropped: 2879 minutes still read as "1 day".
    const qint64 days = minutes / 1440;
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

QString CalendarText::length(double seconds)
{
    // Rounded before the split into hours, so 3570 seconds (59.5 minutes) become 60 and read "1h",
    // not "60 min".
    const qint64 minutes = qint64(std::round(seconds / 60.0));
    if (minutes <= 59)
        return QString::number(minutes) + QStringLiteral(" min");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + u'm';
}

QString CalendarText::span(qint64 hours)
{
    // Only whole days are shown as days: 36 stays "36 h", 48 becomes "2 days".
    if (hours < 24 || hours % 24 != 0)
        return QString::number(hours) + QStringLiteral(" h");
    if (hours == 24)
        return QStringLiteral("1 day");
    return QString::number(hours / 24) + QStringLiteral(" days");
}

QString CalendarText::when(const QDateTime &start, const QDateTime &end, bool allDay, const std::optional<QTimeZone> &zone) const
{
    const QString day = format(start, QStringLiteral("EEE MMM d"));
    if (allDay)
        return day + QStringLiteral(", all day");
    const QString hhmm = QStringLiteral("HH:mm");
    QString text = day + QStringLiteral(", ") + format(start, hhmm) + u'-' + format(end, hhmm) + QStringLiteral(" (")
        + length(double(start.secsTo(end))) + u')';
    // Compares offsets at the start, not zone names, so two zones that agree at that moment add
    // nothing. The last part of the id serves as the city: "America/New_York" gives "New York".
    if (zone && zone->offsetFromUtc(start) != timeZone.offsetFromUtc(start)) {
        const QStringList pieces = QString::fromUtf8(zone->id()).split(u'/', Qt::SkipEmptyParts);
        QString city = pieces.isEmpty() ? QString::fromUtf8(zone->id()) : pieces.back();
        city.replace(u'_', u' ');
        text += QStringLiteral(" (") + format(start, hhmm, *zone) + u'-' + format(end, hhmm, *zone) + u' ' + city + u')';
    }
    return text;
}
