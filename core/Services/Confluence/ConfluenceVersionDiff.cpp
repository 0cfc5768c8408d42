#include "Services/Confluence/ConfluenceVersionDiff.h"

#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the difference

namespace {

// A text as the key it is numbered by: its characters, or its UTF-8 bytes.
QStringView confluenceKey(QStringView text)
{
    return text;
}
QStringView confluenceKey(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}
QByteArrayView confluenceKey(std::string_view text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// A text's bytes mixed eight at a time: enough to spread the texts of a
// page over a table, and cheaper than a keyed hash.
quint64 confluenceHash(const void *data, std::size_t size)
{
    const auto *at = static_cast<const unsigned char *>(data);
    constexpr quint64 factor = 0x9E3779B97F4A7C15ULL;
    quint64 hash = size * factor;
    for (; size >= 8; size -= 8, at += 8) {
        quint64 eight;
        std::memcpy(&eight, at, 8);
        hash = (std::rotl(hash, 5) ^ eight) * factor;
    }
    if (size > 0) {
        quint64 rest = 0;
        std::memcpy(&rest, at, size);
        hash = (std::rotl(hash, 5) ^ rest) * factor;
    }
    return hash ^ (hash >> 29);
}

quint64 confluenceHash(QStringView text)
{
    return confluenceHash(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

quint64 confluenceHash(QByteArrayView text)
{
    return confluenceHash(text.data(), std::size_t(text.size()));
}

class ConfluenceMyers {
public:
    // The texts as numbers, equal texts alike, so each comparison is one. A
    // text found on one side only can never be kept: it is marked removed or
    // inserted at once and the search runs on the texts both sides share.
    // The texts are read as views: none is copied or hashed twice. A short
    // list (a block's words) is numbered by looking through the texts seen;
    // a longer one through a table, sized once, of where each distinct text
    // first stands.
    template <typename List>
    ConfluenceMyers(const List &a, const List &b, ConfluenceVersionDiff::Script &out) : m_out(out)
    {
        using Key = decltype(confluenceKey(*std::begin(a)));
        const std::size_t n = std::size_t(a.size()), m = std::size_t(b.size());
        std::vector<int> allA(n), allB(m);
        int count = 0;
        if (n + m <= 48) {
            std::vector<Key> seenTexts;
            const auto number = [&](Key text) {
                const auto found = std::find(seenTexts.cbegin(), seenTexts.cend(), text);
                if (found != seenTexts.cend())
                    return int(found - seenTexts.cbegin());
                seenTexts.push_back(text);
                return count++;
            };
            for (std::size_t i = 0; i < n; ++i)
                allA[i] = number(confluenceKey(a[i]));
            for (std::size_t j = 0; j < m; ++j)
                allB[j] = number(confluenceKey(b[j]));
        } else {
            // Each slot holds where a text first stands (in a, then b) plus
            // one, or 0; at most half of them are taken.
            std::size_t size = 64;
            int bits = 6;
            while (size < 2 * (n + m))
                size *= 2, ++bits;
            std::vector<quint32> table(size, 0);
            const auto text = [&](std::size_t at) { return at < n ? confluenceKey(a[at]) : confluenceKey(b[at - n]); };
            const auto id = [&](std::size_t at) -> int & { return at < n ? allA[at] : allB[at - n]; };
            for (std::size_t at = 0; at < n + m; ++at) {
                const Key key = text(at);
                for (std::size_t slot = std::size_t(confluenceHash(key) >> (64 - bits));; slot = (slot + 1) & (size - 1)) {
                    const quint32 first = table[slot];
                    if (first == 0) {
                        table[slot] = quint32(at + 1);
                        id(at) = count++;
                        break;
                    }
                    if (text(first - 1) == key) {
                        id(at) = id(first - 1);
                        break;
                    }
                }
            }
        }
        std::vector<char> inA(std::size_t(count), 0), inB(std::size_t(count), 0);
        for (const int each : allA)
            inA[std::size_t(each)] = 1;
        for (const int each : allB)
            inB[std::size_t(each)] = 1;
        // The shared texts are kept in the lists' own room, in order.
        m_aAt.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (inB[std::size_t(allA[i])]) {
                allA[m_aAt.size()] = allA[i];
                m_aAt.push_back(quint32(i));
            } else {
                m_out.removed[i] = true;
                ++m_unmatched;
            }
        }
        allA.resize(m_aAt.size());
        m_a = std::move(allA);
        m_bAt.reserve(m);
        for (std::size_t j = 0; j < m; ++j) {
            if (inA[std::size_t(allB[j])]) {
                allB[m_bAt.size()] = allB[j];
                m_bAt.push_back(quint32(j));
            } else {
                m_out.inserted[j] = true;
                ++m_unmatched;
            }
        }
        allB.resize(m_bAt.size());
        m_b = std::move(allB);
    }

    // Marks a fewest-edit script; false when it has more than `cap` edits.
    bool run(qsizetype cap)
    {
        if (m_unmatched > cap)
            return false;
        return solve(0, qsizetype(m_a.size()), 0, qsizetype(m_b.size()), cap - m_unmatched);
    }

private:
    bool same(qsizetype i, qsizetype j) const { return m_a[std::size_t(i)] == m_b[std::size_t(j)]; }

    // a[a0, a1) against b[b0, b1); a cap only at the top, where the whole
    // distance is found (the halves of a split have fewer edits).
    bool solve(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1, std::optional<qsizetype> cap)
    {
        while (a0 < a1 && b0 < b1 && same(a0, b0))
            ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && same(a1 - 1, b1 - 1))
            --a1, --b1;
        if (a0 == a1 || b0 == b1) {
            if (cap && (a1 - a0) + (b1 - b0) > *cap)
                return false;
            for (qsizetype i = a0; i < a1; ++i)
                m_out.removed[m_aAt[std::size_t(i)]] = true;
            for (qsizetype j = b0; j < b1; ++j)
                m_out.inserted[m_bAt[std::size_t(j)]] = true;
            return true;
        }
        const std::optional<std::pair<qsizetype, qsizetype>> at = bisect(a0, a1, b0, b1, cap);
        if (!at)
            return false;
        if (at->first < 0) {
            // Nothing in common.
            for (qsizetype i = a0; i < a1; ++i)
                m_out.removed[m_aAt[std::size_t(i)]] = true;
            for (qsizetype j = b0; j < b1; ++j)
                m_out.inserted[m_bAt[std::size_t(j)]] = true;
            return true;
        }
        solve(a0, a0 + at->first, b0, b0 + at->second, std::nullopt);
        solve(a0 + at->first, a1, b0 + at->second, b1, std::nullopt);
        return true;
    }

    // Where the middle snake meets, relative to (a0, b0); (-1, -1) when the
    // two share nothing; none when the search passed the cap. The two
    // vectors live only during the search, so memory stays linear.
    std::optional<std::pair<qsizetype, qsizetype>> bisect(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1,
                                                           std::optional<qsizetype> cap) const
    {
        const qsizetype n = a1 - a0, m = b1 - b0;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD, length = 2 * maxD + 2;
        std::vector<qsizetype> v1(std::size_t(length), -1), v2(std::size_t(length), -1);
        v1[std::size_t(offset + 1)] = 0;
        v2[std::size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = (delta % 2) != 0;
        qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        const qsizetype limit = cap ? std::min(maxD, *cap / 2 + 1) : maxD;
        for (qsizetype d = 0; d < limit; ++d) {
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const qsizetype i1 = offset + k1;
                qsizetype x1 = (k1 == -d || (k1 != d && v1[std::size_t(i1 - 1)] < v1[std::size_t(i1 + 1)]))
                                   ? v1[std::size_t(i1 + 1)]
                                   : v1[std::size_t(i1 - 1)] + 1;
                qsizetype y1 = x1 - k1;
                while (x1 < n && y1 < m && same(a0 + x1, b0 + y1))
                    ++x1, ++y1;
                v1[std::size_t(i1)] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const qsizetype i2 = offset + delta - k1;
                    if (i2 >= 0 && i2 < length && v2[std::size_t(i2)] != -1 && x1 >= n - v2[std::size_t(i2)])
                        return std::pair{x1, y1};
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const qsizetype i2 = offset + k2;
                qsizetype x2 = (k2 == -d || (k2 != d && v2[std::size_t(i2 - 1)] < v2[std::size_t(i2 + 1)]))
                                   ? v2[std::size_t(i2 + 1)]
                                   : v2[std::size_t(i2 - 1)] + 1;
                qsizetype y2 = x2 - k2;
                while (x2 < n && y2 < m && same(a1 - 1 - x2, b1 - 1 - y2))
                    ++x2, ++y2;
                v2[std::size_t(i2)] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype i1 = offset + delta - k2;
                    if (i1 >= 0 && i1 < length && v1[std::size_t(i1)] != -1) {
                        const qsizetype x1 = v1[std::size_t(i1)];
                        const qsizetype y1 = offset + x1 - i1;
                        if (x1 >= n - x2)
                            return std::pair{x1, y1};
                    }
                }
            }
        }
        if (limit < maxD || (cap && n + m > *cap))
            return std::nullopt;
        return std::pair{qsizetype(-1), qsizetype(-1)};
    }

    std::vector<int> m_a;
    std::vector<int> m_b;
    // Where each shared text stands in the whole lists.
    std::vector<quint32> m_aAt;
    std::vector<quint32> m_bAt;
    qsizetype m_unmatched = 0;
    ConfluenceVersionDiff::Script &m_out;
};

// Whether a tag of this (lower-case) name opens somewhere in the text.
bool confluenceOpensTag(QStringView text, QStringView name)
{
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at + 1);
        if (rest.size() > name.size() && rest.first(name.size()).compare(name, Qt::CaseInsensitive) == 0
            && rest.at(name.size()).isSpace())
            return true;
    }
    return false;
}

