#include "Services/Confluence/ConfluenceVersionDiff.h"

#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the difference

namespace {

class ConfluenceMyers {
public:
    // The texts as numbers, equal texts alike, so each comparison is one. A
    // text found on one side only can never be kept: it is marked removed or
    // inserted at once and the search runs on the texts both sides share.
    // The texts are read as views: none is copied or hashed twice. A short
    // list (a block's words) is numbered by looking through the texts seen,
    // without a hash table to build.
    template <typename List>
    ConfluenceMyers(const List &a, const List &b, ConfluenceVersionDiff::Script &out) : m_out(out)
    {
        const bool few = a.size() + b.size() <= 48;
        QHash<QStringView, int> ids;
        std::vector<QStringView> seenTexts;
        if (!few)
            ids.reserve(qsizetype(a.size() + b.size()));
        std::vector<int> inA, inB;
        const auto number = [&](QStringView text, std::vector<int> &seen) {
            int id = -1;
            if (few) {
                const auto found = std::find(seenTexts.cbegin(), seenTexts.cend(), text);
                if (found != seenTexts.cend()) {
                    id = int(found - seenTexts.cbegin());
                } else {
                    id = int(seenTexts.size());
                    seenTexts.push_back(text);
                }
            } else {
                auto found = ids.constFind(text);
                if (found == ids.cend())
                    found = ids.insert(text, int(ids.size()));
                id = *found;
            }
            if (std::size_t(id) == inA.size()) {
                inA.push_back(0);
                inB.push_back(0);
            }
            seen[std::size_t(id)] = 1;
            return id;
        };
        std::vector<int> allA, allB;
        allA.reserve(std::size_t(a.size()));
        for (const auto &text : a)
            allA.push_back(number(text, inA));
        allB.reserve(std::size_t(b.size()));
        for (const auto &text : b)
            allB.push_back(number(text, inB));
        for (std::size_t i = 0; i < allA.size(); ++i) {
            if (inB[std::size_t(allA[i])]) {
                m_a.push_back(allA[i]);
                m_aAt.push_back(i);
            } else {
                m_out.removed[i] = true;
                ++m_unmatched;
            }
        }
        for (std::size_t j = 0; j < allB.size(); ++j) {
            if (inA[std::size_t(allB[j])]) {
                m_b.push_back(allB[j]);
                m_bAt.push_back(j);
            } else {
                m_out.inserted[j] = true;
                ++m_unmatched;
            }
        }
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
    std::vector<std::size_t> m_aAt;
    std::vector<std::size_t> m_bAt;
    qsizetype m_unmatched = 0;
    ConfluenceVersionDiff::Script &m_out;
};

QString confluenceEscaped(QString text)
{
    // Most words need nothing: the text is given back without a pass per mark.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\r';
    });
    if (plain)
        return text;
    text.replace(u"&"_s, u"&amp;"_s);
    text.replace(u"<"_s, u"&lt;"_s);
    text.replace(u">"_s, u"&gt;"_s);
    text.replace(u"\""_s, u"&quot;"_s);
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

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

char16_t confluenceLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether `text` at `at` spells `word` (lower-case ASCII), in any case.
bool confluenceSpells(QStringView text, qsizetype at, QStringView word)
{
    if (at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (confluenceLower(text[at + i].unicode()) != word[i].unicode())
            return false;
    return true;
}

// The page without its list items' start tags ("<li" up to the next ">").
qsizetype confluenceItemStart(const QString &html, qsizetype from)
{
    // From each "<" (a fast search), whether "li" in any case follows.
    for (qsizetype at = html.indexOf(u'<', from); at >= 0; at = html.indexOf(u'<', at + 1))
        if (confluenceSpells(html, at, u"<li"))
            return at;
    return -1;
}

QString confluenceWithoutItemStarts(const QString &html)
{
    qsizetype at = confluenceItemStart(html, 0);
    if (at < 0)
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (; at >= 0; at = confluenceItemStart(html, at)) {
        const qsizetype close = html.indexOf(u'>', at + 3);
        if (close < 0)
            break;
        out += QStringView(html).sliced(from, at - from);
        from = at = close + 1;
    }
    out += QStringView(html).sliced(from);
    return out;
}

// The length of the block-ending tag at `at` ("</p>", "</h1>" ... "</h6>",
// "</li>", "</tr>", "</pre>", "</blockquote>", any case), or 0.
qsizetype confluenceBlockEnd(QStringView text, qsizetype at)
{
    static constexpr QStringView ends[] = {u"</p>", u"</li>", u"</tr>", u"</pre>", u"</blockquote>"};
    for (QStringView end : ends)
        if (confluenceSpells(text, at, end))
            return end.size();
    if (confluenceSpells(text, at, u"</h") && at + 4 < text.size() && text[at + 3] >= u'1' && text[at + 3] <= u'6'
        && text[at + 4] == u'>')
        return 5;
    return 0;
}

// A piece with no entity, no cell mark, no link and no image, as its block:
// its tags read as spaces, the whitespace simplified, in one pass. None for
// any other piece (the plain-text rules read it).
bool confluenceIsPlain(QStringView piece)
{
    // One pass for the four marks.
    const qsizetype n = piece.size();
    for (qsizetype at = 0; at < n; ++at) {
        const char16_t c = piece[at].unicode();
        if (c == u'&' || c == u'|')
            return false;
        if (c != u'<')
            continue;
        const QStringView rest = piece.sliced(at + 1);
        for (QStringView name : {QStringView(u"a"), QStringView(u"img")}) {
            if (rest.size() > name.size() && rest.first(name.size()).compare(name, Qt::CaseInsensitive) == 0
                && rest.at(name.size()).isSpace())
                return false;
        }
    }
    return true;
}

std::optional<QString> confluencePlainBlock(QStringView piece)
{
    if (!confluenceIsPlain(piece))
        return std::nullopt;
    QString out(piece.size(), Qt::Uninitialized);
    QChar *write = out.data();
    QChar *const begin = write;
    bool space = false; // whitespace seen since the last character written
    const qsizetype n = piece.size();
    for (qsizetype at = 0; at < n; ++at) {
        QChar c = piece[at];
        if (c == u'<') {
            // "<" then at least one character up to the next ">" is a tag;
            // "<>" and a "<" never closed stay as they stand.
            const qsizetype close = piece.indexOf(u'>', at + 1);
            if (close > at + 1) {
                space = true;
                at = close;
                continue;
            }
            if (close < 0) {
                for (; at < n; ++at) {
                    c = piece[at];
                    if (c.isSpace()) {
                        space = true;
                        continue;
                    }
                    if (space && write != begin)
                        *write++ = u' ';
                    space = false;
                    *write++ = c;
                }
                break;
            }
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && write != begin)
            *write++ = u' ';
        space = false;
        *write++ = c;
    }
    out.truncate(write - begin);
    return out;
}

// Where a plain piece's block stands in it unchanged: the piece's words in
// one run, single spaces apart, with only tags and white space around them
// ("<p>ship it</p>"). None when its block is made of more than one run or
// its white space changes; the whole piece read by confluencePlainBlock
// then gives its block.
std::optional<QStringView> confluenceBlockInPlace(QStringView piece)
{
    qsizetype begin = 0, end = piece.size();
    for (;;) {
        while (begin < end && piece[begin].isSpace())
            ++begin;
        if (begin == end || piece[begin] != u'<')
            break;
        const qsizetype close = piece.indexOf(u'>', begin + 1);
        if (close <= begin + 1)
            return std::nullopt;
        begin = close + 1;
    }
    for (;;) {
        while (end > begin && piece[end - 1].isSpace())
            --end;
        if (end == begin || piece[end - 1] != u'>')
            break;
        const qsizetype open = piece.lastIndexOf(u'<', end - 1);
        if (open < begin || open + 1 >= end - 1 || piece.indexOf(u'>', open + 1) != end - 1)
            return std::nullopt;
        end = open;
    }
    const QStringView run = piece.sliced(begin, end - begin);
    for (qsizetype at = 0; at < run.size(); ++at) {
        const QChar c = run[at];
        if (c == u'<' || (c.isSpace() && (c != u' ' || run[at + 1].isSpace())))
            return std::nullopt;
    }
    return run;
}

// The blocks of a page. With `inPlace`, a block that stands unchanged in
// the page is a string over the page's own characters, not a copy: the
// blocks must then not outlive `html`.
QStringList confluenceBlocks(const QString &html, bool inPlace)
{
    // One pass over the page: a table cell's end reads " | ", and a block
    // ends after its closing tag (or at a record separator in the text).
    // A page is mostly blocks of plain words: only the pieces with markup
    // left are read through the slower plain-text rules.
    static const QRegularExpression trailingCell(u"\\s*\\|\\s*$"_s);
    const QString text = confluenceWithoutItemStarts(html);
    const QStringView view(text);
    // Only over the page itself: a page without its items' start tags is a
    // string that ends with this call.
    inPlace = inPlace && text.constData() == html.constData();
    QStringList out;
    // A block's text gathered from its pieces; most blocks are one piece,
    // read where it stands in the page without a copy.
    QString piece;
    const auto endPiece = [&](QStringView tail) {
        QStringView whole = tail;
        if (!piece.isEmpty()) {
            piece += tail;
            whole = piece;
        } else if (inPlace && confluenceIsPlain(whole)) {
            if (const std::optional<QStringView> block = confluenceBlockInPlace(whole)) {
                if (!block->isEmpty())
                    out.append(QString::fromRawData(block->data(), block->size()));
                return;
            }
        }
        if (auto plainBlock = confluencePlainBlock(whole)) {
            if (!plainBlock->isEmpty())
                out.append(std::move(*plainBlock));
        } else {
            QString plain = confluencePlainText(whole.toString());
            if (plain.contains(u'|'))
                plain.remove(trailingCell);
            QString block = std::move(plain).simplified();
            if (!block.isEmpty())
                out.append(std::move(block));
        }
        piece.resize(0);
    };
    qsizetype from = 0;
    for (qsizetype at = 0; at < view.size(); ++at) {
        const char16_t c = view[at].unicode();
        if (c == 0x1E) {
            endPiece(view.sliced(from, at - from));
            from = at + 1;
            continue;
        }
        if (c != u'<' || at + 1 >= view.size() || view[at + 1] != u'/')
            continue;
        if (confluenceSpells(view, at, u"</td>") || confluenceSpells(view, at, u"</th>")) {
            piece += view.sliced(from, at - from);
            piece += u" | "_s;
            from = at + 5;
            at += 4;
        } else if (const qsizetype length = confluenceBlockEnd(view, at)) {
            endPiece(view.sliced(from, at + length - from));
            from = at + length;
            at += length - 1;
        }
    }
    endPiece(view.sliced(from));
    return out;
}

} // namespace

QStringList ConfluenceVersionDiff::blocks(const QString &html)
{
    return confluenceBlocks(html, false);
}

namespace {

// The words of a block: its runs between single spaces, as views.
std::vector<QStringView> confluenceWords(QStringView text)
{
    std::vector<QStringView> words;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype space = text.indexOf(u' ', at);
        const qsizetype end = space < 0 ? text.size() : space;
        if (end > at)
            words.push_back(text.sliced(at, end - at));
        at = end + 1;
    }
    return words;
}

void confluenceAppendEscaped(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
}

// Words joined by single spaces, escaped; a line end written "\r\n" in a
// word reads "\n", as the escaping of the joined text has it.
void confluenceAppendWords(QString &out, const std::vector<QStringView> &words, std::size_t begin, std::size_t end)
{
    QString joined;
    for (std::size_t k = begin; k < end; ++k) {
        if (k > begin)
            joined += u' ';
        joined += words[k];
    }
    if (joined.contains(u'\r'))
        joined.replace(u"\r\n"_s, u"\n"_s);
    confluenceAppendEscaped(out, joined);
}

} // namespace

