/*
 * Turns doubles and whole JSON trees into text. renderDouble builds a number's shortest form from
 * its digits and exponent. The Writer template walks a tree recursively and appends to one growing
 * buffer, as UTF-16 for serialized and as UTF-8 for data, so both share the same layout and
 * escaping rules. A writer serves one tree: write starts at depth 0, and take then hands over the
 * buffer.
 */
#include "Support/JSONValue.h"

#include "Support/JSONInternal.h"

#include <QtCore/QString>

#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;
using JSONInternal::kMaxDepth;
using JSONInternal::renderDouble;

// ---- Double text ----------------------------------------------------------

// The shortest digits that read back as `value`, in fixed notation for
// magnitudes from 1e-4 up to below 1e15 and in exponent notation ("1e+15",
// "1.5e-07") beyond.
QString JSONInternal::renderDouble(double value)
{
    // Not-a-number, infinities and zero leave early, because the digit handling below expects a
    // finite value with a non-zero first digit.
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    // -0.0 compares equal to 0, so only signbit can tell the two apart.
    if (value == 0)
        return std::signbit(value) ? u"-0"_s : u"0"_s;

    // The shortest scientific form of a double needs at most 24 characters, as in
    // -1.7976931348623157e+308, so the conversion cannot run out of room.
    char sci[64];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char *p = sci;
    const char *end = result.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Collects the digits without the point and leaves p on the "e": 1.5e-07 gives "15", and the
    // exponent is read from what follows.
    std::string digits;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits.push_back(*p);
    }
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    std::string out;
    if (negative)
        out.push_back('-');
    const int count = int(digits.size());
    // The exponent is the power of ten of the first digit. With digits "15", exponent -4 gives
    // 0.00015 (three zeros after the point) and exponent 3 gives 1500 (two zeros appended). With
    // "12345" and exponent 2 the point falls inside the digits: 123.45.
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            out.append(size_t(exponent + 1 - count), '0');
        } else {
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
        // The exponent has at least two digits, so 7 is written as "07" and 300 stays as it is.
        if (magnitude < 10)
            out.push_back('0');
        out += std::to_string(magnitude);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

namespace {

// ---- Writer ----------------------------------------------------------------

// Appends into a buffer grown by doubling and written through a raw pointer,
// so the per-character cost is one bounds check.
template <typename Char>
class Writer {
public:
    using Buffer = std::conditional_t<sizeof(Char) == 1, QByteArray, QString>;

    explicit Writer(JSONFormat format) : m_pretty(format == JSONFormat::pretty) {}

    // The depth counts the containers around this value and only affects indentation. Each nested
    // array or object adds a level of recursion.
    void write(const JSONValue &value, int depth)
    {
        switch (value.kind()) {
        case JSONValue::Kind::boolean:
            value.boolValue() ? ascii("true", 4) : ascii("false", 5);
            return;
        case JSONValue::Kind::number:
            // Number text is copied as stored, without quotes or checks, so it has to be valid
            // JSON already.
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
            // Empty containers return early, so the pretty format keeps them on one line instead
            // of breaking between the brackets.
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

    void quoted(QStringView text)
    {
        const qsizetype n = text.size();
        const char16_t *s = text.utf16();
        // Worst case per unit: a six-character escape, or three UTF-8 bytes.
        reserve(n * 6 + 2);
        // This pointer is taken after reserve, which may move the buffer. Nothing in the loop may
        // reserve or call put, since m_size is brought up to date only at the end.
        Char *out = m_data + m_size;
        *out++ = '"';
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u < 0x80) {
                // Printable ASCII other than the quote and backslash is copied unchanged,
                // including "/", which JSON does not require to be escaped.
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
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                    // Joins the two halves and steps over the second: D83D DE00 becomes U+1F600.
                    // That takes four UTF-8 bytes for two units, well within the space reserved.
                    scalar = QChar::surrogateToUcs4(u, s[i + 1]);
                    ++i;
                } else {
                    scalar = 0xFFFD; // a lone half has no scalar to write
                }
            }
            out = encode(out, scalar);
        }
        *out++ = '"';
        m_size = out - m_data;
    }

    Buffer take()
    {
        // The buffer is usually longer than the text, so the unused tail is cut off. Afterwards
        // m_data no longer matches the moved buffer, and the writer must not be used again.
        m_buffer.truncate(m_size);
        return std::move(m_buffer);
    }

private:
    // Expects scalars from 0x80 up, as quoted handles ASCII itself; the shortest UTF-8 form here
    // has two bytes. U+20AC becomes E2 82 AC. In UTF-16, scalars from 0x10000 up are split into a
    // surrogate pair again.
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

    // Called before each element, so commas fall only between elements and none trails the last.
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
        // Uses the container's own depth, not that of its elements, which lines the closing
        // bracket up with the line that opened it.
        if (m_pretty)
            breakLine(depth);
    }

    void breakLine(int depth)
    {
        // One line break plus two spaces per level: depth 2 needs five characters.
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

    void asciiText(QStringView text)
    {
        const qsizetype n = text.size();
        reserve(n);
        const char16_t *s = text.utf16();
        for (qsizetype i = 0; i < n; ++i)
            m_data[m_size + i] = Char(s[i]);
        m_size += n;
    }

    // Has to run before anything is stored through m_data, as those writes are not checked.
    void reserve(qsizetype more)
    {
        if (m_size + more <= m_capacity)
            return;
        // Takes the largest of double the capacity, the exact need and 256. With capacity 256, 250
        // used and 602 more wanted, doubling gives only 512, so it grows to 852.
        m_capacity = std::max({m_capacity * 2, m_size + more, qsizetype(256)});
        m_buffer.resize(m_capacity);
        // Resizing may move the storage, so the raw pointer is fetched again.
        m_data = reinterpret_cast<Char *>(m_buffer.data());
    }

    bool m_pretty;
    Buffer m_buffer;
    Char *m_data = nullptr;
    // The length of the text so far; m_capacity is the size of m_buffer, and m_size never exceeds
    // it.
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace

QString JSONValue::serialized(JSONFormat format) const
{
    Writer<char16_t> writer(format);
    writer.write(*this, 0);
    return writer.take();
}

QByteArray JSONValue::data(JSONFormat format) const
{
    // Writes UTF-8 straight from the tree, without building a QString first.
    Writer<char> writer(format);
    writer.write(*this, 0);
    return writer.take();
}