// Every tag ("<" then at least one character up to the next ">") as a space.
QString confluenceTagsAsSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const qsizetype close = text.indexOf(u'>', at + 1);
        if (close < 0)
            break;
        if (close == at + 1)
            continue;
        out += QStringView(text).sliced(from, at - from);
        out += u' ';
        from = close + 1;
        at = close;
    }
    out += QStringView(text).sliced(from);
    return out;
}

// The text of a piece of storage HTML: links as "text (address)", images as
// "[image: address]", tags dropped, entities decoded.
QString confluencePlainText(const QString &html)
{
    using RE = QRegularExpression;
    static const RE link(u"<a\\s[^>]*href=\"([^\"]*)\"[^>]*>(.*?)</a>"_s,
                         RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    static const RE image(u"<img\\s[^>]*src=\"([^\"]*)\"[^>]*>"_s, RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    static const RE numeric(u"&#([xX][0-9A-Fa-f]{1,6}|[0-9]{1,7});"_s);
    // Most blocks are plain paragraphs: each pass runs only where its mark is.
    QString text = html;
    if (confluenceOpensTag(text, u"a"))
        text.replace(link, u"\\2 (\\1)"_s);
    if (confluenceOpensTag(text, u"img"))
        text.replace(image, u"[image: \\1]"_s);
    if (text.contains(u'<'))
        text = confluenceTagsAsSpaces(text);
    if (!text.contains(u'&'))
        return text;
    static const std::pair<const char16_t *, char16_t> named[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&nbsp;", u' '}, {u"&rsquo;", 0x2019},
        {u"&lsquo;", 0x2018}, {u"&ldquo;", 0x201C}, {u"&rdquo;", 0x201D}, {u"&ndash;", 0x2013}, {u"&mdash;", 0x2014},
    };
    for (const auto &[entity, c] : named)
        text.replace(QString::fromUtf16(entity), QString(QChar(c)));
    QString decoded;
    qsizetype from = 0;
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        decoded += QStringView(text).mid(from, match.capturedStart() - from);
        const QString digits = match.captured(1);
        bool ok = false;
        const uint code = digits.startsWith(u'x', Qt::CaseInsensitive) ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t point = code;
            decoded += QString::fromUcs4(&point, 1);
        } else {
            decoded += match.captured(0);
        }
        from = match.capturedEnd();
    }
    decoded += QStringView(text).mid(from);
    decoded.replace(u"&amp;"_s, u"&"_s);
    return decoded;
}

} // namespace

