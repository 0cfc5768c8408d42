/*
 * Reads searches, users, spaces and containers from Confluence and words the errors a check can
 * end with. Search results arrive in pages, tied together by the "next" link of each answer;
 * following and query take such a link apart, after checking that it stays on the site and path
 * expected. A failed name lookup gives an empty result, while failures of the other reads reach
 * the caller.
 */
#include "Services/Confluence/ConfluenceClient.h"

#include "Connectors/ItemFields.h"

using namespace Qt::StringLiterals;

// Keeps the reasons in the error; the sentence is put together from them later, in rows(). An
// empty list gives the short sentence without a colon.
ConfluenceError ConfluenceError::refused(QStringList reasons)
{
    ConfluenceError e(Kind::refused);
    e.m_reasons = std::move(reasons);
    return e;
}

const ConfluenceError::Rows &ConfluenceError::rows()
{
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, CheckErrorCategory::configuration, namedNoConnectorSentence},
        {Kind::refused, CheckErrorCategory::query,
         [](const ConfluenceError &e) -> QString {
             return e.m_reasons.isEmpty() ? u"Confluence refused the query."_s
                                          : u"Confluence refused the query: "_s + e.m_reasons.join(u' ');
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration, unknownTypeSentence},
        {Kind::noAccess, CheckErrorCategory::auth,
         [](const ConfluenceError &e) -> QString {
             return u"Confluence on "_s + e.m_text
                    + u" refused this account. Check the token has not expired or been revoked, and that the account "_s
                      u"can use Confluence there."_s;
         }},
        {Kind::tokenBlocked, CheckErrorCategory::auth,
         [](const ConfluenceError &) -> QString {
             return u"Your organization's admin blocks API tokens for this account. Ask them to allow user API "_s
                    u"tokens, or connect a personal account."_s;
         }},
        {Kind::gone, CheckErrorCategory::notFound,
         [](const ConfluenceError &) -> QString { return u"This page is no longer on Confluence, or no longer visible to you."_s; }},
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const ConfluenceError &) -> QString { return u"You no longer have access to this page."_s; }},
    };
    return table;
}

// Joins and lowercases the reasons, so the words are found in whatever case or entry they occur.
// The check for blocked tokens comes first and ignores the status. An empty result means that
// neither case applies.
std::optional<ConfluenceError> ConfluenceError::denied(int status, const QStringList &reasons, const QUrl &site)
{
    const QString text = reasons.join(u' ').toLower();
    if (text.contains(u"api token"_s) && text.contains(u"block"_s))
        return tokenBlocked();
    if (status == 403 && (text.contains(u"access confluence"_s) || text.contains(u"use confluence"_s)))
        return noAccess(QString::fromUtf8(site.toEncoded()).mid(8));
    return std::nullopt;
}

// The path may come with or without the leading /wiki. No value means the link is for something
// else; an empty list means the right path without parameters.
std::optional<QList<URLEncoding::QueryItem>> ConfluenceClient::query(const QString &link, const QString &path)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString linkPath = url.path(QUrl::FullyEncoded);
    if (linkPath != path && linkPath != u"/wiki"_s + path)
        return std::nullopt;
    QList<URLEncoding::QueryItem> items;
    const QString query = url.query(QUrl::FullyEncoded);
    // Splits while the text is still encoded, so a %26 inside a value does not end that value.
    for (const QString &item : query.split(u'&', Qt::SkipEmptyParts)) {
        const auto decoded = [](QString text) {
            // Plus signs become spaces before percent decoding, so an encoded %2B survives as a
            // real plus. If the decoded bytes are not valid UTF-8, the round trip differs and the
            // text stays percent-encoded.
            text.replace(u'+', u' ');
            const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
            const QString back = QString::fromUtf8(bytes);
            return back.toUtf8() == bytes ? back : text;
        };
        // Splits at the first equals sign: "cql=type=page" gives "cql" and "type=page". An item
        // without one gets an empty value.
        const qsizetype equals = item.indexOf(u'=');
        items.append({decoded(equals < 0 ? item : item.left(equals)), decoded(equals < 0 ? QString() : item.mid(equals + 1))});
    }
    return items;
}

std::optional<QList<URLEncoding::QueryItem>> ConfluenceClient::following(const QString &link, const QString &path) const
{
    const QUrl url(link, QUrl::TolerantMode);
    // A relative link stays on the site; an absolute one must name it.
    if (!url.isRelative()) {
        const QUrl &site = m_atlassian.site();
        // A missing port counts as 443 on both sides, so a link that spells out :443 still matches
        // a site that does not.
        if (url.scheme() != site.scheme() || url.host().toLower() != site.host().toLower()
            || url.port(443) != site.port(443))
            return std::nullopt;
    } else if (!url.host().isEmpty()) {
        // A link starting with two slashes has no scheme and so counts as relative, yet it names a
        // host. It is refused.
        return std::nullopt;
    }
    return query(link, path);
}

