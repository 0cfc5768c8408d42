#pragma once
// When a usage window resets, in words: the time left ("Resets in 3h 20m")
// or, from an hour on, the clock time of the reset in the reader's zone and
// locale ("Resets Tue 14:30"). Also the day count and the localized date
// forms the block line and the usage sections share.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

// The reader's calendar: where days start and how dates are written.
struct UsageCalendar {
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
};

enum class ResetTimeFormat { automatic, remaining };

namespace ResetCopy {

QString text(const QDateTime &resetsAt, const QDateTime &now, const UsageCalendar &calendar, ResetTimeFormat format);
// Calendar days from the day of `from` to the day of `to` (negative when
// `to` lies on an earlier day).
int daysApart(const QDateTime &from, const QDateTime &to, const QTimeZone &zone);
// `when` written with the locale's best pattern for a date template such as
// "E j:mm", "j:mm" or "MMM d", in the calendar's zone.
QString formatted(const QDateTime &when, const QString &skeleton, const UsageCalendar &calendar);
// "in 4 min." / "vor 2 Std.": a relative time in the locale's short style.
QString relative(const QDateTime &when, const QDateTime &now, const QLocale &locale);

} // namespace ResetCopy
