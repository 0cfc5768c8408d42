#pragma once
// The "whitespaces" set some readers trim: Unicode space separators (category
// Zs: the space, no-break space, em space, ...) and the tab, but never a line
// break. Text::trimmedSpacesAndTabs is narrower (only ' ' and '\t').

#include <QtCore/QString>

namespace Text {

// True for the tab and every Unicode space separator.
bool isSpaceSeparatorOrTab(char32_t c);

// Strips space separators and tabs from both ends; line breaks stay.
QString trimmedWhitespaces(QStringView text);

} // namespace Text
