/*
 * Reads JSON text into JSONValue trees with a strict recursive-descent parser. The public
 * functions build a parser for one document, and a malformed byte anywhere throws an internal
 * Failure that they turn into an empty optional; fromData turns that in turn into a WebError.
 * Inside, parseValue looks at one byte and hands over to the method for that kind of value, each
 * of which leaves the shared cursor just after what it read. Numbers are kept as text rather than
 * as doubles, and in larger documents short strings and numbers are shared through two caches.
 */
#include "Support/JSONValue.h"

#include "Support/JSONInternal.h"
#include "Support/Text.h"
#include "Support/WebError.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using JSONInternal::kMaxDepth;
using JSONInternal::renderDouble;
using JSONInternal::sortMembers;

// ---- Reader ----------------------------------------------------------------

namespace {

// Answers repeat short texts: member names in every element of an array,
// states, labels, small numbers. A direct-mapped table from their bytes to
// one shared QString turns most of those allocations into a reference count.
class ShortTextCache {
public:
    // Callers must check the length themselves: get copies the bytes into a fixed array of this
    // size without a test of its own.
    static constexpr qsizetype kLongest = 24;

    // The shared text for bytes (at most kLongest), made by `make` on a miss.
    template <typename Make>
    QString get(const uchar *bytes, qsizetype length, Make &&make)
    {
        // Each byte is mixed in by xor and multiplication, and the unsigned arithmetic may wrap.
        // The hash only picks a slot; the comparison of length and bytes below decides whether it
        // is a hit.
        quint32 hash = 2166136261u;
        for (qsizetype i = 0; i < length; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        Entry &entry = m_entries[hash & (kSlots - 1)];
        if (entry.length == length && std::memcmp(entry.bytes, bytes, size_t(length)) == 0)
            return entry.text;
        // On a miss the new text replaces whatever held the slot, so two texts that share a slot
        // merely evict each other. make runs first because it can throw for a number without a
        // double; the old entry then stays consistent.
        entry.text = make();
        entry.length = length;
        std::memcpy(entry.bytes, bytes, size_t(length));
        return entry.text;
    }

private:
    // Must stay a power of two, since get masks the hash with kSlots - 1.
    static constexpr size_t kSlots = 1024;
    struct Entry {
        // No real text has length -1, so an unused entry cannot match and its uninitialised bytes
        // are not compared. Zero would not do, as it is the length of the empty string.
        qsizetype length = -1;
        uchar bytes[kLongest];
        QString text;
    };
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
    // Carries no detail, because callers learn only that the text did not parse.
    struct Failure {};

    JSONParser(const char *begin, const char *end, bool keepNumberText = false)
        : m_p(reinterpret_cast<const uchar *>(begin)), m_end(reinterpret_cast<const uchar *>(end)),
          m_keepNumberText(keepNumberText)
    {
        // Strings and numbers need separate tables because equal bytes can stand for different
        // texts: the string "1e2" keeps its characters, while the number 1e2 is rendered anew from
        // its double.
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
        // Anything but white space after the one value makes the whole document invalid, so "1 2"
        // is refused.
        if (m_p != m_end)
            fail();
        return value;
    }

private:
    [[noreturn]] static void fail() { throw Failure{}; }

    // Accepts only the four JSON white space bytes, not the wider Unicode set.
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Checks the remaining length before comparing, as the input need not end in a zero byte. It
    // does not look at what follows: in "truex" the x is refused by the caller.
    void expectWord(const char *word, qsizetype n)
    {
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            fail();
        m_p += n;
    }

    // Expects the cursor on the value's first byte, with white space already skipped. depth counts
    // the containers around the value, so only objects and arrays pass on depth + 1.
    void parseValue(JSONValue &out, int depth)
    {
        if (m_p >= m_end)
            fail();
        switch (*m_p) {
        case '{':
            return parseObject(out, depth + 1);
        case '[':
            return parseArray(out, depth + 1);
        case '"':
            // The alternative is chosen by index, since string text (2) and number text (1) both
            // arrive as QString.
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
            // Any other byte lands here, and parseNumber refuses whatever does not begin with a
            // minus or a digit. This also catches the trailing comma in "[1,]", where a value is
            // expected at the bracket.
            out.m_data.emplace<1>(parseNumber());
            return;
        }
    }

    void parseArray(JSONValue &out, int depth)
    {
        // The outermost container has depth 1, so kMaxDepth nested containers are read and one
        // more fails before the recursion goes further.
        if (depth > kMaxDepth)
            fail();
        ++m_p;
        skipSpace();
        // Everything from base upwards belongs to this array. In [1,[2,3]] the outer base is 0 and
        // the inner one 1; the inner array takes entries 1 and 2, cuts the stack back to 1, and is
        // then pushed as the outer array's second element.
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
        // Drops the moved-from entries, so the enclosing array finds the stack as it left it. A
        // failure skips this, which does no harm because the parser is discarded with it.
        m_values.resize(base);
        out.m_data.emplace<3>(std::move(elements));
    }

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
            // Also reached after a comma, so a trailing comma as in {"a":1,} is refused here.
            if (m_p >= m_end || *m_p != '"')
                fail();
            // The member goes on the stack before its value is read. Nested objects put theirs
            // above it and cut back to their own base, so it is again the last entry when its
            // value is stored.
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
        // The members arrive in document order, which sortMembers needs to see in order to keep
        // the last of those sharing a name: {"a":1,"a":2} ends up with a as 2.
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
                // The bytes seen so far are plain ASCII, so Latin-1 decoding gives the right text
                // and the raw bytes can serve as cache key. Strings that need the slower path
                // below are not cached.
                const qsizetype length = m_p - start;
                ++m_p;
                auto make = [&] { return QString::fromLatin1(reinterpret_cast<const char *>(start), length); };
                if (m_texts && length <= ShortTextCache::kLongest)
                    return m_texts->get(start, length, make);
                return make();
            }
            // Stops without failing, even at a control character, which the second loop then
            // refuses.
            if (c < 0x20 || c == '\\' || c >= 0x80)
                break;
            ++m_p;
        }
        // Escapes or non-ASCII: find the closing quote first. No text is
        // longer in UTF-16 units than in UTF-8 bytes (an escape or a
        // multi-byte sequence never gives more units than it has bytes), so
        // the units are written straight into room of that size.
        const uchar *close = m_p;
        while (close < m_end && *close != '"') {
            // Skipping the byte after a backslash keeps the scan from ending at an escaped quote:
            // in "a\"b" the closing quote is the one after b. The length test keeps close from
            // passing m_end when the input ends in a backslash.
            if (*close == '\\' && m_end - close > 1)
                ++close; // the escaped byte, a quote perhaps
            ++close;
        }
        if (close >= m_end)
            fail();
        m_scratch.resize(size_t(close - start));
        char16_t *out = m_scratch.data();
        // Copies the ASCII prefix the first loop already checked, so decoding goes on from m_p
        // instead of starting over.
        for (const uchar *p = start; p < m_p; ++p)
            *out++ = *p;
        while (m_p < close) {
            const uchar c = *m_p;
            if (c < 0x20)
                fail();
            if (c == '\\') {
                out = parseEscape(out);
            } else if (c < 0x80) {
                *out++ = c;
                ++m_p;
            } else {
                out = parseMultiByte(out);
            }
        }
        // An escape or sequence may not run past the closing quote.
        if (m_p != close)
            fail();
        ++m_p;
        return QString(reinterpret_cast<const QChar *>(m_scratch.data()), qsizetype(out - m_scratch.data()));
    }

    // Called with the cursor on the backslash. Writes one unit, or two for a surrogate pair, and
    // returns the new end of the output.
    char16_t *parseEscape(char16_t *out)
    {
        ++m_p;
        if (m_p >= m_end)
            fail();
        const uchar c = *m_p++;
        switch (c) {
        case '"': *out++ = u'"'; return out;
        case '\\': *out++ = u'\\'; return out;
        case '/': *out++ = u'/'; return out;
        case 'b': *out++ = u'\b'; return out;
        case 'f': *out++ = u'\f'; return out;
        case 'n': *out++ = u'\n'; return out;
        case 'r': *out++ = u'\r'; return out;
        case 't': *out++ = u'\t'; return out;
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
                *out++ = unit;
                *out++ = low;
                return out;
            }
            *out++ = unit;
            return out;
        }
        default:
            fail();
        }
    }

    // Validates one multi-byte UTF-8 sequence (no overlong forms, no
    // surrogates, nothing above U+10FFFF) and writes its UTF-16 units at out.
    char16_t *parseMultiByte(char16_t *out)
    {
        const uchar c = *m_p;
        const qsizetype left = m_end - m_p;
        // Starts at C2 because C0 and C1 could only encode values below 80, which one byte already
        // covers. C3 A9 gives (3 << 6) | 29 hex, which is U+00E9.
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !isContinuation(m_p[1]))
                fail();
            *out++ = char16_t(((c & 0x1F) << 6) | (m_p[1] & 0x3F));
            m_p += 2;
            return out;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !isContinuation(m_p[1]) || !isContinuation(m_p[2]))
                fail();
            // After E0 a second byte below A0 would encode a value under U+0800, which fits in two
            // bytes; after ED one above 9F would reach the surrogates from U+D800.
            if ((c == 0xE0 && m_p[1] < 0xA0) || (c == 0xED && m_p[1] > 0x9F))
                fail();
            *out++ = char16_t(((c & 0x0F) << 12) | ((m_p[1] & 0x3F) << 6) | (m_p[2] & 0x3F));
            m_p += 3;
            return out;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !isContinuation(m_p[1]) || !isContinuation(m_p[2]) || !isContinuation(m_p[3]))
                fail();
            // After F0 a second byte below 90 would encode a value under U+10000, and after F4 one
            // above 8F would go past U+10FFFF.
            if ((c == 0xF0 && m_p[1] < 0x90) || (c == 0xF4 && m_p[1] > 0x8F))
                fail();
            const char32_t scalar = (char32_t(c & 0x07) << 18) | (char32_t(m_p[1] & 0x3F) << 12)
                | (char32_t(m_p[2] & 0x3F) << 6) | char32_t(m_p[3] & 0x3F);
            *out++ = QChar::highSurrogate(scalar);
            *out++ = QChar::lowSurrogate(scalar);
            m_p += 4;
            return out;
        }
        // Reached by bytes that cannot start a sequence: stray continuation bytes, C0, C1, and F5
        // and above.
        fail();
    }

    static bool isDigit(uchar c) { return c >= '0' && c <= '9'; }

    // Walks the JSON number grammar by hand and notes where the integer and fraction digits lie,
    // because from_chars alone would accept forms that JSON forbids, such as "01". The result is
    // text: the original digits, or a rendering of the double.
    QString parseNumber()
    {
        const uchar *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end || !isDigit(*m_p))
            fail();
        const uchar *integerStart = m_p;
        // A leading zero must stand alone. In "012" the number ends after the 0, and the caller
        // then fails on the 1.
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
                // Once the exponent has reached a billion, further digits are read but not added.
                // It therefore stays below ten billion and cannot overflow, while still being far
                // outside the range of a double.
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
        // Returned uncached and as written, so 1.50 stays "1.50". The double is computed only for
        // the failure it may raise.
        if (m_keepNumberText) {
            // Still refused when no double can hold it, as in the normal form.
            readDouble(start, integerStart, integerEnd, fractionStart, fractionEnd, exponent, length);
            return QString::fromLatin1(text, length);
        }
        if (m_numbers && length <= ShortTextCache::kLongest) {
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
        // from_chars reports the same error for both directions and leaves value alone, so the
        // magnitude has to tell them apart: 1e400 has magnitude 400 and fails, while 1e-400 has
        // -400 and becomes zero, with its sign kept.
        if (result.ec == std::errc::result_out_of_range) {
            // Out of range either way: too small reads as zero, too large
            // has no double and is refused.
            if (decimalMagnitude(integerStart, integerEnd, fractionStart, fractionEnd, exponent) >= 0)
                fail();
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
        // For 123.4 the first digit stands for hundreds, giving 2. For 0.00123 the loop below
        // finds the 1 at offset 2 and gives -3; the written exponent is added in both cases.
        if (p < integerEnd)
            return (integerEnd - p - 1) + exponent;
        if (fractionStart) {
            for (const uchar *q = fractionStart; q < fractionEnd; ++q) {
                if (*q != '0')
                    return -(q - fractionStart + 1) + exponent;
            }
        }
        return -1;
    }

    const uchar *m_p;
    const uchar *m_end;
    std::u16string m_scratch;
    std::unique_ptr<ShortTextCache> m_texts;
    std::unique_ptr<ShortTextCache> m_numbers;
    bool m_keepNumberText = false;
    // The stacks shared by nested arrays and objects. Each container owns only the entries above
    // the base it noted on entry, so an index into them stays valid while they grow, but a
    // reference does not.
    std::vector<JSONValue> m_values;
    std::vector<JSONMember> m_members;
};

// Empty input gives an empty optional as well, because a document must hold a value. A JSON null,
// in contrast, is a filled optional.
std::optional<JSONValue> JSONValue::parse(QByteArrayView bytes)
{
    try {
        JSONParser parser(bytes.data(), bytes.data() + bytes.size());
        return parser.parseDocument();
    } catch (const JSONParser::Failure &) {
        return std::nullopt;
    }
}

// Accepts and refuses the same texts as parse and differs only in the text of numbers with a
// fraction or exponent, which stay as written.
std::optional<JSONValue> JSONValue::parseKeepingNumberText(QByteArrayView bytes)
{
    try {
        JSONParser parser(bytes.data(), bytes.data() + bytes.size(), true);
        return parser.parseDocument();
    } catch (const JSONParser::Failure &) {
        return std::nullopt;
    }
}

JSONValue JSONValue::fromData(QByteArrayView bytes)
{
    auto value = parse(bytes);
    if (!value)
        throw WebError::invalid(u"The answer is not JSON"_s);
    // The explicit move takes the tree out of the optional; returning *value alone would copy it.
    return std::move(*value);
}