// Takes links that start at the root. "/spaces/X" gets /wiki put before it, while one that already
// starts with /wiki/ is not given a second. Trailing slashes of the site are dropped first to
// avoid a double slash.
std::optional<QUrl> ConfluenceClient::web(const std::optional<QString> &link) const
{
    if (!link || !link->startsWith(u'/'))
        return std::nullopt;
    QString site = QString::fromUtf8(m_atlassian.site().toEncoded());
    while (site.endsWith(u'/'))
        site.chop(1);
    if (link->startsWith(u"/wiki/"_s))
        return WebLink::url(site + *link);
    return WebLink::url(site + u"/wiki"_s + *link);
}

// With no pages allowed it returns an empty result without a request. Hits without content are
// dropped, and of several hits on the same content the first stays, in the order found.
ConfluenceClient::Search ConfluenceClient::search(const QString &cql, const QStringList &expand, int limit, int pages) const
{
    Search found;
    if (pages <= 0)
        return found;
    QList<URLEncoding::QueryItem> query{{u"cql"_s, cql}, {u"limit"_s, QString::number(limit)}};
    if (!expand.isEmpty())
        query.append({u"expand"_s, expand.join(u',')});
    const Paging::Pages<ConfluenceSearchResult> read = pagesOf<ConfluenceSearchResult, ConfluenceSearchPage>(
        u"rest/api/search"_s, query, u"/rest/api/search"_s, pages,
        [](const ConfluenceSearchPage &page) { return page.results; },
        [](const ConfluenceSearchPage &page) { return page.links ? page.links->next : std::nullopt; });
    for (const ConfluenceSearchResult &hit : read.items) {
        if (!hit.content || found.ids.contains(hit.content->id))
            continue;
        found.ids.insert(hit.content->id);
        found.results.append(hit);
    }
    found.isComplete = read.complete;
    return found;
}

// An anonymous user or one without an account ID arrives as a normal answer, but means that the
// sign-in did not take, so it is reported as unauthorized.
ConfluenceUser ConfluenceClient::me() const
{
    const auto user = get<ConfluenceUser>(u"rest/api/user/current"_s);
    if ((user.type && user.type->toLower() == u"anonymous"_s) || !user.accountId || user.accountId->isEmpty())
        throw HTTPFetchError::unauthorized();
    return user;
}

QHash<QString, QString> ConfluenceClient::names(const QStringList &accountIds) const
{
    QSet<QString> distinct(accountIds.cbegin(), accountIds.cend());
    distinct.remove(QString());
    QStringList ids(distinct.cbegin(), distinct.cend());
    // A QSet has no fixed order; sorting makes the same accounts give the same request body.
    std::sort(ids.begin(), ids.end());
    QHash<QString, QString> names;
    if (ids.isEmpty())
        return names;
    JSONValue::Array list;
    for (const QString &id : ids)
        list.append(JSONValue::fromString(id));
    try {
        const auto page = m_atlassian.post<ConfluenceList<ConfluenceUser>>(
            u"wiki/api/v2/users-bulk"_s, {}, JSONValue::fromObject(JSONObject{{u"accountIds"_s, JSONValue::fromArray(list)}}).data());
        for (const ConfluenceUser &user : page.results) {
            const auto name = user.name();
            // Users without an ID or a name are skipped, and the first name for an ID stays.
            if (user.accountId && name && !names.contains(*user.accountId))
                names.insert(*user.accountId, *name);
        }
    } catch (const std::exception &) {
        // Names are a nicety: a failed lookup leaves them unknown.
        return {};
    }
    return names;
}

// Keys win when both lists are given. With neither, no request is sent, since one without a filter
// would not be limited to chosen spaces.
QList<ConfluenceSpace> ConfluenceClient::spaces(const QStringList &keys, const QStringList &ids) const
{
    if (!keys.isEmpty())
        return list<ConfluenceSpace>(u"api/v2/spaces"_s, {{u"keys"_s, keys.join(u',')}, {u"limit"_s, u"250"_s}}).items;
    if (!ids.isEmpty())
        return list<ConfluenceSpace>(u"api/v2/spaces"_s, {{u"ids"_s, ids.join(u',')}, {u"limit"_s, u"250"_s}}).items;
    return {};
}

QList<ConfluencePage> ConfluenceClient::containers(const QString &collection, const QStringList &ids) const
{
    const QSet<QString> distinct(ids.cbegin(), ids.cend());
    QStringList unique(distinct.cbegin(), distinct.cend());
    std::sort(unique.begin(), unique.end());
    QList<ConfluencePage> pages;
    // Batches match the limit of 250 sent along, so a batch's answer fits one page: 600 distinct
    // IDs go out as 250, 250 and 100. No IDs means no request.
    for (qsizetype at = 0; at < unique.size(); at += 250) {
        const QStringList batch = unique.mid(at, 250);
        pages.append(list<ConfluencePage>(u"api/v2/"_s + collection, {{u"id"_s, batch.join(u',')}, {u"limit"_s, u"250"_s}}).items);
    }
    return pages;
}
