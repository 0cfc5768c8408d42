// Rows of Linear and Notion monitors opened as items in the inbox window on
// the test display: the cards are the connectors' own, built from the saved
// rows, and choosing the next row shows its card.
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "Items/AlertItemsModel.h"
#include "Items/ItemCardModel.h"

#include "../Inbox/InboxHome.h"
#include "Connectors/LocalConnectors.h"
#include "InboxDriving.h"
#include "Services/Linear/LinearProvider.h"
#include "Services/Notion/NotionProvider.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

namespace {

// Builds two rows that differ in their number alone, so a card that shows the wrong row can be
// told by its text. For 7 the key, the KEY field and the end of the URL are all ENG-7, while ID is
// id-7.
QList<NewRow> trackerLinearRows()
{
    QList<NewRow> rows;
    for (const int n : {7, 8}) {
        const QString key = QStringLiteral("ENG-%1").arg(n);
        rows.append({key, QStringLiteral("Checkout fails %1").arg(n),
                     {{QStringLiteral("KEY"), key},
                      {QStringLiteral("TITLE"), QStringLiteral("Checkout fails %1").arg(n)},
                      {QStringLiteral("STATE"), QStringLiteral("In Progress")},
                      {QStringLiteral("STATE_TYPE"), QStringLiteral("started")},
                      {QStringLiteral("PRIORITY"), QStringLiteral("Urgent")},
                      {QStringLiteral("ASSIGNEE"), QStringLiteral("Ada")},
                      {QStringLiteral("TEAM"), QStringLiteral("ENG")},
                      {QStringLiteral("URL"), QStringLiteral("https://linear.app/acme/issue/") + key},
                      {QStringLiteral("ID"), QStringLiteral("id-%1").arg(n)}}});
    }
    return rows;
}

// Holds the connector store that the providers are built over, and decides before each test
// whether a window can be shown at all.
class TrackerItemsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests wait for a window to become active, so any platform but xcb ends here. FAIL
        // and GTEST_SKIP both return from SetUp, and gtest then leaves the test body out. When
        // servers are required the missing display counts as a failure, not as a quiet skip.
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display";
            GTEST_SKIP() << "needs the display that scripts/test starts";
        }
    }
    // Declared before the store because the store's path is taken from it. Members are destroyed
    // in reverse order, so the directory also outlives the store.
    QTemporaryDir stores;
    LocalConnectorStore store{stores.filePath(QStringLiteral("connectors.json")), std::make_shared<MemorySecretStore>()};
};

} // namespace