namespace {

template <typename List>
std::optional<ConfluenceVersionDiff::Script> confluenceScript(const List &from, const List &to, qsizetype cap)
{
    ConfluenceVersionDiff::Script script;
    script.removed.assign(std::size_t(from.size()), false);
    script.inserted.assign(std::size_t(to.size()), false);
    if (from.empty() || to.empty()) {
        if (qsizetype(from.size() + to.size()) > cap)
            return std::nullopt;
        script.removed.assign(script.removed.size(), true);
        script.inserted.assign(script.inserted.size(), true);
        return script;
    }
    ConfluenceMyers myers(from, to, script);
    if (!myers.run(cap))
        return std::nullopt;
    return script;
}

// The pairs of two lists as align() makes them, each handed to `take`
// (the old element or none, the new one or none) instead of kept.
template <typename List, typename Take>
void confluencePairs(const List &from, const List &to, const ConfluenceVersionDiff::Script &edits, Take take)
{
    using Item = std::remove_cvref_t<decltype(from[0])>;
    const qsizetype n = qsizetype(from.size()), m = qsizetype(to.size());
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && edits.removed[std::size_t(i)]) {
            if (j < m && edits.inserted[std::size_t(j)])
                take(&from[i++], &to[j++]);
            else
                take(&from[i++], static_cast<const Item *>(nullptr));
        } else if (j < m && edits.inserted[std::size_t(j)]) {
            take(static_cast<const Item *>(nullptr), &to[j++]);
        } else {
            take(i < n ? &from[i] : nullptr, j < m ? &to[j] : nullptr);
            ++i;
            ++j;
        }
    }
}

} // namespace

std::optional<ConfluenceVersionDiff::Script> ConfluenceVersionDiff::script(const QStringList &from, const QStringList &to,
                                                                          qsizetype cap)
{
    return confluenceScript(from, to, cap);
}

std::optional<QList<ConfluenceVersionDiff::Pair>> ConfluenceVersionDiff::align(const QStringList &from,
                                                                              const QStringList &to, qsizetype cap)
{
    const auto edits = script(from, to, cap);
    if (!edits)
        return std::nullopt;
    QList<Pair> pairs;
    pairs.reserve(std::max(from.size(), to.size()));
    confluencePairs(from, to, *edits, [&](const QString *a, const QString *b) {
        pairs.append({a ? std::optional(*a) : std::nullopt, b ? std::optional(*b) : std::nullopt});
    });
    return pairs;
}

