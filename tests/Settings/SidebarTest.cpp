/*
 * Tests the sidebar's row model and the pane's header model as plain objects, with no window and
 * no QML. The tests share one flow: build a Sidebar, edit the fields of the fake sources, call
 * publish() to announce the change, then read the models through roles, getters and dataChanged.
 * One SettingsNavigation links the parts: the tests and the sidebar's select() move it, and both
 * models answer from it. The fake also counts the lists it was asked to build, which two tests
 * hold at zero.
 */
#include "FakeSettingsSources.h"
#include "Settings/Models/SettingsPaneModel.h"
#include "Settings/Models/SettingsSidebarModel.h"

#include <QtCore/QSettings>
#include <functional>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The order of the members matters: the settings file needs the directory's path, and the model
// takes pointers to nav and sources. Being declared last, the model is built after them and
// destroyed before them.
struct Sidebar {
    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    SettingsNavigation nav;
    FakeSettingsSources sources;
    SettingsSidebarModel model{&nav, &sources, defaults};

    // Turns a section into a row by its place in SettingsSections::all(), so it holds only while
    // the model lists its rows in that same order.
    QVariant role(SettingsSection section, int role) const
    {
        const int row = int(SettingsSections::all().indexOf(section));
        return model.data(model.index(row), role);
    }
};

// A fresh id for each fact keeps two alerts with the same texts apart, and lets a test open the
// page of one of them.
AlertFact alertFact(bool isNew)
{
    return {QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("t"), isNew};
}

} // namespace

