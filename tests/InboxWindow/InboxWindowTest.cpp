// The inbox window on the test display (Xvfb, openbox), opened from another
// window with the global hot key and worked with keys, as a user would,
// through xdotool.
#include "Inbox/InboxHotKey.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"

#include "../Inbox/InboxHome.h"
#include "InboxDriving.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

Q_IMPORT_QML_PLUGIN(QuenlarkInboxPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

class InboxWindowTest : public ::testing::Test {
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

// Another client's window, active, so the hot key is pressed "elsewhere".
struct Elsewhere {
    QWindow window;
    Elsewhere()
    {
        window.setGeometry(100, 100, 300, 200);
        window.show();
        window.requestActivate();
        waitFor([&] { return window.isActive(); }, 5000);
    }
};

TEST_F(InboxWindowTest, HotKeyOpensBesideTheBarAndClosesAgainAlsoWithNumLock)
{
    Home home(5);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF bar(screen.right() + 1 - 20, screen.center().y() - 100, 20, 200);
    inbox.anchor = [&] { return InboxGeometry::Anchor{bar, NotchEdge::right}; };
    int presses = 0;
    // Another test's application on the same display may hold the key for a moment.
    std::unique_ptr<GlobalHotKey> hotKey;
    ASSERT_TRUE(waitFor([&] {
        hotKey = InboxHotKey::make([&] {
            ++presses;
            inbox.toggle();
        });
        return hotKey->grab() == GlobalHotKey::State::grabbed;
    }, 60000));

    Elsewhere other;
    key("ctrl+alt+i");
    ASSERT_TRUE(waitFor([&] { return inbox.isShown() && inbox.view()->isExposed(); })) << presses;
    QQuickView *view = inbox.view();
    // Beside the bar: 12 to its left, centred on it, the remembered default size.
    EXPECT_TRUE(waitFor([&] { return view->geometry().right() + 1 == int(bar.left()) - 12; }))
        << view->geometry().x() << "," << view->geometry().width();
    EXPECT_EQ(view->geometry().size(), QSize(860, 600));
    EXPECT_EQ(view->geometry().y(), int(bar.center().y()) - 300);
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    EXPECT_TRUE(item(view, "hotKeyHint")->isVisible());

    key("ctrl+alt+i");
    ASSERT_TRUE(waitFor([&] { return !inbox.isShown(); }));
    EXPECT_EQ(view->rootObject(), nullptr); // its views go while hidden

    // With Num Lock on, the same keys still reach it.
    key("Num_Lock");
    other.window.requestActivate();
    key("ctrl+alt+i");
    const bool opened = waitFor([&] { return inbox.isShown(); });
    key("Num_Lock");
    EXPECT_TRUE(opened) << presses;
    EXPECT_EQ(presses, 3);
    inbox.close();
}

TEST_F(InboxWindowTest, KeysMoveAcknowledgeAfterTheToastAndUndo)
{
    Home home(5);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    int beeps = 0;
    inbox.beep = [&] { ++beeps; };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    ASSERT_EQ(model.entries().size(), 5);
    const QString first = model.entries()[0].id(), second = model.entries()[1].id();
    EXPECT_EQ(inbox.selectedId(), first);
    EXPECT_TRUE(item(view, "inboxDetail")->isVisible());

    key("j");
    ASSERT_TRUE(waitFor([&] { return inbox.selectedId() == second; }));
    key("Down");
    ASSERT_TRUE(waitFor([&] { return inbox.selectedId() == model.entries()[2].id(); }));
    key("k");
    key("k");
    ASSERT_TRUE(waitFor([&] { return inbox.selectedId() == first; }));

    // E: the entry leaves at once, the toast says what waits, nothing is changed yet.
    const QUuid alert = model.entries()[0].alert->id;
    key("e");
    ASSERT_TRUE(waitFor([&] { return model.pending().has_value(); }));
    EXPECT_EQ(model.entries().size(), 4);
    QQuickItem *toast = item(view, "undoToast");
    ASSERT_TRUE(toast);
    EXPECT_TRUE(waitFor([&] { return toast->isVisible() && toast->opacity() == 1; }));
    EXPECT_EQ(item(view, "toastWords")->property("text").toString(), QStringLiteral("Acknowledged"));
    EXPECT_EQ(home.statusOf(alert), WatchAlert::Status::new_);

    // Ctrl+Z: back, selected, as it was.
    key("ctrl+z");
    ASSERT_TRUE(waitFor([&] { return !model.pending(); }));
    EXPECT_EQ(model.entries().size(), 5);
    EXPECT_EQ(inbox.selectedId(), first);
    EXPECT_TRUE(waitFor([&] { return !toast->isVisible(); }));

    // E again and the 3 seconds pass: acknowledged.
    key("e");
    ASSERT_TRUE(waitFor([&] { return model.pending().has_value(); }));
    scheduler->advance(3000);
    EXPECT_TRUE(waitFor([&] { return home.statusOf(alert) == WatchAlert::Status::acknowledged; }));
    EXPECT_FALSE(model.pending());

    // Nothing to undo: the key beeps and is consumed.
    key("ctrl+z");
    EXPECT_TRUE(waitFor([&] { return beeps == 1; }));

    // Escape closes; an action still waiting is carried out then.
    key("e");
    ASSERT_TRUE(waitFor([&] { return model.pending().has_value(); }));
    const QString pendingEntry = model.pending()->entryID;
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return !inbox.isShown(); }));
    EXPECT_FALSE(model.pending());
    EXPECT_TRUE(waitFor([&] { return model.entries().size() == 3; }));
}

