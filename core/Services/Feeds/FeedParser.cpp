#include "Services/Feeds/FeedParser.h"

#include "Connectors/ItemFields.h"
#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WebError.h"

#include <QtCore/QXmlStreamReader>

#include <algorithm>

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

std::optional<QString> feedAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return attribute.value().toString();
    }
    return std::nullopt;
}

// A feed repeats a few dozen element names thousands of times: each is made a
// string once and shared after that (up to a bound, so a document of endless
// distinct names costs no more than making each one).
class FeedNames {
public:
    QString operator()(QStringView name)
    {
        for (const QString &known : m_known) {
            if (known == name)
                return known;
        }
        QString made = name.toString();
        if (m_known.size() < 64)
            m_known.append(made);
        return made;
    }

private:
    QList<QString> m_known;
};

// The reading of one document: the rules run on each token as it comes.
class FeedReading {
public:
    Feed feed;
    std::optional<QString> root;
    std::optional<QString> first;
    std::optional<Feed::Entry> entry;

    // False when the document element is not a feed's: stop reading.
    bool start(const QString &name, QStringView ns, const QXmlStreamAttributes &attributes)
    {
        if (xhtmlDepth) {
            ++*xhtmlDepth;
            QStringList rendered;
            for (const QXmlStreamAttribute &attribute : attributes)
                rendered.append(u' ' + attribute.qualifiedName().toString() + u"=\""_s
                                + PlainText::escaped(attribute.value().toString()) + u'"');
            std::sort(rendered.begin(), rendered.end());
            text += u'<' + name + rendered.join(QString()) + u'>';
            return true;
        }
        if (!root) {
            if (!first)
                first = name;
            if (name != u"rss"_s && name != u"RDF"_s && name != u"feed"_s)
                return false;
            root = name;
        }
        path.append(name);
        text.clear();
        const bool atom = *root == u"feed"_s;
        if (name == u"item"_s && !atom) {
            startEntry(attributes);
        } else if (name == u"entry"_s && atom) {
            startEntry(attributes);
        } else if (name == u"link"_s && (atom || ns == FeedParser::atomNamespace())) {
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
        } else if (name == u"category"_s && entry && feedAttribute(attributes, u"term"_s)) {
            entry->categories.append(*feedAttribute(attributes, u"term"_s));
        } else if ((name == u"content"_s || name == u"summary"_s) && atom
                   && feedAttribute(attributes, u"type"_s) == u"xhtml"_s) {
            xhtmlDepth = 0;
        }
        return true;
    }

    void end(const QString &name, QStringView ns)
    {
        if (xhtmlDepth && *xhtmlDepth > 0) {
            --*xhtmlDepth;
            text += u"</"_s + name + u'>';
            return;
        }
        xhtmlDepth.reset();
        const QString value = feedTrimmed(text);
        const std::optional<QString> parent = path.size() >= 2 ? std::optional(path.at(path.size() - 2)) : std::nullopt;
        const bool atom = root && *root == u"feed"_s;
        const bool inAtomNamespace = ns == FeedParser::atomNamespace();
        if (!entry) {
            if ((parent == u"channel"_s || parent == u"feed"_s) && !value.isEmpty()) {
                if (name == u"title"_s && !feed.title)
                    feed.title = value;
                else if (name == u"link"_s && !inAtomNamespace && !feed.link)
                    feed.link = value;
            }
        } else {
            const bool parentIsEntry = parent == u"item"_s || parent == u"entry"_s;
            if (name == u"item"_s && !atom) {
                finish();
            } else if (name == u"entry"_s && atom) {
                finish();
            } else if (name == u"title"_s && parentIsEntry) {
                entry->title = value.isEmpty() ? std::nullopt : std::optional(value);
            } else if (name == u"link"_s && parentIsEntry && !atom && !inAtomNamespace) {
                if (!value.isEmpty())
                    entry->link = value;
            } else if ((name == u"guid"_s || name == u"id"_s) && parentIsEntry) {
                if (!value.isEmpty())
                    entryID = value;
            } else if (name == u"name"_s && parent == u"author"_s) {
                if (!value.isEmpty())
                    entry->author = value;
            } else if (name == u"author"_s && !atom) {
                if (!value.isEmpty() && !entry->author)
                    entry->author = value;
            } else if (name == u"creator"_s) {
                if (!value.isEmpty() && !entry->author)
                    entry->author = value;
            } else if (name == u"pubDate"_s || name == u"published"_s || name == u"date"_s || name == u"issued"_s
                       || name == u"updated"_s || name == u"modified"_s) {
                if (!entry->published)
                    entry->published = FeedParser::date(value);
            } else if ((name == u"description"_s || name == u"summary"_s) && parentIsEntry) {
                if (!value.isEmpty())
                    entry->summary = value;
            } else if ((name == u"encoded"_s || name == u"content"_s) && parentIsEntry) {
                if (!value.isEmpty())
                    entry->content = value;
            } else if (name == u"category"_s || name == u"subject"_s) {
                if (!value.isEmpty())
                    entry->categories.append(value);
            }
        }
        if (!path.isEmpty())
            path.removeLast();
        text.clear();
    }

