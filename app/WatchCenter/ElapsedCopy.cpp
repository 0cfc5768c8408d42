/*
 * Words the time between two moments as a short phrase in whole minutes and hours; ago() builds on
 * text() and leaves the phrase for the present unchanged.
 */
#include "WatchCenter/ElapsedCopy.h"

#include <QtCore/QCoreApplication>

#include <cmath>

namespace ElapsedCopy {

namespace {

// Phrases go through the installed translations; the locale picks the
// digits. Without a translation the English phrase is the result.
QString phrase(const char *key) { return QCoreApplication::translate("ElapsedCopy", key); }

QString number(qint64 value, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value);
}

} // namespace

QString text(const QDateTime &since, const QDateTime &now, const QLocale &locale)
{
    const double seconds = double(since.msecsTo(now)) / 1000.0;
    // A `since` later than `now` gives negative seconds and lands here too.
    if (!std::isfinite(seconds) || seconds < 45)
        return phrase("just now");
    // 45 seconds already rounds to 1 minute, and 59.5 minutes rounds to 60, which reads as 1 hr.
    const qint64 minutes = std::max<qint64>(1, qint64(std::llround(seconds / 60.0)));
    if (minutes <= 59)
        return phrase("%1 min").arg(number(minutes, locale));
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return phrase("%1 hr").arg(number(hours, locale));
    return phrase("%1 hr %2 min").arg(number(hours, locale), number(rest, locale));
}

QString ago(const QDateTime &since, const QDateTime &now, const QLocale &locale)
{
    const QString elapsed = text(since, now, locale);
    // Both sides are translated, so the comparison holds in any language.
    if (elapsed == phrase("just now"))
        return elapsed;
    return phrase("%1 ago").arg(elapsed);
}

} // namespace ElapsedCopy
