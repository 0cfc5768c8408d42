#pragma once
// Text from outside as a line shows it. What is stored keeps what was read;
// only what is shown passes here.

#include <QtCore/QString>

namespace Text {

// C0 and C1 control characters (line breaks, NUL, DEL included), Unicode's
// line and paragraph separators, and the bidirectional embeddings, overrides
// and isolates (U+202A-U+202E, U+2066-U+2069) dropped, each tab shown as a
// space, so a value can neither break the line it sits in nor turn around
// the text after it. The same string back (shared) when nothing changes.
QString shown(const QString &text);
// Whether shown() leaves the character out (tabs are replaced, not left out).
bool isHiddenWhenShown(char16_t c);

} // namespace Text