    void characters(QStringView piece)
    {
        if (xhtmlDepth)
            text += PlainText::escaped(piece.toString());
        else
            text += piece;
    }
    void cdata(QStringView piece) { text += piece; }

    void finish()
    {
        if (!entry)
            return;
        QStringList fallback;
        if (entry->title)
            fallback.append(*entry->title);
        if (entry->published)
            fallback.append(QString::number(entry->published->toSecsSinceEpoch()));
        QString identity;
        if (entryID && !feedTrimmed(*entryID).isEmpty())
            identity = *entryID;
        else if (entry->link && !feedTrimmed(*entry->link).isEmpty())
            identity = *entry->link;
        else
            identity = fallback.join(u' ');
        if (!identity.isEmpty()) {
            entry->id = identity;
            feed.entries.append(std::move(*entry));
        }
        entry.reset();
        entryID.reset();
    }

private:
    void startEntry(const QXmlStreamAttributes &attributes)
    {
        entry = Feed::Entry{};
        entryID = feedAttribute(attributes, u"rdf:about"_s);
        if (!entryID)
            entryID = feedAttribute(attributes, u"about"_s);
    }

    std::optional<QString> entryID;
    QStringList path;
    QString text;
    std::optional<int> xhtmlDepth;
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
        QString digits = zone.mid(1).toString();
        digits.remove(u':');
        const std::optional<int> hhmm = feedDigits(digits, 4, 4);
        if (!hhmm || *hhmm % 100 >= 60)
            return std::nullopt;
        const int seconds = (*hhmm / 100) * 3600 + (*hhmm % 100) * 60;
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

std::optional<QDateTime> feedRFC822(const QString &written)
{
    QStringList parts = Text::whiteSpaceWords(written);
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.front().endsWith(u',')) {
        if (!feedIsDayName(QStringView(parts.front()).chopped(1)))
            return std::nullopt;
        parts.removeFirst();
    }
    if (parts.size() != 5)
        return std::nullopt;
    const std::optional<int> day = feedDigits(parts[0], 1, 2);
    const int month = feedMonth(parts[1]);
    std::optional<int> year = feedDigits(parts[2], 2, 4);
    if (!day || !month || !year || parts[2].size() == 3)
        return std::nullopt;
    if (parts[2].size() == 2)
        *year += *year < 50 ? 2000 : 1900;
    const QStringList clock = parts[3].split(u':');
    if (clock.size() != 2 && clock.size() != 3)
        return std::nullopt;
    const std::optional<int> hour = feedDigits(clock[0], 2, 2);
    const std::optional<int> minute = feedDigits(clock[1], 2, 2);
    const std::optional<int> second = clock.size() == 3 ? feedDigits(clock[2], 2, 2) : std::optional(0);
    const std::optional<int> offset = feedZone(parts[4]);
    if (!hour || !minute || !second || !offset || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const QDate date(*year, month, *day);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime local(date, QTime(*hour, *minute, std::min(*second, 59)), QTimeZone::utc());
    return local.addSecs(-*offset);
}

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
    QString written = text;
    if (written.endsWith(u"UT"_s))
        written = written.chopped(2) + u"GMT"_s;
    return feedRFC822(written);
}

Feed FeedParser::parse(const QByteArray &data)
{
    FeedReading reading;
    FeedNames names;
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::DTD) {
            if (!reader.entityDeclarations().isEmpty())
                throw WebError::invalid(
                    u"The answer declares entities of its own, which a feed never needs, so it was not read"_s);
            continue;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (!reading.start(names(reader.name()), reader.namespaceUri(), reader.attributes()))
                break;
        } else if (token == QXmlStreamReader::EndElement) {
            reading.end(names(reader.name()), reader.namespaceUri());
        } else if (token == QXmlStreamReader::Characters) {
            if (reader.isCDATA())
                reading.cdata(reader.text());
            else
                reading.characters(reader.text());
        }
    }
    if (!reading.root) {
        if (reading.first)
            throw WebError::invalid(u"The answer is <"_s + *reading.first + u">, not a feed (RSS or Atom)"_s);
        throw WebError::invalid(u"The answer is not XML, so not a feed (RSS or Atom)"_s);
    }
    reading.finish();
    return reading.feed;
}
