/*
 * Reads a subset of TOML line by line into tables keyed by their path, and turns what it cannot
 * read into warnings instead of failing. The constructor trims each line and tries it as a header
 * with tablePath, then as an entry with keyValue; both walk it with a Cursor. An entry that is
 * refused may open a multi-line string or an unclosed bracket, so Skip remembers what has to close
 * before reading resumes. The current path links the lines: it says which table receives an entry,
 * and is unset inside a skipped section.
 */
#include "SQL/TOML.h"

#include "Support/Text.h"
#include "Support/Whitespaces.h"

#include <QtCore/QTextBoundaryFinder>

#include <charconv>
#include <cmath>

namespace {

// Reads the whole word as a finite number or gives nothing. "1e3" gives 1000, while "2024-01-01"
// fails because reading stops at the first hyphen.
std::optional<double> parseFloat(QStringView word)
{
    QByteArray bytes;
    bytes.reserve(word.size());
    for (QChar c : word) {
        // Must come before the narrowing to char below, which would cut a wider character down to
        // some other byte.
        if (c.unicode() >= 0x80)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    auto format = std::chars_format::general;
    // from_chars reads hex digits but not the "0x" in front of them, so the prefix is removed
    // here. "0x10" gives 16.
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        format = std::chars_format::hex;
        p += 2;
    }
    // from_chars takes its own '-'; a second sign is not a number here.
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(p, end, value, format);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (negative)
        value = -value;
    // from_chars accepts "inf" and "nan" as well; these are refused here.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

char32_t firstCodePoint(const QString &character)
{
    qsizetype i = 0;
    return character.isEmpty() ? 0 : Text::codePointAt(character, i);
}

// Letters and digits of any script count, not just ASCII ones. Only the first code point is
// judged, so a letter followed by combining accents passes as one character.
bool isBareKeyCharacter(const QString &character)
{
    if (character == u"_" || character == u"-")
        return true;
    const char32_t c = firstCodePoint(character);
    return QChar::isLetterOrNumber(c);
}

// One trimmed line walked by user-perceived characters.
struct Cursor {
    // Each entry is one whole grapheme, possibly several code units. A quote followed by a
    // combining mark is therefore not equal to a plain quote and does not end a string.
    QStringList chars;
    qsizetype pos = 0;

    explicit Cursor(const QString &line)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        qsizetype start = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype end = finder.position();
            chars.append(line.mid(start, end - start));
            start = end;
        }
    }

    bool atEnd() const { return pos >= chars.size(); }
    // False at the end of the line, so callers can test for a character without checking atEnd
    // first.
    bool is(QStringView c) const { return !atEnd() && chars[pos] == c; }

    void skipBlanks()
    {
        while (is(u" ") || is(u"\t"))
            ++pos;
    }

    // Compares one grapheme with one UTF-16 unit of the text, which suits the ASCII quote marks it
    // is called with. The position does not move.
    bool hasPrefix(QStringView text) const
    {
        if (chars.size() - pos < text.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (chars[pos + i] != text.mid(i, 1))
                return false;
        }
        return true;
    }

    // Moves past the blanks even when the answer is no.
    bool restIsBlankOrComment()
    {
        skipBlanks();
        return atEnd() || is(u"#");
    }

    QString bareRun()
    {
        QString run;
        while (!atEnd() && isBareKeyCharacter(chars[pos]))
            run += chars[pos++];
        return run;
    }

    std::optional<char32_t> unicodeScalar(int digits)
    {
        if (chars.size() - pos < digits)
            return std::nullopt;
        QString hex;
        for (int i = 0; i < digits; ++i)
            hex += chars[pos++];
        // The platform's unsigned reading takes one leading '+'.
        QStringView rest(hex);
        if (rest.startsWith(u'+'))
            rest = rest.mid(1);
        if (rest.isEmpty())
            return std::nullopt;
        quint64 value = 0;
        for (QChar c : rest) {
            int digit;
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + quint64(digit);
        }
        // Surrogates and values above U+10FFFF are not Unicode scalars and could not be turned
        // into valid text.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        return char32_t(value);
    }

