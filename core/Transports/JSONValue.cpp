/*
 * Reads JSON text into an immutable-looking tree of values, writes it back as UTF-16 or UTF-8, and
 * gives typed access with errors that name where they happened. Bytes go through a one-pass
 * recursive parser that throws on bad input, and the entry point turns that throw into an empty
 * result. Numbers are held as text rather than as doubles, so long integers keep their digits.
 * Objects keep their members sorted by name and unique, which the binary search and the comparison
 * both depend on. Readers are light links from child to parent; a missing value travels along them
 * silently until a typed read asks for it and raises the error.
 */
#include "Transports/JSONValue.h"

#include "Support/Text.h"
#include "Support/Whitespaces.h"
#include "Transports/HTTP.h"
#include "Transports/WebError.h"

#include <QtCore/QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Deep enough for any real answer, shallow enough that the recursive reader
// and writer never exhaust a thread's stack.
constexpr int kMaxDepth = 512;

// UTF-16 units compared in Unicode scalar order: surrogates (which stand for
// scalars above U+FFFF) move above U+E000..U+FFFF.
inline char16_t scalarOrderKey(char16_t u)
{
    if (u < 0xD800)
        return u;
    // U+E000..U+FFFF slide down to 0xD800..0xF7FF and surrogates move up to 0xF800..0xFFFF. So
    // U+FFFD becomes 0xF7FD and sorts before the surrogate 0xD83D, which becomes 0xF83D. No two
    // units share a key.
    return u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
}

// Three-way comparison that defines the order of members in an object. Sorting, insertion and
// lookup all have to go through it; a plain QString comparison would disagree on names holding
// surrogates, and the binary search would then miss members.
int compareNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return scalarOrderKey(pa[i]) < scalarOrderKey(pb[i]) ? -1 : 1;
    }
    // One name is a prefix of the other here, and the shorter sorts first: "id" before "idx".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Sorts by name and keeps the last of members that share a name, as a
// reader that assigns members one by one would.
void sortMembers(QList<JSONMember> &members)
{
    auto less = [](const JSONMember &a, const JSONMember &b) { return compareNames(a.name, b.name) < 0; };
    // Input that is already sorted is common enough to be worth one pass. is_sorted accepts equal
    // neighbours, so duplicates need the separate look below before the list can be left alone.
    if (std::is_sorted(members.cbegin(), members.cend(), less)) {
        bool unique = true;
        for (qsizetype i = 1; i < members.size() && unique; ++i)
            unique = members[i - 1].name != members[i].name;
        if (unique)
            return;
    }
    // The sort has to be stable: members of one name stay in the order they arrived, so the last
    // of each run is the last one written. With a=1, b=2, a=3 the list becomes a=1, a=3, b=2 and
    // the loop keeps a=3, b=2.
    std::stable_sort(members.begin(), members.end(), less);
    qsizetype out = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].name == members[i + 1].name)
            continue; // a later one of the same name follows
        // Survivors slide down over dropped members. out never passes i, so the neighbour at i + 1
        // is still intact when it is compared; the test avoids moving an element onto itself.
        if (out != i)
            members[out] = std::move(members[i]);
        ++out;
    }
    members.resize(out);
}

// Lookups that return a reference need something to refer to when nothing is found. This one value
// lives as long as the program, so such a reference does not dangle.
const JSONValue &sharedNull()
{
    static const JSONValue value;
    return value;
}

// ---- Double text ----------------------------------------------------------

// The shortest digits that read back as `value`, in fixed notation for
// magnitudes from 1e-4 up to below 1e15 and in exponent notation ("1e+15",
// "1.5e-07") beyond.
QString renderDouble(double value)
{
    // These words are not JSON numbers. fromDouble and convertVariant turn such values away before
    // they come here.
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    // Negative zero compares equal to zero, so the sign bit is what tells them apart.
    if (value == 0)
        return std::signbit(value) ? u"-0"_s : u"0"_s;

    char sci[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double. 1234.5 comes out as "1.2345e+03", from which the code below takes the digits "12345"
    // and the exponent 3.
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char *p = sci;
    const char *end = result.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits.push_back(*p);
    }
    int exponent = 0;
    // p stands on the 'e'. from_chars accepts a minus sign but not a plus, so a plus is stepped
    // over first.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    std::string out;
    if (negative)
        out.push_back('-');
    const int count = int(digits.size());
    // The exponent is the power of ten of the first digit, so it says where the point falls among
    // the digits. Three layouts follow: point before the digits, after them, or inside them.
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            // 0.00025 has digits "25" and exponent -4: three zeros go after the point, giving
            // "0.00025".
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            // 1200 has digits "12" and exponent 3: four places are needed before the point, so two
            // zeros are added and no point is written.
            out += digits;
            out.append(size_t(exponent + 1 - count), '0');
        } else {
            // 1234.5 has digits "12345" and exponent 3: four digits go before the point and the
            // rest after it.
            out.append(digits, 0, size_t(exponent + 1));
            out.push_back('.');
            out.append(digits, size_t(exponent + 1), std::string::npos);
        }
    } else {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        // The exponent has at least two digits, as in "1.5e-07"; larger ones such as 100 are
        // written in full.
        if (magnitude < 10)
            out.push_back('0');
        out += std::to_string(magnitude);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// ---- Writer ----------------------------------------------------------------

// Appends into a buffer grown by doubling and written through a raw pointer,
// so the per-character cost is one bounds check.
template <typename Char>
class Writer {
public:
    using Buffer = std::conditional_t<sizeof(Char) == 1, QByteArray, QString>;

    explicit Writer(JSONFormat format) : m_pretty(format == JSONFormat::pretty) {}

    // Writes one value and, by recursion, what it holds. depth is the level of the value itself:
    // its children are indented one level deeper, and its closing bracket returns to depth.
    void write(const JSONValue &value, int depth)
    {
        switch (value.kind()) {
        case JSONValue::Kind::boolean:
            value.boolValue() ? ascii("true", 4) : ascii("false", 5);
            return;
        case JSONValue::Kind::number:
            // The stored text is copied, not converted, so an integer too long for a double, such
            // as 12345678901234567890, is written with the digits it was read with.
            asciiText(value.numberValue());
            return;
        case JSONValue::Kind::string:
            quoted(value.stringValue());
            return;
        case JSONValue::Kind::null:
            ascii("null", 4);
            return;
        case JSONValue::Kind::array: {
            const auto &elements = value.arrayValue();
            // Empty containers are written without a line break inside, also in the pretty format.
            if (elements.isEmpty())
                return ascii("[]", 2);
            put('[');
            bool first = true;
            for (const auto &element : elements) {
                separator(first, depth + 1);
                write(element, depth + 1);
            }
            closing(depth);
            put(']');
            return;
        }
        case JSONValue::Kind::object: {
            const auto &object = value.objectValue();
            if (object.isEmpty())
                return ascii("{}", 2);
            put('{');
            bool first = true;
            for (const auto &member : object) {
                separator(first, depth + 1);
                quoted(member.name);
                m_pretty ? ascii(" : ", 3) : put(':');
                write(member.value, depth + 1);
            }
            closing(depth);
            put('}');
            return;
        }
        }
    }

    // Writes a string or member name with its quotes. Room for the worst case is reserved once, so
    // the loop can store through a bare pointer without checking the bounds for each character.
    void quoted(QStringView text)
    {
        const qsizetype n = text.size();
        const char16_t *s = text.utf16();
        // Worst case per unit: a six-character escape, or three UTF-8 bytes.
        reserve(n * 6 + 2);
        // Taken after the reservation, because growing the buffer may move it. Nothing in the loop
        // may reserve again, or out would point into the old block.
        Char *out = m_data + m_size;
        *out++ = '"';
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u < 0x80) {
                // Quote, backslash and control characters must be escaped in JSON; the rest of
                // ASCII passes unchanged, the slash included.
                if (u >= 0x20 && u != u'"' && u != u'\\') {
                    *out++ = Char(u);
                    continue;
                }
                *out++ = '\\';
                switch (u) {
                case u'"': *out++ = '"'; break;
                case u'\\': *out++ = '\\'; break;
                case u'\t': *out++ = 't'; break;
                case u'\n': *out++ = 'n'; break;
                case u'\r': *out++ = 'r'; break;
                default: {
                    static const char hex[] = "0123456789abcdef";
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hex[u >> 4];
                    *out++ = hex[u & 0xF];
                }
                }
                continue;
            }
            char32_t scalar = u;
            if (QChar::isSurrogate(u)) {
                // A high half counts only when a low half follows inside the text. The pair 0xD83D
                // 0xDE00 joins into U+1F600 and uses up two units, hence the extra step of i.
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                    scalar = QChar::surrogateToUcs4(u, s[i + 1]);
                    ++i;
                } else {
                    scalar = 0xFFFD; // a lone half has no scalar to write
                }
            }
            out = encode(out, scalar);
        }
        *out++ = '"';
        // The loop moved only the local pointer, so the size has to be brought up to date before
        // anything else is appended.
        m_size = out - m_data;
    }

    // Ends the writing: the spare room from doubling is cut off and the buffer is moved out.
    // m_data and m_size are not reset, so nothing may be written afterwards.
    Buffer take()
    {
        m_buffer.truncate(m_size);
        return std::move(m_buffer);
    }

