#include "Services/Feeds/FeedParser.h"

#include "Connectors/ItemFields.h"
#include "Support/HTMLText.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WebError.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString feedTrimmed(const QString &text)
{
    // White space and line ends in Unicode's sense, from both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && Text::isWhiteSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && Text::isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

// An element's attributes as written: qualified name and value.
struct FeedAttribute {
    QString qualifiedName;
    QString value;
};
using FeedAttributes = QList<FeedAttribute>;

std::optional<QString> feedAttribute(const FeedAttributes &attributes, QStringView name)
{
    for (const FeedAttribute &attribute : attributes) {
        if (attribute.qualifiedName == name)
            return attribute.value;
    }
    return std::nullopt;
}

// The element names the rules look at, each known by a number once its
// name is first read, so the rules compare numbers, not strings.
enum class FeedTag : quint8 {
    other, rss, RDF, feed, channel, item, entry, link, category, content, summary, title, guid, id, name, author,
    creator, pubDate, published, date, issued, updated, modified, description, encoded, subject,
};

FeedTag feedTag(QStringView name)
{
    static constexpr std::pair<QStringView, FeedTag> tags[] = {
        {u"rss", FeedTag::rss},         {u"RDF", FeedTag::RDF},
        {u"feed", FeedTag::feed},       {u"channel", FeedTag::channel},
        {u"item", FeedTag::item},       {u"entry", FeedTag::entry},
        {u"link", FeedTag::link},       {u"category", FeedTag::category},
        {u"content", FeedTag::content}, {u"summary", FeedTag::summary},
        {u"title", FeedTag::title},     {u"guid", FeedTag::guid},
        {u"id", FeedTag::id},           {u"name", FeedTag::name},
        {u"author", FeedTag::author},   {u"creator", FeedTag::creator},
        {u"pubDate", FeedTag::pubDate}, {u"published", FeedTag::published},
        {u"date", FeedTag::date},       {u"issued", FeedTag::issued},
        {u"updated", FeedTag::updated}, {u"modified", FeedTag::modified},
        {u"description", FeedTag::description}, {u"encoded", FeedTag::encoded},
        {u"subject", FeedTag::subject},
    };
    for (const auto &[text, tag] : tags)
        if (name == text)
            return tag;
    return FeedTag::other;
}

// Whether the rules read the text of an element of this name when it ends.
bool feedReadsText(FeedTag tag)
{
    switch (tag) {
    case FeedTag::other:
    case FeedTag::rss:
    case FeedTag::RDF:
    case FeedTag::feed:
    case FeedTag::channel:
    case FeedTag::item:
    case FeedTag::entry:
        return false;
    default:
        return true;
    }
}

} // namespace

// ---------------------------------------------------------------- an entry's texts

namespace {

bool feedSurelyNotWhiteSpace(char c)
{
    return c > 0x20 && c < 0x7F;
}

bool feedASCIIWhiteSpace(char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The bytes without the ASCII white space around them.
QByteArrayView feedASCIITrimmed(QByteArrayView bytes)
{
    qsizetype begin = 0, end = bytes.size();
    while (begin < end && feedASCIIWhiteSpace(bytes[begin]))
        ++begin;
    while (end > begin && feedASCIIWhiteSpace(bytes[end - 1]))
        --end;
    return bytes.sliced(begin, end - begin);
}

void feedAppendCodePoint(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12))).append(char(0x80 | ((c >> 6) & 0x3F))).append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)))
            .append(char(0x80 | ((c >> 12) & 0x3F)))
            .append(char(0x80 | ((c >> 6) & 0x3F)))
            .append(char(0x80 | (c & 0x3F)));
    }
}

// Character data as the document holds it (the parser has read it already,
// so every reference in it is XML's five or a character's number) as text:
// references read and line ends made "\n", as the parser hands them over.
QString feedDocumentText(QByteArrayView raw)
{
    if (!raw.contains('&') && !raw.contains('\r'))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype at = 0; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c == '\r') {
            out.append('\n');
            if (at + 1 < raw.size() && raw[at + 1] == '\n')
                ++at;
            continue;
        }
        if (c != '&') {
            out.append(c);
            continue;
        }
        const qsizetype semicolon = raw.indexOf(';', at + 1);
        if (semicolon < 0) {
            out.append(raw.sliced(at));
            break;
        }
        const QByteArrayView name = raw.sliced(at + 1, semicolon - at - 1);
        if (name == "lt")
            out.append('<');
        else if (name == "gt")
            out.append('>');
        else if (name == "amp")
            out.append('&');
        else if (name == "quot")
            out.append('"');
        else if (name == "apos")
            out.append('\'');
        else if (name.startsWith('#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const uint code = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
            if (ok)
                feedAppendCodePoint(out, code);
            else
                out.append(raw.sliced(at, semicolon - at + 1));
        } else {
            out.append(raw.sliced(at, semicolon - at + 1));
        }
        at = semicolon;
    }
    return QString::fromUtf8(out);
}

} // namespace

