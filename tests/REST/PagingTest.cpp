// The paging loop and its rules: where each rule ends a list, where the cap
// and a repeated or missing next page stop it short, and that nothing is read twice.

#include "REST/JSONBody.h"
#include "REST/Paging.h"
#include "REST/WireRecord.h"

#include <gtest/gtest.h>

#include <QtCore/QMap>

using namespace Qt::StringLiterals;

namespace {

// One record serves all the rules under test. A body gives only the fields its rule needs, and the
// optional ones stay empty when left out.
struct Page : Wire::Record<Page> {
    QList<qint64> items;
    std::optional<QString> next;
    std::optional<bool> hasMore;
    std::optional<qint64> total;
    static constexpr auto wire()
    {
        // The names are spelled as they appear in the JSON, because the pages are decoded with
        // default keys and get no snake_case conversion.
        return Wire::fields(Wire::field(u"items", &Page::items), Wire::field(u"next_cursor", &Page::next),
                            Wire::field(u"has_more", &Page::hasMore), Wire::field(u"total", &Page::total));
    }
};

// A service of pages by address; every address asked for is kept.
struct Service {
    // Looked up by exact encoded text, so a page must be registered under the address as it is
    // sent: the cursor "c 2" is found under "cursor=c%202".
    QMap<QString, HTTPReply> pages;
    // It grows across reads of the same service, so a test that counts requests on a later read
    // clears it first.
    QStringList asked;

    void add(const QString &url, const QByteArray &json, const QString &link = {})
    {
        HTTPReply reply{200, {}, json};
        if (!link.isEmpty())
            reply.headers.insert(u"Link"_s, link);
        // Adding an address again replaces its page, which is how tests change an answer between
        // two reads.
        pages.insert(url, reply);
    }

    Paging::Pages<qint64> read(const QString &first, const Paging::Rule<Page> &rule, int cap = Paging::defaultCap)
    {
        return Paging::collect<qint64, Page>(
            QUrl(first),
            [&](const QUrl &url) {
                const QString text = QString::fromUtf8(url.toEncoded());
                // Recorded before the lookup, so an address with no page is kept too. Such an
                // address throws notFound, which makes a rule that builds a wrong address fail its
                // test.
                asked.append(text);
                if (!pages.contains(text))
                    throw HTTPFetchError::notFound();
                return pages.value(text);
            },
            [](const HTTPReply &reply) {
                return JSONBody::decode<Page>(reply.body, u"Acme"_s, JSONKeyDecoding::useDefaultKeys);
            },
            [](Page &page) { return std::move(page.items); }, rule, cap);
    }
};

// It already carries a query item, so further ones are appended with "&", and each rule is shown
// to keep what the address held.
const QString base = u"https://api.acme.test/v1/items?per_page=2"_s;

QString next(const QString &url) { return u"<"_s + url + u">; rel=\"next\""_s; }

TEST(Paging, FollowsTheLinkHeaderToTheLastPage)
{
    Service service;
    service.add(base, R"({"items":[1,2]})", next(base + u"&page=2"_s));
    service.add(base + u"&page=2"_s, R"({"items":[3,4]})", next(base + u"&page=3"_s));
    service.add(base + u"&page=3"_s, R"({"items":[5]})");
    const auto rule = Paging::byLink<Page>(QUrl(base), u"Acme"_s);

    auto pages = service.read(base, rule);
    // The third page has no Link header, so the list ends there by itself and counts as complete.
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(pages.complete);

    service.asked.clear();
    // The second page still links to a third. Stopping at the cap of 2 therefore leaves the list
    // incomplete, and the third address is never asked for.
    pages = service.read(base, rule, 2);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(pages.complete);
    EXPECT_EQ(service.asked.size(), 2);

    // A next address the caller cannot follow stops the list short.
    pages = service.read(base, Paging::byLink<Page>(QUrl(base), u"Acme"_s, [](const QUrl &) { return false; }));
    // The predicate turns down the address of page 2, so the items of page 1 are kept and the list
    // is marked incomplete without an error.
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2}));
    EXPECT_FALSE(pages.complete);
}

