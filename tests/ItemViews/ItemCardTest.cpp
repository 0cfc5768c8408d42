/*
 * Tests the card of a single item and the list model that chooses which item the card shows. A
 * card is filled through set() and acts on the outside through its open and acknowledge callbacks,
 * which the tests replace with recorders. The list model turns an alert's rows into items by way
 * of an ItemDetailing, shows the saved item and then swaps in the fetched one. Fetched items
 * arrive while events are processed, so the tests turn the event loop before they look for them.
 * The detail store is created before the models that point to it.
 */
#include "Items/AlertItemsModel.h"
#include "Items/ItemCardModel.h"
#include "Items/ItemDetailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Used for both the saved and the fetched form of an item, so the two differ just in what detail()
// adds.
ItemDetail issue(const QString &number)
{
    ItemDetail item;
    item.reference = u'#' + number;
    item.title = QStringLiteral("Issue ") + number;
    item.state = QStringLiteral("Open");
    item.tone = ItemDetail::Tone::open;
    item.url = QUrl(QStringLiteral("https://github.com/o/r/issues/") + number);
    return item;
}

// Marks each fetched item with " (latest)" in its title and counts the fetches, so a test can tell
// saved from fetched and see whether a fetch was repeated.
class Issues final : public ItemDetailing {
public:
    // Mutable because detail() is const, and atomic so that the count holds even when detail()
    // runs on another thread.
    mutable std::atomic<int> fetches{0};
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        // A row without a number gives no item; the tests use this for rows that the list has to
        // leave out.
        if (!fields.contains(QStringLiteral("number")))
            return std::nullopt;
        return issue(fields.value(QStringLiteral("number")));
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &, const std::optional<QString> &) const override
    {
        ++fetches;
        ItemDetail fresh = issue(fields.value(QStringLiteral("number")));
        fresh.title += QStringLiteral(" (latest)");
        return fresh;
    }
};

NewRow row(const QString &number)
{
    return {number, QStringLiteral("Issue ") + number, {{QStringLiteral("number"), number}}};
}

// The number of rows that entered is given apart from the rows kept, so an alert can say 35 and
// hold 4.
WatchAlert alertWith(QList<NewRow> rows, qint64 entered)
{
    WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("issues"), QStringLiteral("Issues"),
                                        QDateTime::currentDateTimeUtc(), AlertRule::newRows(), entered, entered,
                                        std::move(rows), QStringLiteral("github.issues"), std::nullopt, std::nullopt);
    return alert;
}

// Processes events until the condition holds or 10 seconds have passed. The condition is tested
// once more at the end, so one that comes true in the last turn still counts.
bool cardSpinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(ItemCard, FooterOpensOnlyWebAndMailLinks)
{
    ItemCardModel card;
    QList<QUrl> opened;
    int acknowledged = 0;
    // Records the addresses, so nothing is really opened by the test.
    card.open = [&opened](const QUrl &url) { opened.append(url); };
    card.acknowledge = [&acknowledged] { ++acknowledged; };
    ItemDetail item = issue(QStringLiteral("7"));
    // Opening the item's own page is to acknowledge the alert.
    item.openingAcknowledges = true;
    // The last value of a link says whether opening it acknowledges. It is true for the javascript
    // link, to show that a refused link has no such effect.
    item.links = {{QStringLiteral("Run"), QUrl(QStringLiteral("javascript:alert(1)")), std::nullopt, true},
                  {QStringLiteral("Local"), QUrl(QStringLiteral("file:///etc/passwd")), std::nullopt, false},
                  {QStringLiteral("Mail"), QUrl(QStringLiteral("mailto:a@b.c")), std::nullopt, false}};
    item.author = ItemDetail::Person{QStringLiteral("ana"), QUrl(QStringLiteral("http://avatars.example/ana.png"))};
    item.assignees = {{QStringLiteral("bo"), QUrl(QStringLiteral("https://avatars.example/bo.png"))}};
    card.set(item, QStringLiteral("GitHub"), QStringLiteral("Open in GitHub"), std::nullopt, false);

    // Link 0 is the item's own address and the three extra links follow as 1 to 3. Links 1 and 2
    // are refused, so two addresses are opened, and just link 0 acknowledges.
    card.openLink(0);
    card.openLink(1);
    card.openLink(2);
    card.openLink(3);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://github.com/o/r/issues/7")),
                                   QUrl(QStringLiteral("mailto:a@b.c"))}));
    // The refused link that would acknowledge does not.
    EXPECT_EQ(acknowledged, 1);
    // An http avatar is never loaded; an https one goes through our provider.
    EXPECT_EQ(card.header().value(QStringLiteral("author")).toMap().value(QStringLiteral("avatar")).toString(), QString());
    // The picture's address is percent-encoded as a whole behind the provider's name.
    EXPECT_EQ(card.assignees().first().toMap().value(QStringLiteral("avatar")).toString(),
              QStringLiteral("image://quenlark-items/https%3A%2F%2Favatars.example%2Fbo.png"));
    EXPECT_EQ(card.header().value(QStringLiteral("author")).toMap().value(QStringLiteral("initial")).toString(),
              QStringLiteral("A"));
    // With one assignee the caption is in the singular.
    EXPECT_EQ(card.assigneesCaption(), QStringLiteral("Assignee"));

    card.followLink(QStringLiteral("javascript:alert(1)"));
    // A link without a host is resolved against the item's address, so /o/r/pull/3 lands on
    // github.com. The javascript link before it adds nothing, which leaves 2 + 1 = 3 opened.
    card.followLink(QStringLiteral("/o/r/pull/3"));
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://github.com/o/r/pull/3")));
    EXPECT_EQ(opened.size(), 3);
}

