#include "Support/LocalTimes.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace LocalTimes {

QString hoursAndMinutes(const QLocale &locale, const QTime &time)
{
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // The seconds with the separator before them (":ss", ".ss"), and a
    // fraction after them.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s+([^A-Za-z']*z+)?"));
    pattern.remove(seconds);
    return locale.toString(time, pattern.trimmed());
}

} // namespace LocalTimes
