/*
 * Reads decimal and hexadecimal numbers in two steps: a scan checks the whole text against the
 * grammar while copying it to ASCII, then from_chars, which ignores the locale, converts the copy.
 * Both functions give nothing at the first rule the text breaks.
 */
#include "Support/DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace Text {

std::optional<double> parseDecimalDouble(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // Only a minus is copied, because from_chars refuses a leading plus.
        if (text[i] == u'-')
            ascii.push_back('-');
        ++i;
    }
    qsizetype digits = 0;
    while (isDigit(i)) {
        ascii.push_back(char(text[i++].unicode()));
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (isDigit(i)) {
            ascii.push_back(char(text[i++].unicode()));
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(char(text[i++].unicode()));
        // A bare exponent such as "1e" or "1e+" is refused here; from_chars would stop before the
        // "e".
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            ascii.push_back(char(text[i++].unicode()));
    }
    // Anything left over, such as the comma in "1,5", refuses the whole text.
    if (i != n)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // "1e999" passes the grammar but has no finite double, so it ends here.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseHexadecimalDouble(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::string ascii;
    ascii.reserve(size_t(n));
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii.push_back('-');
        ++i;
    }
    if (i + 1 >= n || text[i] != u'0' || (text[i + 1] != u'x' && text[i + 1] != u'X'))
        return std::nullopt;
    // The prefix is checked but not copied, since from_chars in hex format expects bare digits:
    // "0x1.8p1" is passed on as "1.8p1", which is 1.5 * 2 = 3.
    i += 2;
    auto isHexDigit = [&](qsizetype at) {
        if (at >= n)
            return false;
        const char16_t c = text[at].unicode();
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    qsizetype digits = 0;
    while (isHexDigit(i)) {
        ascii.push_back(char(text[i++].unicode()));
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        while (isHexDigit(i)) {
            ascii.push_back(char(text[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // "e" is a hexadecimal digit, so the exponent is marked by "p"; its own digits are decimal and
    // give a power of two.
    if (i < n && (text[i] == u'p' || text[i] == u'P')) {
        ascii.push_back('p');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(char(text[i++].unicode()));
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            ascii.push_back(char(text[i++].unicode()));
    }
    if (i != n)
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::hex);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace Text