TEST(ItemCard, TextsByState)
{
    ItemCardModel card;
    ItemDetail item = issue(QStringLiteral("1"));
    // Without an address of its own the item has no link 0, and the footer stays empty.
    item.url.reset();
    card.set(item, QStringLiteral("GitHub"), QStringLiteral("Open in GitHub"),
             ItemDetailStore::Load{ItemDetailStore::Load::State::loading, std::nullopt, {}, std::nullopt}, false);
    // The saved item is shown while the load is still running.
    EXPECT_TRUE(card.hasContent());
    // There is no body yet, so there are no pictures to block.
    EXPECT_FALSE(card.imagesBlocked());
    EXPECT_EQ(card.loadingText(), QStringLiteral("Loading the latest from GitHub…"));
    EXPECT_TRUE(card.links().isEmpty());

    item.bodyHTML = QStringLiteral("<img src=\"https://x.example/a.png\" alt=\"pic\">");
    // The total is larger than the comments at hand, which is what "1 of 12" and "Latest comments"
    // below depend on.
    item.commentCount = 12;
    item.comments = {{QStringLiteral("c1"), std::nullopt, std::nullopt, QStringLiteral("hi"), false}};
    card.set(item, QStringLiteral("GitHub"), QStringLiteral("Open"),
             ItemDetailStore::Load{ItemDetailStore::Load::State::failed, std::nullopt, QStringLiteral("Not found."), std::nullopt},
             true);
    EXPECT_EQ(card.failure(), QStringLiteral("Couldn't load the latest from GitHub: Not found."));
    EXPECT_TRUE(card.imagesBlocked());
    // While pictures are blocked, the body shows their alternative text in their place.
    EXPECT_TRUE(card.body().contains(QStringLiteral("quenlark-alt")));
    // Has to change the body as well as the flag: the picture now points to the provider and not
    // to the web address.
    card.loadImages();
    EXPECT_FALSE(card.imagesBlocked());
    EXPECT_TRUE(card.body().contains(QStringLiteral("image://quenlark-items/")));
    EXPECT_EQ(card.commentsOf(), QStringLiteral("1 of 12"));
    EXPECT_EQ(card.commentsTitle(), QStringLiteral("Latest comments"));
    // The help text gives the total of 12, not the one comment held.
    EXPECT_EQ(card.commentCountHelp(), QStringLiteral("12 comments"));
    // Another item blocks images again.
    card.set(item, QStringLiteral("GitHub"), QStringLiteral("Open"), std::nullopt, false);
    // The consent given by loadImages() does not carry over, although the item has the same
    // content.
    EXPECT_TRUE(card.imagesBlocked());
}

