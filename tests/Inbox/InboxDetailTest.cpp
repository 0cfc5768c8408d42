// What the inbox detail shows of the selected alert: the items it kept when
// its monitor's provider shows rows as items, else its rows.
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "InboxHome.h"

#include <gtest/gtest.h>

namespace {

QString detailEntryOf(const InboxModel &model, const QUuid &alert)
{
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == alert)
            return entry.id();
    return {};
}

TEST(InboxDetail, ItemsOfAnItemMonitorElseTheRows)
{
    const QList<NewRow> issues = issueRows({7, 8, 9});
    Home home(2, issues, QStringLiteral("tracker.issues"), ConnectorRegistry({std::make_shared<IssueTracker>()}));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    model.refresh(scheduler->now());
    inbox.now = [&] { return scheduler->now(); };

    // The tracker's issues: item rows and a card, and no rows table.
    inbox.select(detailEntryOf(model, home.seeded[0].id));
    QVariantMap detail = inbox.detail();
    EXPECT_TRUE(detail.value(QStringLiteral("showsItems")).toBool());
    EXPECT_EQ(detail.value(QStringLiteral("rowCount")).toInt(), 3);
    EXPECT_FALSE(detail.value(QStringLiteral("hasSession")).toBool());
    ASSERT_EQ(inbox.items()->entries().size(), 3);
    EXPECT_EQ(inbox.items()->entries()[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Issue 7"));
    EXPECT_TRUE(inbox.items()->hasCard());
    EXPECT_EQ(inbox.rows()->rowCount(), 0);
    // The subtitle names the provider by its own name.
    EXPECT_TRUE(detail.value(QStringLiteral("subtitle")).toString().startsWith(QStringLiteral("Tracker · raised ")))
        << detail.value(QStringLiteral("subtitle")).toString().toStdString();

    // An alert of a monitor with no kind: no items, its (empty) rows.
    inbox.select(detailEntryOf(model, home.seeded[1].id));
    detail = inbox.detail();
    EXPECT_FALSE(detail.value(QStringLiteral("showsItems")).toBool());
    EXPECT_FALSE(inbox.items()->hasCard());
    EXPECT_EQ(inbox.items()->entries().size(), 0);
}

TEST(InboxDetail, RowsOfAKindWithoutItemsAndAProviderMissingFromTheCatalogue)
{
    // The tracker shows no items of "tracker.raw": the rows table shows them.
    Home home(1, issueRows({1, 2}), QStringLiteral("tracker.raw"), ConnectorRegistry({std::make_shared<IssueTracker>()}));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    model.refresh(scheduler->now());
    inbox.select(detailEntryOf(model, home.seeded[0].id));
    EXPECT_FALSE(inbox.detail().value(QStringLiteral("showsItems")).toBool());
    EXPECT_EQ(inbox.rows()->rowCount(), 2);

    // Issues of a provider the registry lacks are rows too, and the subtitle
    // starts with the provider's id.
    Home bare(1, issueRows({3}), QStringLiteral("elsewhere.issues"));
    InboxModel other(bare.center.get(), scheduler);
    InboxWindow otherInbox(&other, bare.center.get(), nullptr);
    other.refresh(scheduler->now());
    otherInbox.select(detailEntryOf(other, bare.seeded[0].id));
    EXPECT_FALSE(otherInbox.detail().value(QStringLiteral("showsItems")).toBool());
    EXPECT_EQ(otherInbox.rows()->rowCount(), 1);
    EXPECT_TRUE(otherInbox.detail().value(QStringLiteral("subtitle")).toString().startsWith(QStringLiteral("elsewhere · ")));
}

} // namespace
