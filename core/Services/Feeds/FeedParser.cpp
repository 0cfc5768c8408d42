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

// The reading of one document: the rules run on each token as it comes.
class FeedReading {
public:
    Feed feed;
    std::optional<FeedTag> root;
    std::optional<QString> first;
    std::optional<Feed::Entry> entry;

    // False when the document element is not a feed's: stop reading.
    bool start(const QString &name, FeedTag tag, bool inAtomNamespace, const FeedAttributes &attributes)
    {
        if (xhtmlDepth) {
            ++*xhtmlDepth;
            QStringList rendered;
            for (const FeedAttribute &attribute : attributes)
                rendered.append(u' ' + attribute.qualifiedName + u"=\""_s + PlainText::escaped(attribute.value) + u'"');
            std::sort(rendered.begin(), rendered.end());
            text += u'<' + name + rendered.join(QString()) + u'>';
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
        text.clear();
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
                } else if (!entry->link) {
                    entry->link = *href;
                }
            }
        } else if (tag == FeedTag::category && entry && feedAttribute(attributes, u"term"_s)) {
            entry->categories.append(*feedAttribute(attributes, u"term"_s));
        } else if ((tag == FeedTag::content || tag == FeedTag::summary) && atom
                   && feedAttribute(attributes, u"type"_s) == u"xhtml"_s) {
            xhtmlDepth = 0;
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

    void end(const QString &name, FeedTag tag, bool inAtomNamespace)
    {
        if (xhtmlDepth && *xhtmlDepth > 0) {
            --*xhtmlDepth;
            text += u"</"_s + name + u'>';
            return;
        }
        if (textDepth && *textDepth > 0) {
            --*textDepth;
            return;
        }
        xhtmlDepth.reset();
        textDepth.reset();
        QString value = feedReadsText(tag) ? feedTrimmed(text) : QString();
        if (tag == FeedTag::title && htmlTitle) {
            value = HTMLText::plain(value).simplified();
            htmlTitle = false;
        }
        // The parent's name (none at the top reads as a name no rule knows).
        const FeedTag parent = path.size() >= 2 ? path[path.size() - 2] : FeedTag::other;
        const bool atom = root && *root == FeedTag::feed;
        if (!entry) {
            if ((parent == FeedTag::channel || parent == FeedTag::feed) && !value.isEmpty()) {
                if (tag == FeedTag::title && !feed.title)
                    feed.title = value;
                else if (tag == FeedTag::link && !inAtomNamespace && !feed.link)
                    feed.link = value;
            }
        } else {
            const bool parentIsEntry = parent == FeedTag::item || parent == FeedTag::entry;
            if (tag == FeedTag::item && !atom) {
                finish();
            } else if (tag == FeedTag::entry && atom) {
                finish();
            } else if (tag == FeedTag::title && parentIsEntry) {
                entry->title = value.isEmpty() ? std::nullopt : std::optional(value);
            } else if (tag == FeedTag::link && parentIsEntry && !atom && !inAtomNamespace) {
                if (!value.isEmpty())
                    entry->link = value;
            } else if ((tag == FeedTag::guid || tag == FeedTag::id) && parentIsEntry) {
                if (!value.isEmpty())
                    entryID = value;
            } else if (tag == FeedTag::name && parent == FeedTag::author) {
                if (!value.isEmpty())
                    entry->author = value;
            } else if (tag == FeedTag::author && !atom) {
                if (!value.isEmpty() && !entry->author)
                    entry->author = value;
            } else if (tag == FeedTag::creator) {
                if (!value.isEmpty() && !entry->author)
                    entry->author = value;
            } else if (tag == FeedTag::pubDate || tag == FeedTag::published || tag == FeedTag::date
                       || tag == FeedTag::issued || tag == FeedTag::updated || tag == FeedTag::modified) {
                if (!entry->published)
                    entry->published = FeedParser::date(value);
            } else if ((tag == FeedTag::description || tag == FeedTag::summary) && parentIsEntry) {
                if (!value.isEmpty())
                    entry->summary = value;
            } else if ((tag == FeedTag::encoded || tag == FeedTag::content) && parentIsEntry) {
                if (!value.isEmpty())
                    entry->content = value;
            } else if (tag == FeedTag::category || tag == FeedTag::subject) {
                if (!value.isEmpty())
                    entry->categories.append(value);
            }
        }
        if (!path.empty())
            path.pop_back();
        text.clear();
    }

    // Whether text read before a tag still counts after it (inside XHTML
    // markup, or an XHTML title); otherwise each tag starts its text anew.
    bool keepsText() const { return xhtmlDepth || textDepth; }

    void characters(QString &&piece)
    {
        if (xhtmlDepth)
            text += PlainText::escaped(piece);
        else if (text.isEmpty())
            text = std::move(piece); // most elements' text comes in one piece: kept, not copied
        else
            text += piece;
    }
    void cdata(QStringView piece) { text += piece; }

    void finish()
    {
        if (!entry)
            return;
        const auto blank = [](const QString &text) {
            return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return Text::isWhiteSpace(c.unicode()); });
        };
        QString identity;
        if (entryID && !blank(*entryID)) {
            identity = *entryID;
        } else if (entry->link && !blank(*entry->link)) {
            identity = *entry->link;
        } else {
            QStringList fallback;
            if (entry->title)
                fallback.append(*entry->title);
            if (entry->published)
                fallback.append(QString::number(entry->published->toSecsSinceEpoch()));
            identity = fallback.join(u' ');
        }
        if (!identity.isEmpty()) {
            entry->id = identity;
            feed.entries.append(std::move(*entry));
        }
        entry.reset();
        entryID.reset();
    }

