#pragma once
// Small text rules the web monitors (HTTP values and pages, feeds) share:
// phrases written as one query word, numbers typed as thresholds, and the
// search that ignores letter case and diacritics.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class KeyValueFilters;

namespace WebPhrase {

// A phrase written as one query word: every "+" a space, then percent escapes
// decoded ("%2B" a plus, "%25" a percent sign). A malformed escape, or bytes
// that are not UTF-8, leave the text with its spaces undecoded.
QString decoded(const QString &word);

// A decimal number as typed: an optional sign ("+" or "-"), digits, an
// optional fraction and exponent, the whole text and nothing around it.
// "inf" and "nan" read too; callers that need a finite number check.
std::optional<double> number(QStringView text);

// The text with letter case and diacritics taken out, for searching.
QString folded(const QString &text);

// Whether `needle` occurs in `haystack`, ignoring letter case and diacritics.
// An empty needle is never found.
bool contains(const QString &haystack, const QString &needle);

// The body split at line breaks, empty lines dropped, joined with spaces.
QString oneLine(const QString &body);

// The body as text: UTF-8 when it is valid, else ISO Latin-1.
QString bodyText(const QByteArray &body);

// The address a query's `key` word gives ("url:", "feed:"), as written: a
// path on the connector's site, or a whole address, which must read as one.
// Throws WebError `missing` when the word is not there.
QString address(const KeyValueFilters &words, const QString &key, const QString &missing);

} // namespace WebPhrase