TEST(Paging, RefusesALinkToAnotherHost)
{
    Service service;
    // The other host has no page registered here. If the link were followed, the error would be
    // notFound, so the detail checked below proves that the refusal came before any request.
    service.add(base, R"({"items":[1,2]})", next(u"https://elsewhere.test/v1/items?page=2"_s));
    try {
        service.read(base, Paging::byLink<Page>(QUrl(base), u"Acme"_s));
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.detail(), u"Acme pointed the next page away from api.acme.test"_s);
    }
}

TEST(Paging, EndsAtAPageAlreadyRead)
{
    Service service;
    service.add(base, R"({"items":[1,2]})", next(base + u"&page=2"_s));
    // Page 2 links back to the first address. The loop must notice this before fetching: two
    // requests are made, no item appears twice, and the list is incomplete because its real end
    // was not seen.
    service.add(base + u"&page=2"_s, R"({"items":[3,4]})", next(base));
    const auto pages = service.read(base, Paging::byLink<Page>(QUrl(base), u"Acme"_s));
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(pages.complete);
    EXPECT_EQ(service.asked.size(), 2);
}

TEST(Paging, SendsTheCursorBack)
{
    Service service;
    // The space in the cursor has to be encoded when it is sent back. On the second page an empty
    // next_cursor ends the list as complete, just as a missing one does further down.
    service.add(base, R"({"items":[1,2],"next_cursor":"c 2"})");
    service.add(base + u"&cursor=c%202"_s, R"({"items":[3],"next_cursor":""})");
    const auto rule = Paging::byCursor<Page>(u"cursor"_s, [](const Page &page) { return page.next; });
    auto pages = service.read(base, rule);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(pages.complete);

    // The cursor replaces the one the address held.
    service.add(base + u"&cursor=c%202"_s, R"({"items":[3],"next_cursor":"c3"})");
    service.add(base + u"&cursor=c3"_s, R"({"items":[4]})");
    pages = service.read(base, rule);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    // The last address holds only the new cursor. Had it been appended after the old one, the
    // address would contain both and match no registered page.
    EXPECT_EQ(service.asked.last(), base + u"&cursor=c3"_s);

    // The same cursor again is a page already read.
    service.add(base + u"&cursor=c3"_s, R"({"items":[4],"next_cursor":"c3"})");
    // The page at c3 now names c3 as its own next cursor, so the next address equals the one just
    // read and the loop stops without asking again.
    pages = service.read(base, rule);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(pages.complete);
}

TEST(Paging, AMissingCursorOnAPageWithMoreStopsShort)
{
    Service service;
    service.add(base, R"({"items":[1,2],"has_more":true,"next_cursor":"b"})");
    service.add(base + u"&cursor=b"_s, R"({"items":[3,4],"has_more":true})");
    // The last argument says whether the page claims more. Without it a missing cursor is the
    // normal end of the list; with it, a missing cursor on a page that claims more means the list
    // was cut short.
    const auto rule = Paging::byCursor<Page>(
        u"cursor"_s, [](const Page &page) { return page.next; },
        [](const Page &page) { return page.hasMore.value_or(false); });
    auto pages = service.read(base, rule);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(pages.complete);

    // The same page without a cursor, now saying there is no more, ends the list properly.
    service.add(base + u"&cursor=b"_s, R"({"items":[3,4],"has_more":false})");
    pages = service.read(base, rule);
    EXPECT_TRUE(pages.complete);
}