private:
    // Appends one scalar and returns the new end. The UTF-8 branch expects 0x80 or more, since
    // quoted handles ASCII itself and the shortest form here has two bytes. U+20AC becomes E2 82
    // AC; in UTF-16 it stays one unit.
    static Char *encode(Char *out, char32_t c)
    {
        if constexpr (sizeof(Char) == 1) {
            if (c < 0x800) {
                *out++ = Char(0xC0 | (c >> 6));
            } else {
                if (c < 0x10000) {
                    *out++ = Char(0xE0 | (c >> 12));
                } else {
                    *out++ = Char(0xF0 | (c >> 18));
                    *out++ = Char(0x80 | ((c >> 12) & 0x3F));
                }
                *out++ = Char(0x80 | ((c >> 6) & 0x3F));
            }
            *out++ = Char(0x80 | (c & 0x3F));
        } else {
            if (c >= 0x10000) {
                *out++ = QChar::highSurrogate(c);
                *out++ = QChar::lowSurrogate(c);
            } else {
                *out++ = Char(c);
            }
        }
        return out;
    }

    // Goes before each element or member: a comma unless it is the first, then a new line at the
    // children's level in the pretty format. Clearing first here lets the callers' loops stay free
    // of that state.
    void separator(bool &first, int innerDepth)
    {
        if (!first)
            put(',');
        first = false;
        if (m_pretty)
            breakLine(innerDepth);
    }

    void closing(int depth)
    {
        if (m_pretty)
            breakLine(depth);
    }

    // Two spaces per level; the break and the whole indent are reserved together, so the loop can
    // write without checks.
    void breakLine(int depth)
    {
        reserve(1 + 2 * qsizetype(depth));
        m_data[m_size++] = '\n';
        for (int i = 0; i < 2 * depth; ++i)
            m_data[m_size++] = ' ';
    }

    void put(char c)
    {
        reserve(1);
        m_data[m_size++] = Char(c);
    }

    void ascii(const char *text, qsizetype n)
    {
        reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            m_data[m_size + i] = Char(text[i]);
        m_size += n;
    }

    // Narrows each unit to one Char, so in the UTF-8 writer this is right for ASCII text alone.
    // Strings go through quoted instead.
    void asciiText(QStringView text)
    {
        const qsizetype n = text.size();
        reserve(n);
        const char16_t *s = text.utf16();
        for (qsizetype i = 0; i < n; ++i)
            m_data[m_size + i] = Char(s[i]);
        m_size += n;
    }

    // Has to come before any store through m_data. The capacity at least doubles, starting from
    // 256, which keeps the number of moves small for long output.
    void reserve(qsizetype more)
    {
        if (m_size + more <= m_capacity)
            return;
        m_capacity = std::max({m_capacity * 2, m_size + more, qsizetype(256)});
        m_buffer.resize(m_capacity);
        // Resizing may move the storage, so the raw pointer is fetched again each time the buffer
        // grows.
        m_data = reinterpret_cast<Char *>(m_buffer.data());
    }

    bool m_pretty;
    Buffer m_buffer;
    // Points into m_buffer. The buffer is as long as m_capacity while writing, and only its first
    // m_size units hold output.
    Char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace

// ---- Reader ----------------------------------------------------------------

namespace {

// Answers repeat short texts: member names in every element of an array,
// states, labels, small numbers. A direct-mapped table from their bytes to
// one shared QString turns most of those allocations into a reference count.
class ShortTextCache {
public:
    static constexpr qsizetype kLongest = 24;