TEST(SettingsSidebar, CountsAndDots)
{
    Sidebar s;
    // No monitors still shows 0; nothing new shows neither count nor dot.
    EXPECT_EQ(s.role(SettingsSection::monitors, SettingsSidebarModel::CountRole).toString(), QStringLiteral("0"));
    EXPECT_EQ(s.role(SettingsSection::monitors, SettingsSidebarModel::AccessibleLabelRole).toString(),
              QStringLiteral("Monitors, 0"));
    // An empty string stands for no count at all, unlike the "0" that Monitors shows.
    EXPECT_EQ(s.role(SettingsSection::alerts, SettingsSidebarModel::CountRole).toString(), QString());
    EXPECT_FALSE(s.role(SettingsSection::alerts, SettingsSidebarModel::HasDotRole).toBool());

    // Acknowledged, resolved and snoozed alerts arrive here as not new.
    s.sources.alertList = {alertFact(false), alertFact(true), alertFact(true), alertFact(false)};
    s.sources.monitorList = {{QStringLiteral("a"), QStringLiteral("A"), std::nullopt}};
    QSignalSpy spy(&s.model, &QAbstractItemModel::dataChanged);
    s.sources.publish();
    // Both figures changed, Monitors from 0 to 1 and Alerts from none to 2, but one publish() may
    // send one signal for the two rows, not one for each.
    EXPECT_EQ(spy.count(), 1);
    // Four alerts are listed and two of them are new, so the count is 2, not 4.
    EXPECT_EQ(s.role(SettingsSection::alerts, SettingsSidebarModel::CountRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(s.role(SettingsSection::alerts, SettingsSidebarModel::DotRole).value<QColor>(),
              SettingsSidebarModel::watchColor());
    EXPECT_EQ(s.role(SettingsSection::monitors, SettingsSidebarModel::CountRole).toString(), QStringLiteral("1"));

    // Live sessions count without a dot until one needs the user.
    s.sources.live = 2;
    // publish() has not run since live was set, so data() has to ask the sources when it is called
    // and not repeat what it knew at the last signal.
    EXPECT_EQ(s.role(SettingsSection::agents, SettingsSidebarModel::CountRole).toString(), QStringLiteral("2"));
    EXPECT_FALSE(s.role(SettingsSection::agents, SettingsSidebarModel::HasDotRole).toBool());
    s.sources.needsYou = true;
    EXPECT_TRUE(s.role(SettingsSection::agents, SettingsSidebarModel::HasDotRole).toBool());
    for (SettingsSection other : {SettingsSection::dashboards, SettingsSection::connectors, SettingsSection::general,
                                  SettingsSection::about}) {
        EXPECT_EQ(s.role(other, SettingsSidebarModel::CountRole).toString(), QString());
        EXPECT_FALSE(s.role(other, SettingsSidebarModel::HasDotRole).toBool());
    }
}

// A check changes its monitor and the sources say so: the counts are read
// as numbers the sources keep (no list of every monitor or alert is built),
// and only a row whose figure changed is told to redraw.
TEST(SettingsSidebar, CountsAreKeptAsTheyChange)
{
    Sidebar s;
    QSignalSpy spy(&s.model, &QAbstractItemModel::dataChanged);
    // The model must already know its figures from when it was built, or this first publish()
    // would look like a change.
    s.sources.publish();
    EXPECT_EQ(spy.count(), 0) << "nothing changed, nothing redrawn";

    s.sources.monitorList = {{QStringLiteral("a"), QStringLiteral("A"), std::nullopt},
                             {QStringLiteral("b"), QStringLiteral("B"), std::nullopt}};
    s.sources.publish();
    // An ASSERT, because spy[0] below needs that signal to exist.
    ASSERT_EQ(spy.count(), 1);
    const int monitorsRow = int(SettingsSections::all().indexOf(SettingsSection::monitors));
    // The two arguments are the top left and bottom right index of the changed range. The same row
    // in both means that no neighbour is redrawn.
    EXPECT_EQ(spy[0][0].value<QModelIndex>().row(), monitorsRow);
    EXPECT_EQ(spy[0][1].value<QModelIndex>().row(), monitorsRow);
    EXPECT_EQ(s.role(SettingsSection::monitors, SettingsSidebarModel::CountRole).toString(), QStringLiteral("2"));

    s.sources.alertList = {alertFact(true)};
    s.sources.publish();
    ASSERT_EQ(spy.count(), 2);
    const int alertsRow = int(SettingsSections::all().indexOf(SettingsSection::alerts));
    EXPECT_EQ(spy[1][0].value<QModelIndex>().row(), alertsRow);
    EXPECT_TRUE(s.role(SettingsSection::alerts, SettingsSidebarModel::HasDotRole).toBool());
    // The list grows from one alert to two, but the new ones stay at one, so the figure on the row
    // is the same and no signal is due.
    s.sources.alertList = {alertFact(false), alertFact(true)};
    s.sources.publish();
    EXPECT_EQ(spy.count(), 2) << "still one new alert";

    s.sources.live = 1;
    s.sources.publish();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[2][0].value<QModelIndex>().row(), int(SettingsSections::all().indexOf(SettingsSection::agents)));

    // Reads the count, dot and label of all rows, so that a list built for any of them would show
    // up in listsBuilt below.
    for (int row = 0; row < s.model.rowCount(); ++row)
        for (int role : {int(SettingsSidebarModel::CountRole), int(SettingsSidebarModel::HasDotRole),
                         int(SettingsSidebarModel::AccessibleLabelRole)})
            s.model.data(s.model.index(row), role);
    EXPECT_EQ(s.sources.listsBuilt, 0);
}

// The pane's header is worked out again at every change of the sources (a
// check is one), window open or not: its tools and titles are read from the
// counts and from the one monitor or alert shown, never from a list of all.
TEST(SettingsSidebar, TheHeaderNeedsNoListOfEveryMonitorOrAlert)
{
    Sidebar s;
    // One header lives through all the steps, so they test how it follows changes and not just how
    // it starts.
    SettingsPaneModel header(&s.nav, &s.sources);
    const AlertFact alert = alertFact(true);
    // The steps build on one another and must keep their order: the page of monitor "b" needs the
    // list set one step earlier, and the last step needs the alert added before it. The tools show
    // for a list with monitors in it, but not for an empty list or on one monitor's page.
    const struct {
        std::function<void()> go;
        bool monitorTools;
        bool alertSearch;
        QString title;
    } rows[] = {
        {[&] { s.nav.setSection(SettingsSection::monitors); }, false, false, QStringLiteral("Monitors")},
        {[&] { s.sources.monitorList = {{QStringLiteral("a"), QStringLiteral("A"), std::nullopt},
                                        {QStringLiteral("b"), QStringLiteral("Bee"), testKind()}}; },
         true, false, QStringLiteral("Monitors")},
        {[&] { s.nav.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("b"))); }, false, false, QStringLiteral("Bee")},
        {[&] { s.nav.setSection(SettingsSection::alerts); }, false, false, QStringLiteral("Alerts")},
        {[&] { s.sources.alertList = {alertFact(false), alert}; }, false, true, QStringLiteral("Alerts")},
        {[&] { s.nav.setAlertsRoute(AlertsRoute::page(alert.id)); }, false, false, alert.title},
    };
    for (const auto &row : rows) {
        row.go();
        // Runs after steps that only moved the navigation too, so the header meets a change of the
        // sources in all the states it is tested in.
        s.sources.publish();
        EXPECT_EQ(header.showsMonitorTools(), row.monitorTools) << row.title.toStdString();
        EXPECT_EQ(header.showsAlertSearch(), row.alertSearch) << row.title.toStdString();
        EXPECT_EQ(header.title(), row.title);
    }
    // The navigation still stands on the alert's page from the last step.
    EXPECT_TRUE(header.showsAlertActions());
    EXPECT_EQ(s.sources.listsBuilt, 0);
}