TEST_F(InboxWindowTest, AnAlertsDetailShowsTheRowsItKept)
{
    const QList<NewRow> rows{{QStringLiteral("41"), QStringLiteral("Order 41"),
                              {{QStringLiteral("id"), QStringLiteral("41")}, {QStringLiteral("total"), QStringLiteral("12.50")}}},
                             {QStringLiteral("42"), QStringLiteral("Order 42"),
                              {{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("total"), QStringLiteral("7.00")}}}};
    Home home(2, rows);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isExposed(); }));
    const auto entryOf = [&](const QUuid &alert) {
        for (const InboxEntry &entry : model.entries())
            if (entry.alert && entry.alert->id == alert)
                return entry.id();
        return QString();
    };
    inbox.select(entryOf(home.seeded[0].id));
    ASSERT_TRUE(waitFor([&] { return item(view, "rowsTable") && item(view, "rowsTable")->isVisible(); }));
    EXPECT_GT(item(view, "rowsTable")->height(), 0);
    ASSERT_EQ(inbox.rows()->rowCount(), 2);
    EXPECT_TRUE(inbox.rows()->cells(0).contains(QStringLiteral("12.50")) ||
                inbox.rows()->cells(1).contains(QStringLiteral("12.50")));

    // An alert that kept no rows says so in the same place.
    inbox.select(entryOf(home.seeded[1].id));
    ASSERT_TRUE(waitFor([&] { return item(view, "rowsTable") && !item(view, "rowsTable")->isVisible(); }));
    EXPECT_EQ(inbox.rows()->rowCount(), 0);
    inbox.close();
}

TEST_F(InboxWindowTest, AnEntryOfAnItemMonitorShowsItsItems)
{
    Home home(2, issueRows({4, 5, 6}), QStringLiteral("tracker.issues"),
              ConnectorRegistry({std::make_shared<IssueTracker>()}));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == home.seeded[0].id)
            inbox.select(entry.id());

    // Item rows over the card of the first, in place of the rows table.
    ASSERT_TRUE(waitFor([&] { return item(view, "itemsArea") && item(view, "itemsArea")->isVisible(); }));
    EXPECT_FALSE(item(view, "rowsTable")->isVisible());
    QQuickItem *second = nullptr;
    ASSERT_TRUE(waitFor([&] {
        second = drawn(view->rootObject(), QStringLiteral("itemRow1"));
        return second && second->isVisible();
    }));
    EXPECT_TRUE(drawn(view->rootObject(), QStringLiteral("itemCard"))->isVisible());
    EXPECT_EQ(inbox.items()->shownIndex(), 0);

    // Choosing the second row shows its card; the alert stays new.
    inbox.items()->select(1);
    EXPECT_TRUE(waitFor([&] { return inbox.items()->card()->item().title == QStringLiteral("Issue 5"); }));
    EXPECT_EQ(home.statusOf(home.seeded[0].id), WatchAlert::Status::new_);
    inbox.close();
}

