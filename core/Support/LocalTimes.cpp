/*
 * Writes times and dates as text for a QLocale: Qt supplies the time pattern, ICU the date pattern
 * and the way the two are joined. dateAndTime fills that joining pattern with the results of the
 * other two public functions. The ICU patterns sit in a cache keyed by locale name and guarded by
 * a mutex that stays locked while a missing entry is built.
 */
#include "Support/LocalTimes.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace LocalTimes {

QString hoursAndMinutes(const QLocale &locale, const QTime &time)
{
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // The seconds with the separator before them (":ss", ".ss"), and a
    // fraction after them.
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']*s+([^A-Za-z']*z+)?"));
    // "HH:mm:ss" becomes "HH:mm"; the trim below drops a space left at either end.
    pattern.remove(seconds);
    return locale.toString(time, pattern.trimmed());
}

namespace {

QString localTimesText(const icu::UnicodeString &text)
{
    // Both sides hold UTF-16, so the units are copied unchanged; the length is passed because the
    // buffer need not end in a null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QByteArray localTimesLocale(const QLocale &locale)
{
    return locale.language() == QLocale::C ? QByteArrayLiteral("en_GB") : locale.name().toUtf8();
}

// The locale's abbreviated date pattern and how it joins a date and a time
// ("{1}, {0}"), asked of ICU once per locale.
struct LocalDateShapes {
    icu::UnicodeString date;
    QString join;
};

LocalDateShapes localDateShapes(const QByteArray &name)
{
    static QMutex mutex;
    static QHash<QByteArray, LocalDateShapes> cache;
    const QMutexLocker lock(&mutex);
    if (const auto found = cache.constFind(name); found != cache.cend())
        return *found;
    // These defaults stand for whatever ICU fails to give, and are cached like any other answer.
    LocalDateShapes made{icu::UnicodeString(u"d MMM y"), QStringLiteral("{1}, {0}")};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(name.constData()), status));
    if (U_SUCCESS(status)) {
        const icu::UnicodeString date = generator->getBestPattern(icu::UnicodeString(u"yMMMd"), status);
        if (U_SUCCESS(status) && !date.isEmpty())
            made.date = date;
        // Quoted literals ("{1} 'at' {0}") lose their quotes; a doubled one is a quote.
        QString join = localTimesText(generator->getDateTimeFormat());
        // U+0001 holds the place of a doubled quote while the single ones go: "'o''clock'" ends as
        // "o'clock".
        join.replace(QStringLiteral("''"), QStringLiteral("\u0001")).remove(QLatin1Char('\''));
        join.replace(QChar(1), QLatin1Char('\''));
        // dateAndTime replaces both placeholders without checking that they are there.
        if (join.contains(QStringLiteral("{0}")) && join.contains(QStringLiteral("{1}")))
            made.join = join;
    }
    cache.insert(name, made);
    return made;
}

} // namespace

QString abbreviatedDate(const QLocale &locale, const QDate &date)
{
    const QByteArray name = localTimesLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(localDateShapes(name).date, icu::Locale(name.constData()), status);
    if (U_FAILURE(status))
        return locale.toString(date, QLocale::ShortFormat);
    // Must match the UTC noon below: a zone 12 hours or more ahead would show the next day.
    format.setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    // Noon, so that no calendar or zone rule moves it to another day.
    format.format(UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()), out);
    return localTimesText(out);
}

QString dateAndTime(const QLocale &locale, const QDateTime &local)
{
    QString text = localDateShapes(localTimesLocale(locale)).join;
    const qsizetype time = text.indexOf(QStringLiteral("{0}"));
    text.replace(time, 3, hoursAndMinutes(locale, local.time()));
    // Searched only now, since the time shifts it: in "{0} {1}", "04:12" moves the date from index
    // 4 to 6.
    const qsizetype date = text.indexOf(QStringLiteral("{1}"));
    text.replace(date, 3, abbreviatedDate(locale, local.date()));
    return text;
}

} // namespace LocalTimes
