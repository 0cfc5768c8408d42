/*
 * Turns a reset moment into words, either as the time left or as a clock time, and supplies the
 * day count and date formatting that go with it. Within the last hour both formats count minutes;
 * beyond that the clock form picks its template by daysApart and hands it to formatted. ICU does
 * the locale work, and each call builds its own formatter, so no state is shared between calls.
 */
#include "Usage/ResetCopy.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace ResetCopy {

namespace {

// Both sides hold UTF-16, so the units are copied as they are. The length is passed because an ICU
// buffer need not end in a null.
QString resetCopyFromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString resetCopyToIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace

QString text(const QDateTime &resetsAt, const QDateTime &now, const UsageCalendar &calendar, ResetTimeFormat format)
{
    // Rounding comes before the choice of branch: 59.5 minutes becomes 60 and leaves the minutes
    // form, while 20 seconds rounds to 0 and is lifted to 1.
    const double d = double(now.msecsTo(resetsAt)) / 1000.0;
    if (d <= 0)
        return QStringLiteral("Resetting…");
    const qint64 m = qint64(std::round(d / 60.0));
    const qint64 c = std::max<qint64>(m, 1);
    if (m < 60)
        return QStringLiteral("Resets in %1 min").arg(c);
    // 200 minutes gives "3h 20m"; 1500 gives "1 Day 1h"; 3000 gives "2 Days 2h". From a day on,
    // minutes are dropped.
    if (format == ResetTimeFormat::remaining) {
        if (m < 1440)
            return QStringLiteral("Resets in %1h %2m").arg(c / 60).arg(c % 60);
        if (m < 2880)
            return QStringLiteral("Resets in %1 Day %2h").arg(1).arg((c / 60) % 24);
        return QStringLiteral("Resets in %1 Days %2h").arg(c / 1440).arg((c / 60) % 24);
    }
    // Below seven calendar days a weekday names one day only; at seven it would repeat today's
    // name, so the date is shown instead.
    const bool withinWeek = daysApart(now, resetsAt, calendar.zone) < 7;
    return QStringLiteral("Resets ") + formatted(resetsAt, withinWeek ? QStringLiteral("E j:mm") : QStringLiteral("MMM d"), calendar);
}

int daysApart(const QDateTime &from, const QDateTime &to, const QTimeZone &zone)
{
    return int(from.toTimeZone(zone).date().daysTo(to.toTimeZone(zone).date()));
}

QString formatted(const QDateTime &when, const QString &skeleton, const UsageCalendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(calendar.locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return calendar.locale.toString(when.toTimeZone(calendar.zone), QLocale::ShortFormat);
    QString compact = skeleton;
    compact.remove(QLatin1Char(' '));
    const icu::UnicodeString pattern = generator->getBestPattern(resetCopyToIcu(compact), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return calendar.locale.toString(when.toTimeZone(calendar.zone), QLocale::ShortFormat);
    // The format takes ownership of the zone object.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(resetCopyToIcu(QString::fromUtf8(calendar.zone.id()))));
    icu::UnicodeString out;
    format.format(UDate(when.toMSecsSinceEpoch()), out);
    return resetCopyFromIcu(out);
}

QString relative(const QDateTime &when, const QDateTime &now, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QString();
    const double seconds = double(now.msecsTo(when)) / 1000.0;
    double value = seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    const double a = std::abs(seconds);
    // The unit is chosen before rounding, so 3599 seconds reads as 60 minutes, not 1 hour. The
    // sign survives and tells future from past.
    if (a >= 86400) {
        value = std::round(seconds / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (a >= 3600) {
        value = std::round(seconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (a >= 60) {
        value = std::round(seconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else {
        value = std::round(seconds);
    }
    icu::UnicodeString out;
    formatter.formatNumeric(value, unit, out, status);
    if (U_FAILURE(status))
        return QString();
    return resetCopyFromIcu(out);
}

} // namespace ResetCopy
