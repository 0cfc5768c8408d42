/*
 * Cuts SQL text into the characters a scanner steps over, each with its position, length and first
 * code point, and classifies code points. Pure ASCII takes a short path; anything else goes
 * through Qt's grapheme analysis.
 */
#include "Connectors/SQLCharacters.h"

#include "Support/Text.h"

#include <QtCore/QTextBoundaryFinder>

namespace SQLCharacters {

QList<Character> split(QStringView text)
{
    QList<Character> out;
    out.reserve(text.size());
    // Plain ASCII needs no boundary analysis, apart from CR LF which is one
    // character.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // For a, CR, LF, b the entries start at 0, 1 and 3, the middle one with length 2.
            // Character::is then fails for it, even when asked for CR.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                out.append(Character{i, 2, u'\r'});
                ++i;
            } else {
                out.append(Character{i, 1, text[i].unicode()});
            }
        }
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; taking the rest of the text keeps
        // the loop moving forward.
        if (end <= start)
            end = text.size();
        qsizetype i = start;
        const char32_t first = Text::codePointAt(text, i);
        out.append(Character{start, end - start, first});
        start = end;
    }
    return out;
}

bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}

bool isNumber(char32_t c)
{
    return QChar::isNumber(c);
}

bool isWhiteSpace(char32_t c)
{
    return Text::isWhiteSpace(c);
}

} // namespace SQLCharacters