TEST_F(InboxWindowTest, AKeyHeldByAnotherClientIsTakenAndTheHintGoes)
{
    // Another client grabs Ctrl+Alt+I first.
    xcb_connection_t *rival = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(rival));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(rival)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(rival);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x69);
    ASSERT_TRUE(codes);
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    // Another test's application on the same display may hold the key for a moment.
    ASSERT_TRUE(waitFor([&] {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(rival, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(rival, cookie);
        std::free(error);
        return error == nullptr;
    }, 60000));
    xcb_key_symbols_free(symbols);

    int presses = 0;
    auto hotKey = InboxHotKey::make([&] { ++presses; });
    EXPECT_EQ(hotKey->grab(), GlobalHotKey::State::taken);
    key("ctrl+alt+i");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_EQ(presses, 0);

    Home home(0);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    inbox.setHotKeyAvailable(false);
    inbox.show();
    ASSERT_TRUE(waitFor([&] { return inbox.view()->isExposed(); }));
    EXPECT_FALSE(item(inbox.view(), "hotKeyHint")->isVisible());
    EXPECT_TRUE(item(inbox.view(), "inboxZero")->isVisible());
    EXPECT_EQ(item(inbox.view(), "watchingSentence")->property("text").toString(),
              QStringLiteral("0 monitors are watching."));
    inbox.close();

    // Once the rival lets go, our grab can have it.
    xcb_disconnect(rival);
    std::unique_ptr<GlobalHotKey> second;
    EXPECT_TRUE(waitFor([&] {
        second = InboxHotKey::make([&] { ++presses; });
        return second->grab() == GlobalHotKey::State::grabbed;
    }, 60000));
}

// The hot key goes by the keyboard focus the X server has at the press, not
// by the focus events the application has yet to read: a second press right
// after the first must close the inbox it opened.
TEST_F(InboxWindowTest, HotKeyGoesByTheFocusTheServerHasNotTheEventsNotYetRead)
{
    Home home(1);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    InboxWindow inbox(&model, home.center.get(), nullptr);
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));

    // Another client moves the focus; this process reads no event meanwhile.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_window_t elsewhere = xcb_generate_id(other);
    const uint32_t unmanaged = 1;
    xcb_create_window(other, XCB_COPY_FROM_PARENT, elsewhere, root, 0, 0, 40, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    xcb_map_window(other, elsewhere);
    const auto focus = [&](xcb_window_t window) {
        xcb_set_input_focus(other, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr);
        const bool moved = reply && reply->focus == window;
        std::free(reply);
        return moved;
    };

    ASSERT_TRUE(focus(elsewhere));
    ASSERT_TRUE(waitFor([&] { return !view->isActive(); }));
    // Back on the inbox, not yet read: the press closes it.
    ASSERT_TRUE(focus(xcb_window_t(view->winId())));
    ASSERT_FALSE(view->isActive());
    inbox.toggle();
    EXPECT_FALSE(inbox.isShown());

    // Gone elsewhere, not yet read: the press brings the inbox back rather than closing it.
    inbox.show();
    ASSERT_TRUE(waitFor([&] { return view->isActive(); }));
    ASSERT_TRUE(focus(elsewhere));
    ASSERT_TRUE(view->isActive());
    inbox.toggle();
    EXPECT_TRUE(inbox.isShown());
    inbox.close();
    xcb_disconnect(other);
}

} // namespace

TEST_F(InboxWindowTest, HoldingSnoozeOffersItsLengthsAndSnoozesNothingYet)
{
    Home home(2);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    QSettings defaults(home.dir.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow inbox(&model, home.center.get(), &defaults);
    inbox.now = [&] { return scheduler->now(); };
    inbox.show();
    QQuickView *view = inbox.view();
    ASSERT_TRUE(waitFor([&] { return view->isActive() && view->isExposed(); }));
    QQuickItem *snooze = nullptr;
    ASSERT_TRUE(waitFor([&] {
        snooze = shown(view->rootObject(), QStringLiteral("action:snooze"));
        return snooze != nullptr;
    }));
    QObject *menu = view->rootObject()->findChild<QObject *>(QStringLiteral("snoozeMenu"));
    ASSERT_TRUE(menu);
    drawnFrame(view);
    const QPoint at = snooze->mapToGlobal(QPointF(snooze->width() / 2, snooze->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // Held, the button offers its other lengths; letting go picks none of them.
    EXPECT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 3000));
    // The menu is as dark as the inbox it opens over.
    auto *panel = menu->property("background").value<QQuickItem *>();
    ASSERT_TRUE(panel);
    EXPECT_LT(panel->property("color").value<QColor>().lightnessF(), 0.25)
        << panel->property("color").value<QColor>().name().toStdString();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    waitFor([] { return false; }, 400);
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(model.entries().size(), 2);

    // A length picked from the menu snoozes the alert for it.
    QQuickItem *fourHours = nullptr;
    ASSERT_TRUE(waitFor([&] {
        fourHours = view->rootObject()->window()->contentItem()->findChild<QQuickItem *>(QStringLiteral("snooze:1"));
        return fourHours && fourHours->isVisible();
    }));
    click(fourHours);
    EXPECT_TRUE(waitFor([&] { return model.pending().has_value(); }));
    inbox.close();
}
