#pragma once
// Times of day and dates as the user's locale writes them: one rule for every
// date the application shows with its time.

#include <QtCore/QDateTime>
#include <QtCore/QString>

class QLocale;

namespace LocalTimes {

// A time of day in hours and minutes as the locale writes its short times,
// never with seconds: the C locale's short form ("HH:mm:ss") has them.
QString hoursAndMinutes(const QLocale &locale, const QTime &time);

// A date with an abbreviated month, in the locale's order ("Dec 18, 2026",
// "18 Dec 2026", "18. Dez. 2026"). The C locale, which has no order of its
// own, writes day, month, year.
QString abbreviatedDate(const QLocale &locale, const QDate &date);

// A moment already in the zone it is shown in: its abbreviated date and its
// hours and minutes, joined as the locale joins a date and a time
// ("Dec 18, 2026, 3:55 AM", "18 Dec 2026, 04:12").
QString dateAndTime(const QLocale &locale, const QDateTime &local);

} // namespace LocalTimes
