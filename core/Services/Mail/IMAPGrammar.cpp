/*
 * Reads complete IMAP responses, writes command arguments and words the mail errors.
 * IMAPResponse::parse takes the first token to tell tagged, untagged and continuation responses
 * apart, then either splits a status line into code and text or hands the rest to IMAPLexer, which
 * builds a tree of atoms, strings, lists and nulls. keyword() and the accessors of IMAPValue work
 * on that tree. Input that breaks the grammar is thrown as IMAPError::unreadable, and the error
 * table turns it into a sentence.
 */
#include "Services/Mail/IMAPGrammar.h"

#include <QtCore/QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

QString imapUTF8OrLatin1(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error. The bytes 63 61 66 E9
    // therefore fail as UTF-8 and are read as Latin-1, giving "café"; Latin-1 has a character for
    // each byte, so that step cannot fail.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

bool imapIsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Reads one value at a time from a whole response, with an explicit stack
// for the lists it is inside.
class IMAPLexer {
public:
    explicit IMAPLexer(const QByteArray &bytes) : m_bytes(bytes) {}

    // Set by parse() to start behind the tag. Each reading method leaves it just after what it
    // consumed.
    qsizetype position = 0;

    bool atEnd() const { return position >= m_bytes.size(); }
    // Needs !atEnd(); callers check that first.
    char peek() const { return m_bytes.at(position); }
    void skipSpaces()
    {
        while (!atEnd() && peek() == ' ')
            ++position;
    }

    // The caller must stand on the first character of a value, not on a space, a line end or ")".
    // For "(a (b))" the outer list is opened and takes a, the inner list is opened and takes b,
    // the first ")" moves the inner list into the outer one, and the second returns the whole.
    IMAPValue value()
    {
        std::vector<std::vector<IMAPValue>> open;
        for (;;) {
            if (!open.empty()) {
                skipSpaces();
                if (atEnd() || imapIsLineEnd(peek()))
                    throw IMAPError::unreadable(u"an unclosed ("_s);
                if (peek() == ')') {
                    ++position;
                    // The finished list is moved out and its level removed before it is added, so
                    // that open.back() is then the enclosing list.
                    IMAPValue done = IMAPValue::list(std::move(open.back()));
                    open.pop_back();
                    if (open.empty())
                        return done;
                    open.back().push_back(std::move(done));
                    continue;
                }
            }
            if (peek() == '(') {
                ++position;
                // Checked before a level is added, so exactly maximumDepth nested lists are
                // accepted and one more is refused.
                if (open.size() >= size_t(IMAPResponse::maximumDepth))
                    throw IMAPError::unreadable(u"a list nested too deeply"_s);
                open.emplace_back();
                continue;
            }
            IMAPValue single = scalar();
            if (open.empty())
                return single;
            open.back().push_back(std::move(single));
        }
    }

private:
    IMAPValue scalar()
    {
        const char first = peek();
        if (first == '"')
            return quoted();
        if (first == '{')
            return literal();
        return atom();
    }

    IMAPValue quoted()
    {
        ++position;
        QByteArray collected;
        while (!atEnd()) {
            const char c = m_bytes.at(position);
            if (c == '"') {
                ++position;
                return IMAPValue::string(collected);
            }
            // A backslash stands for the character after it, whatever that is, so \" does not end
            // the string. A backslash as the very last byte is kept as it is, and the loop then
            // ends in the error below.
            if (c == '\\' && position + 1 < m_bytes.size()) {
                collected.append(m_bytes.at(position + 1));
                position += 2;
                continue;
            }
            collected.append(c);
            ++position;
        }
        throw IMAPError::unreadable(u"an unclosed quoted string"_s);
    }

    // The length announced in braces decides where the content ends, so it may hold quotes,
    // parentheses and line breaks: "{5}\r\na(b\r\n" gives the five bytes a(b, CR and LF.
    IMAPValue literal()
    {
        const qsizetype close = m_bytes.indexOf('}', position);
        if (close < 0)
            throw IMAPError::unreadable(u"a malformed literal"_s);
        const std::optional<qint64> size =
            IMAPNumbers::signedDecimal(QByteArrayView(m_bytes).sliced(position + 1, close - position - 1));
        if (!size || *size < 0)
            throw IMAPError::unreadable(u"a malformed literal"_s);
        position = close + 1;
        if (!atEnd() && peek() == '\r')
            ++position;
        if (!atEnd() && peek() == '\n')
            ++position;
        // Compared with the bytes that remain, not by adding size to position, which could
        // overflow for a huge size. It also keeps the casts below within range.
        if (*size > m_bytes.size() - position)
            throw IMAPError::unreadable(u"a literal cut short"_s);
        IMAPValue value = IMAPValue::string(m_bytes.mid(position, qsizetype(*size)));
        position += qsizetype(*size);
        return value;
    }

    // Spaces and parentheses inside square brackets belong to the atom, so BODY[HEADER.FIELDS
    // (FROM)] stays one value. Outside brackets they end it and are left for the caller.
    IMAPValue atom()
    {
        const qsizetype start = position;
        int depth = 0;
        while (!atEnd()) {
            const char c = peek();
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (depth <= 0 && (c == ' ' || c == '\r' || c == '\n' || c == '(' || c == ')'))
                break;
            ++position;
        }
        const QString text = QString::fromUtf8(m_bytes.constData() + start, position - start);
        // Only a bare NIL in upper or lower case is null; a quoted "NIL" has gone through quoted()
        // and stays a string.
        if (text.compare(u"NIL"_s, Qt::CaseInsensitive) == 0)
            return IMAPValue::null();
        return IMAPValue::atom(text);
    }

    // A reference, not a copy: the response bytes must outlive the lexer.
    const QByteArray &m_bytes;
};

// Gives the index of the first space or carriage return, or the size when there is none. The
// result equals `from` when the token is empty.
qsizetype imapTokenEnd(const QByteArray &bytes, qsizetype from)
{
    qsizetype at = from;
    while (at < bytes.size() && bytes.at(at) != '\r' && bytes.at(at) != ' ')
        ++at;
    return at;
}

} // namespace