private:
    void startEntry(const FeedAttributes &attributes)
    {
        entry = Feed::Entry{};
        entryID = feedAttribute(attributes, u"rdf:about"_s);
        if (!entryID)
            entryID = feedAttribute(attributes, u"about"_s);
    }

    std::optional<QString> entryID;
    std::vector<FeedTag> path;
    QString text;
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
        const qsizetype found = QByteArrayView(from, end - from).indexOf(closing);
        return found < 0 ? end : from + found + closing.size();
    };
    // Where the next "<!" (a CDATA section, a comment or a declaration) is,
    // found again only once the scan has passed it.
    const char *bang = nullptr;
    const auto nextBang = [&](const char *from) {
        const qsizetype found = QByteArrayView(from, end - from).indexOf("<!");
        return found < 0 ? end : from + found;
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
        if (word == "amp" || word == "lt" || word == "gt" || word == "quot" || word == "apos")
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

    // Character data arrives in pieces (each entity reference is one): it is
    // gathered as UTF-8 and made text once, before the next tag or CDATA.
    QByteArray pending;
    void flush()
    {
        if (pending.isEmpty())
            return;
        reading.characters(QString::fromUtf8(pending));
        pending.resize(0); // keeps its room for the next element's text
    }
    // Text no rule will read (white space between elements, the text of an
    // element whose text is not read) is dropped without being made text.
    void flushUnless(bool unread)
    {
        if (unread && !reading.keepsText())
            pending.resize(0);
        else
            flush();
    }

    static void startElement(void *context, const xmlChar *local, const xmlChar *, const xmlChar *uri, int,
                             const xmlChar **, int count, int, const xmlChar **attributes)
    {
        FeedSAX &sax = of(context);
        // A start tag begins its element's text anew.
        sax.flushUnless(true);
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
        if (!sax.reading.start(name.text, name.tag, sax.inAtom(uri), list))
            xmlStopParser(sax.context);
    }

    static void endElement(void *context, const xmlChar *local, const xmlChar *, const xmlChar *uri)
    {
        FeedSAX &sax = of(context);
        const Name &name = sax.name(local);
        sax.flushUnless(!feedReadsText(name.tag));
        sax.reading.end(name.text, name.tag, sax.inAtom(uri));
    }

    static void characters(void *context, const xmlChar *text, int length)
    {
        of(context).pending.append(reinterpret_cast<const char *>(text), length);
    }

    static void cdata(void *context, const xmlChar *text, int length)
    {
        FeedSAX &sax = of(context);
        sax.flush();
        sax.reading.cdata(QString::fromUtf8(reinterpret_cast<const char *>(text), length));
    }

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

Feed FeedParser::parse(const QByteArray &data)
{
    static const bool initialised = (xmlInitParser(), true); // once, before any thread parses
    (void)initialised;
    FeedSAX sax;
    const QByteArray named = withNamedCharacters(data);
    const QByteArray &input = named.isNull() ? data : named;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = FeedSAX::startElement;
    handler.endElementNs = FeedSAX::endElement;
    handler.characters = FeedSAX::characters;
    handler.ignorableWhitespace = FeedSAX::characters;
    handler.cdataBlock = FeedSAX::cdata;
    handler.entityDecl = FeedSAX::entityDeclared;
    handler.serror = FeedSAX::error;
    sax.input = input;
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
    sax.flush();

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
