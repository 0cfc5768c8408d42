/*
 * Rounds the gap between two instants up to whole minutes and words it; an end already past reads
 * "1 min".
 */
#include "Shell/UntilText.h"

namespace NotchText {

QString untilText(const QDateTime &end, const QDateTime &now)
{
    const qint64 ms = now.msecsTo(end);
    // Whole minutes, rounded up.
    const qint64 m = ms <= 0 ? 0 : (ms + 59999) / 60000;
    if (m <= 1)
        return QStringLiteral("1 min");
    if (m <= 59)
        return QString::number(m) + QStringLiteral(" min");
    // Days are cut down to whole ones: 4500 minutes, three days and three hours, give "3 days".
    if (m >= 1440)
        return QString::number(m / 1440) + QStringLiteral(" days");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (r != 0)
        return QString::number(h) + QStringLiteral("h ") + QString::number(r) + u'm';
    return QString::number(h) + u'h';
}

} // namespace NotchText
