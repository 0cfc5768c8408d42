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
// names a page or cursor already read (which would otherwise be read again
// and again), or when a page holds only items already read. A list never
// holds one item (by its "id") twice. Every request goes through the caller's fetch,
// so the check's deadline and cancellation hold between pages and inside them.

#include "REST/LinkHeader.h"
#include "Transports/CheckDeadline.h"
#include "Transports/HTTP.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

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

// A rule held to the total its pages state, for lists read by offset (which
// shift when the list changes between pages): where `rule` ends the list, it
// is whole only when every page stated the same total and the items read
// reach it; a page without a total, a total that changed between pages or
// fewer items than it ends the list incomplete.
template <typename Page>
Rule<Page> toTotal(Rule<Page> rule, std::function<std::optional<qint64>(const Page &)> total)
{
    struct Stated {
        std::optional<qint64> first;
        bool same = true;
    };
    const auto stated = std::make_shared<Stated>();
    return [rule = std::move(rule), total = std::move(total), stated](const Seen &seen, const Page &page) {
        const std::optional<qint64> now = total(page);
        if (seen.pageIndex == 0)
            *stated = Stated{now, true};
        else if (now != stated->first)
            stated->same = false;
        const Next next = rule(seen, page);
        if (next.kind == Next::Kind::end && !(stated->same && stated->first && seen.itemsSoFar == *stated->first))
            return Next::stop();
        return next;
    };
}

// An identity member read as text: a text or a number (or a value holding
// either), present or not.
template <typename Id>
std::optional<QString> identityText(const Id &id)
{
    if constexpr (requires { id.has_value(); }) {
        if (!id)
            return std::nullopt;
        return identityText(*id);
    } else if constexpr (std::is_arithmetic_v<Id>) {
        return QString::number(id);
    } else if constexpr (requires { QString(id.value); }) {
        return QString(id.value); // text a service sends as a string or a number
    } else {
        return QString(id);
    }
}

// The identity of an item: its record's identity(), else its "id" or "uid"
// member; none for an item without one (it is then never taken for another).
template <typename Item>
std::optional<QString> identity(const Item &item)
{
    if constexpr (requires { item.identity(); })
        return identityText(item.identity());
    else if constexpr (requires { item.id; })
        return identityText(item.id);
    else if constexpr (requires { item.uid; })
        return identityText(item.uid);
    else
        return std::nullopt;
}

// The rule every list holds to, however it pages: a page or cursor already
// read ends the list incomplete, and the list never holds one item twice.
template <typename Item>
class Gathering {
public:
    explicit Gathering(Pages<Item> &result) : m_result(result) {}

    // Adds a page's items, leaving out those already held; false when the
    // page held items and every one was already held (the service gave a
    // page read before): the list then ends incomplete.
    bool add(QList<Item> items)
    {
        const qsizetype before = m_result.items.size();
        bool anyNew = items.isEmpty();
        for (Item &item : items) {
            if (const std::optional<QString> id = identity(item)) {
                if (m_seen.contains(*id))
                    continue;
                m_seen.insert(*id);
            }
            anyNew = true;
            m_result.items.append(std::move(item));
        }
        // The items fetched, before any kind's own filter: what a warning
        // about a list cut short counts.
        CheckScope::noteItems(m_result.items.size() - before);
        if (!anyNew)
            m_result.complete = false;
        return anyNew;
    }
    // Whether a page, cursor or request was read before (and notes it read).
    bool repeated(const QByteArray &position)
    {
        if (m_positions.contains(position)) {
            m_result.complete = false;
            return true;
        }
        m_positions.insert(position);
        return false;
    }

private:
    Pages<Item> &m_result;
    QSet<QString> m_seen;
    QSet<QByteArray> m_positions;
};

// Runs `read` (which reads the whole list into `result` through a
// Gathering); when the check's budget ends it after its first page and the
// check keeps partial pages, the pages read stay, the list is incomplete and
// the check is told why. Any other failure passes unchanged.
// Whether a list the budget cut keeps what it read (`readSome`), the check
// then told why; false when the failure stands.
inline bool keepsPagesAt(const CheckBudgetError &error, bool readSome)
{
    if (!readSome || !CheckScope::keepsPartialPages())
        return false;
    if (const std::shared_ptr<CheckDeadline> deadline = CheckScope::earliest())
        deadline->addNote(error.message());
    return true;
}

template <typename Item, typename Read>
Pages<Item> keepingPagesAtBudget(Read &&read)
{
    Pages<Item> result;
    try {
        read(result);
    } catch (const CheckBudgetError &error) {
        if (!keepsPagesAt(error, !result.items.isEmpty()))
            throw;
        result.complete = false;
    }
    return result;
}

// The loop. `fetch` sends one request (and throws its failures), `decode`
// reads a reply into a Page, `itemsOf` takes the page's items (it may move
// them out: the rule then sees the rest of the page).
template <typename Item, typename Page, typename Fetch, typename Decode, typename ItemsOf>
Pages<Item> collect(const QUrl &first, Fetch &&fetch, Decode &&decode, ItemsOf &&itemsOf, const Rule<Page> &rule,
                    int cap = defaultCap)
{
    return keepingPagesAtBudget<Item>([&](Pages<Item> &result) {
        Gathering<Item> gathering(result);
        QUrl current = first;
        gathering.repeated(current.toEncoded());
        for (int index = 0;; ++index) {
            const HTTPReply reply = fetch(current);
            Page page = decode(reply);
            QList<Item> items = itemsOf(page);
            const qsizetype count = items.size();
            if (!gathering.add(std::move(items)))
                return;
            const Next decided = rule(Seen{current, reply, count, result.items.size(), index}, page);
            switch (decided.kind) {
            case Next::Kind::end:
                return;
            case Next::Kind::stop:
                result.complete = false;
                return;
            case Next::Kind::follow:
                break;
            }
            if (index + 1 >= cap || gathering.repeated(decided.url.toEncoded())) {
                result.complete = false;
                return;
            }
            current = decided.url;
        }
    });
}

// The same loop for lists a service pages by a value sent in the request
// itself (a cursor in a POST body, a GraphQL variable): `fetch` reads the
// page at a position (none for the first), `next` names the next position
// (none at the end), `more` says whether the page claims more (a missing
// position then stops the list incomplete).
template <typename Item, typename Page, typename Fetch, typename ItemsOf, typename NextOf, typename MoreOf>
Pages<Item> collectByPosition(Fetch &&fetch, ItemsOf &&itemsOf, NextOf &&next, MoreOf &&more, int cap = defaultCap)
{
    return keepingPagesAtBudget<Item>([&](Pages<Item> &result) {
        Gathering<Item> gathering(result);
        std::optional<QString> position;
        for (int index = 0;; ++index) {
            Page page = fetch(position);
            if (!gathering.add(itemsOf(page)))
                return;
            const std::optional<QString> following = next(page);
            if (!more(page))
                return;
            if (!following || following->isEmpty() || index + 1 >= cap
                || gathering.repeated(following->toUtf8())) {
                result.complete = false;
                return;
            }
            position = following;
        }
    });
}

} // namespace Paging