    // The shared text for bytes (at most kLongest), made by `make` on a miss.
    template <typename Make>
    QString get(const uchar *bytes, qsizetype length, Make &&make)
    {
        // An FNV-1a hash over the raw bytes; it only picks the slot, and equality is decided by
        // the byte comparison below.
        quint32 hash = 2166136261u;
        for (qsizetype i = 0; i < length; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        // The mask works as a remainder because kSlots is a power of two. Texts that land on the
        // same slot replace one another, so the table never grows.
        Entry &entry = m_entries[hash & (kSlots - 1)];
        if (entry.length == length && std::memcmp(entry.bytes, bytes, size_t(length)) == 0)
            return entry.text;
        // make may throw when a number is refused. It runs before length and bytes change, so the
        // entry still describes its old text if that happens.
        entry.text = make();
        entry.length = length;
        std::memcpy(entry.bytes, bytes, size_t(length));
        return entry.text;
    }

private:
    static constexpr size_t kSlots = 1024;
    struct Entry {
        // Marks an unused entry. Zero would not do, since the empty string has length 0 and would
        // match an entry that was never filled.
        qsizetype length = -1;
        uchar bytes[kLongest];
        QString text;
    };
    // On the heap, because a thousand entries with their bytes inside are a lot to place on a
    // thread's stack.
    std::unique_ptr<Entry[]> m_entries{new Entry[kSlots]};
};

// Below this size a document is parsed without the caches: setting them up
// would cost more than they save.
constexpr qsizetype kCachedDocument = 16 * 1024;

} // namespace


// One pass over the UTF-8 bytes. Elements and members collect on shared
// stacks and move into their container once its size is known.
class JSONParser {
public:
    // Thrown by fail from any depth and caught in JSONValue::parse. It carries nothing, as callers
    // learn only that the text was refused.
    struct Failure {};

    JSONParser(const char *begin, const char *end)
        : m_p(reinterpret_cast<const uchar *>(begin)), m_end(reinterpret_cast<const uchar *>(end))
    {
        // Two tables, because the same bytes give different texts: the string "1.50" stays as it
        // is, while the number 1.50 is stored as "1.5". One shared table would mix them up.
        if (end - begin >= kCachedDocument) {
            m_texts = std::make_unique<ShortTextCache>();
            m_numbers = std::make_unique<ShortTextCache>();
        }
    }

    JSONValue parseDocument()
    {
        // A byte-order mark before the text is tolerated.
        if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF)
            m_p += 3;
        skipSpace();
        JSONValue value;
        parseValue(value, 0);
        skipSpace();
        // One value is the whole document, so "1 2" is refused although its first part is valid.
        if (m_p != m_end)
            fail();
        return value;
    }

private:
    [[noreturn]] static void fail() { throw Failure{}; }

    // Just the four characters JSON allows between tokens; other Unicode spaces make the parse
    // fail.
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Does not look at what follows the word. "truex" is caught afterwards, when the caller finds
    // an 'x' where a comma, a closing bracket or the end must be.
    void expectWord(const char *word, qsizetype n)
    {
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            fail();
        m_p += n;
    }

    // Expects white space to be skipped already and leaves m_p just after the value. The index
    // given to emplace is the kind's place in the variant: 0 boolean, 1 number text, 2 string, 3
    // array, 4 object, 5 null.
    void parseValue(JSONValue &out, int depth)
    {
        if (m_p >= m_end)
            fail();
        switch (*m_p) {
        case '{':
            // depth counts the containers already open, so the outermost one gets 1. With the
            // limit at 512, the 513th nested container is refused before the recursion goes
            // further.
            return parseObject(out, depth + 1);
        case '[':
            return parseArray(out, depth + 1);
        case '"':
            out.m_data.emplace<2>(parseString());
            return;
        case 't':
            expectWord("true", 4);
            out.m_data.emplace<0>(true);
            return;
        case 'f':
            expectWord("false", 5);
            out.m_data.emplace<0>(false);
            return;
        case 'n':
            expectWord("null", 4);
            out.m_data.emplace<5>();
            return;
        default:
            // Any other byte is tried as a number; parseNumber refuses it unless it is a minus
            // sign or a digit.
            out.m_data.emplace<1>(parseNumber());
            return;
        }
    }

