#pragma once
// The small text rules web addresses and web connector forms share.

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

namespace WebAccessText {

extern const QString exampleStatusAddress;
extern const QString exampleSite;

// Trims white space and line breaks (Unicode's sense) from both ends.
QString trimmedWhitespaceAndNewlines(QStringView text);
// Absent, or nothing but white space and line breaks.
bool isBlank(const std::optional<QString> &text);
// The map's value for the key, or nothing.
std::optional<QString> setting(const QMap<QString, QString> &map, const QString &key);
// The host as the user wrote it (the parser lower-cases it).
QString hostAsWritten(const QString &text, const QUrl &url);
// The address as encoded text.
QString absoluteText(const QUrl &url);
bool isHeaderNameCharacter(QChar c);
bool isAsciiLetter(QChar c);

} // namespace WebAccessText