    // Must be called on the opening quote and leaves the position just after the closing one. An
    // unknown escape, or a line that ends before the closing quote, refuses the string.
    std::optional<QString> basicString()
    {
        ++pos; // the opening quote
        QString text;
        while (!atEnd()) {
            const QString c = chars[pos++];
            if (c == u"\"")
                return text;
            if (c != u"\\") {
                text += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QString e = chars[pos++];
            if (e == u"\"")
                text += u'"';
            else if (e == u"\\")
                text += u'\\';
            else if (e == u"n")
                text += u'\n';
            else if (e == u"t")
                text += u'\t';
            else if (e == u"r")
                text += u'\r';
            else if (e == u"b")
                text += QChar(8);
            else if (e == u"f")
                text += QChar(12);
            else if (e == u"u" || e == u"U") {
                const auto scalar = unicodeScalar(e == u"u" ? 4 : 8);
                if (!scalar)
                    return std::nullopt;
                const char32_t s[1] = {*scalar};
                text += QString::fromUcs4(s, 1);
            } else
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Backslashes are ordinary characters here, so there is no way to put a single quote inside.
    std::optional<QString> literalString()
    {
        ++pos;
        QString text;
        while (!atEnd()) {
            const QString c = chars[pos++];
            if (c == u"'")
                return text;
            text += c;
        }
        return std::nullopt;
    }

    // A bare key stops at a dot. For "a.b = 1" the key is "a", keyValue then finds a dot instead
    // of an equals sign, and the entry is refused.
    std::optional<QString> key()
    {
        if (is(u"\""))
            return basicString();
        if (is(u"'"))
            return literalString();
        QString bare = bareRun();
        if (bare.isEmpty())
            return std::nullopt;
        return bare;
    }

    std::optional<TOMLDocument::Value> value()
    {
        using Value = TOMLDocument::Value;
        if (is(u"\"")) {
            // Multi-line strings are refused even when they close on the same line. Skip::opening
            // later decides whether the following lines belong to one.
            if (hasPrefix(u"\"\"\""))
                return std::nullopt;
            if (auto s = basicString())
                return Value::string(*s);
            return std::nullopt;
        }
        if (is(u"'")) {
            if (hasPrefix(u"'''"))
                return std::nullopt;
            if (auto s = literalString())
                return Value::string(*s);
            return std::nullopt;
        }
        if (is(u"[") || is(u"{"))
            return std::nullopt;
        QString word;
        // A bare word ends at a blank or a comment sign, so "5#x" gives 5. What follows a blank is
        // checked by keyValue.
        while (!atEnd() && !is(u" ") && !is(u"\t") && !is(u"#"))
            word += chars[pos++];
        if (word == u"true")
            return Value::boolean(true);
        if (word == u"false")
            return Value::boolean(false);
        // Removes digit separators wherever they stand, so "1_000" gives 1000. The booleans are
        // compared before this, so a word with an underscore cannot become one.
        word.remove(u'_');
        if (word.isEmpty())
            return std::nullopt;
        // Integers are tried first because parseFloat would accept them too and the value would
        // lose its integer type.
        if (auto n = Text::parseInteger(word, true))
            return Value::integer(*n);
        if (auto d = parseFloat(word))
            return Value::floatingPoint(*d);
        return std::nullopt;
    }
};

// Splits a header into its parts: [connections."my.acct"] gives "connections" and "my.acct", the
// quoted dot not being a separator. Blanks around parts are allowed. An empty part, as in "[]" or
// "[a.]", refuses the header.
std::optional<TOMLDocument::Path> tablePath(const QString &line)
{
    Cursor cursor(line);
    if (!cursor.is(u"["))
        return std::nullopt;
    ++cursor.pos;
    TOMLDocument::Path path;
    for (;;) {
        cursor.skipBlanks();
        if (cursor.atEnd())
            return std::nullopt;
        std::optional<QString> part;
        if (cursor.is(u"\""))
            part = cursor.basicString();
        else if (cursor.is(u"'"))
            part = cursor.literalString();
        else {
            QString bare = cursor.bareRun();
            if (!bare.isEmpty())
                part = bare;
        }
        if (!part)
            return std::nullopt;
        path.append(*part);
        cursor.skipBlanks();
        if (cursor.atEnd())
            return std::nullopt;
        const QString next = cursor.chars[cursor.pos++];
        if (next == u".")
            continue;
        // After the closing bracket only blanks or a comment may follow; otherwise the header is
        // refused as a whole.
        if (next == u"]" && cursor.restIsBlankOrComment())
            return path;
        return std::nullopt;
    }
}

std::optional<std::pair<QString, TOMLDocument::Value>> keyValue(const QString &line)
{
    Cursor cursor(line);
    auto key = cursor.key();
    if (!key)
        return std::nullopt;
    cursor.skipBlanks();
    if (!cursor.is(u"="))
        return std::nullopt;
    ++cursor.pos;
    cursor.skipBlanks();
    auto value = cursor.value();
    // Trailing text refuses the entry even though a value was read, so "a = 1 2" does not pass as
    // 1.
    if (!value || !cursor.restIsBlankOrComment())
        return std::nullopt;
    return std::make_pair(*key, *value);
}

// Gives opened minus closed brackets for one line, leaving out those in strings and after a
// comment sign. Square and curly ones count alike. A lone "]" gives -1, which the constructor adds
// to its running count. Each call starts outside a string.
int bracketDepth(QStringView line)
{
    enum class In { code, basic, literal } in = In::code;
    int depth = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        switch (in) {
        case In::code:
            if (c == u'"')
                in = In::basic;
            else if (c == u'\'')
                in = In::literal;
            else if (c == u'#')
                return depth;
            else if (c == u'[' || c == u'{')
                ++depth;
            else if (c == u']' || c == u'}')
                --depth;
            break;
        case In::basic:
            // Steps over the escaped character, so that an escaped quote does not end the string.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                in = In::code;
            break;
        case In::literal:
            if (c == u'\'')
                in = In::code;
            break;
        }
    }
    return depth;
}

// What a refused line leaves open for the lines after it.
struct Skip {
    QString closing; // set for a multi-line string
    int open = 0;    // above 0 for an unclosed array or inline table

    // At most one of the two members is set by opening, and a default Skip is inactive.
    bool active() const { return !closing.isEmpty() || open > 0; }

    // Looks at what follows the first equals sign of a refused line. A line without one, or one
    // whose value closes on the same line, opens nothing, and only that line is lost.
    static Skip opening(const QString &line)
    {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return {};
        const QString rest = Text::trimmedWhitespaces(QStringView(line).mid(equals + 1));
        for (QStringView quotes : {QStringView(u"\"\"\""), QStringView(u"'''")}) {
            if (rest.startsWith(quotes)) {
                // The search starts after the three opening quotes, which would otherwise be found
                // as their own closing.
                if (rest.indexOf(quotes, 3) >= 0)
                    return {};
                return Skip{quotes.toString(), 0};
            }
        }
        if (rest.startsWith(u'[') || rest.startsWith(u'{')) {
            const int depth = bracketDepth(rest);
            if (depth >= 1)
                return Skip{QString(), depth};
        }
        return {};
    }
};

// Holds the line number and a fixed ASCII text but not the line itself, so values from the file
// are not repeated in a warning.
QString lineWarning(int line, const char *what)
{
    return QStringLiteral("Line ") + QString::number(line) + u": " + QString::fromLatin1(what);
}

} // namespace

std::optional<QString> TOMLDocument::Value::stringValue() const
{
    if (auto *s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

// Also reads a number written as a string, so both port = 443 and port = "443" give 443. A
// floating-point value is not converted.
std::optional<qint64> TOMLDocument::Value::intValue() const
{
    if (auto *n = std::get_if<qint64>(&m_value))
        return *n;
    if (auto *s = std::get_if<QString>(&m_value))
        return Text::parseInteger(*s, true);
    return std::nullopt;
}

std::optional<double> TOMLDocument::Value::floatValue() const
{
    if (auto *d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<bool> TOMLDocument::Value::boolValue() const
{
    if (auto *b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

TOMLDocument::TOMLDocument(QStringView text)
{
    // The empty path stands for entries before the first header, so that table exists even for an
    // empty document.
    tables.insert(Path(), Table());
    // Unset while inside a section whose header was refused.
    std::optional<Path> current = Path();
    Skip skip;
    // Only the seven line breaks end a line; CR LF is one break.
    const QStringList lines = Text::splitLines(text);
    int number = 0;
    for (const QString &raw : lines) {
        // Counted before any line is skipped, so warnings keep the right number after comments and
        // multi-line values.
        ++number;
        const QString line = Text::trimmedWhitespaces(raw);
        // Lines inside a refused value come before all other tests, or its contents would be read
        // as headers and entries. After "a = [" the count is 1; a line "]" brings it to 0 and ends
        // the skip.
        if (skip.open > 0) {
            skip.open += bracketDepth(line);
            if (skip.open < 1)
                skip = {};
            continue;
        }
        if (!skip.closing.isEmpty()) {
            // The line holding the closing quotes is dropped whole; reading resumes with the one
            // after it.
            if (line.contains(skip.closing))
                skip = {};
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Must be tested before the single bracket, which would also match and give the less exact
        // warning.
        if (line.startsWith(QStringLiteral("[["))) {
            warnings.append(lineWarning(number, "arrays of tables are not supported; the section is skipped."));
            current.reset();
            continue;
        }
        if (line.startsWith(u'[')) {
            if (auto path = tablePath(line)) {
                current = *path;
                // A repeated header continues the earlier table instead of emptying it.
                if (!tables.contains(*path))
                    tables.insert(*path, Table());
            } else {
                warnings.append(lineWarning(number, "unreadable table header; the section is skipped."));
                current.reset();
            }
            continue;
        }
        if (auto pair = keyValue(line)) {
            // Inside a skipped section a readable entry is dropped without a warning of its own,
            // since the header already gave one.
            if (current)
                tables[*current].insert(pair->first, pair->second);
            continue;
        }
        warnings.append(lineWarning(number, "unsupported or malformed entry is skipped."));
        // Done for skipped sections as well, so that a multi-line value there cannot be mistaken
        // for a header.
        skip = Skip::opening(line);
    }
}

// Returns a copy, and nothing for an unknown path. A header without entries gives an empty table,
// so the two can be told apart.
std::optional<TOMLDocument::Table> TOMLDocument::table(const Path &path) const
{
    auto it = tables.constFind(path);
    if (it == tables.constEnd())
        return std::nullopt;
    return *it;
}
