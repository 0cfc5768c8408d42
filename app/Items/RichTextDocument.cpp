#include "Items/RichTextDocument.h"

#include "Connectors/PageNavigation.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>

namespace RichTextDocument {

namespace {

// Qt's rich text reads a subset of CSS; these lines are what it honours of
// the item style (dark ground, accent links, code and quotes set apart).
const char *const styleSheet =
    "body { color: #dbdbdb; }\n"
    "a { color: #4a90ff; text-decoration: none; }\n"
    "h1, h2, h3, h4, h5, h6 { color: #ebebeb; font-weight: 600; }\n"
    "h1 { font-size: 17px; } h2 { font-size: 15px; } h3 { font-size: 14px; } h4, h5, h6 { font-size: 13px; }\n"
    "code, tt, kbd, pre { font-family: monospace; font-size: 12px; }\n"
    "code, tt, kbd { background-color: #2a2a2c; }\n"
    "pre { background-color: #1b1b1d; }\n"
    "blockquote { color: #9a9a9a; }\n"
    "th { color: #ebebeb; font-weight: 600; }\n"
    ".quenlark-alt { background-color: #242426; color: #8a8a8a; font-size: 12px; }\n"
    "ins { color: #33d678; text-decoration: none; }\n"
    "del { color: #ff5c4d; }";

const QSet<QString> &keptTags()
{
    static const QSet<QString> tags{
        QStringLiteral("p"), QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("b"),
        QStringLiteral("strong"), QStringLiteral("i"), QStringLiteral("em"), QStringLiteral("u"),
        QStringLiteral("s"), QStringLiteral("strike"), QStringLiteral("del"), QStringLiteral("ins"),
        QStringLiteral("code"), QStringLiteral("pre"), QStringLiteral("tt"), QStringLiteral("kbd"),
        QStringLiteral("samp"), QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
        QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("blockquote"),
        QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("table"), QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("tr"), QStringLiteral("th"),
        QStringLiteral("td"), QStringLiteral("caption"), QStringLiteral("sub"), QStringLiteral("sup"),
        QStringLiteral("span"), QStringLiteral("div"), QStringLiteral("details"), QStringLiteral("summary"),
        QStringLiteral("small"), QStringLiteral("big"), QStringLiteral("mark"), QStringLiteral("abbr"),
        QStringLiteral("cite"), QStringLiteral("q"), QStringLiteral("center")};
    return tags;
}

// Dropped together with everything inside them.
const QSet<QString> &droppedTags()
{
    static const QSet<QString> tags{
        QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("iframe"), QStringLiteral("frame"),
        QStringLiteral("frameset"), QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("applet"),
        QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("form"), QStringLiteral("template"),
        QStringLiteral("noscript"), QStringLiteral("textarea"), QStringLiteral("select"), QStringLiteral("svg"),
        QStringLiteral("math"), QStringLiteral("head"), QStringLiteral("title"), QStringLiteral("canvas")};
    return tags;
}

const QSet<QString> &voidTags()
{
    static const QSet<QString> tags{QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"),
                                    QStringLiteral("input"), QStringLiteral("meta"), QStringLiteral("link"),
                                    QStringLiteral("wbr"), QStringLiteral("col"), QStringLiteral("area"),
                                    QStringLiteral("base"), QStringLiteral("source"), QStringLiteral("track"),
                                    QStringLiteral("param"), QStringLiteral("keygen")};
    return tags;
}

// What outside text may build: Qt lays nested tables out in time that grows
// steeply with their depth, and every element costs layout time, so deeper
// or further elements lose their tags (their text still shows).
constexpr int maxDepth = 24;
constexpr int maxTableDepth = 3;
constexpr int maxElements = 2000;

// What one body may lay out: Qt lays a long body out in one go on the frame
// that shows it (a <pre> of 100,000 lines took 2 s, 100,000 combining marks
// 3.4 s), so past these the body is cut with a closing line saying so.
// Lines are line feeds of preformatted text, line breaks and blocks; a
// preformatted line longer than its cap ends in an ellipsis; marks past the
// cap on one character are dropped.
constexpr int maxLines = 1000;
constexpr qsizetype maxCharacters = 30000;
constexpr qsizetype maxLineLength = 1000;
constexpr int maxMarks = 4;

bool isBlock(const QString &name)
{
    static const QSet<QString> blocks{
        QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"),
        QStringLiteral("tr"), QStringLiteral("pre"), QStringLiteral("blockquote"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("hr"), QStringLiteral("br"), QStringLiteral("table"), QStringLiteral("center"),
        QStringLiteral("caption"), QStringLiteral("details"), QStringLiteral("summary")};
    return blocks.contains(name);
}

// What has been let through so far, against the caps above.
struct Budget {
    int lines = 0;
    qsizetype characters = 0;
    qsizetype lineLength = 0; // in the preformatted line under way
    int marks = 0;            // on the last character
    bool cut = false;

    void line()
    {
        lineLength = 0;
        if (++lines > maxLines)
            cut = true;
    }

    // The part of `text` within the caps.
    QString take(const QString &text, bool preformatted)
    {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size() && !cut;) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const qsizetype width = pair ? 2 : 1;
            const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
            const QStringView one = QStringView(text).mid(i, width);
            i += width;
            if (QChar::isMark(code)) {
                if (++marks > maxMarks)
                    continue;
            } else {
                marks = 0;
            }
            if (preformatted && code == u'\n') {
                line();
                if (cut)
                    break;
            } else if (preformatted && ++lineLength > maxLineLength) {
                if (lineLength == maxLineLength + 1)
                    out += QChar(0x2026);
                continue;
            }
            if ((characters += width) > maxCharacters) {
                cut = true;
                break;
            }
            out += one;
        }
        return out;
    }
};

// Qt wraps a word longer than the line only slowly (a second for 100,000
// letters): a long run without a space gets a zero-width space every so
// often, where it may wrap. Preformatted text does not wrap and keeps its own.
constexpr qsizetype longestRun = 64;

// `run` carries the letters without a space so far across the pieces of
// text (a dropped tag between two pieces joins them into one word).
QString breakable(const QString &text, qsizetype &run)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // Not inside a surrogate pair.
        if (run > longestRun && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

bool isTablePart(const QString &name)
{
    return name == u"thead" || name == u"tbody" || name == u"tfoot" || name == u"tr" || name == u"th" ||
           name == u"td" || name == u"caption";
}

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// Character references: the five of XML, nbsp, and numeric ones; any other
// stays as written (and is escaped on the way out).
QString decoded(QStringView text)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0xa0))}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype end = text.indexOf(u';', i + 1);
        if (end < 0 || end - i > 12) {
            out += text[i];
            continue;
        }
        const QStringView name = text.mid(i + 1, end - i - 1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                    : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t scalar = code;
                out += QString::fromUcs4(&scalar, 1);
                i = end;
                continue;
            }
        } else if (const auto found = named.constFind(name.toString()); found != named.cend()) {
            out += *found;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

struct Tag {
    QString name;
    bool closing = false;
    bool selfClosing = false;
    QHash<QString, QString> attributes;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Reads a tag starting at `at` (the "<"); sets `end` past its ">". None when
// the text there is not a tag (then "<" is text).
std::optional<Tag> readTag(QStringView html, qsizetype at, qsizetype &end)
{
    qsizetype i = at + 1;
    Tag tag;
    if (i < html.size() && html[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    if (i >= html.size() || !html[i].isLetter())
        return std::nullopt;
    const qsizetype nameStart = i;
    while (i < html.size() && isNameChar(html[i]))
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toString().toLower();
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'>') {
            end = i + 1;
            return tag;
        }
        if (c == u'/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype attributeStart = i;
        while (i < html.size() && !html[i].isSpace() && html[i] != u'=' && html[i] != u'>' && html[i] != u'/')
            ++i;
        const QString name = html.mid(attributeStart, i - attributeStart).toString().toLower();
        while (i < html.size() && html[i].isSpace())
            ++i;
        QString value;
        if (i < html.size() && html[i] == u'=') {
            ++i;
            while (i < html.size() && html[i].isSpace())
                ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const QChar quote = html[i];
                const qsizetype close = html.indexOf(quote, i + 1);
                if (close < 0)
                    return std::nullopt;
                value = decoded(html.mid(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < html.size() && !html[i].isSpace() && html[i] != u'>')
                    ++i;
                value = decoded(html.mid(valueStart, i - valueStart));
            }
        }
        if (!name.isEmpty() && !tag.attributes.contains(name))
            tag.attributes.insert(name, value);
    }
    return std::nullopt;
}

// Skips a dropped element: past its matching end tag, or to the end.
qsizetype skipElement(QStringView html, qsizetype from, const QString &name)
{
    const bool raw = name == u"script" || name == u"style" || name == u"textarea" || name == u"title";
    int depth = 1;
    qsizetype i = from;
    while (i < html.size()) {
        const qsizetype open = html.indexOf(u'<', i);
        if (open < 0)
            return html.size();
        qsizetype end = open + 1;
        const auto tag = readTag(html, open, end);
        if (!tag || tag->name != name || (raw && !tag->closing)) {
            i = open + 1;
            continue;
        }
        depth += tag->closing ? -1 : (tag->selfClosing ? 0 : 1);
        i = end;
        if (depth == 0)
            return i;
    }
    return html.size();
}

QUrl resolved(const QString &address, const std::optional<QUrl> &base)
{
    const QUrl url(address.trimmed());
    return base ? base->resolved(url) : url;
}

} // namespace

QString imageProviderID()
{
    return QStringLiteral("quenlark-items");
}

std::optional<QUrl> linkTarget(const QString &href, const std::optional<QUrl> &base)
{
    if (href.trimmed().isEmpty())
        return std::nullopt;
    const QUrl url = resolved(href, base);
    const PageNavigation decision = PageNavigation::decide(url, PageNavigation::Cause::link, true, false, base);
    if (decision.kind != PageNavigation::Kind::openInBrowser)
        return std::nullopt;
    return decision.url;
}

std::optional<QString> imageSource(const QUrl &address)
{
    if (!address.isValid() || address.scheme().toLower() != u"https" || address.host().isEmpty())
        return std::nullopt;
    return QStringLiteral("image://") + imageProviderID() + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(address.toString(QUrl::FullyEncoded)));
}

std::optional<QUrl> imageAddress(const QString &id)
{
    const QString address = id.section(u'/', 0, 0);
    const QUrl url(QUrl::fromPercentEncoding(address.toUtf8()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    return url;
}

ImageFit imageFit(const QString &id)
{
    ImageFit fit;
    const QStringList parts = id.split(u'/');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.startsWith(u'a'))
            fit.alt = QUrl::fromPercentEncoding(part.mid(1).toUtf8());
        else if (part.startsWith(u'w'))
            fit.width = std::clamp(part.mid(1).toInt(), 0, 16384);
    }
    return fit;
}

QString sanitise(const QString &fragment, const std::optional<QUrl> &base, bool remoteImages)
{
    const QStringView html(fragment);
    QString out;
    // Open kept elements; false for an element whose tags were dropped but
    // whose content shows (an unknown tag, a link that may not be followed,
    // an element past the caps).
    QList<std::pair<QString, bool>> open;
    int depth = 0;        // shown elements open
    int tables = 0;       // shown tables open
    int hiddenTables = 0; // tables open whose tags were dropped
    int elements = 0;     // shown elements written
    int preformatted = 0; // <pre> elements open
    qsizetype run = 0;    // letters since the last space
    Budget budget;
    const auto closeOne = [&] {
        const auto [name, shown] = open.takeLast();
        if (name == u"pre" && shown)
            --preformatted;
        if (name == u"table")
            --(shown ? tables : hiddenTables);
        if (shown) {
            --depth;
            out += QStringLiteral("</") + name + u'>';
        }
    };
    // A row or a cell anywhere but straight inside its table or row is
    // built by Qt's reader as a table of its own, nested in whatever cell
    // is open ("<tr></tr><td></td>" twenty times made twenty nested
    // tables): such a part loses its tags. A cell or row that follows one
    // left open first closes it, as in HTML.
    const auto placeTablePart = [&](const QString &name) {
        const bool cell = name == u"td" || name == u"th";
        const bool row = name == u"tr";
        const auto isParent = [&](const QString &open) {
            if (cell)
                return open == u"tr";
            if (row)
                return open == u"table" || open == u"thead" || open == u"tbody" || open == u"tfoot";
            return open == u"table";
        };
        const auto closable = [&](const QString &open) {
            return (cell && (open == u"td" || open == u"th")) ||
                   (row && (open == u"td" || open == u"th" || open == u"tr"));
        };
        for (qsizetype k = open.size() - 1; k >= 0; --k) {
            if (!open.at(k).second)
                continue;
            if (isParent(open.at(k).first)) {
                while (open.size() > k + 1)
                    closeOne();
                return true;
            }
            if (!closable(open.at(k).first))
                return false;
        }
        return false;
    };
    // Whatever sits inside a table but outside its cells is put by Qt's
    // reader into a cell of its own, so a table there lies a level deeper
    // than it looks ("<table><tr></tr><table>…" or a list between rows
    // holding a table nested one more table than counted): such a table
    // loses its tags like one past the cap.
    const auto betweenCells = [&] {
        bool inCell = false;
        for (qsizetype k = open.size() - 1; k >= 0; --k) {
            if (!open.at(k).second)
                continue;
            const QString &name = open.at(k).first;
            if (name == u"td" || name == u"th" || name == u"caption") {
                inCell = true;
            } else if (name == u"table") {
                if (!inCell)
                    return true;
                inCell = false;
            }
        }
        return false;
    };
    qsizetype i = 0;
    while (i < html.size() && !budget.cut) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype textEnd = lt < 0 ? html.size() : lt;
        if (textEnd > i) {
            const QString text = budget.take(decoded(html.mid(i, textEnd - i)), preformatted > 0);
            out += escaped(preformatted > 0 ? text : breakable(text, run));
            if (budget.cut)
                break;
        }
        if (lt < 0)
            break;
        if (html.mid(lt).startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", lt + 4);
            i = close < 0 ? html.size() : close + 3;
            continue;
        }
        if (lt + 1 < html.size() && (html[lt + 1] == u'!' || html[lt + 1] == u'?')) {
            const qsizetype close = html.indexOf(u'>', lt);
            i = close < 0 ? html.size() : close + 1;
            continue;
        }
        qsizetype end = lt + 1;
        const auto tag = readTag(html, lt, end);
        if (!tag) {
            out += QStringLiteral("&lt;");
            i = lt + 1;
            continue;
        }
        i = end;
        if (tag->closing) {
            for (qsizetype k = open.size() - 1; k >= 0; --k) {
                if (open.at(k).first != tag->name)
                    continue;
                while (open.size() > k)
                    closeOne();
                break;
            }
            continue;
        }
        if (droppedTags().contains(tag->name)) {
            if (!tag->selfClosing)
                i = skipElement(html, i, tag->name);
            continue;
        }
        if (tag->name == u"img") {
            const QString alt = tag->attributes.value(QStringLiteral("alt"));
            const auto source = remoteImages ? imageSource(resolved(tag->attributes.value(QStringLiteral("src")), base))
                                             : std::nullopt;
            if (source && elements < maxElements) {
                ++elements;
                // The alternative text rides along, for the picture that fails.
                const QString withAlt = alt.isEmpty() ? *source
                                                      : *source + QStringLiteral("/a") +
                                                            QString::fromLatin1(QUrl::toPercentEncoding(alt));
                out += QStringLiteral("<img src=\"") + escaped(withAlt) + QStringLiteral("\" alt=\"") + escaped(alt) +
                       QStringLiteral("\">");
            } else if (!alt.isEmpty())
                out += QStringLiteral("<span class=\"quenlark-alt\">") + escaped(alt) + QStringLiteral("</span>");
            continue;
        }
        const bool isVoid = voidTags().contains(tag->name);
        bool shown = keptTags().contains(tag->name);
        QString opening = u'<' + tag->name;
        if (tag->name == u"a") {
            const auto target = tag->attributes.contains(QStringLiteral("href"))
                                    ? linkTarget(tag->attributes.value(QStringLiteral("href")), base)
                                    : std::nullopt;
            shown = target.has_value();
            if (target)
                opening += QStringLiteral(" href=\"") + escaped(target->toString(QUrl::FullyEncoded)) + u'"';
        }
        opening += u'>';
        // A self-closed element that is not void ("<table/>") is an opened
        // one to Qt's reader: it is written open and closed at once, so it
        // never holds what follows and every element is counted as built.
        const bool opens = !isVoid;
        if (isBlock(tag->name)) {
            budget.line();
            if (budget.cut)
                break;
        }
        if (shown) {
            // The parts of a table whose tags were dropped go with it; its
            // rows and cells stay apart as lines and spaces.
            const bool table = tag->name == u"table";
            if (elements >= maxElements || (opens && depth >= maxDepth) || (table && tables >= maxTableDepth) ||
                (hiddenTables > 0 && isTablePart(tag->name)) ||
                (isTablePart(tag->name) && !placeTablePart(tag->name)) || (table && betweenCells())) {
                shown = false;
                if (tag->name == u"tr" || table)
                    out += elements < maxElements ? QStringLiteral("<br>") : QStringLiteral(" ");
                else if (isTablePart(tag->name))
                    out += u' ';
            }
        }
        if (shown) {
            ++elements;
            out += opening;
        }
        if (opens) {
            open.append({tag->name, shown});
            if (shown)
                ++depth;
            if (tag->name == u"table")
                ++(shown ? tables : hiddenTables);
            if (tag->name == u"pre" && shown)
                ++preformatted;
            if (tag->selfClosing)
                closeOne();
        }
    }
    while (!open.isEmpty())
        closeOne();
    if (budget.cut)
        out += QStringLiteral("<p class=\"quenlark-alt\">\u2026 The rest is too long to show here.</p>");
    return out;
}

QString document(const QString &fragment, const std::optional<QUrl> &base, bool remoteImages)
{
    return QStringLiteral("<html><head><style>\n") + QString::fromLatin1(styleSheet) +
           QStringLiteral("\n</style></head><body>") + sanitise(fragment, base, remoteImages) +
           QStringLiteral("</body></html>");
}

} // namespace RichTextDocument
