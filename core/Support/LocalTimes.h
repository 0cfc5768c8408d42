#pragma once
// Times of day as the user's locale writes them, in hours and minutes.

#include <QtCore/QDateTime>
#include <QtCore/QString>

class QLocale;

namespace LocalTimes {

// A time of day in hours and minutes as the locale writes its short times,
// never with seconds: the C locale's short form ("HH:mm:ss") has them.
QString hoursAndMinutes(const QLocale &locale, const QTime &time);

} // namespace LocalTimes