// Writes the texts of an entry as the parser reads them.
class FeedEntryWriter {
public:
    using Span = Feed::Entry::Span;
    using Source = Feed::Entry::Source;

    // A text read: a run of the document, or final text.
    struct Text {
        QByteArrayView bytes;
        bool inDocument = false;
    };

    static bool fits(qsizetype size) { return size < (qsizetype(1) << 30); }

    // The text as a string, white space around it cut.
    static QString string(Text text)
    {
        return feedTrimmed(text.inDocument ? feedDocumentText(text.bytes) : QString::fromUtf8(text.bytes));
    }

    // Whether the text is empty once the white space around it is cut.
    static bool empty(Text text)
    {
        const QByteArrayView trimmed = feedASCIITrimmed(text.bytes);
        if (trimmed.isEmpty())
            return true;
        if (surelyOpensText(trimmed, text.inDocument))
            return false;
        return string(text).isEmpty();
    }

    // Sets a field to the text (none when it is empty). A run of the
    // document is kept where it stands; other text is copied, trimmed.
    static void set(Feed::Entry &entry, Span &field, Text text, const char *document)
    {
        field = span(entry, text, document);
    }
    static void addCategory(Feed::Entry &entry, Text text, const char *document)
    {
        addCategory(entry, span(entry, text, document));
    }
    // Final text kept as it is (an attribute's value), even blank.
    static void setWritten(Feed::Entry &entry, Span &field, QByteArrayView bytes)
    {
        field = own(entry, bytes);
    }
    static void setWritten(Feed::Entry &entry, Span &field, const QString &text)
    {
        field = own(entry, text.toUtf8());
    }
    static void addWrittenCategory(Feed::Entry &entry, const QString &text)
    {
        addCategory(entry, own(entry, text.toUtf8()));
    }

    static Span &id(Feed::Entry &e) { return e.m_id; }
    static Span &title(Feed::Entry &e) { return e.m_title; }
    static Span &link(Feed::Entry &e) { return e.m_link; }
    static Span &author(Feed::Entry &e) { return e.m_author; }
    static Span &summary(Feed::Entry &e) { return e.m_summary; }
    static Span &content(Feed::Entry &e) { return e.m_content; }
    static bool hasPublished(const Feed::Entry &e) { return e.m_published.isValid(); }
    static void setPublished(Feed::Entry &e, const std::optional<QDateTime> &time)
    {
        // A time read is always valid: none is kept as an invalid time.
        e.m_published = time && time->isValid() ? *time : QDateTime();
    }
    static bool has(Span span) { return span.where != Span::none; }
    static void begin(Feed::Entry &entry, const QExplicitlySharedDataPointer<Source> &source)
    {
        entry.m_source = source;
    }

private:
    // Whether the first character of the (ASCII-trimmed) bytes is surely no
    // white space: a visible ASCII character, or in the document a reference
    // to one of XML's five (only a character's number may name a space).
    static bool surelyOpensText(QByteArrayView trimmed, bool inDocument)
    {
        if (!feedSurelyNotWhiteSpace(trimmed.front()))
            return false;
        return !inDocument || trimmed.front() != '&' || (trimmed.size() > 1 && trimmed[1] != '#');
    }

    // The entries of one feed are written one after the other: each one's
    // further categories stand together in the source's list.
    static void addCategory(Feed::Entry &entry, Span category)
    {
        if (category.where == Span::none)
            return;
        if (entry.m_category.where == Span::none) {
            entry.m_category = category;
            return;
        }
        QList<Span> &categories = source(entry).categories;
        if (entry.m_moreCategories.size == 0)
            entry.m_moreCategories.at = quint32(categories.size());
        categories.append(category);
        entry.m_moreCategories.size = entry.m_moreCategories.size + 1;
    }
    static Source &source(Feed::Entry &entry)
    {
        if (!entry.m_source)
            entry.m_source = new Source;
        return *entry.m_source;
    }
    static Span own(Feed::Entry &entry, QByteArrayView bytes)
    {
        QByteArray &block = source(entry).own;
        if (!fits(block.size() + bytes.size()))
            return {};
        Span span;
        span.at = quint32(block.size());
        span.size = quint32(bytes.size());
        span.where = Span::own;
        block.append(bytes);
        return span;
    }
    static Span span(Feed::Entry &entry, Text text, const char *document)
    {
        const QByteArrayView trimmed = feedASCIITrimmed(text.bytes);
        if (trimmed.isEmpty())
            return {};
        const bool surely = feedSurelyNotWhiteSpace(trimmed.front()) && feedSurelyNotWhiteSpace(trimmed.back());
        if (text.inDocument) {
            if (!surelyOpensText(trimmed, true) && string(text).isEmpty())
                return {};
            Span span;
            span.at = quint32(trimmed.data() - document);
            span.size = quint32(trimmed.size());
            span.where = Span::document;
            return span;
        }
        if (surely)
            return own(entry, trimmed);
        const QString whole = string(text);
        return whole.isEmpty() ? Span{} : own(entry, whole.toUtf8());
    }
};