QString ConfluenceVersionDiff::words(const QString &from, const QString &to)
{
    const std::vector<QStringView> old = confluenceWords(from);
    const std::vector<QStringView> now = confluenceWords(to);
    QString out;
    out.reserve(from.size() + to.size() + 32);
    const auto edits = confluenceScript(old, now, editCap);
    if (!edits) {
        out += u"<del>"_s;
        confluenceAppendWords(out, old, 0, old.size());
        out += u"</del> <ins>"_s;
        confluenceAppendWords(out, now, 0, now.size());
        out += u"</ins>"_s;
        return out;
    }
    // Runs of kept, removed and added words, each run written once.
    std::vector<QStringView> same, removed, added;
    const auto part = [&] {
        if (!out.isEmpty())
            out += u' ';
    };
    const auto flush = [&] {
        if (!removed.empty()) {
            part();
            out += u"<del>"_s;
            confluenceAppendWords(out, removed, 0, removed.size());
            out += u"</del>"_s;
        }
        if (!added.empty()) {
            part();
            out += u"<ins>"_s;
            confluenceAppendWords(out, added, 0, added.size());
            out += u"</ins>"_s;
        }
        removed.clear();
        added.clear();
    };
    const auto flushSame = [&] {
        if (!same.empty()) {
            part();
            confluenceAppendWords(out, same, 0, same.size());
            same.clear();
        }
    };
    confluencePairs(old, now, *edits, [&](const QStringView *a, const QStringView *b) {
        if (a && b && *a == *b) {
            flush();
            same.push_back(*a);
            return;
        }
        flushSame();
        if (a)
            removed.push_back(*a);
        if (b)
            added.push_back(*b);
    });
    flushSame();
    flush();
    return out;
}

