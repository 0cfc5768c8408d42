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

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>

#include <cmath>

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

// A fact too long for two lines at its size is drawn at 90 % before it is
// cut; resting the pointer on it shows the whole value.
TEST_F(InboxAgentWindowTest, ALongFactShrinksBeforeItIsCutAndShowsItselfAsHelp)
{
    const MonitorKind::Noun noun{QStringLiteral("payment webhook delivery that failed on the billing service"),
                                 QStringLiteral("payment webhook deliveries that failed on the billing service")};
    Home home(2, {}, std::nullopt, {}, noun);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive() && view->isExposed(); }));
    const auto select = [&](int seeded) {
        for (const InboxEntry &entry : model.entries())
            if (entry.alert && entry.alert->id == home.seeded[seeded].id)
                inbox.select(entry.id());
    };
    // The facts are made anew with every change of the detail: found each time.
    const auto expected = [&] { return shown(view->rootObject(), QStringLiteral("factValue1")); };
    const auto text = [&] { return expected() ? expected()->property("text").toString() : QString(); };
    const auto size = [&] { return expected() ? expected()->property("font").value<QFont>().pointSizeF() : 0.0; };

    // A short value keeps its size.
    select(1);
    ASSERT_TRUE(waitFor([&] { return text() == QStringLiteral("No new matching rows"); }));
    ASSERT_TRUE(drawnFrame(view));
    EXPECT_DOUBLE_EQ(size(), 9.75);
    EXPECT_FALSE(expected()->property("truncated").toBool());

    // A long one shrinks to 90 %, and is cut short still.
    select(0);
    const QString whole = QStringLiteral("No new matching ") + noun.many;
    ASSERT_TRUE(waitFor([&] { return text() == whole; }));
    EXPECT_TRUE(waitFor([&] { return std::abs(size() - 9.75 * 0.9) < 0.001; })) << size();

    ASSERT_TRUE(drawnFrame(view));
    QQuickItem *value = expected();
    QQuickItem *help = drawn(value, QStringLiteral("factHelp1"));
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->isVisible());
    const QPoint at = value->mapToGlobal(QPointF(value->width() / 2, value->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    EXPECT_TRUE(waitFor([&] { return help->isVisible(); }));
    EXPECT_EQ(help->property("text").toString(), whole);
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