namespace {

// A page is cut in either of two forms: its UTF-16 characters (a QString)
// or its UTF-8 bytes, read where they stand. Both go through the same rules;
// the UTF-8 form knows only ASCII's white space, so a piece holding any
// other white space is read in its UTF-16 form (confluenceHasWideSpace).
template <typename C>
using ConfluenceDiffView = std::basic_string_view<C>;

constexpr std::size_t confluenceNone = std::size_t(-1);

template <typename C>
struct ConfluenceDiffForm;

template <>
struct ConfluenceDiffForm<char16_t> {
    using Owned = QString;
    static QString text(std::u16string_view view)
    {
        return QString(reinterpret_cast<const QChar *>(view.data()), qsizetype(view.size()));
    }
    static QString owned(QString text) { return text; }
    static std::u16string_view view(const QString &text)
    {
        return {reinterpret_cast<const char16_t *>(text.constData()), std::size_t(text.size())};
    }
    static void append(QString &out, std::u16string_view view)
    {
        out.append(reinterpret_cast<const QChar *>(view.data()), qsizetype(view.size()));
    }
    static char16_t *data(QString &text) { return reinterpret_cast<char16_t *>(text.data()); }
    static bool space(char16_t c) { return QChar::isSpace(c); }
    static std::size_t find(std::u16string_view text, char16_t c, std::size_t from)
    {
        if (from >= text.size())
            return confluenceNone;
        const qsizetype at = QStringView(text.data(), qsizetype(text.size())).indexOf(QChar(c), qsizetype(from));
        return at < 0 ? confluenceNone : std::size_t(at);
    }
};

template <>
struct ConfluenceDiffForm<char> {
    using Owned = QByteArray;
    static QString text(std::string_view view)
    {
        // QString::fromUtf8 reads a byte order mark at the start as nothing
        // (as a page's is read); inside a page it is a character, kept.
        if (!view.starts_with(byteOrderMark))
            return QString::fromUtf8(view.data(), qsizetype(view.size()));
        QString out;
        while (view.starts_with(byteOrderMark)) {
            out += QChar(0xFEFF);
            view.remove_prefix(byteOrderMark.size());
        }
        out += QString::fromUtf8(view.data(), qsizetype(view.size()));
        return out;
    }
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    static QByteArray owned(const QString &text) { return text.toUtf8(); }
    static std::string_view view(const QByteArray &text) { return {text.constData(), std::size_t(text.size())}; }
    static void append(QByteArray &out, std::string_view view) { out.append(view.data(), qsizetype(view.size())); }
    static char *data(QByteArray &text) { return text.data(); }
    static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static std::size_t find(std::string_view text, char c, std::size_t from) { return text.find(c, from); }
};

// Whether UTF-8 text (valid) holds white space beyond ASCII's: U+0085,
// U+00A0, U+2028 and the other separators.
bool confluenceHasWideSpace(std::string_view text)
{
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at < end) {
#if defined(__SSE2__)
        if (end - at >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at))) == 0) {
            at += 16;
            continue;
        }
#endif
        if (end - at >= 8) {
            quint64 eight;
            std::memcpy(&eight, at, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(*at);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = lead & (lead < 0xE0 ? 0x1F : lead < 0xF0 ? 0x0F : 0x07);
        for (int i = 1; i < length; ++i)
            point = (point << 6) | (static_cast<unsigned char>(at[i]) & 0x3F);
        if (QChar::isSpace(point))
            return true;
        at += length;
    }
    return false;
}

template <typename C>
C confluenceLower(C c)
{
    return c >= 'A' && c <= 'Z' ? C(c + ('a' - 'A')) : c;
}

// Whether `text` at `at` spells `word` (lower-case ASCII), in any case.
template <typename C>
bool confluenceSpells(ConfluenceDiffView<C> text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (confluenceLower(text[at + i]) != C(word[i]))
            return false;
    return true;
}

// Where the next list item's start tag ("<li", any case) opens, from `from`.
template <typename C>
std::size_t confluenceItemStart(ConfluenceDiffView<C> html, std::size_t from)
{
    using Form = ConfluenceDiffForm<C>;
    // From each "<" (a fast search), whether "li" in any case follows.
    for (std::size_t at = Form::find(html, C('<'), from); at != confluenceNone; at = Form::find(html, C('<'), at + 1))
        if (confluenceSpells(html, at, "<li"))
            return at;
    return confluenceNone;
}

// The page without its list items' start tags ("<li" up to the next ">")
// into `out`; false, and `out` untouched, when it has none.
template <typename C>
bool confluenceWithoutItemStarts(ConfluenceDiffView<C> html, typename ConfluenceDiffForm<C>::Owned &out)
{
    using Form = ConfluenceDiffForm<C>;
    std::size_t at = confluenceItemStart(html, 0);
    if (at == confluenceNone)
        return false;
    out.reserve(qsizetype(html.size()));
    std::size_t from = 0;
    for (; at != confluenceNone; at = confluenceItemStart(html, at)) {
        const std::size_t close = Form::find(html, C('>'), at + 3);
        if (close == confluenceNone)
            break;
        Form::append(out, html.substr(from, at - from));
        from = at = close + 1;
    }
    Form::append(out, html.substr(from));
    return true;
}

// The length of the block-ending tag at `at` ("</p>", "</h1>" ... "</h6>",
// "</li>", "</tr>", "</pre>", "</blockquote>", any case), or 0.
template <typename C>
std::size_t confluenceBlockEnd(ConfluenceDiffView<C> text, std::size_t at)
{
    static constexpr std::string_view ends[] = {"</p>", "</li>", "</tr>", "</pre>", "</blockquote>"};
    for (std::string_view end : ends)
        if (confluenceSpells(text, at, end))
            return end.size();
    if (confluenceSpells(text, at, "</h") && at + 4 < text.size() && text[at + 3] >= '1' && text[at + 3] <= '6'
        && text[at + 4] == '>')
        return 5;
    return 0;
}

// What the one-pass rules look for in a character: white space, a tag's
// start, an entity's or a cell's mark. Beyond ASCII only white space, which
// the UTF-8 form never meets (see confluenceHasWideSpace).
enum : unsigned char { confluenceSpaceMark = 1, confluenceTagMark = 2, confluenceOtherMark = 4 };

