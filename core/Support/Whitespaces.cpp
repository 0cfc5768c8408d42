#include "Support/Whitespaces.h"

#include <QtCore/QChar>

namespace Text {

bool isSpaceSeparatorOrTab(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString trimmedWhitespaces(QStringView text)
{
    // Every space separator lies in the Basic Multilingual Plane, so looking
    // at single UTF-16 units is exact (a surrogate half is never one).
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceSeparatorOrTab(text[start].unicode()))
        ++start;
    while (end > start && isSpaceSeparatorOrTab(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace Text