TEST(Paging, CountsOffsetsInItems)
{
    Service service;
    // The offset goes up by items and not by pages: with 2 items to a page the requests are the
    // bare address, then 2, then 4. The last page holds 1 item, fewer than 2, and that ends the
    // list.
    service.add(base, R"({"items":[1,2]})");
    service.add(base + u"&offset=2"_s, R"({"items":[3,4]})");
    service.add(base + u"&offset=4"_s, R"({"items":[5]})");
    auto pages = service.read(base, Paging::byOffset<Page>(u"offset"_s, 2));
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(pages.complete);

    // A total the page gives ends the list without asking for an empty page.
    service.asked.clear();
    const auto total = [](const Page &page) { return page.total; };
    service.add(base, R"({"items":[1,2],"total":4})");
    // Two pages of 2 reach the total of 4, so the read stops there. The page at offset 4 is still
    // registered, so a needless request would show as a third address.
    service.add(base + u"&offset=2"_s, R"({"items":[3,4],"total":4})");
    pages = service.read(base, Paging::byOffset<Page>(u"offset"_s, 2, total));
    EXPECT_TRUE(pages.complete);
    EXPECT_EQ(service.asked.size(), 2);

    // The cap.
    pages = service.read(base, Paging::byOffset<Page>(u"offset"_s, 2), 1);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2}));
    EXPECT_FALSE(pages.complete);
}

TEST(Paging, AListHeldToItsTotalIsWholeOnlyWhenEveryPageStatesItAndTheItemsReachIt)
{
    struct Case {
        const char *what;
        QByteArray first, second;
        bool complete;
    };
    // The items are 1, 2 and 3 in every case and the short second page ends each read, so only the
    // stated totals decide whether the list is whole.
    const QList<Case> cases{
        {"the same total, reached", R"({"items":[1,2],"total":3})", R"({"items":[3],"total":3})", true},
        {"no total", R"({"items":[1,2]})", R"({"items":[3]})", false},
        {"a total on one page only", R"({"items":[1,2],"total":3})", R"({"items":[3]})", false},
        {"a total that moved between pages", R"({"items":[1,2],"total":3})", R"({"items":[3],"total":4})", false},
        {"fewer items than the total", R"({"items":[1,2],"total":5})", R"({"items":[3],"total":5})", false},
    };
    // One rule for every list: what it held of one list is not the next one's.
    const auto rule = Paging::toTotal<Page>(Paging::byOffset<Page>(u"offset"_s, 2),
                                            [](const Page &page) { return page.total; });
    // Each case gets a fresh service but shares the rule, so a total remembered from an earlier
    // case would spoil the results of the later ones.
    for (const Case &c : cases) {
        Service service;
        service.add(base, c.first);
        service.add(base + u"&offset=2"_s, c.second);
        const auto pages = service.read(base, rule);
        // The items are returned even when the list is not whole. Only the complete flag tells a
        // caller that the total was not confirmed.
        EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3})) << c.what;
        EXPECT_EQ(pages.complete, c.complete) << c.what;
        EXPECT_EQ(service.asked.size(), 2) << c.what;
    }
}

TEST(Paging, NumbersPages)
{
    Service service;
    service.add(base, R"({"items":[1,2]})");
    service.add(base + u"&page=2"_s, R"({"items":[3,4]})");
    service.add(base + u"&page=3"_s, R"({"items":[]})");
    // The bare address counts as page 1, so the first number sent is 2. Page 2 is full and cannot
    // show that it is the last, so it takes a third request, answered with no items, to end the
    // list.
    auto pages = service.read(base, Paging::byPageNumber<Page>(u"page"_s, 2));
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_TRUE(pages.complete);
    EXPECT_EQ(service.asked.size(), 3);

    // All four items are read here too, but the cap stops the loop before the empty page, so the
    // list cannot be called complete.
    pages = service.read(base, Paging::byPageNumber<Page>(u"page"_s, 2), 2);
    EXPECT_EQ(pages.items, (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(pages.complete);
}

TEST(Paging, SetsAQueryItemInTheLayersEncoding)
{
    // The old value of after is replaced, and q keeps its %2B untouched. The plus sign in the new
    // value is sent as %2B, since a bare plus in a query is commonly read as a space.
    EXPECT_EQ(Paging::withQueryItem(QUrl(u"https://a.test/x?q=a%2Bb&after=1"_s), u"after"_s, u"x+y"_s)
                  ->toEncoded(),
              QByteArray("https://a.test/x?q=a%2Bb&after=x%2By"));
    EXPECT_EQ(Paging::withQueryItem(QUrl(u"https://a.test/x"_s), u"page"_s, u"2"_s)->toEncoded(),
              QByteArray("https://a.test/x?page=2"));
}

} // namespace