constexpr std::array<unsigned char, 128> confluenceMarks = [] {
    std::array<unsigned char, 128> marks{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        marks[std::size_t(c)] = confluenceSpaceMark;
    marks['<'] = confluenceTagMark;
    marks['&'] = marks['|'] = confluenceOtherMark;
    return marks;
}();

inline unsigned char confluenceMark(char c)
{
    return static_cast<unsigned char>(c) < 128 ? confluenceMarks[std::size_t(c)] : 0;
}

inline unsigned char confluenceMark(char16_t c)
{
    if (c < 128)
        return confluenceMarks[c];
    return QChar::isSpace(c) ? confluenceSpaceMark : 0;
}

// A piece with no entity, no cell mark, no link and no image, in its
// characters from `from` up to `to`: its block is read by the one-pass
// rules below, any other piece by the plain-text rules.
template <typename C>
bool confluenceIsPlain(ConfluenceDiffView<C> piece, std::size_t from = 0, std::size_t to = confluenceNone)
{
    // One pass for the four marks.
    const std::size_t n = piece.size();
    to = std::min(to, n);
    for (std::size_t at = from; at < to; ++at) {
        const unsigned char mark = confluenceMark(piece[at]);
        if ((mark & (confluenceTagMark | confluenceOtherMark)) == 0)
            continue;
        if (mark == confluenceOtherMark)
            return false;
        // "<a" or "<img", any case, then white space.
        const C first = at + 1 < n ? confluenceLower(piece[at + 1]) : C(0);
        const std::size_t after = first == 'a' ? at + 2 : first == 'i' && confluenceSpells(piece, at + 2, "mg") ? at + 4 : 0;
        if (after != 0 && after < n && ConfluenceDiffForm<C>::space(piece[after]))
            return false;
    }
    return true;
}

// A plain piece's block: its tags read as spaces, the whitespace simplified,
// in one pass. None for any other piece.
template <typename C>
std::optional<typename ConfluenceDiffForm<C>::Owned> confluencePlainBlock(ConfluenceDiffView<C> piece)
{
    using Form = ConfluenceDiffForm<C>;
    if (!confluenceIsPlain(piece))
        return std::nullopt;
    typename Form::Owned out(qsizetype(piece.size()), Qt::Uninitialized);
    C *write = Form::data(out);
    C *const begin = write;
    bool space = false; // whitespace seen since the last character written
    const std::size_t n = piece.size();
    for (std::size_t at = 0; at < n; ++at) {
        C c = piece[at];
        if (c == '<') {
            // "<" then at least one character up to the next ">" is a tag;
            // "<>" and a "<" never closed stay as they stand.
            const std::size_t close = Form::find(piece, C('>'), at + 1);
            if (close != confluenceNone && close > at + 1) {
                space = true;
                at = close;
                continue;
            }
            if (close == confluenceNone) {
                for (; at < n; ++at) {
                    c = piece[at];
                    if (Form::space(c)) {
                        space = true;
                        continue;
                    }
                    if (space && write != begin)
                        *write++ = ' ';
                    space = false;
                    *write++ = c;
                }
                break;
            }
        }
        if (Form::space(c)) {
            space = true;
            continue;
        }
        if (space && write != begin)
            *write++ = ' ';
        space = false;
        *write++ = c;
    }
    out.truncate(write - begin);
    return out;
}

// Whether a run of text holds no tag, entity or cell mark and no white
// space but single spaces; it ends on no white space.
template <typename C>
bool confluenceCleanRun(ConfluenceDiffView<C> run)
{
    std::size_t at = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<C, char>) {
        // Sixteen bytes at a time: the marks, "\t" to "\r", and spaces side by side.
        const __m128i tag = _mm_set1_epi8('<'), entity = _mm_set1_epi8('&'), cell = _mm_set1_epi8('|');
        const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
        bool spaceBefore = false;
        for (; at + 16 <= run.size(); at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run.data() + at));
            const __m128i fromTab = _mm_sub_epi8(bytes, tab);
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, four), fromTab);
            const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tag), _mm_cmpeq_epi8(bytes, entity)),
                                               _mm_or_si128(_mm_cmpeq_epi8(bytes, cell), control));
            if (_mm_movemask_epi8(marks) != 0)
                return false;
            const auto spaces = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
            if ((spaces & (spaces >> 1)) != 0 || (spaceBefore && (spaces & 1) != 0))
                return false;
            spaceBefore = (spaces & 0x8000) != 0;
        }
        if (spaceBefore && at < run.size() && run[at] == ' ')
            return false;
    }
#endif
    for (; at < run.size(); ++at) {
        const unsigned char mark = confluenceMark(run[at]);
        if (mark == 0)
            continue;
        if (mark != confluenceSpaceMark || run[at] != ' ' || (confluenceMark(run[at + 1]) & confluenceSpaceMark))
            return false;
    }
    return true;
}

// Where a piece's block stands in it unchanged: a plain piece's words in
// one run, single spaces apart, with only tags and white space around them
// ("<p>ship it</p>"). None for any other piece (confluenceOwnBlock then
// gives its block): checked in one pass over the piece.
template <typename C>
std::optional<ConfluenceDiffView<C>> confluencePlainInPlace(ConfluenceDiffView<C> piece)
{
    using Form = ConfluenceDiffForm<C>;
    std::size_t begin = 0, end = piece.size();
    for (;;) {
        while (begin < end && Form::space(piece[begin]))
            ++begin;
        if (begin == end || piece[begin] != '<')
            break;
        const std::size_t close = Form::find(piece, C('>'), begin + 1);
        if (close == confluenceNone || close <= begin + 1)
            return std::nullopt;
        begin = close + 1;
    }
    for (;;) {
        while (end > begin && Form::space(piece[end - 1]))
            --end;
        if (end == begin || piece[end - 1] != '>')
            break;
        const std::size_t open = piece.rfind(C('<'), end - 1);
        if (open == confluenceNone || open < begin || open + 1 >= end - 1
            || Form::find(piece, C('>'), open + 1) != end - 1)
            return std::nullopt;
        end = open;
    }
    // The tags around the run: no link or image.
    const ConfluenceDiffView<C> run = piece.substr(begin, end - begin);
    if (!confluenceCleanRun(run) || !confluenceIsPlain(piece, 0, begin) || !confluenceIsPlain(piece, end))
        return std::nullopt;
    return run;
}

