#pragma once
// Trimming of white space and line breaks together, as form values are read:
// a blank typed value is empty once trimmed. QString::trimmed() misses some
// Unicode spaces and is not to be relied on for that.

#include <QtCore/QString>

namespace Text {

// Strips every white space character (Text::isWhiteSpace: spaces, tabs,
// Unicode space separators and the seven line breaks) from both ends.
QString trimmedWhitespaceAndNewlines(QStringView text);

} // namespace Text
