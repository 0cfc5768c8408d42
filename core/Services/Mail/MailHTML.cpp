/*
 * Rewrites the HTML of a mail by cutting active content out of the text, without building a
 * document tree. Four passes run in a row, each scanning the whole output of the one before: whole
 * elements, leftover tags, event handler attributes, then script addresses. The passes share one
 * pattern: `at` is the scan position, `copied` is the end of the input already dealt with, and a
 * match copies the text between `copied` and its start before moving both past it. Text that
 * matches no rule comes out unchanged.
 */
#include "Services/Mail/MailHTML.h"

#include <QtCore/QStringList>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool mailHTMLIsSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == 0x0B || u == u'\f' || u == u'\r';
}

bool mailHTMLIsWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool mailHTMLStartsWith(QStringView text, qsizetype at, QStringView word)
{
    return at + word.size() <= text.size() && text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The next position of a character at or after a point, remembered so that
// a scan moving forward searches each stretch of text once.
class MailHTMLNext {
public:
    // Positions passed to at() must not go backwards. A remembered hit is returned for as long as
    // it is not before `from`, so a smaller `from` could miss a nearer one, and a failed search is
    // final.
    MailHTMLNext(QStringView text, QChar wanted) : m_text(text), m_wanted(wanted) {}
    // -1 when there is none at or after `from`.
    qsizetype at(qsizetype from)
    {
        if (m_none)
            return -1;
        // The initial -1 is below any valid position, so the first call always searches.
        if (m_found >= from)
            return m_found;
        m_found = m_text.indexOf(m_wanted, from);
        if (m_found < 0)
            m_none = true;
        return m_found;
    }

private:
    QStringView m_text;
    QChar m_wanted;
    qsizetype m_found = -1;
    bool m_none = false;
};

// The name among `names` that stands at `at` and ends at a word boundary.
std::optional<QString> mailHTMLName(QStringView text, qsizetype at, const QStringList &names)
{
    for (const QString &name : names) {
        if (!mailHTMLStartsWith(text, at, name))
            continue;
        const qsizetype after = at + name.size();
        // The boundary keeps "form" from matching "formula" and "frame" from matching "frameset",
        // so the order of the names does not matter. The end of the text counts as a boundary.
        if (after >= text.size() || !mailHTMLIsWord(text.at(after)))
            return name;
    }
    return std::nullopt;
}

// Rule 1: <name ...> through the first </name ...> after it, for the five
// elements; an element never closed stays for rule 2.
QString mailHTMLWithoutElements(const QString &html)
{
    static const QStringList names{u"script"_s, u"iframe"_s, u"object"_s, u"frameset"_s, u"applet"_s};
    const QStringView text(html);
    MailHTMLNext gt(text, u'>');
    // Per element: where its next closing tag starts and ends, or none at all.
    struct Closing {
        qsizetype start = -1;
        qsizetype end = -1;
        bool none = false;
    };
    // The cache spares a new search from each opening tag. It relies on `from` growing from call
    // to call: once an element has no closing tag, there is none further on either.
    std::array<Closing, 5> closings{};
    const auto closingAfter = [&](int index, qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        Closing &c = closings[size_t(index)];
        if (c.none)
            return std::nullopt;
        // A closing tag found earlier but still ahead serves this opening tag too, so several
        // openers in a row cost one search.
        if (c.start >= from)
            return std::pair{c.start, c.end};
        const QString opener = u"</"_s + names[index];
        qsizetype search = from;
        for (;;) {
            const qsizetype found = text.indexOf(opener, search, Qt::CaseInsensitive);
            if (found < 0) {
                c.none = true;
                return std::nullopt;
            }
            qsizetype after = found + opener.size();
            while (after < text.size() && mailHTMLIsSpace(text.at(after)))
                ++after;
            if (after < text.size() && text.at(after) == u'>') {
                c.start = found;
                c.end = after + 1;
                return std::pair{c.start, c.end};
            }
            // This was no complete closing tag, so the search resumes one character further on.
            search = found + 1;
        }
    };

    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0)
            break;
        const std::optional<QString> name = mailHTMLName(text, open + 1, names);
        if (!name) {
            at = open + 1;
            continue;
        }
        const qsizetype tagEnd = gt.at(open + 1 + name->size());
        if (tagEnd < 0)
            break; // no later tag can close either
        // In "a<script>x</script>b" the opening tag ends at 8, the search starts at 9 and finds
        // the closing tag from 10 to 19. The output is "a", then the copy resumes at "b".
        const auto closing = closingAfter(int(names.indexOf(*name)), tagEnd + 1);
        if (!closing) {
            // Moving past this "<" alone, not the whole tag, lets the scan still find other
            // elements behind it.
            at = open + 1;
            continue;
        }
        out += text.mid(copied, open - copied);
        copied = closing->second;
        at = closing->second;
    }
    out += text.mid(copied);
    return out;
}