    void parseArray(JSONValue &out, int depth)
    {
        if (depth > kMaxDepth)
            fail();
        ++m_p;
        skipSpace();
        // Marks where this array's elements start on the shared stack; those below belong to
        // arrays still open. For [1,[2,3]] the inner array starts at 1, pushes two values, moves
        // them out and cuts the stack back to 1 before the outer array pushes it.
        const size_t base = m_values.size();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out.m_data.emplace<3>();
            return;
        }
        for (;;) {
            // Nested values grow the stack while this one is read, so the
            // value is read aside and moved in after.
            JSONValue value;
            parseValue(value, depth);
            m_values.push_back(std::move(value));
            skipSpace();
            if (m_p >= m_end)
                fail();
            if (*m_p == ',') {
                // A closing bracket is not looked for after a comma, so "[1,]" reaches parseValue
                // with ']' and is refused.
                ++m_p;
                skipSpace();
                continue;
            }
            if (*m_p != ']')
                fail();
            ++m_p;
            break;
        }
        JSONValue::Array elements;
        elements.reserve(qsizetype(m_values.size() - base));
        for (size_t i = base; i < m_values.size(); ++i)
            elements.append(std::move(m_values[i]));
        // Drops the moved-from elements but keeps the vector's capacity for later arrays. Leaving
        // them would make the enclosing array take them as its own.
        m_values.resize(base);
        out.m_data.emplace<3>(std::move(elements));
    }

    // Works like parseArray with its own stack of members. The name is pushed before the value is
    // read, so members of nested objects pile up above it and are gone again when the value is
    // complete.
    void parseObject(JSONValue &out, int depth)
    {
        if (depth > kMaxDepth)
            fail();
        ++m_p;
        skipSpace();
        const size_t base = m_members.size();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out.m_data.emplace<4>();
            return;
        }
        for (;;) {
            // Checked on the first member and again after every comma, so {"a":1,} is refused.
            if (m_p >= m_end || *m_p != '"')
                fail();
            m_members.emplace_back();
            m_members.back().name = parseString();
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                fail();
            ++m_p;
            skipSpace();
            // The stack may grow while the value is read: index, not reference.
            const size_t at = m_members.size() - 1;
            JSONValue value;
            parseValue(value, depth);
            m_members[at].value = std::move(value);
            skipSpace();
            if (m_p >= m_end)
                fail();
            if (*m_p == ',') {
                ++m_p;
                skipSpace();
                continue;
            }
            if (*m_p != '}')
                fail();
            ++m_p;
            break;
        }
        JSONObject object;
        object.m_members.reserve(qsizetype(m_members.size() - base));
        for (size_t i = base; i < m_members.size(); ++i)
            object.m_members.append(std::move(m_members[i]));
        m_members.resize(base);
        // Members arrive in the order of the text; sorting here sets up the order that lookup
        // needs and lets the last of repeated names win, so {"a":1,"a":2} holds 2.
        sortMembers(object.m_members);
        out.m_data.emplace<4>(std::move(object));
    }

    static int hexDigit(uchar c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    char16_t parseHex4()
    {
        if (m_end - m_p < 4)
            fail();
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0)
                fail();
            value = value * 16 + d;
        }
        m_p += 4;
        return char16_t(value);
    }

    // Bytes of the form 10xxxxxx, which can only stand inside a multi-byte sequence.
    static bool isContinuation(uchar c) { return (c & 0xC0) == 0x80; }

    // At the opening quote; leaves m_p after the closing one.
    QString parseString()
    {
        ++m_p;
        const uchar *start = m_p;
        // Plain ASCII without escapes is by far the common case.
        while (m_p < m_end) {
            const uchar c = *m_p;
            if (c == '"') {
                // All bytes up to here were plain ASCII, so they can be taken as Latin-1 straight
                // from the input. This is also the one path that uses the string cache; texts with
                // escapes or other characters are built anew.
                const qsizetype length = m_p - start;
                ++m_p;
                auto make = [&] { return QString::fromLatin1(reinterpret_cast<const char *>(start), length); };
                if (m_texts && length <= ShortTextCache::kLongest)
                    return m_texts->get(start, length, make);
                return make();
            }
            // m_p stays on the byte that ended the run, and the slower loop below decides whether
            // it is an escape, a multi-byte character or an error.
            if (c < 0x20 || c == '\\' || c >= 0x80)
                break;
            ++m_p;
        }
        // The ASCII read so far widens to UTF-16 one to one, so nothing is scanned twice. The
        // scratch string is overwritten here and keeps its capacity from one string to the next.
        m_scratch.assign(start, m_p);
        while (m_p < m_end) {
            const uchar c = *m_p;
            if (c == '"') {
                ++m_p;
                // This constructor copies the units, so the next string may reuse the scratch
                // buffer.
                return QString(reinterpret_cast<const QChar *>(m_scratch.data()), qsizetype(m_scratch.size()));
            }
            // JSON does not allow raw control characters in a string, so an unescaped line break
            // is an error.
            if (c < 0x20)
                fail();
            if (c < 0x80) {
                if (c == '\\') {
                    parseEscape();
                } else {
                    m_scratch.push_back(c);
                    ++m_p;
                }
                continue;
            }
            parseMultiByte();
        }
        // Reached when the input ends before the closing quote.
        fail();
    }

    // Starts at the backslash, appends the units it stands for and leaves m_p after the escape.
    // Letters that JSON does not define are refused rather than copied.
    void parseEscape()
    {
        ++m_p;
        if (m_p >= m_end)
            fail();
        const uchar c = *m_p++;
        switch (c) {
        case '"': m_scratch.push_back(u'"'); return;
        case '\\': m_scratch.push_back(u'\\'); return;
        case '/': m_scratch.push_back(u'/'); return;
        case 'b': m_scratch.push_back(u'\b'); return;
        case 'f': m_scratch.push_back(u'\f'); return;
        case 'n': m_scratch.push_back(u'\n'); return;
        case 'r': m_scratch.push_back(u'\r'); return;
        case 't': m_scratch.push_back(u'\t'); return;
        case 'u': {
            const char16_t unit = parseHex4();
            if (QChar::isLowSurrogate(unit))
                fail(); // a second half without its first
            if (QChar::isHighSurrogate(unit)) {
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                    fail();
                m_p += 2;
                const char16_t low = parseHex4();
                if (!QChar::isLowSurrogate(low))
                    fail();
                m_scratch.push_back(unit);
                m_scratch.push_back(low);
                return;
            }
            m_scratch.push_back(unit);
            return;
        }
        default:
            fail();
        }
    }

    // Validates one multi-byte UTF-8 sequence (no overlong forms, no
    // surrogates, nothing above U+10FFFF) and appends its UTF-16 units.
    void parseMultiByte()
    {
        const uchar c = *m_p;
        const qsizetype left = m_end - m_p;
        // Lead bytes C0 and C1 are left out because they could only begin overlong forms. Example:
        // C3 A9 gives (3 << 6) | 0x29, which is 0xE9.
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !isContinuation(m_p[1]))
                fail();
            m_scratch.push_back(char16_t(((c & 0x1F) << 6) | (m_p[1] & 0x3F)));
            m_p += 2;
            return;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !isContinuation(m_p[1]) || !isContinuation(m_p[2]))
                fail();
            // After E0 a second byte below A0 would encode something that fits in two bytes; after
            // ED one above 9F would encode a surrogate.
            if ((c == 0xE0 && m_p[1] < 0xA0) || (c == 0xED && m_p[1] > 0x9F))
                fail();
            m_scratch.push_back(char16_t(((c & 0x0F) << 12) | ((m_p[1] & 0x3F) << 6) | (m_p[2] & 0x3F)));
            m_p += 3;
            return;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !isContinuation(m_p[1]) || !isContinuation(m_p[2]) || !isContinuation(m_p[3]))
                fail();
            // After F0 a second byte below 90 would encode something under U+10000; after F4 one
            // above 8F would pass U+10FFFF.
            if ((c == 0xF0 && m_p[1] < 0x90) || (c == 0xF4 && m_p[1] > 0x8F))
                fail();
            const char32_t scalar = (char32_t(c & 0x07) << 18) | (char32_t(m_p[1] & 0x3F) << 12)
                | (char32_t(m_p[2] & 0x3F) << 6) | char32_t(m_p[3] & 0x3F);
            // Scalars in this branch are U+10000 or more, so they always need two units: F0 9F 98
            // 80 is U+1F600 and becomes 0xD83D 0xDE00.
            m_scratch.push_back(QChar::highSurrogate(scalar));
            m_scratch.push_back(QChar::lowSurrogate(scalar));
            m_p += 4;
            return;
        }
        // Stray continuation bytes, C0, C1 and F5 to FF end here.
        fail();
    }

    static bool isDigit(uchar c) { return c >= '0' && c <= '9'; }

    // Checks the JSON grammar by hand, noting where the integer and fraction digits lie, and
    // returns the text to store. Plain integers keep their digits; others are normalized through a
    // double, so "1.50" is stored as "1.5" and "1e3" as "1000".
    QString parseNumber()
    {
        const uchar *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            fail();
        const uchar *integerStart = m_p;
        // A leading zero ends the integer part. In "012" the number is 0, and the caller then
        // refuses the '1' that follows.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        const uchar *integerEnd = m_p;
        bool integral = true;
        const uchar *fractionStart = nullptr;
        const uchar *fractionEnd = nullptr;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            fractionStart = m_p;
            // A point needs a digit after it: "1." is refused, though the C library would accept
            // it.
            if (m_p >= m_end || !isDigit(*m_p))
                fail();
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
            fractionEnd = m_p;
        }
        long long exponent = 0;
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            bool negative = false;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                negative = *m_p == '-';
                ++m_p;
            }
            if (m_p >= m_end || !isDigit(*m_p))
                fail();
            while (m_p < m_end && isDigit(*m_p)) {
                // Stops growing once it reaches a thousand million, so a very long exponent cannot
                // overflow; the last step leaves it below 1e10. The remaining digits are still
                // consumed. Precision is not needed, as this value only helps tell too large from
                // too small.
                if (exponent < 1'000'000'000)
                    exponent = exponent * 10 + (*m_p - '0');
                ++m_p;
            }
            if (negative)
                exponent = -exponent;
        }
        const char *text = reinterpret_cast<const char *>(start);
        const qsizetype length = m_p - start;
        // An integer written as digits keeps exactly those digits.
        if (integral) {
            auto make = [&] { return QString::fromLatin1(text, length); };
            if (m_numbers && length <= ShortTextCache::kLongest)
                return m_numbers->get(start, length, make);
            return make();
        }
        if (m_numbers && length <= ShortTextCache::kLongest) {
            // Keyed by the bytes as written, so a hit saves both the reading and the rendering.
            // "1.5" and "1.50" take separate entries that hold equal text.
            return m_numbers->get(start, length, [&] {
                return renderDouble(readDouble(start, integerStart, integerEnd, fractionStart, fractionEnd, exponent,
                                               length));
            });
        }
        return renderDouble(readDouble(start, integerStart, integerEnd, fractionStart, fractionEnd, exponent, length));
    }

    // The double of a validated number text that is not a plain integer.
    static double readDouble(const uchar *start, const uchar *integerStart, const uchar *integerEnd,
                             const uchar *fractionStart, const uchar *fractionEnd, long long exponent,
                             qsizetype length)
    {
        const char *text = reinterpret_cast<const char *>(start);
        double value = 0;
        const auto result = std::from_chars(text, text + length, value);
        // from_chars reports overflow and underflow with the same code, so the written digits must
        // decide: 1e400 has magnitude 400 and is refused, 1e-400 has -400 and becomes zero.
        if (result.ec == std::errc::result_out_of_range) {
            // Out of range either way: too small reads as zero, too large
            // has no double and is refused.
            if (decimalMagnitude(integerStart, integerEnd, fractionStart, fractionEnd, exponent) >= 0)
                fail();
            // The sign survives the rounding to zero, so -1e-400 is stored as "-0".
            value = *start == '-' ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != text + length) {
            fail();
        }
        return value;
    }

    // The power of ten of the number's first significant digit (negative for
    // magnitudes below 1), or -1 for zero.
    static long long decimalMagnitude(const uchar *integerStart, const uchar *integerEnd, const uchar *fractionStart,
                                      const uchar *fractionEnd, long long exponent)
    {
        const uchar *p = integerStart;
        while (p < integerEnd && *p == '0')
            ++p;
        // With a nonzero integer part the place of its first digit counts: 123.4e5 gives 2 + 5 =
        // 7.
        if (p < integerEnd)
            return (integerEnd - p - 1) + exponent;
        if (fractionStart) {
            for (const uchar *q = fractionStart; q < fractionEnd; ++q) {
                // Otherwise the zeros after the point count: in 0.00123e-2 the first nonzero digit
                // is third, giving -3 - 2 = -5.
                if (*q != '0')
                    return -(q - fractionStart + 1) + exponent;
            }
        }
        // No significant digit at all. A negative answer makes the caller treat the number as
        // zero, whatever its exponent.
        return -1;
    }

    const uchar *m_p;
    const uchar *m_end;
    // UTF-16 units of the string being read on the slow path. One buffer is enough because strings
    // do not nest.
    std::u16string m_scratch;
    std::unique_ptr<ShortTextCache> m_texts;
    std::unique_ptr<ShortTextCache> m_numbers;
    // Elements and members of the containers still open, innermost on top. Each parse call removes
    // what it added above its base; after a failure they are left as they are, and the parser is
    // thrown away.
    std::vector<JSONValue> m_values;
    std::vector<JSONMember> m_members;
};

