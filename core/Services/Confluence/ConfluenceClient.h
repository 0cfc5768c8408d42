#pragma once
// The bottom of the Confluence connector: its one error class (with the
// token-blocked and no-access readings of a 401 or 403), and the client of a
// Confluence Cloud site over the Atlassian client: single records below
// "wiki/", lists paged by their "next" links (at most ten pages, only on the
// site's own host and the list's own path), and web addresses of records.

#include "REST/ServiceErrors.h"
#include "Services/Atlassian/Atlassian.h"
#include "Services/Confluence/ConfluenceRecords.h"

#include <QtCore/QSet>

enum class ConfluenceErrorKind { invalid, noConnector, refused, unknownKind, noAccess, tokenBlocked, gone, notAllowed };

class ConfluenceError : public ServiceErrorTable<ConfluenceError, ConfluenceErrorKind> {
public:
    using Kind = ConfluenceErrorKind;

    static ConfluenceError refused(QStringList reasons);
    static ConfluenceError noAccess(QString site) { return of(Kind::noAccess, std::move(site)); }
    static ConfluenceError tokenBlocked() { return of(Kind::tokenBlocked); }
    static ConfluenceError gone() { return of(Kind::gone); }
    static ConfluenceError notAllowed() { return of(Kind::notAllowed); }

    const QStringList &reasons() const { return m_reasons; }

    static const Rows &rows();
    bool operator==(const ConfluenceError &other) const { return sameBase(other) && m_reasons == other.m_reasons; }

    // What the Atlassian client reads of the error class.
    static QString service() { return QStringLiteral("Confluence"); }
    static std::optional<ConfluenceError> denied(int status, const QStringList &reasons, const QUrl &site);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    QStringList m_reasons;
};

// One page of a version 2 list: its elements and the address of the next page.
template <typename T>
struct ConfluenceList : Wire::Record<ConfluenceList<T>> {
    QList<T> results;
    std::optional<QString> next;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"results", &ConfluenceList::results),
                            Wire::field({u"_links", u"next"}, &ConfluenceList::next));
    }
};

class ConfluenceClient {
public:
    explicit ConfluenceClient(AtlassianClient<ConfluenceError> atlassian) : m_atlassian(std::move(atlassian)) {}

    const AtlassianClient<ConfluenceError> &atlassian() const { return m_atlassian; }

    static constexpr int pageCap = 10;

    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        return m_atlassian.template get<T>(QStringLiteral("wiki/") + path, query);
    }

    template <typename T>
    struct Listed {
        QList<T> items;
        bool isComplete = true;
    };

    // Up to ten pages of a list. A next page on another host, scheme or port,
    // or under another path, is not followed: the list is then incomplete.
    template <typename T>
    Listed<T> list(const QString &path, QList<URLEncoding::QueryItem> query) const
    {
        const QString base = QStringLiteral("/") + path;
        const Paging::Pages<T> read = pagesOf<T, ConfluenceList<T>>(
            path, query, base, pageCap, [](const ConfluenceList<T> &page) { return page.results; },
            [](const ConfluenceList<T> &page) { return page.next; });
        return Listed<T>{read.items, read.complete};
    }

    // The pages of a list at `path`, the next one named by the page's
    // `_links.next` (followed only on the site, under `base`), through
    // Paging::collectByPosition: a next page already read ends it incomplete.
    template <typename T, typename Page, typename ItemsOf, typename NextOf>
    Paging::Pages<T> pagesOf(const QString &path, const QList<URLEncoding::QueryItem> &first, const QString &base,
                           int cap, ItemsOf &&itemsOf, NextOf &&nextOf) const
    {
        return Paging::collectByPosition<T, Page>(
            [&](const std::optional<QString> &link) {
                return get<Page>(path, link ? following(*link, base).value_or(first) : first);
            },
            std::forward<ItemsOf>(itemsOf),
            [&](const Page &page) -> std::optional<QString> {
                const std::optional<QString> link = nextOf(page);
                return link && following(*link, base) ? link : std::nullopt;
            },
            [&](const Page &page) { return nextOf(page).has_value(); }, cap);
    }

    struct Search {
        QList<ConfluenceSearchResult> results; // hits with content, each content id once
        bool isComplete = false;
        QSet<QString> ids;
    };
    // A CQL search of up to `pages` pages of `limit` hits.
    Search search(const QString &cql, const QStringList &expand, int limit, int pages) const;
    // The signed-in user; an anonymous answer fails as unauthorized.
    ConfluenceUser me() const;
    // Account id to name, in one request; never fails (nothing known instead).
    QHash<QString, QString> names(const QStringList &accountIds) const;
    QList<ConfluenceSpace> spaces(const QStringList &keys, const QStringList &ids) const;
    // Pages or blog posts ("pages", "blogposts") by id, 250 a request.
    QList<ConfluencePage> containers(const QString &collection, const QStringList &ids) const;

    // The query items of a next link that leads to `path` (or "/wiki" + it)
    // on the site itself; nothing for any other link.
    std::optional<QList<URLEncoding::QueryItem>> following(const QString &link, const QString &path) const;
    static std::optional<QList<URLEncoding::QueryItem>> query(const QString &link, const QString &path);
    // A record's relative web address ("/spaces/ENG/pages/1") on the site.
    std::optional<QUrl> web(const std::optional<QString> &link) const;

private:
    AtlassianClient<ConfluenceError> m_atlassian;
};
