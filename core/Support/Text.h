#pragma once
// Small text rules shared across the core. QString's own helpers are wider
// than what the monitor files and forms accept (trimmed() also strips line
// breaks; toInt() accepts surrounding blanks), so these are exact.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace Text {

// Strips spaces and tabs (only) from both ends.
QString trimmedSpacesAndTabs(QStringView text);

// A monitor's query body as one line, as the facts beside it show it: split
// at line breaks, empty lines dropped, joined with single spaces, spaces and
// tabs trimmed from both ends.
QString bodyOnOneLine(QStringView body);

// A service's status or type word as a label: "_" and "-" become spaces,
// the first letter upper-cased ("soft_blocked" → "Soft blocked").
QString wordsOfIdentifier(QString word);

// True for the seven line breaks: LF, VT, FF, CR, NEL, LS, PS.
bool isLineBreak(char32_t c);

// Splits at the seven line breaks, CR LF counting as one.
QStringList splitLines(QStringView text);

// White space in the Unicode sense (spaces, tabs, line breaks, U+2003 ...).
bool isWhiteSpace(char32_t c);

// The words of a text: the runs between white space (Unicode spaces, tabs
// and line breaks), empty runs dropped.
QStringList whiteSpaceWords(QStringView text);

// A decimal integer made only of ASCII digits with an optional leading '-'
// (and '+' when allowPlus); no blanks, no other signs. Out of range gives nothing.
std::optional<qint64> parseInteger(QStringView text, bool allowPlus = false);

// The code point at i (joining a surrogate pair), advancing i past it.
char32_t codePointAt(QStringView text, qsizetype &i);

// Code points of a text (surrogate pairs joined).
QList<char32_t> codePoints(QStringView text);

// Compares by Unicode scalar value, not by UTF-16 unit.
int compareScalars(QStringView a, QStringView b);

} // namespace Text
