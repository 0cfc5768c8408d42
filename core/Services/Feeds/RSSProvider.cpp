/*
 * Runs feed monitors: query text becomes an RSSQuery, a check fetches and parses the feed, and the
 * entries that pass the keywords become rows. Opening a row fetches the feed again and finds the
 * entry by its saved id. Both paths go through RSSProvider::feed, so the request and its parse
 * errors are handled in one place. A check also stores the feed's title in the name cache, where
 * the card looks it up by the same address text.
 */
#include "Services/Feeds/RSSProvider.h"

#include "Connectors/ItemFields.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/NameCache.h"
#include "Connectors/WebConnectorSettings.h"
#include "Services/Web/WebConnector.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps the order written. RSSQuery drops blank keywords, while RSSForm keeps them, so there each
// value written still has its own place.
QStringList rssDecodedKeywords(const QStringList &values, bool dropBlank)
{
    QStringList keywords;
    for (const QString &value : values) {
        const QString keyword = WebPhrase::decoded(value);
        // Blankness is judged after decoding: a + stands for a space, so keyword:+ turns into
        // white space alone and is dropped as well.
        if (dropBlank && Text::whiteSpaceWords(keyword).isEmpty())
            continue;
        keywords.append(keyword);
    }
    return keywords;
}

// True when one keyword is found in one text, so more keywords widen the match. An empty list
// gives false, which is why the caller skips this test when the query has no keywords.
bool rssSays(const Feed::Entry &entry, const QStringList &keywords)
{
    // Markup is stripped first so that a keyword such as "strong" does not match a tag. Texts stay
    // separate, so a phrase cannot match across the end of the title and the start of the summary.
    QStringList texts{entry.title().value_or(QString()), WebText::plain(entry.summary().value_or(QString())),
                      WebText::plain(entry.content().value_or(QString()))};
    texts += entry.categories();
    for (const QString &keyword : keywords) {
        for (const QString &text : texts) {
            if (WebPhrase::contains(text, keyword))
                return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- the query

QString RSSQuery::exampleFeed()
{
    return u"https://blog.example.com/feed.xml"_s;
}

RSSQuery::RSSQuery(const QString &text)
{
    // Of the two filters, only keyword is listed as one that may repeat: keyword:release
    // keyword:open+source gives "release" and "open source".
    const KeyValueFilters read = KeyValueFilters::parse<WebError>(
        text, {u"feed"_s, u"keyword"_s}, {u"keyword"_s}, {}, u"feed:"_s + exampleFeed());
    feed = WebPhrase::address(read, u"feed"_s, u"Say which feed to read: feed:"_s + exampleFeed() + u'.');
    keywords = rssDecodedKeywords(read.values.value(u"keyword"_s), true);
}

RSSForm RSSForm::read(const QString &query)
{
    // Unlike RSSQuery, a query without a feed is accepted here and reads as an empty address, so
    // an unfinished form can still be filled from it.
    const KeyValueFilters filters = KeyValueQueryForms::filters(query, {u"feed"_s, u"keyword"_s}, {u"keyword"_s}, {});
    return {filters.first(u"feed"_s).value_or(QString()), rssDecodedKeywords(filters.values.value(u"keyword"_s), false)};
}

QStringList RSSForm::keywordWords(const QStringList &keywords)
{
    // The way back from read: each keyword is encoded again before it joins the query, so that a
    // phrase with a space in it stays one value.
    QStringList encoded;
    for (const QString &keyword : keywords)
        encoded.append(WebText::word(keyword));
    return KeyValueQueryForms::words(u"keyword"_s, encoded);
}

// ---------------------------------------------------------------- rows

QList<ResultColumn> RSSEntries::columns()
{
    // The order here must match the cells that result writes, which are placed by position. The
    // names matter as well: RSSItems and rssLiveEntry read saved rows by them, and the kind table
    // uses ID and TITLE.
    QList<ResultColumn> list;
    for (const QString &name : {u"FEED"_s, u"FEED_URL"_s, u"ID"_s, u"TITLE"_s, u"LINK"_s, u"AUTHOR"_s})
        list.append(ResultColumn(name, u"text"_s));
    list.append(ResultColumn(u"PUBLISHED"_s, u"timestamp_ltz"_s));
    list.append(ResultColumn(u"SUMMARY"_s, u"text"_s));
    list.append(ResultColumn(u"CATEGORIES"_s, u"text"_s));
    return list;
}

ResultSet RSSEntries::result(const Feed &feed, const RSSQuery &query)
{
    ResultRows rows;
    for (const Feed::Entry &entry : feed.entries) {
        if (!query.keywords.isEmpty() && !rssSays(entry, query.keywords))
            continue;
        // An entry builds a new string from its bytes on each call, so the values needed more than
        // once are held here.
        const std::optional<QString> entryLink = entry.link();
        const std::optional<QString> title = entry.title();
        const QStringList categories = entry.categories();
        // Stays null when the link does not make a usable address. The title below falls back to
        // the link as the feed wrote it, so an untitled entry can show a link that this cell
        // leaves out.
        ResultCell link;
        if (const std::optional<QUrl> url = WebLink::url(entryLink))
            link = url->toString(QUrl::FullyEncoded);
        ResultCell summary;
        // The content stands in only for an absent summary. A summary that is there but comes out
        // blank leaves the cell null.
        if (const std::optional<QString> html = entry.summary() ? entry.summary() : entry.content()) {
            const QString plain = WebText::plain(*html);
            if (!Text::whiteSpaceWords(plain).isEmpty())
                summary = plain;
        }
        // Nine cells in the order of columns(). The date is written as whole seconds since 1970 in
        // UTC, so midnight starting 2 January 1970 becomes "86400".
        rows.append(ResultRow{
            feed.title,
            query.feed,
            entry.id(),
            title ? *title : entryLink ? *entryLink : u"Untitled"_s,
            link,
            entry.author(),
            entry.published() ? ResultCell(QString::number(entry.published()->toSecsSinceEpoch())) : std::nullopt,
            summary,
            categories.isEmpty() ? std::nullopt : ResultCell(categories.join(u", "_s)),
        });
    }
    return ResultSet(columns(), rows, false);
}

// ---------------------------------------------------------------- the provider

namespace {

// Remembering and looking up a title must use this same thing and the same "rss" scope, or the
// card will not find what a check stored.
const NameCache::Thing rssFeedThing{u"feed"_s};

// A feed monitor: one read of its feed per check, the feed's title
// remembered for its address.
class RSSMonitor final : public ServiceMonitor<FeedSession> {
public:
    // The query is parsed here, so a bad one fails when the monitor is made, before anything is
    // fetched.
    explicit RSSMonitor(const QString &text) : m_query(text) {}
    // Gives the rows alone; the warning about a feed that broke off partway travels only with
    // answer.
    ResultSet run(const FeedSession &session) const override { return answer(session).result; }
    QueryAnswer answer(const FeedSession &session) const override
    {
        const Feed read = RSSProvider::feed(session.web.access.address(m_query.feed), session.web);
        // An empty title is not stored, so a feed that stops sending one does not replace the name
        // remembered earlier.
        if (read.title && !read.title->isEmpty() && !m_query.feed.isEmpty())
            NameCache::shared().remember(*read.title, m_query.feed, rssFeedThing, u"rss"_s);
        QueryAnswer answer;
        answer.result = RSSEntries::result(read, m_query);
        // Set only when some entries were read before the break; a document that breaks sooner
        // throws from the parser and never gets here.
        if (read.brokenAt)
            answer.warnings.append(*read.brokenAt + u"; the entries before it were read."_s);
        return answer;
    }

private:
    RSSQuery m_query;
};

// The card: the feed (by the title its last check read) and its keywords.
CardFacts::Facts rssCard(const QString &text)
{
    const RSSQuery query(text);
    QString display = query.feed;
    // The address as typed is already in place, so one that cannot be parsed still gives a card.
    try {
        display = WebAddress::display(WebAddress::url(query.feed));
    } catch (const WebError &) {
    }
    // Looked up by the address as the query writes it, the key the check used. With a title
    // "Release notes" the card reads "Release notes", a middle dot, then the address; before the
    // first successful check it shows the address alone.
    if (const std::optional<QString> title = NameCache::shared().name(query.feed, rssFeedThing, u"rss"_s))
        display = *title + u" \u00B7 "_s + display;
    QList<ItemDetailFact> facts{{u"Feed"_s, display}};
    if (!query.keywords.isEmpty())
        facts.append({u"Keywords"_s, query.keywords.join(u", "_s)});
    return facts;
}

// The entry read again from its feed; a row without its feed and id names none.
ItemDetail rssLiveEntry(const SavedFields &row, const LiveDetail<FeedSession>::SignIn &signIn)
{
    const std::optional<QString> address = row[u"FEED_URL"_s];
    const std::optional<QString> id = row[u"ID"_s];
    const std::optional<ItemDetail> saved = RSSItems::entry(row);
    // All three are dereferenced below, so this relies on unknownRow not returning. It comes
    // before signIn, so an unusable row costs no sign-in and no request.
    if (!address || !id || !saved)
        RSSProvider::kinds().unknownRow();
    const WebClient web = signIn().web;
    const Feed read = RSSProvider::feed(web.access.address(*address), web);
    // The first match wins if a feed repeats an id.
    for (const Feed::Entry &each : read.entries) {
        if (each.id() == *id)
            return RSSItems::entry(each, read, *saved);
    }
    // Feeds commonly drop their older entries, so a missing one is not an error: the saved item
    // comes back with a note added.
    ItemDetail gone = *saved;
    gone.facts.append({u"Now"_s, u"no longer in the feed"_s});
    gone.isLive = true;
    return gone;
}

} // namespace

// Only the connector name is required. Other code reads these fields by id: session takes
// "username" and suggestedName takes "site", so an id has to change in both places. A null cache
// means the shared one.
RSSProvider::RSSProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, std::shared_ptr<WebCache> cache)
    : LocalServiceProvider(
          std::move(store),
          {.id = u"rss"_s,
           .name = u"RSS / Atom"_s,
           .queryLanguage = u"Feed filters"_s,
           .fields = {ConnectorField(u"name"_s, u"Connector name"_s, u"feeds"_s,
                                     u"What monitors call it. Public feeds need nothing more."_s,
                                     ConnectorField::Kind::identifier(), true, std::nullopt, u"Connector"_s),
                      ConnectorField(u"site"_s, u"Site"_s, u"https://intranet.example.com"_s,
                                     u"Only for a private feed: where the password or token may go, and nowhere "_s
                                     u"else."_s,
                                     ConnectorField::Kind::text(), false, std::nullopt, u"Private feeds"_s),
                      ConnectorField(u"username"_s, u"User name"_s, u"Optional"_s,
                                     u"With the password below, sent as HTTP Basic. Leave empty to send a token "_s
                                     u"instead."_s,
                                     ConnectorField::Kind::text(), false, std::nullopt, u"Private feeds"_s),
                      ConnectorField(u"secret"_s, u"Password or token"_s, u"Optional"_s,
                                     u"A password with the user name, else a bearer token."_s,
                                     ConnectorField::Kind::secret(), false, std::nullopt, u"Private feeds"_s)},
           .kinds = &kinds,
           .testReadsForm = true},
          WebConnector::shape(u"rss"_s, u"Public feeds"_s)),
      m_http(std::move(http)), m_cache(cache ? std::move(cache) : WebCache::shared())
{
}

const KindTable<FeedSession> &RSSProvider::kinds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each entry ties a kind to its query parser, its card, the item made from a
    // saved row and the live detail.
    static const KindTable<FeedSession> table(
        {{.kind = MonitorKind{.id = u"rss.entries"_s,
                              .title = u"New entries"_s,
                              .subtitle = u"A feed publishes a new entry, or one with your keywords."_s,
                              .symbol = u"dot.radiowaves.up.forward"_s,
                              .identityColumns = {u"ID"_s},
                              .queryPlaceholder = u"feed:https://code.example.org/project/releases.atom"_s,
                              .queryHint = u"feed: the feed's address (RSS 2.0, RSS 1.0 or Atom; https, http only "_s
                                           u"for localhost); optionally keyword:, one or more, for entries saying any "_s
                                           u"of them in their title, text or categories (a phrase writes a space as "_s
                                           u"+)."_s,
                              .noun = {u"entry"_s, u"entries"_s},
                              .defaultInterval = 1800,
                              .rowLine = u"{TITLE}"_s},
          .parse = [](const QString &text, const QDateTime &) { return std::make_unique<RSSMonitor>(text); },
          .card = &rssCard,
          .item = [](const SavedFields &row) { return RSSItems::entry(row); },
          .detail = &rssLiveEntry}},
        KindErrors<WebError>{u"feed entry"_s});
    return table;
}

FeedSession RSSProvider::session(const SignIn &signIn) const
{
    // The user name is kept beside the client so that identity can say who is signed in.
    return {WebConnector::client(m_http, signIn.connector.settings, signIn.token, m_cache),
            signIn.connector.settings.value(u"username"_s)};
}

ConnectorIdentity RSSProvider::identity(const FeedSession &session) const
{
    return WebConnector::test(session.web, {u"Public feeds: nothing is signed in"_s, u"Each monitor names its feed"_s},
                              u"*/*"_s, [&](bool sendsKey) -> QString {
                                  // A user name alone does not count as signing in: it is looked
                                  // at only once a key is sent. A key without a user name is
                                  // reported as a token.
                                  if (!sendsKey)
                                      return u"Nothing sent"_s;
                                  return session.user.isEmpty() ? u"Token sent"_s : u"Signed in as "_s + session.user;
                              });
}

QString RSSProvider::suggestedName(const FormValues &values) const
{
    return WebConnectorSettings::suggestedName(values.value(u"site"_s), u"feeds"_s);
}

std::optional<QString> RSSProvider::queryProblem(const QString &, const QString &query) const
{
    // The kind passed in is ignored, because the table holds just one.
    return kinds().problem(entries().id, query, now());
}

Feed RSSProvider::feed(const QUrl &url, const WebClient &client)
{
    // Feed types are preferred, then general XML at 0.9, then anything at 0.5, so a server that
    // labels its feed with another type can still answer.
    const HTTPReply reply = client.fetch(
        url, u"application/rss+xml, application/atom+xml, application/rdf+xml, application/xml;q=0.9, "
             u"text/xml;q=0.9, */*;q=0.5"_s);
    // Must come before parsing, so that a failed request is reported as such and its error page is
    // not taken for a malformed feed.
    client.check(reply, url);
    try {
        // The entries share the body's bytes by reference count, so the feed can outlive the reply
        // as long as the body owns those bytes.
        return FeedParser::parse(reply.body);
    } catch (const WebError &error) {
        // Only a parse failure is reworded, to add the address the parser does not know; other
        // errors pass on unchanged.
        if (error.kind() == WebError::Kind::invalid)
            throw WebError::unreadable(WebAddress::display(url), error.message());
        throw;
    }
}
