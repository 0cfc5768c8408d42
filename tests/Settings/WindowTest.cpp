// The settings window on a real X display with a window manager, driven
// with xdotool as a user would.
#include "FakeSettingsSources.h"
#include "Settings/Models/SettingsPaneModel.h"
#include "Settings/Models/SettingsSidebarModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Waits up to 5 s for a condition while the event loop runs.
#define WAIT_FOR(expr)                                                                                             \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 5000; waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

namespace {

// Runs a program without a shell and returns its trimmed output. A program that does not start or
// takes over 10 s yields whatever was read, often nothing, so a failure shows as a wrong value in
// the caller. The event loop of the tests stands still meanwhile: the window handles what the
// program caused only once the loop runs again, as in WAIT_FOR.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Navigation, sources and settings belong to the fixture and not to the controller, so a test can
// replace the controller and look at what outlived it.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
        // On another platform winId() would not be an X window id, and xdotool and xprop could not
        // find the window.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        // With no monitors the pane's header shows no monitor tools, so one is listed from the
        // start.
        sources.monitorList = {{QStringLiteral("m1"), QStringLiteral("Open PRs"), testKind()}};
        // The import path has to be known before the controller loads any QML through this engine.
        engine.addImportPath(QStringLiteral(QUENLARK_QML_DIR));
        makeController();
    }

    void makeController()
    {
        // The assignment builds the new controller before it destroys an old one. A test that
        // wants them one after the other calls controller.reset() first.
        controller = std::make_unique<SettingsWindowController>(&engine, &navigation, &sources, defaults);
    }

    QQuickWindow *shown()
    {
        controller->show(true);
        QQuickWindow *window = controller->window();
        // A fatal assertion needs a function that returns void, so the failure is recorded here
        // and the caller gets null to check.
        if (!window)
            ADD_FAILURE() << "the settings window was not made";
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            // Let the window manager map and place it.
            QTest::qWait(0);
            // Keys go to the active window, so a test that types needs this before it goes on.
            WAIT_FOR(window->isActive());
        }
        return window;
    }

    // The id in decimal, as xdotool and xprop take it. The window must exist, so shown() comes
    // first.
    QString windowID() const { return QString::number(controller->window()->winId()); }

    // Visual children, as delegates and loaded items are not QObject children.
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        // Depth first, with an item before its children: of two items with one name, the first one
        // met is returned.
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    // Searches anew at each call, as delegates may be made again between two steps. Gives null for
    // an item that is not loaded.
    QQuickItem *item(const char *name) const
    {
        return find(controller->window()->contentItem(), QString::fromUtf8(name));
    }

    // Clicks the centre of an item as a user would, through the X server.
    void click(QQuickItem *target, QPointF offset = {})
    {
        // Leaves only this helper. The test itself goes on and fails at its next WAIT_FOR.
        ASSERT_NE(target, nullptr);
        // Let layouts and transitions place the target first.
        QTest::qWait(300);
        // A null offset means the centre. Any other counts from the item's top left corner and may
        // lie outside the item, as in the click 3 points below the search field.
        const QPointF local = offset.isNull() ? QPointF(target->width() / 2, target->height() / 2) : offset;
        const QPoint global = target->mapToGlobal(local).toPoint();
        xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    QRect frameOnScreen() const
    {
        // What the X server says, not what Qt believes.
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowID()});
        QHash<QString, int> values;
        // The output has lines such as WIDTH=1100. Lines of another form are skipped and a missing
        // key reads as 0, so a failed call gives an empty rectangle.
        for (const QString &line : geometry.split(QLatin1Char('\n'))) {
            const auto parts = line.split(QLatin1Char('='));
            if (parts.size() == 2)
                values.insert(parts[0], parts[1].toInt());
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults;
    SettingsNavigation navigation;
    FakeSettingsSources sources;
    QQmlEngine engine;
    // Declared last and so destroyed first, while the engine, navigation and sources it points to
    // are still there.
    std::unique_ptr<SettingsWindowController> controller;
};

} // namespace

TEST_F(SettingsWindowTest, OpensCentredAtItsSizeAndRespectsItsMinimum)
{
    QQuickWindow *window = shown();
    ASSERT_NE(window, nullptr);
    const QRect frame = frameOnScreen();
    EXPECT_EQ(frame.size(), QSize(1100, 720));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels leave room for rounding. On a screen 1920 wide the window would start at (1920 -
    // 1100) / 2 = 410, and both centres would come out at 959.
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 2);
    EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 2);

    // Reads the hint as the window manager sees it, since it is the window manager that holds a
    // resize to the minimum.
    const QString hints = run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowID(), QStringLiteral("WM_NORMAL_HINTS")});
    EXPECT_TRUE(hints.contains(QStringLiteral("minimum size: 900 by 600"))) << qPrintable(hints);
    EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowID()}), QStringLiteral("Quenlark"));

    // Even when held to 900 by 600 the window changes from 1100 by 720, which is the change --sync
    // waits for.
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), windowID(), QStringLiteral("500"), QStringLiteral("300")});
    QTest::qWait(200);
    const QRect small = frameOnScreen();
    EXPECT_GE(small.width(), 900);
    EXPECT_GE(small.height(), 600);
}