std::optional<QString> Feed::Entry::text(Span span) const
{
    switch (span.where) {
    case Span::document:
        return feedTrimmed(feedDocumentText(QByteArrayView(m_source->document).sliced(span.at, span.size)));
    case Span::own:
        return QString::fromUtf8(QByteArrayView(m_source->own).sliced(span.at, span.size));
    default:
        return std::nullopt;
    }
}

QStringList Feed::Entry::categories() const
{
    QStringList out;
    if (m_category.where == Span::none)
        return out;
    out.reserve(1 + m_moreCategories.size);
    out.append(*text(m_category));
    for (quint32 k = 0; k < m_moreCategories.size; ++k)
        out.append(*text(m_source->categories[qsizetype(m_moreCategories.at + k)]));
    return out;
}

bool Feed::Entry::operator==(const Entry &other) const
{
    return id() == other.id() && title() == other.title() && link() == other.link() && author() == other.author()
           && published() == other.published() && summary() == other.summary() && content() == other.content()
           && categories() == other.categories();
}

namespace {

// The reading of one document: the rules run on each token as it comes.
class FeedReading {
public:
    using W = FeedEntryWriter;

    Feed feed;
    std::optional<FeedTag> root;
    std::optional<QString> first;
    std::optional<Feed::Entry> entry;
    // The bytes the parser reads: runs of them become the entries' texts.
    QByteArray document;
    // What the entries share: the document, and the texts not in it.
    QExplicitlySharedDataPointer<W::Source> source;

    // False when the document element is not a feed's: stop reading.
    bool start(const QString &name, FeedTag tag, bool inAtomNamespace, const FeedAttributes &attributes)
    {
        if (xhtmlDepth) {
            ++*xhtmlDepth;
            flushMarkup();
            QStringList rendered;
            for (const FeedAttribute &attribute : attributes)
                rendered.append(u' ' + attribute.qualifiedName + u"=\""_s + PlainText::escaped(attribute.value) + u'"');
            std::sort(rendered.begin(), rendered.end());
            markup += u'<' + name + rendered.join(QString()) + u'>';
            return true;
        }
        if (textDepth) {
            // Inside an XHTML title only the text counts.
            ++*textDepth;
            return true;
        }
        if (!root) {
            if (!first)
                first = name;
            if (tag != FeedTag::rss && tag != FeedTag::RDF && tag != FeedTag::feed)
                return false;
            root = tag;
        }
        path.push_back(tag);
        text.resize(0);
        const bool atom = *root == FeedTag::feed;
        if (tag == FeedTag::item && !atom) {
            startEntry(attributes);
        } else if (tag == FeedTag::entry && atom) {
            startEntry(attributes);
        } else if (tag == FeedTag::link && (atom || inAtomNamespace)) {
            const QString rel = feedAttribute(attributes, u"rel"_s).value_or(u"alternate"_s);
            const std::optional<QString> href = feedAttribute(attributes, u"href"_s);
            if (rel == u"alternate"_s && href) {
                if (!entry) {
                    if (!feed.link && path.size() == 2)
                        feed.link = *href;
                } else if (!W::has(W::link(*entry))) {
                    W::setWritten(*entry, W::link(*entry), *href);
                }
            }
        } else if (tag == FeedTag::category && entry && feedAttribute(attributes, u"term"_s)) {
            W::addWrittenCategory(*entry, *feedAttribute(attributes, u"term"_s));
        } else if ((tag == FeedTag::content || tag == FeedTag::summary) && atom
                   && feedAttribute(attributes, u"type"_s) == u"xhtml"_s) {
            xhtmlDepth = 0;
            markup.clear();
        } else if (tag == FeedTag::title && atom) {
            // An Atom text construct: "html" holds escaped markup, shown as
            // its text; "xhtml" holds a div, shown as the text inside it.
            const std::optional<QString> type = feedAttribute(attributes, u"type"_s);
            if (type == u"xhtml"_s)
                textDepth = 0;
            else if (type == u"html"_s)
                htmlTitle = true;
        }
        return true;
    }

