#pragma once
// Lenient reads of the agents' own JSON: a missing key, or a value of
// another kind, reads as absent. Nothing here throws.

#include "Support/JSONValue.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace AgentJSON {

// The bytes as one JSON object, or nothing.
std::optional<JSONObject> object(QByteArrayView bytes);
// The whole of a regular file of at most `limit` bytes, or nothing.
std::optional<QByteArray> regularFile(const QString &path, qint64 limit);
// The file (at most `limit` bytes of it) as one JSON object, or nothing.
std::optional<JSONObject> objectFile(const QString &path, qint64 limit = 16 * 1024 * 1024);

std::optional<QString> text(const JSONObject &object, QStringView key);
// The text, or the empty text.
QString textOr(const JSONObject &object, QStringView key);
// True only for the JSON value true.
bool isTrue(const JSONObject &object, QStringView key);
const JSONObject *objectAt(const JSONObject &object, QStringView key);
bool isArray(const JSONObject &object, QStringView key);
// The objects of a list (other elements skipped); empty for anything else.
QList<JSONObject> objects(const JSONObject &object, QStringView key);
// A number that is a whole number within 64 bits.
std::optional<qint64> integer(const JSONObject &object, QStringView key);
std::optional<qint64> integer(const JSONValue &value);
// Any number.
std::optional<double> number(const JSONObject &object, QStringView key);

// Compact JSON with sorted keys and "/" written as "\/".
QByteArray compactEscapingSlashes(const JSONValue &value);

} // namespace AgentJSON