// Rule 2: every remaining opening or closing tag of these elements.
QString mailHTMLWithoutTags(const QString &html)
{
    static const QStringList names{u"script"_s, u"iframe"_s, u"object"_s, u"frameset"_s, u"frame"_s,
                                   u"applet"_s, u"embed"_s,  u"form"_s,   u"base"_s,     u"meta"_s};
    const QStringView text(html);
    MailHTMLNext gt(text, u'>');
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0)
            break;
        qsizetype nameAt = open + 1;
        if (nameAt < text.size() && text.at(nameAt) == u'/')
            ++nameAt;
        const std::optional<QString> name = mailHTMLName(text, nameAt, names);
        if (!name) {
            at = open + 1;
            continue;
        }
        const qsizetype tagEnd = gt.at(nameAt + name->size());
        // With no ">" left in the text, no later tag can be complete, so the scan can end here.
        if (tagEnd < 0)
            break;
        out += text.mid(copied, open - copied);
        copied = tagEnd + 1;
        at = tagEnd + 1;
    }
    out += text.mid(copied);
    return out;
}

// The end of an attribute value at `at`: a quoted value through its closing
// quote, else a run of characters other than white space and ">".
qsizetype mailHTMLValueEnd(QStringView text, qsizetype at, MailHTMLNext &dq, MailHTMLNext &sq)
{
    if (at >= text.size())
        return -1;
    const QChar c = text.at(at);
    if (c == u'"' || c == u'\'') {
        const qsizetype close = (c == u'"' ? dq : sq).at(at + 1);
        if (close >= 0)
            return close + 1;
    }
    qsizetype end = at;
    while (end < text.size() && !mailHTMLIsSpace(text.at(end)) && text.at(end) != u'>')
        ++end;
    return end > at ? end : -1;
}

// Rule 3: white space, on<letters>, "=", a value.
QString mailHTMLWithoutHandlers(const QString &html)
{
    const QStringView text(html);
    MailHTMLNext dq(text, u'"');
    MailHTMLNext sq(text, u'\'');
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!mailHTMLIsSpace(text.at(at))) {
            ++at;
            continue;
        }
        // The white space before the attribute is cut along with it, so removing the handler from
        // "<a onclick=f() href=x>" leaves "<a href=x>" with a single space.
        const qsizetype start = at;
        while (at < text.size() && mailHTMLIsSpace(text.at(at)))
            ++at;
        // On this and the later mismatches `at` already stands past the white space, so the loop
        // moves forward and tries again at the next gap.
        if (!mailHTMLStartsWith(text, at, u"on"))
            continue;
        qsizetype p = at + 2;
        const qsizetype letters = p;
        while (p < text.size() && text.at(p).toLower() >= u'a' && text.at(p).toLower() <= u'z')
            ++p;
        // At least one letter must follow, so a bare "on=" is no handler.
        if (p == letters)
            continue;
        while (p < text.size() && mailHTMLIsSpace(text.at(p)))
            ++p;
        if (p >= text.size() || text.at(p) != u'=')
            continue;
        ++p;
        while (p < text.size() && mailHTMLIsSpace(text.at(p)))
            ++p;
        const qsizetype end = mailHTMLValueEnd(text, p, dq, sq);
        if (end < 0)
            continue;
        out += text.mid(copied, start - copied);
        copied = end;
        // Stopping right after the value leaves the next white space unread, so a second handler
        // directly behind is matched as well.
        at = end;
    }
    out += text.mid(copied);
    return out;
}

