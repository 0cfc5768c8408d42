/*
 * Turns numbers into the short texts a user reads. Most of the fixed forms pass through
 * roundedAway, which settles the rounding before a text is made, and fixed then prints the settled
 * value. The locale forms either hand a rounded value to QLocale or let ICU round with its half-up
 * mode, so both routes agree on halves. When ICU reports a failure, localeCompact and money fall
 * back to the plain forms. The functions share no state and can be called in any order.
 */
#include "Usage/UsageNumbers.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cmath>

namespace UsageNumbers {

namespace {

// Both classes hold UTF-16, so the buffer can be read as QChar without conversion. The length is
// passed because ICU does not promise a terminating zero, and QString copies the characters, so
// the ICU text may go away afterwards.
QString usageFromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale usageIcuLocale(const QLocale &locale)
{
    return icu::Locale(locale.name().toUtf8().constData());
}

} // namespace

double roundedAway(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // A tiny nudge keeps values such as 0.285 (stored as 0.28499…) on the side
    // their decimal text reads.
    const double scaled = x * scale;
    // The nudge is relative, so it grows with the value, and it takes the value's sign to push
    // away from zero. For 0.285 with 2 decimals, scaled is just under 28.5, the nudge lifts it
    // past the half, and the result is 0.29; -0.285 mirrors this to -0.29.
    const double nudged = scaled + (scaled >= 0 ? 1 : -1) * std::abs(scaled) * 1e-12;
    return std::round(nudged) / scale;
}

QString fixed(double x, int decimals)
{
    const double r = roundedAway(x, decimals);
    // Negative zero also compares equal to 0, so -0.001 with 2 decimals prints "0.00" and not
    // "-0.00".
    QString text = QString::number(r == 0 ? 0.0 : r, 'f', decimals);
    return text;
}

QString localeUpToOneDecimal(double x, const QLocale &locale)
{
    const double r = roundedAway(x, 1);
    // The test looks at the rounded value: 4.04 becomes 4.0 and prints as "4". The bound keeps the
    // cast within the range of qlonglong.
    if (r == std::trunc(r) && std::abs(r) < 9e15)
        return locale.toString(qlonglong(r));
    return locale.toString(r, 'f', 1);
}

QString localeInteger(qint64 n, const QLocale &locale)
{
    return locale.toString(qlonglong(n));
}

QString localeCompact(double x, int maxSignificant, const QLocale &locale)
{
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = NumberFormatter::withLocale(usageIcuLocale(locale))
                               .notation(Notation::compactShort())
                               .precision(Precision::minMaxSignificantDigits(1, maxSignificant))
                               .roundingMode(UNUM_ROUND_HALFUP);
    const auto formatted = formatter.formatDouble(x, status);
    const auto text = formatted.toString(status);
    // One check covers both calls, because ICU functions do nothing once the status holds a
    // failure.
    if (U_FAILURE(status))
        return QString::number(roundedAway(x, 1));
    return usageFromIcu(text);
}

QString money(double amount, const QString &currency, const QLocale &locale)
{
    using namespace icu::number;
    if (locale.language() == QLocale::C) {
        // No locale to follow: the symbol, then the amount with a point.
        const QString code = currency.toUpper();
        // Only the comparison ignores case: "usd" gives "$", while an unlisted "chf" keeps the
        // caller's spelling, as in "chf 5.00".
        QString symbol = currency + QLatin1Char(' ');
        if (code == QLatin1String("CNY") || code == QLatin1String("RMB") || code == QLatin1String("JPY"))
            symbol = QStringLiteral("¥");
        else if (code == QLatin1String("USD"))
            symbol = QStringLiteral("$");
        else if (code == QLatin1String("EUR"))
            symbol = QStringLiteral("€");
        return symbol + fixed(amount, 2);
    }
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray code = currency.toUpper().toLatin1();
    // ISO 4217 codes have three letters; text of another length goes straight to the plain form at
    // the end.
    if (code.size() == 3) {
        const icu::CurrencyUnit unit(icu::StringPiece(code.constData(), 3), status);
        if (U_SUCCESS(status)) {
            const auto formatter = NumberFormatter::withLocale(usageIcuLocale(locale))
                                       .unit(unit)
                                       .precision(Precision::fixedFraction(2))
                                       .roundingMode(UNUM_ROUND_HALFUP);
            // The fixed precision replaces the currency's own number of decimals, so yen amounts
            // show two as well.
            const auto text = formatter.formatDouble(amount, status).toString(status);
            if (U_SUCCESS(status))
                return usageFromIcu(text);
        }
    }
    return currency + QLatin1Char(' ') + fixed(amount, 2);
}

QString compactCount(qint64 n)
{
    if (n <= 9999)
        return QString::number(n);
    if (n >= 1000000)
        return fixed(double(n) / 1000000.0, 1) + QLatin1Char('M');
    // Integer division cuts the rest, so 999,999 reads "999k".
    return QString::number(n / 1000) + QLatin1Char('k');
}

QString tokens(std::optional<qint64> n)
{
    if (!n)
        return QStringLiteral("\u2014");
    const qint64 v = *n;
    if (v < 1000)
        return QString::number(v);
    if (v < 1000000)
        return fixed(double(v) / 1000.0, 0) + QLatin1Char('K');
    if (v < 1000000000)
        return fixed(double(v) / 1000000.0, 1) + QLatin1Char('M');
    return fixed(double(v) / 1000000000.0, 2) + QLatin1Char('B');
}

QString duration(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return QStringLiteral("\u2014");
    // Rounding to minutes comes before the split into hours, so 3599 seconds become 60 minutes and
    // read "1h", never "60m". A length of 20 seconds rounds to 0 and is raised to 1 below, so a
    // positive time does not read "0m".
    const qint64 m = qint64(std::round(*seconds / 60.0));
    const qint64 c = std::max<qint64>(m, 1);
    if (m <= 59)
        return QString::number(c) + QLatin1Char('m');
    const qint64 h = c / 60, r = c % 60;
    if (r == 0)
        return QString::number(h) + QLatin1Char('h');
    return QStringLiteral("%1h %2m").arg(h).arg(r);
}

QString percentText(double share)
{
    const double p = share * 100.0;
    // Small shares get a decimal so that they don't read "0": 0.005 gives "0.5" and 0.0004 gives
    // "<0.1". A share of exactly 0 skips this and gives "0".
    if (p > 0 && p < 1) {
        const double r = std::round(10 * p) / 10;
        if (r < 0.1)
            return QStringLiteral("<0.1");
        return QString::number(r, 'f', 1);
    }
    return QString::number(qint64(std::round(p)));
}

PercentHalves percentHalves(double share)
{
    const double p = share * 100.0;
    const auto oneDecimal = [](double value) {
        const double r = std::round(10 * value) / 10;
        if (r < 0.1)
            return QStringLiteral("<0.1");
        if (r > 99.9)
            return QStringLiteral(">99.9");
        return QString::number(r, 'f', 1);
    };
    // Close to either end both halves get a decimal, so neither reads 0 or 100 while something is
    // still used or left. A share of 0.004 gives "0.4" and "99.6".
    if ((p > 0 && p < 1) || (p > 99 && p < 100)) {
        const double left = 100.0 - p;
        return {oneDecimal(p), left > 99.9 ? QStringLiteral(">99.9") : oneDecimal(left)};
    }
    const qint64 u = qint64(std::round(p));
    // The left half is taken from the rounded used half, so the two add up to 100: 0.304 gives
    // "30" and "70". Over-use leaves nothing, so 1.25 gives "125" and "0".
    return {QString::number(u), QString::number(u > 100 ? 0 : 100 - u)};
}

} // namespace UsageNumbers