    // `run` is the element's text as the document holds it, when it stands
    // there in one run (no markup, CDATA or comment inside).
    void end(const QString &name, FeedTag tag, bool inAtomNamespace, std::optional<QByteArrayView> run)
    {
        if (xhtmlDepth && *xhtmlDepth > 0) {
            --*xhtmlDepth;
            flushMarkup();
            markup += u"</"_s + name + u'>';
            return;
        }
        if (textDepth && *textDepth > 0) {
            --*textDepth;
            return;
        }
        QByteArray rendered;
        W::Text value;
        if (xhtmlDepth) {
            flushMarkup();
            rendered = markup.toUtf8();
            markup.clear();
            value = {rendered, false};
        } else if (!feedReadsText(tag)) {
            value = {};
        } else if (run && !textDepth) {
            value = {*run, true};
        } else {
            value = {text, false};
        }
        xhtmlDepth.reset();
        textDepth.reset();
        if (tag == FeedTag::title && htmlTitle) {
            rendered = HTMLText::plain(W::string(value)).simplified().toUtf8();
            value = {rendered, false};
            htmlTitle = false;
        }
        // The parent's name (none at the top reads as a name no rule knows).
        const FeedTag parent = path.size() >= 2 ? path[path.size() - 2] : FeedTag::other;
        const bool atom = root && *root == FeedTag::feed;
        const char *const bytes = document.constData();
        if (!entry) {
            if ((parent == FeedTag::channel || parent == FeedTag::feed) && !W::empty(value)) {
                if (tag == FeedTag::title && !feed.title)
                    feed.title = W::string(value);
                else if (tag == FeedTag::link && !inAtomNamespace && !feed.link)
                    feed.link = W::string(value);
            }
        } else {
            Feed::Entry &e = *entry;
            const bool parentIsEntry = parent == FeedTag::item || parent == FeedTag::entry;
            if (tag == FeedTag::item && !atom) {
                finish();
            } else if (tag == FeedTag::entry && atom) {
                finish();
            } else if (tag == FeedTag::title && parentIsEntry) {
                W::set(e, W::title(e), value, bytes);
            } else if (tag == FeedTag::link && parentIsEntry && !atom && !inAtomNamespace) {
                if (!W::empty(value))
                    W::set(e, W::link(e), value, bytes);
            } else if ((tag == FeedTag::guid || tag == FeedTag::id) && parentIsEntry) {
                if (!W::empty(value))
                    W::set(e, W::id(e), value, bytes);
            } else if (tag == FeedTag::name && parent == FeedTag::author) {
                if (!W::empty(value))
                    W::set(e, W::author(e), value, bytes);
            } else if (tag == FeedTag::author && !atom) {
                if (!W::has(W::author(e)) && !W::empty(value))
                    W::set(e, W::author(e), value, bytes);
            } else if (tag == FeedTag::creator) {
                if (!W::has(W::author(e)) && !W::empty(value))
                    W::set(e, W::author(e), value, bytes);
            } else if (tag == FeedTag::pubDate || tag == FeedTag::published || tag == FeedTag::date
                       || tag == FeedTag::issued || tag == FeedTag::updated || tag == FeedTag::modified) {
                if (!W::hasPublished(e))
                    W::setPublished(e, FeedParser::date(W::string(value)));
            } else if ((tag == FeedTag::description || tag == FeedTag::summary) && parentIsEntry) {
                if (!W::empty(value))
                    W::set(e, W::summary(e), value, bytes);
            } else if ((tag == FeedTag::encoded || tag == FeedTag::content) && parentIsEntry) {
                if (!W::empty(value))
                    W::set(e, W::content(e), value, bytes);
            } else if (tag == FeedTag::category || tag == FeedTag::subject) {
                W::addCategory(e, value, bytes);
            }
        }
        if (!path.empty())
            path.pop_back();
        text.resize(0);
    }

    // Whether text read before a tag still counts after it (inside XHTML
    // markup, or an XHTML title); otherwise each tag starts its text anew.
    bool keepsText() const { return xhtmlDepth || textDepth; }

    // Character data as UTF-8, gathered until the next tag.
    void characters(QByteArrayView piece) { text.append(piece); }
    void cdata(QByteArrayView piece)
    {
        // Inside XHTML markup a CDATA section is taken as written.
        if (xhtmlDepth) {
            flushMarkup();
            markup += QString::fromUtf8(piece);
        } else {
            text.append(piece);
        }
    }
    // Text no rule will read is dropped.
    void dropText()
    {
        if (!keepsText())
            text.resize(0); // keeps its room for the next element's text
    }

    void finish()
    {
        if (!entry)
            return;
        Feed::Entry &e = *entry;
        const auto blank = [&](const std::optional<QString> &text) {
            return !text || std::all_of(text->cbegin(), text->cend(), [](QChar c) { return Text::isWhiteSpace(c.unicode()); });
        };
        if (W::has(W::id(e)) && !blank(e.id())) {
            // the entry's own identity
        } else if (!blank(e.link())) {
            W::id(e) = W::link(e);
        } else {
            QStringList fallback;
            if (const std::optional<QString> title = e.title())
                fallback.append(*title);
            if (e.published())
                fallback.append(QString::number(e.published()->toSecsSinceEpoch()));
            const QString identity = fallback.join(u' ');
            if (identity.isEmpty())
                W::id(e) = {};
            else
                W::setWritten(e, W::id(e), identity);
        }
        if (W::has(W::id(e)))
            feed.entries.append(std::move(e));
        entry.reset();
    }

private:
    void startEntry(const FeedAttributes &attributes)
    {
        entry = Feed::Entry{};
        W::begin(*entry, source);
        std::optional<QString> about = feedAttribute(attributes, u"rdf:about"_s);
        if (!about)
            about = feedAttribute(attributes, u"about"_s);
        if (about)
            W::setWritten(*entry, W::id(*entry), *about);
    }