// The block of a piece that is not plain: its plain text (links, images,
// entities), a table row's last cell mark dropped, the whitespace simplified.
QString confluenceTextBlock(const QString &piece)
{
    static const QRegularExpression trailingCell(u"\\s*\\|\\s*$"_s);
    QString plain = confluencePlainText(piece);
    if (plain.contains(u'|'))
        plain.remove(trailingCell);
    return std::move(plain).simplified();
}

// A piece's block as a text of its own.
template <typename C>
typename ConfluenceDiffForm<C>::Owned confluenceOwnBlock(ConfluenceDiffView<C> piece)
{
    using Form = ConfluenceDiffForm<C>;
    if (auto block = confluencePlainBlock(piece))
        return std::move(*block);
    return Form::owned(confluenceTextBlock(Form::text(piece)));
}

// The blocks of a page, as views: of the page itself where a block stands
// in it unchanged (most do), else of a text of the list's own. The list
// must not outlive the page it was cut from.
template <typename C>
struct ConfluenceBlockList {
    using Owned = typename ConfluenceDiffForm<C>::Owned;
    Owned page; // the page without its items' start tags, when it had any
    std::vector<Owned> owned;
    std::vector<ConfluenceDiffView<C>> texts;

    void keep(Owned text)
    {
        // A Qt text's characters stay where they are when the text moves.
        owned.push_back(std::move(text));
        texts.push_back(ConfluenceDiffForm<C>::view(owned.back()));
    }
};

template <typename C>
void confluenceEndPiece(ConfluenceBlockList<C> &out, ConfluenceDiffView<C> piece, bool gathered, bool wideSpaces)
{
    if constexpr (std::is_same_v<C, char>) {
        if (wideSpaces && confluenceHasWideSpace(piece)) {
            const QString text = ConfluenceDiffForm<char>::text(piece);
            QByteArray block = confluenceOwnBlock<char16_t>(ConfluenceDiffForm<char16_t>::view(text)).toUtf8();
            if (!block.isEmpty())
                out.keep(std::move(block));
            return;
        }
    }
    if (!gathered) {
        if (const std::optional<ConfluenceDiffView<C>> block = confluencePlainInPlace(piece)) {
            if (!block->empty())
                out.texts.push_back(*block);
            return;
        }
    }
    typename ConfluenceDiffForm<C>::Owned block = confluenceOwnBlock(piece);
    if (!block.isEmpty())
        out.keep(std::move(block));
}

template <typename C>
void confluenceBlocks(ConfluenceDiffView<C> html, ConfluenceBlockList<C> &out)
{
    using Form = ConfluenceDiffForm<C>;
    // One pass over the page: a table cell's end reads " | ", and a block
    // ends after its closing tag (or at a record separator in the text).
    // A page is mostly blocks of plain words: only the pieces with markup
    // left are read through the slower plain-text rules.
    const ConfluenceDiffView<C> view = confluenceWithoutItemStarts(html, out.page) ? Form::view(out.page) : html;
    // Room for more blocks than a page of "<p>x</p>" holds; what is not
    // written to costs nothing.
    out.texts.reserve(view.size() / 8 + 16);
    bool wideSpaces = false;
    if constexpr (std::is_same_v<C, char>)
        wideSpaces = confluenceHasWideSpace(view);
    // A block's text gathered from its pieces (table cells); most blocks
    // are one piece, read where it stands in the page.
    std::basic_string<C> piece;
    const auto endPiece = [&](ConfluenceDiffView<C> tail) {
        if (piece.empty()) {
            confluenceEndPiece(out, tail, false, wideSpaces);
            return;
        }
        piece.append(tail);
        confluenceEndPiece(out, ConfluenceDiffView<C>(piece), true, wideSpaces);
        piece.clear();
    };
    std::size_t from = 0;
    const std::size_t n = view.size();
    // Without a record separator, only each "<" needs a look (a fast search).
    const bool separators = Form::find(view, C(0x1E), 0) != confluenceNone;
    for (std::size_t at = 0; at < n; ++at) {
        if (!separators && (at = Form::find(view, C('<'), at)) == confluenceNone)
            break;
        const C c = view[at];
        if (c == C(0x1E)) {
            endPiece(view.substr(from, at - from));
            from = at + 1;
            continue;
        }
        if (c != '<' || at + 1 >= n || view[at + 1] != '/')
            continue;
        if (confluenceSpells(view, at, "</td>") || confluenceSpells(view, at, "</th>")) {
            piece.append(view.substr(from, at - from));
            piece.append({C(' '), C('|'), C(' ')});
            from = at + 5;
            at += 4;
        } else if (const std::size_t length = confluenceBlockEnd(view, at)) {
            endPiece(view.substr(from, at + length - from));
            from = at + length;
            at += length - 1;
        }
    }
    endPiece(view.substr(from));
}

} // namespace

QStringList ConfluenceVersionDiff::blocks(const QString &html)
{
    ConfluenceBlockList<char16_t> list;
    confluenceBlocks(ConfluenceDiffForm<char16_t>::view(html), list);
    QStringList out;
    out.reserve(qsizetype(list.texts.size()));
    for (const std::u16string_view text : list.texts)
        out.append(ConfluenceDiffForm<char16_t>::text(text));
    return out;
}