TEST(AlertItems, ListSelectionAndFetchOncePerItem)
{
    // Kept in a variable of its own so the fetch count can be read after the body has taken it.
    auto issues = std::make_shared<Issues>();
    ItemDetailStore store;
    AlertItemsModel model(nullptr, &store);
    const AlertItemsBody body{issues, QStringLiteral("GitHub"), QStringLiteral("github.issues"), std::nullopt};
    WatchAlert alert = alertWith({row(QStringLiteral("1")), row(QStringLiteral("2")), row(QStringLiteral("3")),
                                  {QStringLiteral("x"), QStringLiteral("no item"), {}}},
                                 35);
    model.setAlert(alert, body);
    // The fourth row has no number and gives no item, so there are 3 entries. The count line below
    // still speaks of 4, as it counts rows kept out of 35 entered.
    EXPECT_EQ(model.entries().size(), 3);
    EXPECT_TRUE(model.showsList());
    EXPECT_FALSE(model.scrolls());
    EXPECT_EQ(model.countLine(), QStringLiteral("The first 4 of 35, as they were when it fired."));
    EXPECT_EQ(model.shownIndex(), 0);
    // The card starts with the saved "Issue 1" and changes when the fetch arrives.
    ASSERT_TRUE(cardSpinUntil([&] { return model.card()->item().title == u"Issue 1 (latest)"; }));
    EXPECT_EQ(issues->fetches, 1);
    // The list row shows the fresh title too.
    EXPECT_EQ(model.entries().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Issue 1 (latest)"));

    model.select(2);
    ASSERT_TRUE(cardSpinUntil([&] { return model.card()->item().title == u"Issue 3 (latest)"; }));
    model.select(0);
    // Checked without waiting: the fetched item is still held, so it shows at once.
    EXPECT_EQ(model.card()->item().title, QStringLiteral("Issue 1 (latest)"));
    // One fetch for issue 1 and one for issue 3. Issue 2 was not selected and is not fetched.
    EXPECT_EQ(issues->fetches, 2);

    // A selection that leaves the list shows the first; it comes back with its row.
    model.select(2);
    // Takes out the selected row, the one with number 3, so index 2 no longer has an item.
    alert.rows.remove(2);
    model.setAlert(alert, body);
    EXPECT_EQ(model.shownIndex(), 0);
    alert.rows.insert(2, row(QStringLiteral("3")));
    model.setAlert(alert, body);
    // The selection was remembered by row and not by index, so it holds again with no new
    // select().
    EXPECT_EQ(model.shownIndex(), 2);
}

TEST(AlertItems, BodyIsRowsUnlessTheKindHasItems)
{
    AlertItemsModel model;
    WatchAlert alert = alertWith({row(QStringLiteral("1"))}, 1);
    model.setAlert(alert, std::nullopt);
    EXPECT_FALSE(model.isItems());

    // The choice itself, over a registry without the kind's provider.
    EXPECT_EQ(AlertBody::of(alert, ConnectorRegistry()).has_value(), false);
    alert.rule = AlertRule::rowCount(AlertRule::Comparison::greater, 3);
    EXPECT_EQ(AlertBody::of(alert, ConnectorRegistry()).has_value(), false);

    // One item: no list, only the card.
    auto issues = std::make_shared<Issues>();
    ItemDetailStore store;
    AlertItemsModel single(nullptr, &store);
    single.setAlert(alertWith({row(QStringLiteral("9"))}, 1), AlertItemsBody{issues, QStringLiteral("GitHub"), QStringLiteral("github.issues"), std::nullopt});
    EXPECT_FALSE(single.showsList());
    EXPECT_TRUE(single.hasCard());
    EXPECT_EQ(single.countLine(), QString());
    // Rows that give no item: the empty text.
    AlertItemsModel none(nullptr, &store);
    // The row has no fields, so no item can be made from it.
    none.setAlert(alertWith({{QStringLiteral("x"), QStringLiteral("t"), {}}}, 1),
                  AlertItemsBody{issues, QStringLiteral("GitHub"), QStringLiteral("github.issues"), std::nullopt});
    // The kind still has items, so the body does not fall back to rows; it just has no card to
    // show.
    EXPECT_TRUE(none.isItems());
    EXPECT_FALSE(none.hasCard());
}