// ---- JSONObject --------------------------------------------------------------

JSONObject::JSONObject(std::initializer_list<JSONMember> members) : m_members(members)
{
    sortMembers(m_members);
}

// Takes members in any order, with repeats allowed; sorting puts them into the form the other
// methods rely on.
JSONObject JSONObject::fromMembers(QList<JSONMember> members)
{
    JSONObject object;
    object.m_members = std::move(members);
    sortMembers(object.m_members);
    return object;
}

JSONObject::const_iterator JSONObject::begin() const
{
    return m_members.cbegin();
}

JSONObject::const_iterator JSONObject::end() const
{
    return m_members.cend();
}

// The names come in the sorted order, not in the order the document or the caller gave them.
QStringList JSONObject::names() const
{
    QStringList names;
    names.reserve(m_members.size());
    for (const auto &member : m_members)
        names.append(member.name);
    return names;
}

// Binary search over the half-open range from low to high. Among a, c, e a search for d looks at
// c, moves low to 2, looks at e, moves high to 2 and ends with -1.
qsizetype JSONObject::indexOf(QStringView name) const
{
    qsizetype low = 0;
    qsizetype high = m_members.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        const int order = compareNames(m_members[mid].name, name);
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

// The pointer leads into this object's own list, so inserting or removing a member may invalidate
// it.
const JSONValue *JSONObject::find(QStringView name) const
{
    const qsizetype at = indexOf(name);
    return at < 0 ? nullptr : &m_members[at].value;
}

// Replaces the value when the name exists, otherwise inserts at the place lower_bound found. That
// keeps the order and uniqueness without sorting again.
void JSONObject::insert(QString name, JSONValue value)
{
    auto at = std::lower_bound(m_members.begin(), m_members.end(), name,
                               [](const JSONMember &m, const QString &n) { return compareNames(m.name, n) < 0; });
    if (at != m_members.end() && at->name == name) {
        at->value = std::move(value);
        return;
    }
    m_members.insert(at, JSONMember{std::move(name), std::move(value)});
}

bool JSONObject::remove(QStringView name)
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        return false;
    m_members.removeAt(at);
    return true;
}

