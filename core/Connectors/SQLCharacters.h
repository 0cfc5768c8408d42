#pragma once
// SQL text is scanned by the characters a person sees (grapheme clusters), so
// a letter followed by a combining accent stays one letter of a word and a
// CR LF pair is one line break.

#include <QtCore/QList>
#include <QtCore/QStringView>

namespace SQLCharacters {

struct Character {
    qsizetype start = 0;
    qsizetype length = 0;
    char32_t first = 0; // the cluster's first code point, which classifies it

    bool is(char16_t c) const { return length == 1 && first == c; }
};

QList<Character> split(QStringView text);

bool isLetter(char32_t c);
bool isNumber(char32_t c);
bool isWhiteSpace(char32_t c);

// A line feed, alone or right after a carriage return.
inline bool isLineFeed(const Character &c, QStringView text)
{
    return text[c.start + c.length - 1] == u'\n'
        && (c.length == 1 || (c.length == 2 && text[c.start] == u'\r'));
}

} // namespace SQLCharacters
