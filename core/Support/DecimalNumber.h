#pragma once
// Reads a decimal floating-point number the way a C-locale conversion does,
// but only when the whole text is the number: no surrounding blanks, no hex,
// no "inf" or "nan", whatever the user's locale says about decimal commas.

#include <QtCore/QStringView>

#include <optional>

namespace Text {

// An optional sign ("+" or "-"), digits with an optional "." and fraction
// (at least one digit in all), and an optional exponent ("e" or "E", an
// optional sign, digits). Values beyond double's range give nothing.
std::optional<double> parseDecimalDouble(QStringView text);

// The hexadecimal form a C-locale conversion also reads: an optional sign,
// "0x" or "0X", hexadecimal digits with an optional "." and fraction (at
// least one digit in all), and an optional binary exponent ("p" or "P", an
// optional sign, decimal digits). Only when the whole text is that number;
// values beyond double's range give nothing.
std::optional<double> parseHexadecimalDouble(QStringView text);

} // namespace Text
