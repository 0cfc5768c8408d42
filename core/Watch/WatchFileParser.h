#pragma once
// Reads the text of one monitor file into a definition or the first reason it
// cannot be used, and rewrites one header setting without touching the rest.
// Pure functions: no files, no clock; the one thing shared is which kinds
// take an empty query (EmptyQueries), which the providers declare.

#include "Connectors/WatchDefinition.h"
#include "Connectors/WatchFileError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

class QTimeZone;

using WatchFileResult = std::variant<WatchDefinition, WatchFileError>;

namespace WatchFileParser {

inline constexpr double defaultInterval = Schedule::defaultInterval;
inline constexpr double minimumInterval = 30;
inline constexpr double maximumInterval = 2592000;
inline constexpr int maximumAgents = 3;
QString defaultKind();
QString defaultSound();
// The 21 header keys, lower-case.
const QStringList &knownKeys();

WatchFileResult parse(const QString &fileName, const QString &text, const QTimeZone &systemTimeZone);

// The whole text with every `key` setting removed and, when a value is
// given, "-- key: value" written after the last setting line. The file's
// line-ending style is kept and everything else stays byte for byte.
QString setting(const QString &key, const std::optional<QString> &value, const QString &text);

// A "folder" value: a full path from "/" or "~/", not the root or home alone.
bool isProjectFolder(QStringView value);

// Where the query begins: the first line that is neither blank nor "--".
std::optional<qsizetype> bodyStart(QStringView text);
// The kind the header names (the last "kind" line), the default without one.
QString headerKind(QStringView text);

struct HeaderEntry {
    QString key;    // lower-cased
    QString value;  // trimmed
    bool operator==(const HeaderEntry &) const = default;
};
// A trimmed header line read as "-- key: value", or nothing.
std::optional<HeaderEntry> headerEntry(QStringView trimmedLine);

// "90s", "15m", "1.5h" to seconds; bounds are the schedule's business.
inline std::optional<double> parseInterval(QStringView text) { return Schedule::parseInterval(text); }

// The query's first word, upper-cased, past blanks, "(" and comments.
QString firstKeyword(QStringView query);

// "cart.fill": dot-joined parts of a-z and 0-9.
bool isSymbolName(QStringView value);

// One to three different agent ids, in the order written.
std::optional<QList<AgentKind>> parseAgents(QStringView value);

// Lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);

// Spaces (any Unicode space separator) and tabs trimmed from both ends.
QString trimmedBlanks(QStringView text);

} // namespace WatchFileParser
