/*
 * Walks UTF-16 text by index to trim it, cut it into lines or words, read integers and prepare it
 * for display. codePointAt is the one step that joins a surrogate pair and moves the index past
 * it; word splitting, codePoints and compareScalars are loops around it. isLineBreak drives
 * splitLines, on which bodyOnOneLine builds, and also counts towards isWhiteSpace. The functions
 * keep no state between calls.
 */
#include "Support/Text.h"
#include "Support/ShownText.h"


namespace Text {

QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        lines.append(text.mid(begin, i - begin).toString());
        // For CR LF, i moves onto the LF so that begin lands after both; otherwise the LF would
        // add an empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    // Added even when empty: "a\n" gives "a" and "", and an empty text gives one empty line.
    lines.append(text.mid(begin).toString());
    return lines;
}

bool isWhiteSpace(char32_t c)
{
    return QChar::isSpace(c) || isLineBreak(c);
}

QStringList whiteSpaceWords(QStringView text)
{
    QStringList words;
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        if (isWhiteSpace(codePointAt(text, i))) {
            if (wordStart >= 0)
                words.append(text.mid(wordStart, start - wordStart).toString());
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = start;
        }
    }
    if (wordStart >= 0)
        words.append(text.mid(wordStart).toString());
    return words;
}

std::optional<qint64> parseInteger(QStringView text, bool allowPlus)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || (allowPlus && text[i] == u'+'))) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    quint64 value = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // Tested before multiplying, so value never overflows. With limit 9223372036854775807 and
        // 922337203685477580 read so far, a 7 is accepted, while an 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // 2^63 has no positive qint64, so the smallest value is returned directly instead of being
    // negated.
    if (negative)
        return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    return qint64(value);
}

// i must lie inside the text on entry.
char32_t codePointAt(QStringView text, qsizetype &i)
{
    const char16_t c = text[i].unicode();
    ++i;
    if (QChar::isHighSurrogate(c) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
        return QChar::surrogateToUcs4(c, text[i++].unicode());
    return c; // a lone surrogate stands for itself
}

QList<char32_t> codePoints(QStringView text)
{
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();)
        out.append(codePointAt(text, i));
    return out;
}

// Units alone would order wrongly: U+1F600 starts with the unit 0xD83D, below U+FF5E, yet its
// scalar value is greater. When one text is the start of the other, the shorter sorts first.
int compareScalars(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = codePointAt(a, i), cb = codePointAt(b, j);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString wordsOfIdentifier(QString word)
{
    word.replace(u'_', u' ');
    word.replace(u'-', u' ');
    if (!word.isEmpty())
        word = word.left(1).toUpper() + word.mid(1);
    return word;
}

// Only lines without a single character are dropped; indentation inside the body stays, so "a\n\n
// b" becomes "a", two spaces, "b".
QString bodyOnOneLine(QStringView body)
{
    QStringList lines;
    for (const QString &line : splitLines(body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return trimmedSpacesAndTabs(lines.join(u' '));
}

bool isHiddenWhenShown(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Finds the first unit that must change, then copies the part before it in one go and filters the
// rest.
QString shown(const QString &text)
{
    const qsizetype size = text.size();
    qsizetype first = 0;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    while (first < size && units[first] != u'\t' && !isHiddenWhenShown(units[first]))
        ++first;
    if (first == size)
        return text;
    QString out;
    out.reserve(size);
    out.append(QStringView(units, first));
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'\t')
            out.append(u' ');
        else if (!isHiddenWhenShown(c))
            out.append(QChar(c));
    }
    return out;
}

} // namespace Text
