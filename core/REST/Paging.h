#pragma once
// Reading a list a service hands out page by page: one loop, a rule for the
// next page (the "link" header, a cursor field, an offset, a page number),
// a cap on the pages read, and a flag that says whether the list is whole.
//
//     const auto pages = Paging::collect<Item, Page>(
//         first, [&](const QUrl &url) { return client.get(url, about); },
//         [](const HTTPReply &reply) { return Client::decode<Page>(reply); },
//         [](Page &page) { return std::move(page.items); },
//         Paging::byCursor<Page>(u"cursor"_s, [](const Page &p) { return p.next; }));
//
// A list is incomplete when the cap stops it, when a rule cannot go on (a
// page that says there is more but gives no cursor), or when the service
// names a page already read (which would otherwise be read again and again).
// Items are never read twice. Every request goes through the caller's fetch,
// so the check's deadline and cancellation hold between pages and inside them.

#include "REST/LinkHeader.h"
#include "Transports/HTTP.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace Paging {

// Ten pages unless a service's Part says otherwise.
constexpr int defaultCap = 10;

template <typename T>
struct Pages {
    QList<T> items;
    bool complete = true;
};

// What a rule decides after a page: the list ends, goes on at an address, or
// stops before its end.
struct Next {
    enum class Kind { end, follow, stop };
    Kind kind = Kind::end;
    QUrl url;

    static Next end() { return {}; }
    static Next follow(QUrl url) { return {Kind::follow, std::move(url)}; }
    static Next stop() { return {Kind::stop, {}}; }
};

// What a rule sees of the page just read.
struct Seen {
    const QUrl &url;
    const HTTPReply &reply;
    qsizetype pageItems = 0;  // items on this page
    qsizetype itemsSoFar = 0; // items on every page read, this one included
    int pageIndex = 0;        // 0 for the first page
};

template <typename Page>
using Rule = std::function<Next(const Seen &, const Page &)>;

// The address with the query item `name` set to `value` (replacing every item
// of that name), in the layer's percent-encoding; none when it cannot be formed.
std::optional<QUrl> withQueryItem(const QUrl &url, const QString &name, const QString &value);

// The "link" header's rel="next" address, on the very host and port of `base`
// (any other throws unreadable, see LinkHeader). `accepts` may refuse a next
// address the caller cannot follow: the list then stops incomplete.
template <typename Page>
Rule<Page> byLink(QUrl base, QString service, std::function<bool(const QUrl &)> accepts = {})
{
    return [base = std::move(base), service = std::move(service), accepts = std::move(accepts)](const Seen &seen,
                                                                                                const Page &) {
        const std::optional<QUrl> next = LinkHeader::next(seen.reply, base, service);
        if (!next)
            return Next::end();
        if (accepts && !accepts(*next))
            return Next::stop();
        return Next::follow(*next);
    };
}

// A cursor the page names, sent back as the query item `parameter`. No cursor
// (missing or empty) ends the list, unless `hasMore` says the page is not the
// last: then the list stops incomplete.
template <typename Page>
Rule<Page> byCursor(QString parameter, std::function<std::optional<QString>(const Page &)> cursor,
                    std::function<bool(const Page &)> hasMore = {})
{
    return [parameter = std::move(parameter), cursor = std::move(cursor),
            hasMore = std::move(hasMore)](const Seen &seen, const Page &page) {
        const std::optional<QString> value = cursor(page);
        const bool more = hasMore ? hasMore(page) : bool(value && !value->isEmpty());
        if (!more)
            return Next::end();
        if (!value || value->isEmpty())
            return Next::stop();
        const std::optional<QUrl> next = withQueryItem(seen.url, parameter, *value);
        return next ? Next::follow(*next) : Next::stop();
    };
}

// An offset counted in items from `start`: a page shorter than `pageSize`
// ends the list, as does reaching the total a page may give.
template <typename Page>
Rule<Page> byOffset(QString parameter, qsizetype pageSize,
                    std::function<std::optional<qint64>(const Page &)> total = {}, qint64 start = 0)
{
    return [parameter = std::move(parameter), pageSize, total = std::move(total), start](const Seen &seen,
                                                                                        const Page &page) {
        if (seen.pageItems == 0 || seen.pageItems < pageSize)
            return Next::end();
        if (total) {
            if (const std::optional<qint64> all = total(page); all && seen.itemsSoFar >= *all)
                return Next::end();
        }
        const std::optional<QUrl> next = withQueryItem(seen.url, parameter, QString::number(start + seen.itemsSoFar));
        return next ? Next::follow(*next) : Next::stop();
    };
}

// Pages numbered from `firstPage`: a page shorter than `pageSize` ends the list.
template <typename Page>
Rule<Page> byPageNumber(QString parameter, qsizetype pageSize, int firstPage = 1)
{
    return [parameter = std::move(parameter), pageSize, firstPage](const Seen &seen, const Page &) {
        if (seen.pageItems == 0 || seen.pageItems < pageSize)
            return Next::end();
        const std::optional<QUrl> next = withQueryItem(seen.url, parameter, QString::number(firstPage + seen.pageIndex + 1));
        return next ? Next::follow(*next) : Next::stop();
    };
}

// The loop. `fetch` sends one request (and throws its failures), `decode`
// reads a reply into a Page, `itemsOf` takes the page's items (it may move
// them out: the rule then sees the rest of the page).
template <typename Item, typename Page, typename Fetch, typename Decode, typename ItemsOf>
Pages<Item> collect(const QUrl &first, Fetch &&fetch, Decode &&decode, ItemsOf &&itemsOf, const Rule<Page> &rule,
                    int cap = defaultCap)
{
    Pages<Item> result;
    QSet<QByteArray> visited;
    QUrl current = first;
    for (int index = 0;; ++index) {
        visited.insert(current.toEncoded());
        const HTTPReply reply = fetch(current);
        Page page = decode(reply);
        QList<Item> items = itemsOf(page);
        const qsizetype count = items.size();
        result.items.append(std::move(items));
        const Next decided = rule(Seen{current, reply, count, result.items.size(), index}, page);
        switch (decided.kind) {
        case Next::Kind::end:
            return result;
        case Next::Kind::stop:
            result.complete = false;
            return result;
        case Next::Kind::follow:
            break;
        }
        if (index + 1 >= cap || visited.contains(decided.url.toEncoded())) {
            result.complete = false;
            return result;
        }
        current = decided.url;
    }
}

} // namespace Paging
