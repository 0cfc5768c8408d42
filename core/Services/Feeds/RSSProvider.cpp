#include "Services/Feeds/RSSProvider.h"

#include "Connectors/ItemFields.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/NameCache.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Connectors/WebConnectorSettings.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

QStringList rssDecodedKeywords(const QStringList &values, bool dropBlank)
{
    QStringList keywords;
    for (const QString &value : values) {
        const QString keyword = WebPhrase::decoded(value);
        if (dropBlank && Text::whiteSpaceWords(keyword).isEmpty())
            continue;
        keywords.append(keyword);
    }
    return keywords;
}

bool rssSays(const Feed::Entry &entry, const QStringList &keywords)
{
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
    const KeyValueFilters read = KeyValueFilters::parse<WebError>(
        text, {u"feed"_s, u"keyword"_s}, {u"keyword"_s}, {}, u"feed:"_s + exampleFeed());
    const std::optional<QString> written = read.first(u"feed"_s);
    if (!written)
        throw WebError::invalid(u"Say which feed to read: feed:"_s + exampleFeed() + u'.');
    if (!written->startsWith(u'/'))
        WebAddress::url(*written);
    feed = *written;
    keywords = rssDecodedKeywords(read.values.value(u"keyword"_s), true);
}

RSSForm RSSForm::read(const QString &query)
{
    const KeyValueFilters filters = KeyValueQueryForms::filters(query, {u"feed"_s, u"keyword"_s}, {u"keyword"_s}, {});
    return {filters.first(u"feed"_s).value_or(QString()), rssDecodedKeywords(filters.values.value(u"keyword"_s), false)};
}

QStringList RSSForm::keywordWords(const QStringList &keywords)
{
    QStringList encoded;
    for (const QString &keyword : keywords)
        encoded.append(WebText::word(keyword));
    return KeyValueQueryForms::words(u"keyword"_s, encoded);
}

// ---------------------------------------------------------------- rows

QList<ResultColumn> RSSEntries::columns()
{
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
        const std::optional<QString> entryLink = entry.link();
        const std::optional<QString> title = entry.title();
        const QStringList categories = entry.categories();
        ResultCell link;
        if (const std::optional<QUrl> url = WebLink::url(entryLink))
            link = url->toString(QUrl::FullyEncoded);
        ResultCell summary;
        if (const std::optional<QString> html = entry.summary() ? entry.summary() : entry.content()) {
            const QString plain = WebText::plain(*html);
            if (!Text::whiteSpaceWords(plain).isEmpty())
                summary = plain;
        }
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

RSSProvider::RSSProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, std::shared_ptr<WebCache> cache)
    : m_store(std::move(store)), m_http(std::move(http)), m_cache(cache ? std::move(cache) : WebCache::shared())
{
}

MonitorKind RSSProvider::entries()
{
    MonitorKind k;
    k.provider = u"rss"_s;
    k.id = u"rss.entries"_s;
    k.title = u"New entries"_s;
    k.subtitle = u"A feed publishes a new entry, or one with your keywords."_s;
    k.symbol = u"dot.radiowaves.up.forward"_s;
    k.identityColumns = {u"ID"_s};
    k.queryPlaceholder = u"feed:https://code.example.org/project/releases.atom"_s;
    k.queryHint = u"feed: the feed's address (RSS 2.0, RSS 1.0 or Atom; https, http only for localhost); optionally "
                  u"keyword:, one or more, for entries saying any of them in their title, text or categories (a "
                  u"phrase writes a space as +)."_s;
    k.noun = {u"entry"_s, u"entries"_s};
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 1800;
    k.rowLine = u"{TITLE}"_s;
    return k;
}

QString RSSProvider::id() const { return u"rss"_s; }
QString RSSProvider::name() const { return u"RSS / Atom"_s; }
QString RSSProvider::queryLanguage() const { return u"Feed filters"_s; }
QList<MonitorKind> RSSProvider::monitorKinds() const { return {entries()}; }

QList<ConnectorField> RSSProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"feeds"_s,
                       u"What monitors call it. Public feeds need nothing more."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Connector"_s),
        ConnectorField(u"site"_s, u"Site"_s, u"https://intranet.example.com"_s,
                       u"Only for a private feed: where the password or token may go, and nowhere else."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Private feeds"_s),
        ConnectorField(u"username"_s, u"User name"_s, u"Optional"_s,
                       u"With the password below, sent as HTTP Basic. Leave empty to send a token instead."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Private feeds"_s),
        ConnectorField(u"secret"_s, u"Password or token"_s, u"Optional"_s,
                       u"A password with the user name, else a bearer token."_s, ConnectorField::Kind::secret(),
                       false, std::nullopt, u"Private feeds"_s),
    };
}