// Both lists are sorted the same way, so the order in which members were written or inserted makes
// no difference.
bool JSONObject::operator==(const JSONObject &other) const
{
    return m_members == other.m_members;
}

// ---- JSONValue ---------------------------------------------------------------

JSONValue JSONValue::fromBool(bool value)
{
    JSONValue v;
    v.m_data.emplace<0>(value);
    return v;
}

// Stores the text without checking it, and the writer later puts it out as it stands, so callers
// have to pass text that is already a JSON number.
JSONValue JSONValue::fromNumberText(QString text)
{
    JSONValue v;
    v.m_data.emplace<1>(std::move(text));
    return v;
}

JSONValue JSONValue::fromInteger(qint64 value)
{
    return fromNumberText(QString::number(value));
}

// JSON has no form for infinity or not-a-number, so these become null.
JSONValue JSONValue::fromDouble(double value)
{
    if (!std::isfinite(value))
        return JSONValue();
    return fromNumberText(numberText(value));
}

JSONValue JSONValue::fromString(QString text)
{
    JSONValue v;
    v.m_data.emplace<2>(std::move(text));
    return v;
}

JSONValue JSONValue::fromArray(Array elements)
{
    JSONValue v;
    v.m_data.emplace<3>(std::move(elements));
    return v;
}

JSONValue JSONValue::fromObject(JSONObject members)
{
    JSONValue v;
    v.m_data.emplace<4>(std::move(members));
    return v;
}

// The boundary for the parser's exception: any refusal gives an empty result, and a partly built
// tree is dropped with it.
std::optional<JSONValue> JSONValue::parse(QByteArrayView bytes)
{
    try {
        JSONParser parser(bytes.data(), bytes.data() + bytes.size());
        return parser.parseDocument();
    } catch (const JSONParser::Failure &) {
        return std::nullopt;
    }
}

// For callers that treat bad JSON as a failed answer: the empty result becomes a WebError.
JSONValue JSONValue::fromData(QByteArrayView bytes)
{
    auto value = parse(bytes);
    if (!value)
        throw WebError::invalid(u"The answer is not JSON"_s);
    return std::move(*value);
}

namespace {

// Shared by the lenient and the checked conversion. With strict set, a value JSON cannot hold
// fails the whole tree, however deep it sits; without it, that value alone becomes null.
std::optional<JSONValue> convertVariant(const QVariant &value, bool strict)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JSONValue();
    case QMetaType::Bool:
        return JSONValue::fromBool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return JSONValue::fromInteger(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Goes by the unsigned value, since 18446744073709551615 would not fit the signed integer
        // that fromInteger takes.
        return JSONValue::fromNumberText(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            if (strict)
                return std::nullopt;
            return JSONValue();
        }
        // Unlike numberText, this keeps the sign of a negative zero, writing "-0".
        return JSONValue::fromNumberText(renderDouble(d));
    }
    case QMetaType::QString:
        return JSONValue::fromString(value.toString());
    case QMetaType::QStringList: {
        JSONValue::Array elements;
        const QStringList list = value.toStringList();
        elements.reserve(list.size());
        for (const auto &text : list)
            elements.append(JSONValue::fromString(text));
        return JSONValue::fromArray(std::move(elements));
    }
    case QMetaType::QVariantList: {
        JSONValue::Array elements;
        const QVariantList list = value.toList();
        elements.reserve(list.size());
        for (const auto &element : list) {
            auto converted = convertVariant(element, strict);
            if (!converted)
                return std::nullopt;
            elements.append(std::move(*converted));
        }
        return JSONValue::fromArray(std::move(elements));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QList<JSONMember> members;
        auto add = [&](const QString &name, const QVariant &member) {
            auto converted = convertVariant(member, strict);
            if (!converted)
                return false;
            members.append(JSONMember{name, std::move(*converted)});
            return true;
        };
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!add(it.key(), it.value()))
                    return std::nullopt;
            }
        } else {
            // A hash yields its entries in no fixed order; fromMembers sorts them, so equal hashes
            // still give equal objects. Map keys pass through it too, as QString's own order
            // differs for names with surrogates.
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                if (!add(it.key(), it.value()))
                    return std::nullopt;
            }
        }
        return JSONValue::fromObject(JSONObject::fromMembers(std::move(members)));
    }
    default:
        // Types without a case above, a QByteArray among them, are not converted by guesswork.
        if (strict)
            return std::nullopt;
        return JSONValue();
    }
}

} // namespace

JSONValue JSONValue::fromVariant(const QVariant &value)
{
    return convertVariant(value, false).value_or(JSONValue());
}

std::optional<JSONValue> JSONValue::fromVariantChecked(const QVariant &value)
{
    return convertVariant(value, true);
}

QString JSONValue::numberText(double value)
{
    // Below 1e15 a whole double fits qint64 exactly, so 3.0 becomes "3" and negative zero becomes
    // "0". From 1e15 on renderDouble takes over with "1e+15"; the finite test comes first because
    // infinity cannot be cast.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && std::round(value) == value)
        return QString::number(qint64(value));
    return renderDouble(value);
}

// False also for values that are not booleans; the accessors below likewise return an empty result
// of their kind instead of failing.
bool JSONValue::boolValue() const
{
    const bool *b = std::get_if<0>(&m_data);
    return b && *b;
}

const QString &JSONValue::numberValue() const
{
    // Static, so that the returned reference stays valid when this value is not a number.
    static const QString empty;
    const QString *text = std::get_if<1>(&m_data);
    return text ? *text : empty;
}

const QString &JSONValue::stringValue() const
{
    static const QString empty;
    const QString *text = std::get_if<2>(&m_data);
    return text ? *text : empty;
}

const JSONValue::Array &JSONValue::arrayValue() const
{
    static const Array empty;
    const Array *array = std::get_if<3>(&m_data);
    return array ? *array : empty;
}

const JSONObject &JSONValue::objectValue() const
{
    static const JSONObject empty;
    const JSONObject *object = std::get_if<4>(&m_data);
    return object ? *object : empty;
}

