/*
 * Turns spans of seconds, and the gap between two moments, into short English texts, and an edge
 * into a key. The functions keep no state and take the present moment as an argument.
 */
#include "Inbox/NotchTexts.h"

#include <cmath>

namespace WatchNotch {

QString describe(double seconds)
{
    // Only whole hours take the hour form: 5400 s leaves a remainder of 1800, so it falls to the
    // minute test and gives 90m.
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0)
        return QString::number(qint64(seconds / 3600)) + u'h';
    if (seconds >= 60 && std::fmod(seconds, 60) == 0)
        return QString::number(qint64(seconds / 60)) + u'm';
    return QString::number(qint64(std::trunc(seconds))) + u's';
}

QString countdown(const QDateTime &to, const QDateTime &now)
{
    const double exact = double(now.msecsTo(to)) / 1000;
    const qint64 s = qint64(std::round(exact)); // halves away from zero
    if (s < 1)
        return QStringLiteral("checking soon");
    if (s < 60)
        return QStringLiteral("next in ") + QString::number(s) + u's';
    // Minutes come from the already rounded seconds: 90 s gives 2 min, and 3570 s rounds up to 60
    // and so reads 1h 0m.
    const qint64 m = qint64(std::round(double(s) / 60));
    if (m < 60)
        return QStringLiteral("next in ") + QString::number(m) + QStringLiteral(" min");
    return QStringLiteral("next in ") + QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + u'm';
}

QString shortCountdown(const QDateTime &to, const QDateTime &now)
{
    // A started minute counts as whole, so 61000 ms gives 2m; a moment already past gives zero or
    // less and reads 1m.
    const qint64 m = qint64(std::ceil(double(now.msecsTo(to)) / 60000));
    if (m <= 1)
        return QStringLiteral("1m");
    if (m < 60)
        return QString::number(m) + u'm';
    if (m < 1440)
        return QString::number(m / 60) + u'h';
    return QString::number(m / 1440) + u'd';
}

QString offsetKey(NotchEdge edge)
{
    // The edge's stored raw value (the bar's area owns the enum's other uses).
    static const char *const raw[] = {"right", "left", "top", "bottom"};
    return QStringLiteral("notchAlongOffset.") + QString::fromLatin1(raw[int(edge)]);
}

} // namespace WatchNotch