TEST_F(TrackerItemsWindowTest, LinearIssueRowsOpenAsTheirOwnCards)
{
    // Both providers are registered, so the kind linear.issues has to lead to the Linear one. The
    // Notion test below registers its own provider alone.
    Home home(1, trackerLinearRows(), QStringLiteral("linear.issues"),
              ConnectorRegistry({std::make_shared<LinearProvider>(store, nullptr),
                                 std::make_shared<NotionProvider>(store, nullptr, nullptr)}));
    auto scheduler = std::make_shared<ManualScheduler>();
    // The model and the window are given the same center as the seeded alert. Locals go in reverse
    // order, so the window is destroyed before the settings, the model and the home it points to.
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    // The window reads its time from the manual scheduler that the model also uses, so the two
    // agree on the time. The lambda holds the scheduler by reference, which works because the
    // scheduler is declared before the window.
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    // The display grants activation some time after show(), so the test waits here. A timeout ends
    // the test before anything is selected.
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    // Looks for the entry of the seeded alert by its id, not by position. An entry may have no
    // alert, so that is tested before the id is read.
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == home.seeded[0].id)
            inbox.select(entry.id());

    // The lookup is repeated inside the wait because the area may not exist on the first tries.
    // The null test has to come before isVisible().
    ASSERT_TRUE(waitFor([&] { return item(view, "itemsArea") && item(view, "itemsArea")->isVisible(); }));
    // The table stays in the scene but hidden: the item area takes its place for a kind that has
    // items.
    EXPECT_FALSE(item(view, "rowsTable")->isVisible());
    // The area can be visible before its card has been drawn, so the card gets a wait of its own.
    ASSERT_TRUE(waitFor([&] {
        QQuickItem *card = drawn(view->rootObject(), QStringLiteral("itemCard"));
        return card && card->isVisible();
    }));
    // No row has been chosen yet, so the card has to be that of row 0, ENG-7.
    const ItemDetail &first = inbox.items()->card()->item();
    EXPECT_EQ(first.reference, QStringLiteral("ENG-7"));
    EXPECT_EQ(first.title, QStringLiteral("Checkout fails 7"));
    EXPECT_EQ(first.state, QStringLiteral("In Progress"));
    // The row has no tone of its own. It carries the state "In Progress" with the type "started",
    // and the card has to come out as progress.
    EXPECT_EQ(first.tone, ItemDetail::Tone::progress);
    // The order counts in this comparison: priority first, then assignee. The team is in the row
    // but not in the glance.
    EXPECT_EQ(first.glance, (QStringList{QStringLiteral("Urgent"), QStringLiteral("Ada")}));
    EXPECT_EQ(first.url, QUrl(QStringLiteral("https://linear.app/acme/issue/ENG-7")));

    // The second row's card, chosen as a user would.
    inbox.items()->select(1);
    // Indexes start at 0, so 1 is ENG-8. The card is read afresh on each try, since it may change
    // after select() has returned.
    EXPECT_TRUE(waitFor([&] { return inbox.items()->card()->item().reference == QStringLiteral("ENG-8"); }));
    // Opening the alert and moving between its rows must leave it new; looking at a card does not
    // change its status.
    EXPECT_EQ(home.statusOf(home.seeded[0].id), WatchAlert::Status::new_);
    inbox.close();
}

TEST_F(TrackerItemsWindowTest, NotionDatabaseRowsOpenAsTheirOwnCards)
{
    // One row is enough here. SUMMARY packs three properties into one text, parted by a middle dot
    // (U+00B7) with a space on either side.
    const QList<NewRow> rows{
        {QStringLiteral("p1"), QStringLiteral("Launch plan"),
         {{QStringLiteral("ID"), QStringLiteral("p1")},
          {QStringLiteral("SOURCE_NAME"), QStringLiteral("Roadmap")},
          {QStringLiteral("TITLE"), QStringLiteral("Launch plan")},
          {QStringLiteral("STATUS"), QStringLiteral("Blocked")},
          {QStringLiteral("SUMMARY"), QStringLiteral("Area: Docs \u00b7 Priority: High \u00b7 Points: 3")},
          {QStringLiteral("URL"), QStringLiteral("https://www.notion.so/p1")}}}};
    Home home(1, rows, QStringLiteral("notion.rows"),
              ConnectorRegistry({std::make_shared<NotionProvider>(store, nullptr, nullptr)}));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    // Opens the seeded alert by its id, as in the Linear test.
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == home.seeded[0].id)
            inbox.select(entry.id());
    ASSERT_TRUE(waitFor([&] {
        QQuickItem *card = drawn(view->rootObject(), QStringLiteral("itemCard"));
        return card && card->isVisible();
    }));
    const ItemDetail &card = inbox.items()->card()->item();
    // The reference is the name of the source, Roadmap, and not the row's id p1.
    EXPECT_EQ(card.reference, QStringLiteral("Roadmap"));
    EXPECT_EQ(card.title, QStringLiteral("Launch plan"));
    EXPECT_EQ(card.state, QStringLiteral("Blocked"));
    // The status is free text in the row, and "Blocked" has to give the failed tone.
    EXPECT_EQ(card.tone, ItemDetail::Tone::failed);
    // The summary's three parts match the three facts. The glance keeps the first two, so "Points:
    // 3" is left out of it.
    EXPECT_EQ(card.facts.size(), 3);
    EXPECT_EQ(card.glance, (QStringList{QStringLiteral("Area: Docs"), QStringLiteral("Priority: High")}));
    inbox.close();
}