namespace {

// The words of a block: its runs between single spaces, as views.
std::vector<QStringView> confluenceWords(QStringView text)
{
    std::vector<QStringView> words;
    const QChar *const begin = text.data();
    const QChar *const end = begin + text.size();
    const QChar *word = begin;
    for (const QChar *at = begin; at != end; ++at) {
        if (*at != u' ')
            continue;
        if (at != word)
            words.emplace_back(word, at);
        word = at + 1;
    }
    if (word != end)
        words.emplace_back(word, end);
    return words;
}

// The text escaped for HTML, a line end written "\r\n" read "\n".
void confluenceAppendEscaped(QString &out, QStringView text)
{
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype at = 0; at < n; ++at) {
        QStringView with;
        switch (text[at].unicode()) {
        case u'&':
            with = u"&amp;";
            break;
        case u'<':
            with = u"&lt;";
            break;
        case u'>':
            with = u"&gt;";
            break;
        case u'"':
            with = u"&quot;";
            break;
        case u'\r':
            if (at + 1 < n && text[at + 1] == u'\n')
                break; // the "\r" dropped
            continue;
        default:
            continue;
        }
        out += text.sliced(from, at - from);
        out += with;
        from = at + 1;
    }
    out += text.sliced(from);
}

// Words joined by single spaces, escaped.
void confluenceAppendWords(QString &out, const std::vector<QStringView> &words, std::size_t begin, std::size_t end)
{
    for (std::size_t k = begin; k < end; ++k) {
        if (k > begin)
            out += u' ';
        confluenceAppendEscaped(out, words[k]);
    }
}

// A changed block's words, kept, removed (<del>) and added (<ins>), each
// run written once, appended to `out`.
void confluenceAppendWordChanges(QString &out, QStringView from, QStringView to)
{
    const std::vector<QStringView> old = confluenceWords(from);
    const std::vector<QStringView> now = confluenceWords(to);
    const auto edits = confluenceScript(old, now, ConfluenceVersionDiff::editCap);
    if (!edits) {
        out += u"<del>";
        confluenceAppendWords(out, old, 0, old.size());
        out += u"</del> <ins>";
        confluenceAppendWords(out, now, 0, now.size());
        out += u"</ins>";
        return;
    }
    // A run stands in one list: kept and removed words in the old one,
    // added words in the new one, each [begin, end).
    struct Run {
        std::size_t begin = 0, end = 0;
        bool empty() const { return begin == end; }
        void take(std::size_t at)
        {
            if (begin == end)
                begin = at;
            end = at + 1;
        }
    };
    const qsizetype start = out.size();
    Run same, removed, added;
    const auto part = [&] {
        if (out.size() > start)
            out += u' ';
    };
    const auto flush = [&] {
        if (!removed.empty()) {
            part();
            out += u"<del>";
            confluenceAppendWords(out, old, removed.begin, removed.end);
            out += u"</del>";
        }
        if (!added.empty()) {
            part();
            out += u"<ins>";
            confluenceAppendWords(out, now, added.begin, added.end);
            out += u"</ins>";
        }
        removed = added = Run{};
    };
    const auto flushSame = [&] {
        if (!same.empty()) {
            part();
            confluenceAppendWords(out, old, same.begin, same.end);
            same = Run{};
        }
    };
    const QStringView *const oldWords = old.data();
    const QStringView *const newWords = now.data();
    confluencePairs(old, now, *edits, [&](const QStringView *a, const QStringView *b) {
        if (a && b && *a == *b) {
            flush();
            same.take(std::size_t(a - oldWords));
            return;
        }
        flushSame();
        if (a)
            removed.take(std::size_t(a - oldWords));
        if (b)
            added.take(std::size_t(b - newWords));
    });
    flushSame();
    flush();
}

} // namespace

QString ConfluenceVersionDiff::words(const QString &from, const QString &to)
{
    QString out;
    out.reserve(from.size() + to.size() + 32);
    confluenceAppendWordChanges(out, from, to);
    return out;
}

namespace {

// The changes between two pages: the blocks are read where they stand in
// the pages while they are compared; the changes kept are copies.
template <typename C>
std::optional<QList<ConfluenceVersionDiff::Change>> confluenceChanges(ConfluenceDiffView<C> from, ConfluenceDiffView<C> to)
{
    using Diff = ConfluenceVersionDiff;
    ConfluenceBlockList<C> a, b;
    confluenceBlocks(from, a);
    confluenceBlocks(to, b);
    const auto edits = confluenceScript(a.texts, b.texts, Diff::editCap);
    if (!edits)
        return std::nullopt;
    QList<Diff::Change> changes;
    const auto own = [](ConfluenceDiffView<C> text) { return ConfluenceDiffForm<C>::text(text); };
    confluencePairs(a.texts, b.texts, *edits, [&](const ConfluenceDiffView<C> *first, const ConfluenceDiffView<C> *second) {
        if (first && !second)
            changes.append(Diff::Removed{own(*first)});
        else if (!first && second)
            changes.append(Diff::Added{own(*second)});
        else if (first && second && *first != *second)
            changes.append(Diff::Changed{own(*first), own(*second)});
    });
    return changes;
}

} // namespace