    // Text gathered inside XHTML markup goes into it escaped.
    void flushMarkup()
    {
        if (text.isEmpty())
            return;
        markup += PlainText::escaped(QString::fromUtf8(text));
        text.resize(0);
    }

    std::vector<FeedTag> path;
    QByteArray text;   // UTF-8, since the last tag
    QString markup;    // an XHTML content's markup, re-escaped
    std::optional<int> xhtmlDepth;
    std::optional<int> textDepth; // inside an Atom title of type "xhtml"
    bool htmlTitle = false;       // an Atom title of type "html" is open
};

// ---------------------------------------------------------------- RFC 822 dates

int feedMonth(QStringView name)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

bool feedIsDayName(QStringView name)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return std::any_of(std::begin(days), std::end(days),
                       [&](const char *day) { return name.compare(QLatin1String(day), Qt::CaseInsensitive) == 0; });
}

std::optional<int> feedDigits(QStringView text, qsizetype minimum, qsizetype maximum)
{
    if (text.size() < minimum || text.size() > maximum)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Seconds east of UTC of a zone written "+0100", "-08:00", "GMT", "EST".
std::optional<int> feedZone(QStringView zone)
{
    if (zone.size() >= 5 && (zone.front() == u'+' || zone.front() == u'-')) {
        // The digits after the sign, any ':' among them left out.
        int hhmm = 0;
        int digits = 0;
        for (QChar c : zone.sliced(1)) {
            if (c == u':')
                continue;
            if (c < u'0' || c > u'9' || ++digits > 4)
                return std::nullopt;
            hhmm = hhmm * 10 + (c.unicode() - u'0');
        }
        if (digits != 4 || hhmm % 100 >= 60)
            return std::nullopt;
        const int seconds = (hhmm / 100) * 3600 + (hhmm % 100) * 60;
        return zone.front() == u'-' ? -seconds : seconds;
    }
    static const struct {
        const char *name;
        int hours;
    } names[] = {{"GMT", 0}, {"UTC", 0}, {"Z", 0},   {"EST", -5}, {"EDT", -4}, {"CST", -6},
                 {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const auto &each : names) {
        if (zone.compare(QLatin1String(each.name), Qt::CaseInsensitive) == 0)
            return each.hours * 3600;
    }
    return std::nullopt;
}

// The words of a date between white space (as Text::whiteSpaceWords cuts
// them), as views: at most `N`, and false when there are more.
template <std::size_t N>
bool feedWords(QStringView text, std::array<QStringView, N> &words, std::size_t &count)
{
    count = 0;
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        if (Text::isWhiteSpace(Text::codePointAt(text, i))) {
            if (wordStart >= 0) {
                if (count == N)
                    return false;
                words[count++] = text.sliced(wordStart, start - wordStart);
            }
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = start;
        }
    }
    if (wordStart >= 0) {
        if (count == N)
            return false;
        words[count++] = text.sliced(wordStart);
    }
    return true;
}

std::optional<QDateTime> feedRFC822(QStringView written)
{
    // A day name and five more: more than six words is no date.
    std::array<QStringView, 6> words;
    std::size_t count = 0;
    if (!feedWords(written, words, count) || count == 0)
        return std::nullopt;
    const QStringView *parts = words.data();
    if (parts[0].endsWith(u',')) {
        if (!feedIsDayName(parts[0].chopped(1)))
            return std::nullopt;
        ++parts;
        --count;
    }
    if (count != 5)
        return std::nullopt;
    const std::optional<int> day = feedDigits(parts[0], 1, 2);
    const int month = feedMonth(parts[1]);
    std::optional<int> year = feedDigits(parts[2], 2, 4);
    if (!day || !month || !year || parts[2].size() == 3)
        return std::nullopt;
    if (parts[2].size() == 2)
        *year += *year < 50 ? 2000 : 1900;
    // "hh:mm" or "hh:mm:ss".
    const QStringView clock = parts[3];
    if ((clock.size() != 5 && clock.size() != 8) || clock[2] != u':' || (clock.size() == 8 && clock[5] != u':'))
        return std::nullopt;
    const std::optional<int> hour = feedDigits(clock.sliced(0, 2), 2, 2);
    const std::optional<int> minute = feedDigits(clock.sliced(3, 2), 2, 2);
    const std::optional<int> second = clock.size() == 8 ? feedDigits(clock.sliced(6, 2), 2, 2) : std::optional(0);
    const std::optional<int> offset = feedZone(parts[4]);
    if (!hour || !minute || !second || !offset || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const QDate date(*year, month, *day);
    if (!date.isValid())
        return std::nullopt;
    // Counted in seconds and made a time once, in UTC.
    const qint64 seconds = (date.toJulianDay() - 2440588) * 86400 + *hour * 3600 + *minute * 60
                           + std::min(*second, 59) - *offset;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// ---------------------------------------------------------------- HTML's named characters

// The bytes with each reference to one of HTML's named characters ("&nbsp;",
// "&eacute;", "&mdash;"), which feeds often carry without declaring them, as
// a numeric reference to the same character; XML's own five stay. CDATA
// sections and comments are left alone. A null array when nothing changes,
// so a feed without such references is never copied.
QByteArray withNamedCharacters(const QByteArray &data)
{
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    QByteArray out;
    const char *copied = begin; // bytes before this are in `out` (once it is used)
    const char *at = begin;
    const auto skipPast = [&](const char *from, QByteArrayView closing) {
        const void *found = memmem(from, size_t(end - from), closing.data(), size_t(closing.size()));
        return found ? static_cast<const char *>(found) + closing.size() : end;
    };
    // Where the next "<!" (a CDATA section, a comment or a declaration) is,
    // found again only once the scan has passed it. "!" is rare in a feed's
    // text, "<" is everywhere: the search looks for the "!".
    const char *bang = nullptr;
    const auto nextBang = [&](const char *from) {
        for (const char *at = from + 1; at < end;) {
            const char *mark = static_cast<const char *>(std::memchr(at, '!', size_t(end - at)));
            if (!mark)
                break;
            if (mark[-1] == '<')
                return mark - 1;
            at = mark + 1;
        }
        return end;
    };
    // XML's own five, which stay as they are.
    const auto isXMLs = [](const char *name, qsizetype size) {
        switch (size) {
        case 2:
            return (name[0] == 'l' || name[0] == 'g') && name[1] == 't';
        case 3:
            return std::memcmp(name, "amp", 3) == 0;
        case 4:
            return std::memcmp(name, "quot", 4) == 0 || std::memcmp(name, "apos", 4) == 0;
        default:
            return false;
        }
    };
    while (at < end) {
        const char *found = static_cast<const char *>(std::memchr(at, '&', size_t(end - at)));
        if (!found)
            break;
        if (!bang || bang < at)
            bang = nextBang(at);
        // A CDATA section or a comment before the reference may hide it.
        if (bang < found) {
            const QByteArrayView rest(bang, end - bang);
            if (rest.startsWith("<![CDATA["))
                at = skipPast(bang + 9, "]]>");
            else if (rest.startsWith("<!--"))
                at = skipPast(bang + 4, "-->");
            else
                at = bang + 2;
            continue;
        }
        const char *name = found + 1;
        const char *stop = name;
        while (stop < end && stop - name < 32 && ((*stop >= 'a' && *stop <= 'z') || (*stop >= 'A' && *stop <= 'Z')
                                                  || (stop > name && *stop >= '0' && *stop <= '9')))
            ++stop;
        at = stop;
        if (stop == name || stop >= end || *stop != ';')
            continue;
        const QByteArrayView word(name, stop - name);
        if (isXMLs(name, word.size()))
            continue;
        char terminated[33];
        std::memcpy(terminated, name, size_t(word.size()));
        terminated[word.size()] = '\0';
        const htmlEntityDesc *known = htmlEntityLookup(reinterpret_cast<const xmlChar *>(terminated));
        if (!known)
            continue;
        if (out.isNull())
            out.reserve(data.size() + 64);
        out.append(copied, found - copied);
        out.append("&#").append(QByteArray::number(known->value)).append(';');
        copied = stop + 1;
        at = copied;
    }
    if (out.isNull())
        return out;
    out.append(copied, end - copied);
    return out;
}

// ---------------------------------------------------------------- the SAX callbacks

// libxml2's streaming parser feeding FeedReading. Element names come from
// the parser's dictionary, so each distinct name is made a string once.
struct FeedSAX {
    FeedReading reading;
    xmlParserCtxtPtr context = nullptr;
    bool declaresEntities = false;
    std::optional<QString> broken; // where and why the document broke off
    struct Name {
        QString text;
        FeedTag tag;
    };
    QHash<const xmlChar *, Name> names;
    QByteArray atom = FeedParser::atomNamespace().toUtf8();

    const Name &name(const xmlChar *local)
    {
        auto found = names.constFind(local);
        if (found == names.cend()) {
            QString text = QString::fromUtf8(reinterpret_cast<const char *>(local));
            const FeedTag tag = feedTag(text);
            found = names.insert(local, {std::move(text), tag});
        }
        return *found;
    }
    bool inAtom(const xmlChar *uri) const { return uri && atom == reinterpret_cast<const char *>(uri); }

    static FeedSAX &of(void *context) { return *static_cast<FeedSAX *>(context); }

    // Where in the document the text since the last tag begins; -1 when
    // that is not known (the parser reads another encoding, or an element
    // closed in its start tag).
    qsizetype runStart = -1;
    // Where the parser stands in the document, when it reads the document's
    // own bytes; -1 otherwise.
    qsizetype position() const
    {
        const xmlParserInputPtr input = context->input;
        if (context->inputNr != 1 || !input || !input->buf || input->buf->encoder
            || reading.document.size() > qsizetype(0xFFFFFFFF))
            return -1;
        const long at = xmlByteConsumed(context);
        return at >= 0 && at <= reading.document.size() ? qsizetype(at) : -1;
    }
    // The text between the last tag and the end tag just read, when the
    // document holds it in one run: nothing but character data and
    // references between the two tags.
    std::optional<QByteArrayView> run(qsizetype end) const
    {
        if (runStart < 0 || end < runStart + 3)
            return std::nullopt;
        const QByteArrayView document(reading.document);
        if (document[end - 1] != '>')
            return std::nullopt;
        const QByteArrayView between = document.sliced(runStart, end - runStart);
        const qsizetype tag = between.indexOf('<');
        if (tag < 0 || between.sliced(tag + 1).contains('<') || between[tag + 1] != '/'
            || !FeedEntryWriter::fits(tag))
            return std::nullopt;
        return between.first(tag);
    }

    static void startElement(void *context, const xmlChar *local, const xmlChar *, const xmlChar *uri, int,
                             const xmlChar **, int count, int, const xmlChar **attributes)
    {
        FeedSAX &sax = of(context);
        // A start tag begins its element's text anew.
        sax.reading.dropText();
        FeedAttributes list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            const xmlChar *const *a = attributes + 5 * i; // local name, prefix, URI, value, value end
            QString qualified = QString::fromUtf8(reinterpret_cast<const char *>(a[0]));
            if (a[1])
                qualified = QString::fromUtf8(reinterpret_cast<const char *>(a[1])) + u':' + qualified;
            list.append({std::move(qualified), QString::fromUtf8(reinterpret_cast<const char *>(a[3]), a[4] - a[3])});
        }
        const Name &name = sax.name(local);
        // The parser stands on the start tag's ">" (or "/>").
        const qsizetype at = sax.position();
        sax.runStart = at >= 0 && at < sax.reading.document.size() && sax.reading.document.constData()[at] == '>' ? at + 1 : -1;
        sax.skipped = false;
        if (!sax.reading.start(name.text, name.tag, sax.inAtom(uri), list))
            xmlStopParser(sax.context);
    }

    static void endElement(void *context, const xmlChar *local, const xmlChar *, const xmlChar *uri)
    {
        FeedSAX &sax = of(context);
        const Name &name = sax.name(local);
        if (!feedReadsText(name.tag))
            sax.reading.dropText();
        // The parser stands past the end tag's ">".
        const qsizetype at = sax.position();
        const std::optional<QByteArrayView> run = feedReadsText(name.tag) ? sax.run(at) : std::nullopt;
        if (!run && sax.skipped && feedReadsText(name.tag)) {
            // Text was left where it stands and cannot be read there: the
            // document is read again, its text gathered.
            sax.lostText = true;
            xmlStopParser(sax.context);
            return;
        }
        sax.runStart = at;
        sax.skipped = false;
        sax.reading.end(name.text, name.tag, sax.inAtom(uri), run);
    }

    // Text since the last tag is left where it stands in the document (read
    // from there at the end tag) unless it must be gathered: inside XHTML
    // markup, where the document is not read in place, or once a comment,
    // a processing instruction or CDATA cut the run.
    bool gatherAll = false;
    bool skipped = false;  // pieces were left in the document
    bool lostText = false; // and could not be read there
    bool leavesText() const { return runStart >= 0 && !gatherAll && !reading.keepsText(); }
    // The run cut: the text so far (up to the first "<" since the last tag)
    // is gathered, and the rest with it.
    void gatherRun()
    {
        if (!leavesText())
            return;
        const QByteArrayView document(reading.document);
        const QByteArrayView rest = document.sliced(runStart);
        const qsizetype cut = rest.indexOf('<');
        if (skipped)
            reading.characters(feedDocumentText(rest.first(cut < 0 ? rest.size() : cut)).toUtf8());
        runStart = -1;
        skipped = false;
    }

    static void characters(void *context, const xmlChar *text, int length)
    {
        FeedSAX &sax = of(context);
        if (sax.leavesText()) {
            sax.skipped = true;
            return;
        }
        sax.reading.characters(QByteArrayView(reinterpret_cast<const char *>(text), length));
    }

    static void cdata(void *context, const xmlChar *text, int length)
    {
        FeedSAX &sax = of(context);
        sax.gatherRun();
        sax.reading.cdata(QByteArrayView(reinterpret_cast<const char *>(text), length));
    }

    static void comment(void *context, const xmlChar *) { of(context).gatherRun(); }
    static void instruction(void *context, const xmlChar *, const xmlChar *) { of(context).gatherRun(); }

    // Hands the parser the document a block at a time, so it never holds a
    // copy of the whole of it.
    QByteArrayView input;
    static int read(void *context, char *buffer, int length)
    {
        FeedSAX &sax = of(context);
        const int n = int(std::min<qsizetype>(length, sax.input.size()));
        std::memcpy(buffer, sax.input.data(), size_t(n));
        sax.input = sax.input.sliced(n);
        return n;
    }

    // A reference to a name the document never declared: one of HTML's
    // named characters (which feeds use without declaring them) has the
    // document read again with the names written as numbers; any other name
    // breaks the document.
    bool namesHTMLCharacters = false;
    bool htmlCharactersWritten = false;
    static xmlEntityPtr entity(void *context, const xmlChar *name)
    {
        FeedSAX &sax = of(context);
        if (!sax.htmlCharactersWritten && htmlEntityLookup(name)) {
            sax.namesHTMLCharacters = true;
            xmlStopParser(sax.context);
        }
        return nullptr;
    }

    // One internal entity referenced many times can grow a small answer into
    // gigabytes, and an external one would read a file or an address: a
    // document declaring any is refused at its first declaration.
    static void entityDeclared(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *)
    {
        FeedSAX &sax = of(context);
        sax.declaresEntities = true;
        xmlStopParser(sax.context);
    }

    static void error(void *context, xmlErrorPtr error)
    {
        FeedSAX &sax = of(context);
        if (!error || error->level < XML_ERR_FATAL || sax.broken)
            return;
        QString why = QString::fromUtf8(error->message ? error->message : "malformed XML").trimmed();
        if (why.endsWith(u'.'))
            why.chop(1);
        sax.broken = u"The feed breaks off at line "_s + QString::number(error->line) + u", column "_s
                     + QString::number(error->int2) + u": "_s + why;
    }
};

} // namespace

QString FeedParser::atomNamespace()
{
    return u"http://www.w3.org/2005/Atom"_s;
}

std::optional<QDateTime> FeedParser::date(const QString &text)
{
    // An internet date opens with its year; RFC 822 mostly with a day name.
    const qsizetype opening = std::find_if(text.cbegin(), text.cend(),
                                           [](QChar c) { return !Text::isWhiteSpace(c.unicode()); }) - text.cbegin();
    if (opening < text.size() && text.at(opening).isDigit()) {
        if (std::optional<QDateTime> iso = ISOTime::date(text, true))
            return iso;
    }
    if (text.endsWith(u"UT"_s))
        return feedRFC822(QString(text.chopped(2) + u"GMT"_s));
    return feedRFC822(text);
}

namespace {

// One pass of the parser over the input into `sax`.
void feedParse(const QByteArray &input, FeedSAX &sax)
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = FeedSAX::startElement;
    handler.endElementNs = FeedSAX::endElement;
    handler.characters = FeedSAX::characters;
    handler.ignorableWhitespace = FeedSAX::characters;
    handler.cdataBlock = FeedSAX::cdata;
    handler.comment = FeedSAX::comment;
    handler.processingInstruction = FeedSAX::instruction;
    handler.entityDecl = FeedSAX::entityDeclared;
    handler.getEntity = FeedSAX::entity;
    handler.serror = FeedSAX::error;
    sax.input = input;
    sax.reading.document = input;
    sax.reading.source = new FeedEntryWriter::Source;
    sax.reading.source->document = input;
    xmlParserCtxtPtr context =
        xmlCreateIOParserCtxt(&handler, &sax, FeedSAX::read, nullptr, &sax, XML_CHAR_ENCODING_NONE);
    if (!context)
        throw std::bad_alloc();
    sax.context = context;
    // No network, no external subset, no entity replaced by its text; the
    // library's own limits on names, text and depth stay on.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOXINCNODE);
    xmlParseDocument(context);
    xmlFreeParserCtxt(context);
}

} // namespace

