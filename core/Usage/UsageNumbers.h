#pragma once
// The number texts of usage cells and cards. One rounding rule holds for all
// of them: a value is rounded to the digits shown with halves away from zero
// (2,500 tokens read "3K", 1,250,000 reads "1.3M", $0.125 reads "$0.13",
// 2.25 GiB reads "2.3 GB"). Fixed forms use a point and no grouping; the
// locale forms use the locale's separators and grouping.

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

namespace UsageNumbers {

// x rounded to `decimals` fraction digits, halves away from zero.
double roundedAway(double x, int decimals);
// x with exactly `decimals` fraction digits, point as separator, no grouping.
QString fixed(double x, int decimals);
// x with at most one fraction digit in the locale's form ("4.4", "4,4",
// "1,024", "2"): the digit is dropped when it is 0.
QString localeUpToOneDecimal(double x, const QLocale &locale);
QString localeInteger(qint64 n, const QLocale &locale);
// The locale's short compact form ("1.5K", "123", "45.7") with at most
// `maxSignificant` significant digits.
QString localeCompact(double x, int maxSignificant, const QLocale &locale);
// An amount of money in the locale's currency form for an ISO code: two
// fraction digits, rounded as above ("$0.13", "1.234,50 €").
QString money(double amount, const QString &currency, const QLocale &locale);

// A count in few characters: up to 9999 in digits, then "10k" (thousands
// cut, never rounded up into the next unit), from a million "1.0M".
QString compactCount(qint64 n);

// Token counts of the usage sections: "999", "1K", "1.2M", "2.00B"; an
// absent count is an em dash.
QString tokens(std::optional<qint64> n);
// A length of time in minutes and hours: "1m", "59m", "1h", "1h 1m"; no, a
// non-positive or a non-finite length is an em dash.
QString duration(std::optional<double> seconds);

// A used share as a percent without the sign: "50", "0.5", "<0.1", "125".
QString percentText(double share);
struct PercentHalves {
    QString used;
    QString left;
    bool operator==(const PercentHalves &) const = default;
};
PercentHalves percentHalves(double share);

} // namespace UsageNumbers