// ---------------------------------------------------------------- values

std::optional<qint64> IMAPNumbers::signedDecimal(QByteArrayView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, so the value never overflows. 9223372036854775807 passes,
        // because 922337203685477580 is not above (max - 7) / 10; with a last digit of 8 it is
        // refused. The limit is the same for negative numbers, so the lowest qint64 gives none.
        if (value > (quint64(std::numeric_limits<qint64>::max()) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -qint64(value) : qint64(value);
}

// Only atoms count as numbers, so a quoted "12" gives none. One leading plus is skipped, a minus
// is refused, and the range is the full quint64, with the overflow test made before each step.
std::optional<quint64> IMAPValue::number() const
{
    if (kind != Kind::atom)
        return std::nullopt;
    QStringView text = atomText;
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Null and lists give none, which keeps NIL apart from an empty string.
std::optional<QString> IMAPValue::text() const
{
    if (kind == Kind::atom)
        return atomText;
    if (kind == Kind::string)
        return imapUTF8OrLatin1(bytes);
    return std::nullopt;
}

// Control characters and bytes beyond ASCII cannot go into the quoted form that wire() writes, so
// one of them is enough to make the whole text a literal.
bool IMAPArgument::isLiteral() const
{
    if (kind != Kind::string)
        return false;
    for (char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return true;
    }
    return false;
}

QByteArray IMAPArgument::wire() const
{
    if (kind == Kind::atom)
        return ' ' + text.toUtf8();
    const QByteArray utf8 = text.toUtf8();
    // Only the announcement is returned, not the content. The size counts UTF-8 bytes, not
    // characters: "é" gives {2}.
    if (isLiteral())
        return " {" + QByteArray::number(utf8.size()) + "}\r\n";
    QByteArray escaped = utf8;
    // Backslashes are doubled first. The other way round, the backslash just added before a quote
    // would be doubled too, and the quote would end the string early.
    escaped.replace("\\", "\\\\");
    escaped.replace("\"", "\\\"");
    return " \"" + escaped + '"';
}

// ---------------------------------------------------------------- responses

const QSet<QString> &IMAPResponse::statusWords()
{
    static const QSet<QString> words{u"OK"_s, u"NO"_s, u"BAD"_s, u"BYE"_s, u"PREAUTH"_s};
    return words;
}

// Takes one whole response including its literals. "* 12 FETCH (UID 7)" becomes untagged with the
// values 12, FETCH and a list; "a1 OK done" becomes tagged with a status and no values.
IMAPResponse IMAPResponse::parse(const QByteArray &bytes)
{
    IMAPResponse response;
    const qsizetype firstEnd = imapTokenEnd(bytes, 0);
    const QByteArray first = bytes.left(firstEnd);
    qsizetype at = firstEnd;
    while (at < bytes.size() && bytes.at(at) == ' ')
        ++at;
    if (first == "*") {
        response.kind.type = Kind::Type::untagged;
    } else if (first == "+") {
        response.kind.type = Kind::Type::continuation;
        // The text after "+" is not kept.
        return response;
    } else if (first.isEmpty()) {
        throw IMAPError::unreadable(u"an empty response"_s);
    } else {
        response.kind.type = Kind::Type::tagged;
        response.kind.tag = QString::fromUtf8(first);
    }

    const qsizetype secondEnd = imapTokenEnd(bytes, at);
    const QString second = QString::fromUtf8(bytes.mid(at, secondEnd - at)).toUpper();
    // The second token is compared in upper case, so "ok" is a status too. The rest of such a line
    // is free text and must not reach the lexer, which could fail on a lone parenthesis.
    if (statusWords().contains(second)) {
        qsizetype restStart = secondEnd;
        while (restStart < bytes.size() && bytes.at(restStart) == ' ')
            ++restStart;
        qsizetype restEnd = bytes.size();
        while (restEnd > restStart && imapIsLineEnd(bytes.at(restEnd - 1)))
            --restEnd;
        const QString rest = QString::fromUtf8(bytes.mid(restStart, restEnd - restStart));
        Status status{second, std::nullopt, rest};
        const qsizetype close = rest.indexOf(u']');
        // "[UIDNEXT 5] Ready" gives the code "UIDNEXT 5" and the text "Ready". Without a closing
        // bracket there is no code and the whole rest stays as the text.
        if (rest.startsWith(u'[') && close >= 0) {
            status.code = rest.mid(1, close - 1);
            QString text = rest.mid(close + 1);
            qsizetype b = 0;
            qsizetype e = text.size();
            while (b < e && (text.at(b) == u' ' || text.at(b) == u'\t'))
                ++b;
            while (e > b && (text.at(e - 1) == u' ' || text.at(e - 1) == u'\t'))
                --e;
            status.text = text.mid(b, e - b);
        }
        response.status = status;
        return response;
    }
    if (response.kind.type == Kind::Type::tagged)
        throw IMAPError::unreadable(u"a tagged response without a status"_s);

    // Starts at the second token again, since that was only looked at to rule out a status.
    IMAPLexer lexer(bytes);
    lexer.position = at;
    for (;;) {
        lexer.skipSpaces();
        if (lexer.atEnd() || imapIsLineEnd(lexer.peek()))
            break;
        // A ")" is refused here because atom() would stop on it without moving, and the loop would
        // never end.
        if (lexer.peek() == ')')
            throw IMAPError::unreadable(u"an unmatched )"_s);
        response.values.push_back(lexer.value());
        if (lexer.atEnd())
            break;
    }
    return response;
}

QString IMAPResponse::keyword() const
{
    if (values.empty())
        return {};
    const std::optional<QString> first = values.front().text();
    if (!first)
        return {};
    // Data about a numbered message has the number first, so "12 FETCH" gives FETCH, while a
    // number standing alone is returned itself. A list or NIL in first place gives an empty text.
    const bool numeric = std::all_of(first->begin(), first->end(), [](QChar c) { return c.isDigit(); });
    if (numeric && values.size() > 1)
        return values[1].text().value_or(QString()).toUpper();
    return first->toUpper();
}

// ---------------------------------------------------------------- errors

IMAPError IMAPError::no(QString command, std::optional<QString> code, QString text)
{
    // The command and the code are added afterwards because of() takes only the kind and the text.
    // The code is kept for checkCategory().
    IMAPError error = of(Kind::no, std::move(text));
    error.m_command = std::move(command);
    error.m_code = std::move(code);
    return error;
}

IMAPError IMAPError::bad(QString command, QString text)
{
    IMAPError error = of(Kind::bad, std::move(text));
    error.m_command = std::move(command);
    return error;
}

const IMAPError::Rows &IMAPError::rows()
{
    using C = CheckErrorCategory;
    static const Rows table{
        {Kind::no, C::server,
         [](const IMAPError &e) -> QString { return u"The mail server refused "_s + e.m_command + u": "_s + e.m_text; }},
        {Kind::bad, C::server,
         [](const IMAPError &e) -> QString {
             return u"The mail server did not accept "_s + e.m_command + u": "_s + e.m_text;
         }},
        {Kind::bye, C::server,
         [](const IMAPError &e) -> QString { return u"The mail server ended the connection: "_s + e.m_text; }},
        {Kind::unreadable, C::server,
         [](const IMAPError &e) -> QString {
             // The text is set into the middle of this sentence, so what is passed to unreadable()
             // has to be a noun phrase such as "a literal cut short".
             return u"The mail server sent "_s + e.m_text + u", which could not be read."_s;
         }},
        {Kind::notReadOnly, C::other,
         [](const IMAPError &e) -> QString { return u"Quenlark only reads mail, so it did not send "_s + e.m_text + u'.'; }},
    };
    return table;
}

CheckErrorCategory IMAPError::checkCategory() const
{
    // A NO with this code means the sign-in was refused, so it counts as an auth problem instead
    // of the server category its row gives. Comparing only the start lets further words follow the
    // code.
    if (m_kind == Kind::no && m_code && m_code->startsWith(u"AUTHENTICATIONFAILED"_s))
        return CheckErrorCategory::auth;
    return ServiceErrorTable::checkCategory();
}