QList<Connector> RSSProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        QString detail = u"Public feeds"_s;
        if (const auto site = stored.settings.constFind(u"site"_s); site != stored.settings.constEnd()) {
            try {
                detail = WebAddress::display(WebAddress::url(*site));
            } catch (const WebError &) {
            }
        }
        list.append(Connector{id(), stored.name, detail, stored.isDefault, std::nullopt});
    }
    return list;
}

QString RSSProvider::suggestedName(const FormValues &values) const
{
    return WebConnectorSettings::suggestedName(values.value(u"site"_s), u"feeds"_s);
}

LocalConnectorStore RSSProvider::store() const { return m_store; }

ConnectorDraft RSSProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    return WebConnectorSettings::draft(id(), values, others);
}

WebClient RSSProvider::client(const std::optional<QString> &name) const
{
    const std::optional<StoredConnector> stored = m_store.connector(id(), name);
    if (!stored) {
        QStringList available;
        for (const StoredConnector &each : m_store.connectors(id()))
            available.append(each.name);
        throw WebError::noConnector(this->name(), name, available);
    }
    // Only a connector that names a site keeps a secret: no other asks the keyring.
    const std::optional<QString> secret =
        WebAccess::sendsSecret(stored->settings) ? m_store.secrets()->secret(stored->account()) : std::nullopt;
    return WebClient{m_http, WebAccess::fromSettings(stored->settings, secret), m_cache};
}

Feed RSSProvider::feed(const QUrl &url, const WebClient &client)
{
    const HTTPReply reply = client.fetch(
        url, u"application/rss+xml, application/atom+xml, application/rdf+xml, application/xml;q=0.9, "
             u"text/xml;q=0.9, */*;q=0.5"_s);
    client.check(reply, url);
    try {
        return FeedParser::parse(reply.body);
    } catch (const WebError &error) {
        if (error.kind() == WebError::Kind::invalid)
            throw WebError::unreadable(WebAddress::display(url), error.message());
        throw;
    }
}

ConnectorIdentity RSSProvider::test(const FormValues &values) const
{
    const ConnectorDraft checked = draft(values, {});
    const WebAccess access = WebAccess::fromSettings(checked.connector.settings, checked.secret);
    if (!access.site)
        return {{u"Public feeds: nothing is signed in"_s, u"Each monitor names its feed"_s}, std::nullopt};
    CheckScope scope;
    const WebClient web{m_http, access, nullptr};
    const HTTPReply reply = web.fetch(*access.site, u"*/*"_s);
    if (reply.status == 401 || reply.status == 403)
        web.check(reply, *access.site);
    QString second = u"Nothing sent"_s;
    const QString user = checked.connector.settings.value(u"username"_s);
    if (!user.isEmpty() && access.value)
        second = u"Signed in as "_s + user;
    else if (access.value)
        second = u"Token sent"_s;
    return {{WebAddress::display(*access.site) + u" answered HTTP "_s + QString::number(reply.status), second},
            std::nullopt};
}

QueryAnswer RSSProvider::run(const WatchDefinition &definition, const QString &) const
{
    refuseUnlessOwning(definition);
    const RSSQuery query(definition.body);
    const WebClient web = client(definition.connection);
    const QUrl url = web.access.address(query.feed);
    CheckScope scope;
    const Feed read = feed(url, web);
    if (read.title && !read.title->isEmpty() && !query.feed.isEmpty())
        NameCache::shared().remember(*read.title, query.feed, NameCache::Thing{u"feed"_s}, id());
    QueryAnswer answer;
    answer.result = RSSEntries::result(read, query);
    if (read.brokenAt)
        answer.warnings.append(*read.brokenAt + u"; the entries before it were read."_s);
    return answer;
}

std::optional<QString> RSSProvider::queryProblem(const QString &, const QString &query) const
{
    try {
        RSSQuery checked(query);
        return std::nullopt;
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

QList<ItemDetailFact> RSSProvider::context(const WatchDefinition &definition) const
{
    std::optional<RSSQuery> query;
    try {
        query.emplace(definition.body);
    } catch (const QuenlarkError &) {
        const QString text = WebPhrase::oneLine(definition.body);
        if (Text::whiteSpaceWords(text).isEmpty())
            return {};
        return {{u"Query"_s, text}};
    }
    QString display = query->feed;
    try {
        display = WebAddress::display(WebAddress::url(query->feed));
    } catch (const WebError &) {
    }
    if (const std::optional<QString> title = NameCache::shared().name(query->feed, NameCache::Thing{u"feed"_s}, id()))
        display = *title + u" \u00B7 "_s + display;
    QList<ItemDetailFact> facts{{u"Feed"_s, display}};
    if (!query->keywords.isEmpty())
        facts.append({u"Keywords"_s, query->keywords.join(u", "_s)});
    return facts;
}