ConfluenceVersionDiff::ConfluenceVersionDiff(const QString &from, const QString &to)
{
    // The blocks stand in the two versions' own characters while they are
    // compared; the changes kept are copies.
    const QStringList a = confluenceBlocks(from, true);
    const QStringList b = confluenceBlocks(to, true);
    const auto edits = confluenceScript(a, b, editCap);
    if (!edits) {
        m_available = false;
        return;
    }
    const auto own = [](const QString &text) { return QString(text.constData(), text.size()); };
    confluencePairs(a, b, *edits, [&](const QString *first, const QString *second) {
        if (first && !second)
            m_changes.append(Removed{own(*first)});
        else if (!first && second)
            m_changes.append(Added{own(*second)});
        else if (first && second && *first != *second)
            m_changes.append(Changed{own(*first), own(*second)});
    });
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
    QStringList lines{u"<h3>Changes in v"_s + QString::number(version) + u"</h3>"_s};
    if (!m_available) {
        lines.append(u"<p>Changes not available: the versions differ in too many places to compare.</p>"_s);
        return lines.join(u'\n');
    }
    const qsizetype changed = changedCount();
    lines.append(u"<p>"_s + QString::number(changed) + (changed == 1 ? u" block"_s : u" blocks"_s) + u" changed, "_s
                 + QString::number(addedCount()) + u" added, "_s + QString::number(removedCount()) + u" removed</p>"_s);
    for (const Change &change : m_changes) {
        if (const auto *c = std::get_if<Changed>(&change))
            lines.append(u"<p>"_s + words(c->from, c->to) + u"</p>"_s);
        else if (const auto *a = std::get_if<Added>(&change))
            lines.append(u"<p><ins>"_s + confluenceEscaped(a->text) + u"</ins></p>"_s);
        else if (const auto *r = std::get_if<Removed>(&change))
            lines.append(u"<p><del>"_s + confluenceEscaped(r->text) + u"</del></p>"_s);
    }
    return lines.join(u'\n');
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
