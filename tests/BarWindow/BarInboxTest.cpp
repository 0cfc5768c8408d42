// The edge bar and the inbox window as the start-up joins them: one inbox
// model behind both, so an acknowledge waiting in the inbox's undo window
// already hides the entry in the bar, and the bar's "Open" and a row's open
// bring the inbox window forward on the test display.
#include "Bar/BarPresenter.h"
#include "Inbox/InboxLaunch.h"
#include "Inbox/InboxWindow.h"

#include "../Inbox/InboxHome.h"
#include "TestSupport/TestSupport.h"

#include <QtGui/QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkInboxPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)

namespace {

QQuickView *shownInbox()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->title() == QStringLiteral("Inbox") && window->isVisible())
            return qobject_cast<QQuickView *>(window);
    return nullptr;
}

InboxWindow *inboxOf(QQuickView *view)
{
    return view && view->rootObject() ? view->rootObject()->property("inbox").value<InboxWindow *>() : nullptr;
}

TEST(BarInbox, OneModelBehindTheBarAndTheInboxWindow)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test promised a display";
        GTEST_SKIP() << "needs the display that scripts/test starts";
    }
    Home home(3);
    auto defaults = std::make_shared<QSettings>(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    LaunchServices services = LaunchServices::placeholders();
    std::weak_ptr<BarPresenter> made;
    services.notch = [&made](WatchCenter &center, AgentHubbing &hub, std::shared_ptr<QSettings> settings) {
        auto bar = std::make_shared<BarPresenter>(center, std::move(settings), &hub);
        made = bar;
        return bar;
    };
    InboxLaunch::install(services);
    const std::shared_ptr<AgentHubbing> hub = services.agents(*home.center);
    const std::shared_ptr<NotchPresenting> notch = services.notch(*home.center, *hub, defaults);
    notch->attach(NotchHost{});
    const std::shared_ptr<BarPresenter> presenter = made.lock();
    ASSERT_TRUE(presenter);
    EXPECT_EQ(notch->inboxModel(), &presenter->inbox());
    notch->show();
    ASSERT_TRUE(spinUntil([&] { return presenter->bar().model().entries.size() == 3; }));

    // The bar's "Open" shows the inbox window, not the settings' alerts.
    presenter->bar().hooks.openInbox();
    ASSERT_TRUE(spinUntil([&] { return inboxOf(shownInbox()) != nullptr; }));
    InboxWindow *inbox = inboxOf(shownInbox());
    EXPECT_EQ(inbox->model(), &presenter->inbox());
    // Docked 12 px beside the bar as drawn on the right edge: its tab while
    // folded, its column while unfolded; to its left, not over it.
    const QRectF drawn = presenter->bar().onScreen(presenter->bar().viewModel().expanded() ? presenter->bar().viewModel().columnRect()
                                                                               : presenter->bar().viewModel().tabRect());
    EXPECT_TRUE(spinUntil([&] { return shownInbox()->geometry().right() + 1 == int(drawn.left()) - 12; }))
        << shownInbox()->geometry().right() << " " << drawn.left();

    // Acknowledged in the inbox: during the undo window the bar lists it no more.
    const QString first = presenter->bar().model().entries.first().id();
    inbox->select(first);
    inbox->act(QStringLiteral("done"));
    EXPECT_TRUE(inbox->hasPending());
    ASSERT_EQ(presenter->bar().model().entries.size(), 2);
    for (const InboxEntry &entry : presenter->bar().model().entries)
        EXPECT_NE(entry.id(), first);
    // Taken back, it returns to both.
    inbox->act(QStringLiteral("undo"));
    EXPECT_EQ(presenter->bar().model().entries.size(), 3);

    // A row's open shows the inbox on that entry.
    inbox->close();
    ASSERT_TRUE(spinUntil([&] { return shownInbox() == nullptr; }));
    const QString last = presenter->bar().model().entries.last().id();
    presenter->bar().hooks.openEntry(last);
    ASSERT_TRUE(spinUntil([&] { return shownInbox() != nullptr; }));
    EXPECT_EQ(presenter->inbox().selected(), std::optional<QString>(last));
    inbox->close();
}

} // namespace