TEST(SettingsSidebar, RowsInGroupsWithSelection)
{
    Sidebar s;
    QStringList rows;
    for (int i = 0; i < s.model.rowCount(); ++i) {
        const QModelIndex index = s.model.index(i);
        // Puts a row into one string, with ^ on the row that starts a group:
        // "^Setup/Connectors/powerplug.fill" opens Setup, and "Setup/General/gearshape.fill"
        // follows in the same group without the mark.
        rows << QStringLiteral("%1%2/%3/%4")
                    .arg(index.data(SettingsSidebarModel::StartsGroupRole).toBool() ? QStringLiteral("^") : QString(),
                         index.data(SettingsSidebarModel::GroupTitleRole).toString(),
                         index.data(SettingsSidebarModel::TitleRole).toString(),
                         index.data(SettingsSidebarModel::SymbolRole).toString());
    }
    EXPECT_EQ(rows, strings({"^Workspace/Monitors/waveform.path.ecg", "Workspace/Alerts/bell.fill",
                                 "Workspace/Agents/apple.terminal.fill", "Workspace/Dashboards/chart.bar.fill",
                                 "^Setup/Connectors/powerplug.fill", "Setup/General/gearshape.fill",
                                 "^Quenlark/About/info"}));
    EXPECT_TRUE(s.role(SettingsSection::monitors, SettingsSidebarModel::SelectedRole).toBool());
    s.nav.setSection(SettingsSection::about);
    EXPECT_TRUE(s.role(SettingsSection::about, SettingsSidebarModel::SelectedRole).toBool());
    EXPECT_FALSE(s.role(SettingsSection::monitors, SettingsSidebarModel::SelectedRole).toBool());
}

TEST(SettingsSidebar, ChoosingRows)
{
    Sidebar s;
    QSignalSpy switched(&s.model, &SettingsSidebarModel::sectionSwitched);
    // The selected Alerts row on an alert page returns to the list and stays.
    s.nav.openAlert(QUuid::createUuid());
    s.model.select(QStringLiteral("alerts"));
    EXPECT_TRUE(s.nav.alertsRoute().isList());
    EXPECT_EQ(s.nav.section(), SettingsSection::alerts);
    s.model.select(QStringLiteral("alerts"));
    // Neither openAlert(), which moved the section without select(), nor choosing the row that is
    // already selected counts as a switch.
    EXPECT_EQ(switched.count(), 0);

    // A nested Connectors page stays when its row is chosen again.
    s.nav.apply(SettingsRequest::AddConnector{QStringLiteral("github")});
    s.model.select(QStringLiteral("connectors"));
    EXPECT_EQ(s.nav.connectorsRoute().page, ConnectorsRoute::Page::adding);

    s.model.select(QStringLiteral("general"));
    EXPECT_EQ(s.nav.section(), SettingsSection::general);
    // The first switch counted: the move to Connectors came from apply(), and choosing its row
    // afterwards changed no section.
    EXPECT_EQ(switched.count(), 1);
    // An unknown name is ignored and the section stays where it was.
    s.model.select(QStringLiteral("nonsense"));
    EXPECT_EQ(s.nav.section(), SettingsSection::general);
}

TEST(SettingsSidebar, CollapsedStateIsRemembered)
{
    Sidebar s;
    EXPECT_FALSE(s.model.collapsed());
    EXPECT_EQ(s.model.width(), 224);
    EXPECT_EQ(s.model.toggleHelp(), QStringLiteral("Collapse Sidebar (Ctrl+Alt+S)"));
    s.model.toggleCollapsed();
    EXPECT_EQ(s.model.width(), 80);
    EXPECT_EQ(s.model.toggleHelp(), QStringLiteral("Expand Sidebar (Ctrl+Alt+S)"));

    // A second QSettings on the same file sees the new value at once, as Qt shares one state
    // between such objects within a process.
    QSettings reread(s.dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    EXPECT_TRUE(reread.value(QStringLiteral("sidebarCollapsed")).toBool());
    // A model built later must take up the collapsed state in its constructor, as nothing else is
    // called on it.
    SettingsSidebarModel again(&s.nav, &s.sources, s.defaults);
    EXPECT_TRUE(again.collapsed());
}