ConfluenceVersionDiff::ConfluenceVersionDiff(const QString &from, const QString &to)
{
    auto changes = confluenceChanges(ConfluenceDiffForm<char16_t>::view(from), ConfluenceDiffForm<char16_t>::view(to));
    m_available = changes.has_value();
    if (changes)
        m_changes = std::move(*changes);
}

ConfluenceVersionDiff ConfluenceVersionDiff::fromUtf8(QByteArrayView from, QByteArrayView to)
{
    // Bytes that are not UTF-8 read as their UTF-16 form reads them (with
    // replacement characters, which may make two different byte runs equal).
    if (!from.isValidUtf8() || !to.isValidUtf8())
        return ConfluenceVersionDiff(QString::fromUtf8(from), QString::fromUtf8(to));
    // A page's own byte order mark is no character of it, as QString::fromUtf8 reads it.
    const auto page = [](QByteArrayView bytes) {
        if (bytes.startsWith(ConfluenceDiffForm<char>::byteOrderMark))
            bytes = bytes.sliced(qsizetype(ConfluenceDiffForm<char>::byteOrderMark.size()));
        return std::string_view(bytes.data(), std::size_t(bytes.size()));
    };
    ConfluenceVersionDiff diff;
    auto changes = confluenceChanges(page(from), page(to));
    diff.m_available = changes.has_value();
    if (changes)
        diff.m_changes = std::move(*changes);
    return diff;
}

qsizetype ConfluenceVersionDiff::changedCount() const
{
    return std::count_if(m_changes.cbegin(), m_changes.cend(), [](const Change &c) { return std::holds_alternative<Changed>(c); });
}

qsizetype ConfluenceVersionDiff::addedCount() const
{
    return std::count_if(m_changes.cbegin(), m_changes.cend(), [](const Change &c) { return std::holds_alternative<Added>(c); });
}

qsizetype ConfluenceVersionDiff::removedCount() const
{
    return std::count_if(m_changes.cbegin(), m_changes.cend(), [](const Change &c) { return std::holds_alternative<Removed>(c); });
}

QString ConfluenceVersionDiff::counts() const
{
    if (!m_available)
        return u"Changes not available"_s;
    QStringList phrases;
    const std::pair<qsizetype, const char16_t *> each[] = {
        {changedCount(), u"changed"}, {addedCount(), u"added"}, {removedCount(), u"removed"}};
    for (const auto &[count, word] : each) {
        if (count >= 1)
            phrases.append(QString::number(count) + u' ' + QString::fromUtf16(word));
    }
    return phrases.isEmpty() ? u"No text changed"_s : phrases.join(u", "_s);
}

QString ConfluenceVersionDiff::html(qint64 version) const
{
    QString out = u"<h3>Changes in v"_s + QString::number(version) + u"</h3>"_s;
    if (!m_available) {
        out += u"\n<p>Changes not available: the versions differ in too many places to compare.</p>"_s;
        return out;
    }
    // Written into one text, given room for the changes and their marks at
    // once (room not written to costs nothing).
    qsizetype room = out.size() + 128;
    for (const Change &change : m_changes)
        std::visit([&](const auto &c) {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Changed>)
                room += 2 * (c.from.size() + c.to.size()) + 64;
            else
                room += 2 * c.text.size() + 32;
        }, change);
    out.reserve(room);
    const qsizetype changed = changedCount();
    out += u"\n<p>"_s + QString::number(changed) + (changed == 1 ? u" block"_s : u" blocks"_s) + u" changed, "_s
           + QString::number(addedCount()) + u" added, "_s + QString::number(removedCount()) + u" removed</p>"_s;
    for (const Change &change : m_changes) {
        if (const auto *c = std::get_if<Changed>(&change)) {
            out += u"\n<p>";
            confluenceAppendWordChanges(out, c->from, c->to);
            out += u"</p>";
        } else if (const auto *a = std::get_if<Added>(&change)) {
            out += u"\n<p><ins>";
            confluenceAppendEscaped(out, a->text);
            out += u"</ins></p>";
        } else if (const auto *r = std::get_if<Removed>(&change)) {
            out += u"\n<p><del>";
            confluenceAppendEscaped(out, r->text);
            out += u"</del></p>";
        }
    }
    return out;
}

// ---------------------------------------------------------------- due dates

qint64 ConfluenceDue::daysLate(const QDateTime &due, const QDateTime &now, const QTimeZone &local)
{
    const QDate dueDay = due.toUTC().date();
    const QDate today = now.toTimeZone(local).date();
    if (!dueDay.isValid() || !today.isValid())
        return 0;
    return std::max<qint64>(0, dueDay.daysTo(today));
}

QString ConfluenceDue::day(const QDateTime &due)
{
    return DateText::formatter(u"EEE d MMM"_s, QTimeZone::utc()).string(due);
}

QString ConfluenceDue::words(const QDateTime &due, const QDateTime &now, const QTimeZone &local)
{
    const qint64 late = daysLate(due, now, local);
    if (late > 0)
        return u"Overdue "_s + QString::number(late) + (late == 1 ? u" day"_s : u" days"_s);
    if (due.toUTC().date() == now.toTimeZone(local).date())
        return u"Due today"_s;
    return u"Due "_s + day(due);
}

QString ConfluenceDue::fact(const QDateTime &due, const QDateTime &now, const QTimeZone &local)
{
    const qint64 late = daysLate(due, now, local);
    if (late < 1)
        return day(due);
    return day(due) + u", "_s + QString::number(late) + (late == 1 ? u" day"_s : u" days"_s) + u" overdue"_s;
}