TEST_F(SettingsWindowTest, KeepsItsFrameAndSectionWhenReopened)
{
    QQuickWindow *window = shown();
    ASSERT_NE(window, nullptr);
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), windowID(), QStringLiteral("100"), QStringLiteral("80")});
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), windowID(), QStringLiteral("1000"), QStringLiteral("650")});
    // Qt learns of the new size through events, and click() works out its position from Qt's
    // layout, so the two must agree first.
    WAIT_FOR(window->geometry().size() == QSize(1000, 650));
    click(item("row_alerts"));
    WAIT_FOR(navigation.section() == SettingsSection::alerts);
    const QRect before = frameOnScreen();

    click(item("close"));
    WAIT_FOR(!window->isVisible());
    QQuickWindow *again = shown();
    EXPECT_EQ(again, window); // the same window, only hidden meanwhile
    EXPECT_EQ(navigation.section(), SettingsSection::alerts);
    EXPECT_EQ(frameOnScreen(), before);
    auto *title = item("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Alerts"));

    // A new run opens where the last one left the window.
    controller.reset();
    // The new controller gets the same defaults, so the frame must have been stored there by the
    // time reset() returned.
    makeController();
    shown();
    EXPECT_EQ(frameOnScreen(), before);
}

TEST_F(SettingsWindowTest, SidebarRowsToggleAndShortcut)
{
    QQuickWindow *window = shown();
    ASSERT_NE(window, nullptr);
    click(item("row_connectors"));
    WAIT_FOR(navigation.section() == SettingsSection::connectors);
    click(item("addConnector"));
    WAIT_FOR(navigation.connectorsRoute().page == ConnectorsRoute::Page::choosing);
    auto *back = item("back");
    ASSERT_NE(back, nullptr);
    WAIT_FOR(back->isVisible());
    click(back);
    WAIT_FOR(navigation.connectorsRoute().page == ConnectorsRoute::Page::list);

    xdotool({QStringLiteral("key"), QStringLiteral("--window"), windowID(), QStringLiteral("ctrl+alt+s")});
    WAIT_FOR(controller->sidebar()->collapsed());
    // The rail narrows with a spring; the toggle settles below the window's
    // own buttons.
    WAIT_FOR(item("sidebar")->width() == SettingsSidebarModel::collapsedWidth);
    auto *row = item("row_alerts");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(item("identity")->opacity() > 0.5);
    EXPECT_EQ(item("sidebarToggle")->property("help").toString(), QStringLiteral("Expand Sidebar (Ctrl+Alt+S)"));
    // The selection stays on its row as the rows move with the rail.
    const auto onSelected = [&] {
        QQuickItem *pill = item("selectionPill");
        QQuickItem *selected = item("row_connectors");
        return pill && selected
               && qAbs(pill->mapToScene(QPointF()).y() - selected->mapToScene(QPointF()).y()) < 0.5;
    };
    WAIT_FOR(onSelected());
    click(item("sidebarToggle"));
    WAIT_FOR(!controller->sidebar()->collapsed());
    WAIT_FOR(onSelected());
}

TEST_F(SettingsWindowTest, AClickAwayEndsEditingOfAField)
{
    QQuickWindow *window = shown();
    ASSERT_NE(window, nullptr);
    auto *search = item("monitorSearch");
    ASSERT_NE(search, nullptr);
    WAIT_FOR(search->isVisible());
    // The window never opens with a field focused.
    EXPECT_FALSE(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextInput"));

    click(search);
    // The class is private to Qt Quick, so it is matched by name. inherits() also accepts classes
    // derived from it.
    WAIT_FOR(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextInput"));
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), windowID(), QStringLiteral("prs")});
    WAIT_FOR(navigation.monitorSearch() == QStringLiteral("prs"));

    // 3 points outside the field keeps the editing; far away ends it.
    click(search, QPointF(search->width() / 2, search->height() + 3));
    // A fixed wait, because nothing is meant to change: WAIT_FOR would pass at once, before the
    // click had any effect.
    QTest::qWait(100);
    EXPECT_TRUE(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextInput"));
    click(item("pane"), QPointF(300, 400));
    WAIT_FOR(!(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextInput")));
    // Ending the editing takes the focus away but keeps the search text.
    EXPECT_EQ(navigation.monitorSearch(), QStringLiteral("prs"));
}
