// The settings window on the test display with the Dashboards pane plugged
// in, over a real watch center whose home holds the 500-alert fixture: open
// the window, click Dashboards, switch the range, as a user would.
#include "FakeSettingsSources.h"

#include "Dashboards/DashboardViews.h"
#include "Connectors/Secrets.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Window/SettingsWindowController.h"
#include "TestSupport/TestSupport.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Opens the settings window on a watch home generated by a Python script and works it with real
// pointer clicks. The script's alerts are loaded into a WatchCenter, and the center is installed
// for the dashboard views and the pane registered before the window is shown. From there the test
// finds visible items by walking the item tree, clicks them through xdotool, and polls with
// WAIT_FOR, because figures and navigation arrive asynchronously. The same QSettings object goes
// to the center and the window, so the test can read back the preference that the pane writes.
Q_IMPORT_QML_PLUGIN(QuenlarkDashboardsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

#define WAIT_FOR(expr, ms)                                                                                         \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < (ms); waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

namespace {

// Blocks until the tool ends, for at most ten seconds. Whether the click did anything is judged by
// the waits that follow it.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

// Depth-first search that tests `from` itself before its children and returns the first match, or
// nullptr. isVisible() also reflects hidden ancestors, so an item inside a hidden page is not
// found even when its name matches.
QQuickItem *find(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

// Walks like find(), but compares the whole text exactly. An item without a text property reads as
// an empty string, so it cannot match a non-empty label.
QQuickItem *findText(QQuickItem *from, const QString &text)
{
    if (from->isVisible() && from->property("text").toString() == text)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findText(child, text))
            return found;
    return nullptr;
}

// A null target fails the test but returns only from this function; the caller goes on.
void click(QQuickItem *target)
{
    ASSERT_NE(target, nullptr);
    QTest::qWait(250);
    // Taken after the pause, so a layout that is still moving has time to settle. The centre is
    // mapped to screen coordinates, which xdotool expects: a 100 by 40 item is hit at 50, 20 from
    // its corner.
    const QPoint global = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(DashboardsPaneWindow, OpenSettingsClickDashboardsAndSwitchTheRange)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    // xdotool moves the X server's pointer, so a window on another platform plugin would never
    // receive the clicks.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QTemporaryDir home;
    // No clock is injected in this test, so the fixture is dated from the current time to fall
    // within ranges counted back from today.
    const int made = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(QUENLARK_SOURCE_DIR "/tests/Metrics/make_dashboard_fixture.py"), home.path(), QStringLiteral("--now"),
         QDateTime::currentDateTimeUtc().toString(Qt::ISODate), QStringLiteral("--every"), QStringLiteral("120")});
    ASSERT_EQ(made, 0);
    AppPaths paths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    // On timeout WAIT_FOR records a failure and lets the test continue, which is why pointers
    // found later get their own ASSERT_NE.
    WAIT_FOR(center.alerts().size() == 500, 5000);

    DashboardViews::install(&center);
    SettingsWindowController::registerPane(QStringLiteral("dashboards"),
                                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Dashboards/DashboardsPane.qml")));
    // Declared before the controller, which takes raw pointers to these three: locals are
    // destroyed in reverse order, so the controller goes first.
    QQmlEngine engine;
    SettingsNavigation navigation;
    FakeSettingsSources sources;
    SettingsWindowController controller(&engine, &navigation, &sources, defaults);
    controller.show(true);
    QQuickWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    WAIT_FOR(window->isActive(), 5000);

    // The sidebar's Dashboards row.
    click(find(window->contentItem(), QStringLiteral("row_dashboards")));
    WAIT_FOR(navigation.section() == SettingsSection::dashboards, 5000);
    WAIT_FOR(find(window->contentItem(), QStringLiteral("dashboardsPane")) != nullptr, 5000);
    QQuickItem *pane = find(window->contentItem(), QStringLiteral("dashboardsPane"));
    ASSERT_NE(pane, nullptr);
    // The figures arrive from the worker: the tiles, the week's comparison.
    WAIT_FOR(pane->property("ready").toBool(), 10000);
    EXPECT_TRUE(pane->property("model").value<QObject *>()->property("center").value<QObject *>() == &center);
    WAIT_FOR(findText(pane, QStringLiteral("Last 7 days vs previous 7 days")) != nullptr, 10000);
    WAIT_FOR(findText(pane, QStringLiteral("Alerts raised")) != nullptr, 5000);
    EXPECT_NE(find(pane, QStringLiteral("timelineCard")), nullptr);
    // Passes both when no visible emptyState item exists and when one exists but its `item`
    // property is null.
    EXPECT_EQ(find(pane, QStringLiteral("emptyState")) ? find(pane, QStringLiteral("emptyState"))->property("item").value<QQuickItem *>() : nullptr,
              nullptr);

    // Switch the range to 30 days: the preference is written and the
    // comparison line names the new period once its figures arrive.
    QQuickItem *picker = find(pane, QStringLiteral("periodPicker"));
    ASSERT_NE(picker, nullptr);
    // Searched inside the picker only, so the same label elsewhere on the pane cannot be clicked
    // by mistake.
    QQuickItem *month = findText(picker, QStringLiteral("30d"));
    click(month);
    WAIT_FOR(defaults->value(QStringLiteral("dashboardPeriod")).toString() == QStringLiteral("30d"), 5000);
    WAIT_FOR(findText(pane, QStringLiteral("Last 30 days vs previous 30 days")) != nullptr, 10000);
    // Thirty days reach back past the store's mark of let-go alerts: the note says so.
    WAIT_FOR(find(pane, QStringLiteral("notes")) != nullptr, 5000);

    // Switching the table of the timeline card shows its rows.
    QQuickItem *timeline = find(pane, QStringLiteral("timelineCard"));
    ASSERT_NE(timeline, nullptr);
    click(find(timeline, QStringLiteral("tableSwitch")));
    WAIT_FOR(find(timeline, QStringLiteral("dataTable")) != nullptr, 5000);
    // The center is a local of this test, so the views must let go of it before it is destroyed.
    DashboardViews::install(nullptr);
}
