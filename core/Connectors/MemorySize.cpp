/*
 * Converts byte counts to short size texts and parses typed sizes into bytes, both with 1024-based
 * units and without regard to the locale. The parser is stricter than the formatter's output: it
 * wants the unit right after the number, so "512mb" is read but "512 MB" is not.
 */
#include "Connectors/MemorySize.h"

#include <charconv>
#include <cmath>

namespace MemorySize {

namespace {

constexpr double megabyte = 1048576.0;
constexpr double gigabyte = 1073741824.0;

// One decimal, rounded as printf's "%.1f" rounds (the exact binary value,
// ties to even), whatever the user's locale; a trailing ".0" dropped.
QString oneDecimal(double value)
{
    // Large enough for the longest double in fixed notation, which has 309 digits before the
    // point. As an example of the rounding, 1.25 becomes "1.2" and 2.0 becomes "2".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString text(double bytes)
{
    const double gb = bytes / gigabyte;
    if (gb >= 1)
        return oneDecimal(gb) + QStringLiteral(" GB");
    const double mb = bytes / megabyte;
    if (mb >= 10)
        return QString::number(std::llround(mb)) + QStringLiteral(" MB");
    return oneDecimal(mb) + QStringLiteral(" MB");
}

std::optional<double> bytes(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && (text[end].isDigit() || text[end] == QLatin1Char('.'))) {
        // Only ASCII digits: other numerals never make a number that parses.
        if (text[end].unicode() > 0x7f)
            break;
        ++end;
    }
    const QByteArray number = text.left(end).toLatin1();
    double value = 0;
    const auto parsed = std::from_chars(number.constData(), number.constData() + number.size(), value,
                                        std::chars_format::fixed);
    // The whole run of digits and points must be used up: "1.2.3m" stops parsing after "1.2" and
    // is refused. A number too large for a double is refused as well.
    if (number.isEmpty() || parsed.ec != std::errc() || parsed.ptr != number.constData() + number.size())
        return std::nullopt;
    if (!(value > 0))
        return std::nullopt;

    // For "1.5gb" the unit is "gb", giving 1.5 * 1073741824 = 1610612736 bytes.
    const QString unit = text.mid(end).toLower();
    if (unit == QLatin1String("m") || unit == QLatin1String("mb") || unit == QLatin1String("mib"))
        return value * megabyte;
    if (unit == QLatin1String("g") || unit == QLatin1String("gb") || unit == QLatin1String("gib"))
        return value * gigabyte;
    return std::nullopt;
}

} // namespace MemorySize