// Rule 4: a script address in href, src, action, formaction or xlink:href.
QString mailHTMLWithoutScriptLinks(const QString &html)
{
    static const QStringList names{u"href"_s, u"src"_s, u"action"_s, u"formaction"_s, u"xlink:href"_s};
    const QStringView text(html);
    MailHTMLNext dq(text, u'"');
    MailHTMLNext sq(text, u'\'');
    // Returns the position after the scheme, 11 or 9 characters on, or -1 when neither stands at
    // p. Case is ignored.
    const auto scheme = [&](qsizetype p) -> qsizetype {
        if (mailHTMLStartsWith(text, p, u"javascript:"))
            return p + 11;
        if (mailHTMLStartsWith(text, p, u"vbscript:"))
            return p + 9;
        return -1;
    };
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        // Names are tried only at the start of a word, so "formaction" is matched whole and not as
        // the "action" inside it.
        const bool boundary = mailHTMLIsWord(text.at(at)) && (at == 0 || !mailHTMLIsWord(text.at(at - 1)));
        if (!boundary) {
            ++at;
            continue;
        }
        QString matched;
        for (const QString &name : names) {
            if (mailHTMLStartsWith(text, at, name)) {
                // Taken from the text rather than the list, so the attribute keeps its spelling:
                // HREF stays HREF in the output.
                matched = text.mid(at, name.size()).toString();
                break;
            }
        }
        if (matched.isEmpty()) {
            ++at;
            continue;
        }
        qsizetype p = at + matched.size();
        while (p < text.size() && mailHTMLIsSpace(text.at(p)))
            ++p;
        // Requiring "=" here also rejects longer names that merely begin with a listed one, such
        // as "srcset".
        if (p >= text.size() || text.at(p) != u'=') {
            ++at;
            continue;
        }
        ++p;
        while (p < text.size() && mailHTMLIsSpace(text.at(p)))
            ++p;
        qsizetype end = -1;
        if (p < text.size() && (text.at(p) == u'"' || text.at(p) == u'\'')) {
            // White space between the quote and the scheme is skipped before the test, so href="
            // javascript:f()" is matched too.
            qsizetype q = p + 1;
            while (q < text.size() && mailHTMLIsSpace(text.at(q)))
                ++q;
            if (scheme(q) >= 0) {
                const qsizetype close = (text.at(p) == u'"' ? dq : sq).at(q);
                if (close >= 0)
                    end = close + 1;
            }
        } else if (const qsizetype rest = scheme(p); rest >= 0) {
            end = rest;
            while (end < text.size() && !mailHTMLIsSpace(text.at(end)) && text.at(end) != u'>')
                ++end;
        }
        if (end < 0) {
            ++at;
            continue;
        }
        out += text.mid(copied, at - copied);
        // The attribute stays with "#" as its value, so the element keeps its form while the
        // address is gone.
        out += matched + u"=\"#\""_s;
        copied = end;
        at = end;
    }
    out += text.mid(copied);
    return out;
}

} // namespace

QString MailHTML::rewritten(const QString &html)
{
    // The calls run from the inside out. Whole elements must go before single tags: with its tags
    // already removed, a script's source would be left behind as visible text.
    return mailHTMLWithoutScriptLinks(mailHTMLWithoutHandlers(mailHTMLWithoutTags(mailHTMLWithoutElements(html))));
}