// A null pointer means either that the name is absent or that this is not an object. A member that
// is present but null gives a real pointer, which operator[] below does not let callers tell
// apart.
const JSONValue *JSONValue::member(QStringView name) const
{
    const JSONObject *object = std::get_if<4>(&m_data);
    return object ? object->find(name) : nullptr;
}

const JSONValue &JSONValue::operator[](QStringView name) const
{
    const JSONValue *found = member(name);
    return found ? *found : sharedNull();
}

const JSONValue &JSONValue::operator[](qsizetype index) const
{
    const Array *array = std::get_if<3>(&m_data);
    // Out of range, negative or not an array all read as null, so lookups can be chained without
    // checks between them.
    if (!array || index < 0 || index >= array->size())
        return sharedNull();
    return array->at(index);
}

// Counts elements or members; other kinds give 0, and so does a string whatever its length.
qsizetype JSONValue::size() const
{
    if (const Array *array = std::get_if<3>(&m_data))
        return array->size();
    if (const JSONObject *object = std::get_if<4>(&m_data))
        return object->size();
    return 0;
}

// For display: a string comes back bare, without quotes or escapes, while arrays and objects are
// written as compact JSON.
QString JSONValue::text() const
{
    switch (kind()) {
    case Kind::boolean:
        return boolValue() ? u"true"_s : u"false"_s;
    case Kind::number:
        return numberValue();
    case Kind::string:
        return stringValue();
    case Kind::null:
        return u"null"_s;
    case Kind::array:
    case Kind::object:
        break;
    }
    return serialized(JSONFormat::compact);
}

QString JSONValue::pretty() const
{
    return serialized(JSONFormat::pretty);
}

QString JSONValue::serialized(JSONFormat format) const
{
    Writer<char16_t> writer(format);
    writer.write(*this, 0);
    return writer.take();
}

// Same output as serialized, but encoded directly as UTF-8 without an intermediate QString.
QByteArray JSONValue::data(JSONFormat format) const
{
    Writer<char> writer(format);
    writer.write(*this, 0);
    return writer.take();
}

// Reads numbers and also strings that spell one. Surrounding white space is allowed, but the rest
// of the text must be used up entirely.
std::optional<double> JSONValue::doubleValue() const
{
    if (!isNumber() && !isString())
        return std::nullopt;
    const QString trimmed = Text::trimmedWhitespaces(isNumber() ? numberValue() : stringValue());
    if (trimmed.isEmpty())
        return std::nullopt;
    switch (trimmed.front().unicode()) {
    // strtod skips leading white space by itself, so anything of that sort left after trimming is
    // turned away here.
    case u' ': case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case 0:
        return std::nullopt;
    default:
        break;
    }
    // The C library's reading (hexadecimal, "inf", "nan", a leading "+") is
    // the rule here; the C locale is named explicitly so the user's locale,
    // which may use a decimal comma, never takes part.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    char *end = nullptr;
    // A number too large for a double comes back as infinity rather than as a failure, so callers
    // that need a finite value test for it, as JsonReader::integer does.
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // strtod stops at the first character it cannot use: for "12px" end stands at the 'p', and the
    // text is refused.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString JSONValue::typeName() const
{
    switch (kind()) {
    case Kind::boolean: return u"boolean"_s;
    case Kind::number: return u"number"_s;
    case Kind::string: return u"string"_s;
    case Kind::array: return u"array"_s;
    case Kind::object: return u"object"_s;
    case Kind::null: return u"null"_s;
    }
    return u"null"_s;
}

namespace {

// Numbers as a typed decoder reads them: a 64-bit integer keeps its digits,
// anything else goes through a double.
JSONValue decodedCopy(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::number: {
        if (auto integer = Text::parseInteger(value.numberValue()))
            return JSONValue::fromInteger(*integer);
        // 12345678901234567890 is beyond 64 signed bits, so it passes through a double and becomes
        // 1.2345678901234567e+19.
        return JSONValue::fromNumberText(JSONValue::numberText(value.doubleValue().value_or(0)));
    }
    case JSONValue::Kind::array: {
        JSONValue::Array elements;
        elements.reserve(value.size());
        for (const auto &element : value.arrayValue())
            elements.append(decodedCopy(element));
        return JSONValue::fromArray(std::move(elements));
    }
    case JSONValue::Kind::object: {
        QList<JSONMember> members;
        members.reserve(value.size());
        for (const auto &member : value.objectValue())
            members.append(JSONMember{member.name, decodedCopy(member.value)});
        // Already in order and unique: copied as they are.
        return JSONValue::fromObject(JSONObject::fromMembers(std::move(members)));
    }
    default:
        return value;
    }
}

} // namespace

JSONValue JSONValue::decode(const JsonReader &reader)
{
    if (!reader.isPresent())
        reader.fail(JSONDecodingError::Kind::valueNotFound, u"Expected a value but found nothing."_s);
    return decodedCopy(reader.value());
}

// Compares the kind and the stored content, so numbers are compared as text. A parsed 1.0 was
// stored as "1" and equals 1, while "-0" and "0" differ.
bool JSONValue::operator==(const JSONValue &other) const
{
    return m_data == other.m_data;
}

// ---- Decoding ---------------------------------------------------------------

JSONDecodingError::JSONDecodingError(Kind kind, QList<JSONBody::CodingKey> codingPath, QString detail)
    : m_kind(kind), m_detail(std::move(detail))
{
    // The path is kept as two parallel lists, one entry in each per step; -1 stands for a step
    // that is a name and has no index. codingPath puts them together again.
    for (const auto &key : codingPath) {
        m_names.append(key.stringValue);
        m_indexes.append(key.intValue ? *key.intValue : -1);
    }
}

JSONDecodingError::JSONDecodingError(const JSONDecodingError &other) = default;
JSONDecodingError &JSONDecodingError::operator=(const JSONDecodingError &other) = default;
JSONDecodingError::~JSONDecodingError() = default;

QList<JSONBody::CodingKey> JSONDecodingError::codingPath() const
{
    QList<JSONBody::CodingKey> path;
    path.reserve(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        JSONBody::CodingKey key{m_names[i], std::nullopt};
        if (m_indexes[i] >= 0)
            key.intValue = m_indexes[i];
        path.append(std::move(key));
    }
    return path;
}

QString JSONDecodingError::message() const
{
    // An error at the root has no path worth naming, so the detail stands alone.
    if (m_names.isEmpty())
        return m_detail;
    return m_detail + u" (at "_s + JSONBody::path(codingPath()) + u')';
}

