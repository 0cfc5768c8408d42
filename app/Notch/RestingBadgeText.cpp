/*
 * Turns a resting badge's numbers into a mark, a short count and a spoken phrase, and decides
 * which links may be opened. The mark puts agents first while the count puts alerts first: 2
 * agents and 3 alerts give sparkles and a 3.
 */
#include "Notch/RestingBadgeText.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cmath>

namespace RestingBadgeText {

Mark mark(const RestingBadge &badge)
{
    if (badge.agents >= 1)
        return Mark::sparkles;
    if (badge.alerts >= 1)
        return Mark::alertDot;
    return Mark::muted;
}

QString shortCountdown(const QDateTime &end, const QDateTime &now)
{
    // Rounds up to whole minutes: 61 seconds left read 2m, and an end already past reads 1m. Hours
    // and days below round down, so 119 minutes read 1h.
    const qint64 m = qint64(std::ceil(double(now.msecsTo(end)) / 60000.0));
    if (m <= 1)
        return QStringLiteral("1m");
    if (m <= 59)
        return QString::number(m) + QLatin1Char('m');
    if (m >= 1440)
        return QString::number(m / 1440) + QLatin1Char('d');
    return QString::number(m / 60) + QLatin1Char('h');
}

QString count(const RestingBadge &badge, const QDateTime &now)
{
    if (badge.alerts == 0 && badge.agents == 0 && badge.mutedUntil)
        return shortCountdown(*badge.mutedUntil, now);
    return QString::number(badge.alerts > 0 ? badge.alerts : badge.agents);
}

bool countIsBright(const RestingBadge &badge) { return badge.alerts > 0; }

QString spoken(const RestingBadge &badge)
{
    QStringList parts;
    if (badge.alerts == 1)
        parts << QStringLiteral("1 new alert");
    else if (badge.alerts > 1)
        parts << QString::number(badge.alerts) + QStringLiteral(" new alerts");
    if (badge.agents == 1)
        parts << QStringLiteral("1 agent at work");
    else if (badge.agents > 1)
        parts << QString::number(badge.agents) + QStringLiteral(" agents at work");
    if (badge.mutedUntil)
        parts << QStringLiteral("alerts muted");
    return parts.join(QStringLiteral(", "));
}

} // namespace RestingBadgeText

// A mailto link has no host, its address being in the path, while a web link needs one. Every
// other scheme is refused.
bool NotchLinks::opens(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