Feed FeedParser::parse(const QByteArray &data)
{
    static const bool initialised = (xmlInitParser(), true); // once, before any thread parses
    (void)initialised;
    // Most feeds name no HTML character: they are read as they are, without
    // a first pass over the bytes. One that does is read again from the
    // start, its HTML names written as numbers first; one whose text could
    // not be read where it stands, again with its text gathered.
    std::optional<FeedSAX> read;
    QByteArray named;
    bool namesWritten = false, gatherAll = false;
    for (;;) {
        read.emplace();
        read->htmlCharactersWritten = namesWritten;
        read->gatherAll = gatherAll;
        feedParse(namesWritten && !named.isNull() ? named : data, *read);
        if (read->namesHTMLCharacters && !namesWritten) {
            namesWritten = true;
            named = withNamedCharacters(data);
        } else if (read->lostText && !gatherAll) {
            gatherAll = true;
        } else {
            break;
        }
    }
    FeedSAX &sax = *read;

    FeedReading &reading = sax.reading;
    if (sax.declaresEntities)
        throw WebError::invalid(
            u"The answer declares entities of its own, which a feed never needs, so it was not read"_s);
    if (!reading.root) {
        if (reading.first)
            throw WebError::invalid(u"The answer is <"_s + *reading.first + u">, not a feed (RSS or Atom)"_s);
        throw WebError::invalid(u"The answer is not XML, so not a feed (RSS or Atom)"_s);
    }
    reading.finish();
    if (sax.broken) {
        // A document that breaks off keeps the entries read before the
        // break; one that breaks before any entry says where.
        if (reading.feed.entries.isEmpty())
            throw WebError::invalid(*sax.broken);
        reading.feed.brokenAt = *sax.broken;
    }
    return std::move(reading.feed);
}
