// The inbox window's agent part and its clicks on the test display (Xvfb,
// openbox), driven with xdotool: an item row clicked shows its card; an
// alert an agent works on shows the session bar and the agent line, takes a
// reply once however fast Return is pressed twice, and its End button stops
// the session.
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"

#include "../Inbox/InboxFakeHub.h"
#include "../Inbox/InboxHome.h"
#include "InboxDriving.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

namespace {

class InboxAgentWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            if (TestSupport::serversRequired())
                FAIL() << "scripts/test promised a display";
            GTEST_SKIP() << "needs the display that scripts/test starts";
        }
    }
};

TEST_F(InboxAgentWindowTest, AClickOnAnItemRowShowsItsCard)
{
    Home home(2, issueRows({4, 5, 6}), QStringLiteral("tracker.issues"),
              ConnectorRegistry({std::make_shared<IssueTracker>()}));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive() && view->isExposed(); }));
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == home.seeded[0].id)
            inbox.select(entry.id());
    QQuickItem *second = nullptr;
    ASSERT_TRUE(waitFor([&] {
        second = shown(view->rootObject(), QStringLiteral("itemRow1"));
        return second != nullptr;
    }));
    ASSERT_EQ(inbox.items()->shownIndex(), 0);

    // Found as soon as it is made, the row is laid out only for the next
    // frame: the click waits for that frame, or it lands where the rows
    // were stacked before (on the first row, already shown).
    click(second);
    EXPECT_TRUE(waitFor([&] { return inbox.items()->shownIndex() == 1; })) << inbox.items()->shownIndex();
    EXPECT_TRUE(waitFor([&] { return inbox.items()->card()->item().title == QStringLiteral("Issue 5"); }));
    EXPECT_EQ(home.statusOf(home.seeded[0].id), WatchAlert::Status::new_);
    inbox.close();
}

TEST_F(InboxAgentWindowTest, AnAgentAtWorkShowsItsBarAndLineTakesOneReplyAndEnds)
{
    Home home(2);
    auto hub = std::make_shared<FakeHub>();
    auto scheduler = std::make_shared<ManualScheduler>();
    const AgentRecord record = hub->add(AgentRecord::Subject::forAlert(home.seeded[0].id), QStringLiteral("Fix it"),
                                        QStringLiteral("Monitor 0"), scheduler->now().addSecs(-60));
    hub->takingWords.insert(record.id);
    hub->working.insert(record.id);
    InboxModel model(home.center.get(), scheduler, hub);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive() && view->isExposed(); }));

    // The queue row of the alert: its agent's line under it.
    QString entryId;
    for (const InboxEntry &entry : model.entries())
        if (entry.session)
            entryId = entry.id();
    ASSERT_FALSE(entryId.isEmpty());
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = shown(view->rootObject(), QStringLiteral("queueRow:") + entryId)); }));
    QQuickItem *line = shown(row, QStringLiteral("agentLineText"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("Claude is working\u2026"));

    // Clicked, it shows the session bar over the agent part and the reply field.
    click(row);
    ASSERT_TRUE(waitFor([&] { return inbox.selectedId() == entryId; }));
    QQuickItem *bar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bar = shown(view->rootObject(), QStringLiteral("sessionBar"))); }));
    EXPECT_EQ(shown(bar, QStringLiteral("sessionAgent"))->property("text").toString(), QStringLiteral("Claude Code"));
    EXPECT_EQ(shown(bar, QStringLiteral("sessionState"))->property("text").toString(), QStringLiteral("Working"));
    EXPECT_TRUE(shown(view->rootObject(), QStringLiteral("detailMark"))->findChild<QQuickItem *>(QStringLiteral("agentBadge"))->isVisible());
    QQuickItem *input = nullptr;
    ASSERT_TRUE(waitFor([&] { return (input = shown(view->rootObject(), QStringLiteral("replyInput"))); }));

    // R focuses the field; the words typed, Return twice at once sends them once.
    key("r");
    ASSERT_TRUE(waitFor([&] { return input->hasActiveFocus(); }));
    xdotool({QStringLiteral("type"), QStringLiteral("run it again")});
    ASSERT_TRUE(waitFor([&] { return input->property("text").toString() == QStringLiteral("run it again"); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return !hub->calls.isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return input->property("text").toString().isEmpty(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(hub->calls, QStringList({QStringLiteral("send ") + record.id.toString() + QStringLiteral(" run it again")}));

    // End, in the action bar, stops the session.
    key("Escape"); // the keyboard leaves the field
    QQuickItem *end = shown(view->rootObject(), QStringLiteral("action:end"));
    ASSERT_TRUE(end);
    click(end);
    EXPECT_TRUE(waitFor([&] { return hub->calls.contains(QStringLiteral("stop ") + record.id.toString()); }))
        << hub->calls.join(u'\n').toStdString();
    inbox.close();
}

} // namespace