// Never fails: a missing member gives a reader without a value, and the error waits for a typed
// read. The new reader points back to this one and views the name, so both have to outlive it.
JsonReader JsonReader::member(QStringView name) const noexcept
{
    return JsonReader(m_value ? m_value->member(name) : nullptr, this, name, -1);
}

JsonReader JsonReader::element(qsizetype index) const noexcept
{
    const JSONValue *element = nullptr;
    // An index out of range leaves the pointer null but is still passed on, so the error can name
    // it.
    if (m_value && m_value->isArray() && index >= 0 && index < m_value->size())
        element = &m_value->arrayValue()[index];
    return JsonReader(element, this, {}, index);
}

const JSONValue &JsonReader::value() const
{
    return m_value ? *m_value : sharedNull();
}

QStringList JsonReader::memberNames() const
{
    return m_value ? m_value->objectValue().names() : QStringList();
}

// Walks from this reader up to the root and prepends each step; the root has no parent and adds
// nothing. Reading "name" in element 2 of "items" gives items, Index 2, name.
QList<JSONBody::CodingKey> JsonReader::codingPath() const
{
    QList<JSONBody::CodingKey> path;
    for (const JsonReader *r = this; r && r->m_parent; r = r->m_parent) {
        if (r->m_index >= 0)
            path.prepend(JSONBody::CodingKey{u"Index "_s + QString::number(r->m_index), r->m_index});
        else
            path.prepend(JSONBody::CodingKey{r->m_name.toString(), std::nullopt});
    }
    return path;
}

// Throws in all cases. The path is built only at this point, so successful reads do not pay for
// it.
void JsonReader::fail(JSONDecodingError::Kind kind, const QString &detail) const
{
    throw JSONDecodingError(kind, codingPath(), detail);
}

namespace {

QString withArticle(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::null:
        return u"null"_s;
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        return u"an "_s + value.typeName();
    default:
        return u"a "_s + value.typeName();
    }
}

} // namespace

// Settles where a missing value went missing. For a.b.c without an "a", c asks b, b asks a, and a
// throws with the root's path, so the error names "a" rather than "c".
void JsonReader::requireExists() const
{
    if (m_value || !m_parent)
        return;
    // Report the first missing step from the root, at the container that
    // should have held it.
    m_parent->requireExists();
    const JSONValue &container = *m_parent->m_value;
    if (m_index < 0) {
        // A container of the wrong kind is the real cause, so it is reported as a mismatch at the
        // container before any talk of a missing key.
        m_parent->requireKind(JSONValue::Kind::object, u"an object");
        throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, m_parent->codingPath(),
                                u"No value for the key \""_s + m_name.toString() + u"\"."_s);
    }
    m_parent->requireKind(JSONValue::Kind::array, u"an array");
    fail(JSONDecodingError::Kind::valueNotFound,
         u"Expected a value but the array has "_s + QString::number(container.size()) + u" elements."_s);
}

void JsonReader::requirePresent() const
{
    requireExists();
    if (m_value->isNull())
        fail(JSONDecodingError::Kind::valueNotFound, u"Expected a value but found null."_s);
}

void JsonReader::typeMismatch(QStringView expected) const
{
    fail(JSONDecodingError::Kind::typeMismatch,
         u"Expected "_s + expected + u" but found "_s + withArticle(value()) + u'.');
}

// The common case returns at once. Otherwise the causes are told apart in order: missing, null,
// then wrong kind. After a normal return m_value is set, which lets the typed reads below use it
// without a test.
void JsonReader::requireKind(JSONValue::Kind kind, QStringView expected) const
{
    if (m_value && m_value->kind() == kind)
        return;
    requireExists();
    if (m_value->isNull())
        fail(JSONDecodingError::Kind::valueNotFound, u"Expected "_s + expected + u" but found null."_s);
    typeMismatch(expected);
}

QString JsonReader::string() const
{
    requireKind(JSONValue::Kind::string, u"a string");
    return m_value->stringValue();
}

bool JsonReader::boolean() const
{
    requireKind(JSONValue::Kind::boolean, u"a boolean");
    return m_value->boolValue();
}

qint64 JsonReader::integer() const
{
    requireKind(JSONValue::Kind::number, u"an integer");
    const QString &text = m_value->numberValue();
    if (auto integer = Text::parseInteger(text))
        return *integer;
    // A whole number written with a fraction or an exponent ("3.0", "1e+3").
    const auto d = m_value->doubleValue();
    // The lower bound is included and the upper one is not: 9223372036854775808 is exact as a
    // double but one past the largest qint64, so casting it would be undefined. A document's 1e15
    // is stored as "1e+15" and comes through here as 1000000000000000.
    if (d && std::isfinite(*d) && std::round(*d) == *d && *d >= -9223372036854775808.0
        && *d < 9223372036854775808.0)
        return qint64(*d);
    fail(JSONDecodingError::Kind::dataCorrupted, u"The number "_s + text + u" is not a 64-bit integer."_s);
}

double JsonReader::number() const
{
    requireKind(JSONValue::Kind::number, u"a number");
    return m_value->doubleValue().value_or(0);
}

// In this and the next three, null gives an empty result, but a value of the wrong kind still
// throws through the plain read.
std::optional<QString> JsonReader::optionalString() const
{
    if (isNull())
        return std::nullopt;
    return string();
}

std::optional<bool> JsonReader::optionalBoolean() const
{
    if (isNull())
        return std::nullopt;
    return boolean();
}

std::optional<qint64> JsonReader::optionalInteger() const
{
    if (isNull())
        return std::nullopt;
    return integer();
}

std::optional<double> JsonReader::optionalNumber() const
{
    if (isNull())
        return std::nullopt;
    return number();
}

// Accepts fields that hold text in one answer and a number in another, and gives text for both. A
// string is taken unchanged, so "007" keeps its zeros; a number is written anew from its value.
LooseText LooseText::decode(const JsonReader &reader)
{
    const JSONValue &value = reader.value();
    if (reader.isPresent() && value.isString())
        return {value.stringValue()};
    if (reader.isPresent() && value.isNumber()) {
        if (auto integer = Text::parseInteger(value.numberValue()))
            return {QString::number(*integer)};
        return {renderDouble(value.doubleValue().value_or(0))};
    }
    // Booleans, arrays, objects, null and absent values all end here with the same error.
    reader.fail(JSONDecodingError::Kind::typeMismatch, u"Neither text nor a number"_s);
}
