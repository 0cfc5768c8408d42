#pragma once
// HTML a service sent, as plain text: links as "text (address)", images as
// "[image: address]", line breaks and block ends kept as line feeds, list
// items as "- " lines, other tags dropped, character references decoded.
// Used for briefs and for the text cells of service rows.

#include <QtCore/QString>

namespace HTMLText {

QString plain(const QString &html);

} // namespace HTMLText
