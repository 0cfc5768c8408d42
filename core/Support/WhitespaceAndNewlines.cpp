/*
 * Trims by whole code points: one index walks forward, the other back, until each meets a
 * character that is not white space.
 */
#include "Support/WhitespaceAndNewlines.h"

#include "Support/Text.h"

namespace Text {

QString trimmedWhitespaceAndNewlines(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = start;
        if (!isWhiteSpace(codePointAt(text, next)))
            break;
        start = next;
    }
    qsizetype end = text.size();
    // Stopping at start makes all-blank text come out empty. For " \na b " start is 2 and end 5,
    // giving "a b".
    while (end > start) {
        // Step back over one code point, joining a surrogate pair.
        qsizetype begin = end - 1;
        if (begin > start && text[begin].isLowSurrogate() && text[begin - 1].isHighSurrogate())
            --begin;
        qsizetype probe = begin;
        if (!isWhiteSpace(codePointAt(text, probe)))
            break;
        end = begin;
    }
    return text.mid(start, end - start).toString();
}

} // namespace Text
