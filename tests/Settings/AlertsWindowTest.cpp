// The Alerts pane in the settings window on a real X display, over a watch
// center reading a real alert store, driven with xdotool as a user would.
#include "Agents/AgentViews.h"
#include "Alerts/AlertStore.h"
#include "FakeHub.h"
#include "Settings/Alerts/AlertPageModel.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "TestSupport/TestSupport.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <QtGui/QColor>

#include <gtest/gtest.h>

// A statically linked QML plugin has to be named in the program, or the linker may drop it and its
// types won't be found when the agent dock's QML loads.
Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)

#define WAIT_UNTIL(expr)                                                                                           \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 8000; waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

namespace {

QString alertsRun(const QString &program, const QStringList &arguments)
{
    return TestSupport::runTool(program, arguments);
}

// Fixed ids let the tests work out a row's object name and read the same alert back from the file.
const QUuid ordersID(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f01}"));
const QUuid deploysID(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f02}"));

// Gives each test its own folder, alert file, watch center and visible settings window. SetUp()
// builds them from the file upwards and TearDown() takes the window away first, because the window
// reads the models and the center underneath it.
class AlertsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
        paths.watches = home.filePath(QStringLiteral("watches"));
        paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(QStringLiteral("state")));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The alerts are written before the center is built on the same paths, so they are already
        // there when it starts.
        AlertStore store(paths.alertsFile());
        // The second order's total, "=a,b", is there for the CSV test: it has both a leading
        // equals sign and a comma.
        store.record(QList<WatchAlert>{
            WatchAlert::make(ordersID, QStringLiteral("orders"), QStringLiteral("Large orders"), now.addSecs(-600),
                             AlertRule::newRows(), 2, 2,
                             {{QStringLiteral("k1"), QStringLiteral("Order 1"),
                               {{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("total"), QStringLiteral("12.5")}}},
                              {QStringLiteral("k2"), QStringLiteral("Order 2"),
                               {{QStringLiteral("id"), QStringLiteral("2")}, {QStringLiteral("total"), QStringLiteral("=a,b")}}}},
                             std::nullopt, std::nullopt, std::nullopt),
            WatchAlert::make(deploysID, QStringLiteral("deploys"), QStringLiteral("Failed deploys"), now.addSecs(-3600),
                             AlertRule::newRows(), 1, 1, {}, std::nullopt, std::nullopt, std::nullopt),
        });

        WatchCenter::Services services;
        services.paths = paths;
        // The center and the window each get a settings file inside the temporary folder, so a run
        // neither reads nor changes the user's own settings.
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timeZone = QTimeZone::utc();
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);

        defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
        // The engine must know where the QML modules lie before the controller loads a pane that
        // imports them.
        engine.addImportPath(QStringLiteral(QUENLARK_QML_DIR));
        sources = std::make_unique<WatchCenterSettingsSources>(*center, [] { return ConnectorRegistry(); });
        pane = std::make_unique<AlertsPaneModel>(*center, &navigation);
        controller = std::make_unique<SettingsWindowController>(&engine, &navigation, sources.get(), defaults);
        controller->addPane(QStringLiteral("alerts"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertsPane.qml")),
                            pane.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderTools.qml")),
                            QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderBadge.qml")));
        navigation.setSection(SettingsSection::alerts);
        controller->show(true);
        window = controller->window();
        // A fatal failure here ends SetUp(), and the test's body is then not run, so the tests can
        // use the window without checking it again.
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        WAIT_UNTIL(window->isActive());
    }

    void TearDown() override
    {
        // The window goes first, while the models it shows still exist. Waiting for the writes
        // afterwards keeps the folder from being removed under a write still under way. The center
        // can be null when SetUp() stopped early.
        controller.reset();
        if (center)
            WAIT_UNTIL(center->writesIdle());
    }

    // Walks the tree of visual children depth first and returns the first visible item with this
    // name. An item inside a hidden parent counts as hidden too, so null means either not created
    // or not showing, and the tests wait for null when something should vanish.
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }

    // Sends a real mouse click to the middle of the item. On null the check leaves only this
    // function: the failure is recorded and the calling test goes on.
    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        // The position is taken once, so the layout and any movement get time to settle first;
        // otherwise the click could land where the item was.
        QTest::qWait(400);
        const QPoint global = target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        alertsRun(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
    }

    // Opens the file anew on each call, so the answer is what has been written and not what the
    // center holds in memory.
    std::optional<WatchAlert> stored(const QUuid &id) const { return AlertStore(paths.alertsFile()).alert(id); }

    // Members are destroyed from the bottom up: the controller goes before the pane, sources and
    // engine it was given, and this folder goes last. A new member belongs below whatever it uses.
    QTemporaryDir home;
    AppPaths paths;
    std::unique_ptr<WatchCenter> center;
    std::shared_ptr<QSettings> defaults;
    SettingsNavigation navigation;
    QQmlEngine engine;
    std::unique_ptr<WatchCenterSettingsSources> sources;
    std::unique_ptr<AlertsPaneModel> pane;
    std::unique_ptr<SettingsWindowController> controller;
    // Taken from the controller, so it must be fetched again whenever a test builds another
    // controller.
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(AlertsWindowTest, ListOpensThePageAndAcknowledgeChangesTheStore)
{
    const QString ordersRow = QStringLiteral("alertRow:") + ordersID.toString(QUuid::WithoutBraces);
    // WAIT_UNTIL looks again after each 20 ms, with events running, for up to 8 seconds. When time
    // runs out it records a failure and carries on.
    WAIT_UNTIL(item(ordersRow) != nullptr);
    EXPECT_NE(item(QStringLiteral("alertRow:") + deploysID.toString(QUuid::WithoutBraces)), nullptr);
    click(item(ordersRow));
    WAIT_UNTIL(navigation.alertsRoute() == AlertsRoute::page(ordersID));
    WAIT_UNTIL(item(QStringLiteral("alertAction:Acknowledge")) != nullptr);
    EXPECT_EQ(item(QStringLiteral("title"))->property("text").toString(), QStringLiteral("2 new rows in Large orders"));
    // Beside the header's buttons the title gives up some size rather than
    // being cut at the window's usual width.
    EXPECT_FALSE(item(QStringLiteral("title"))->property("truncated").toBool());

    click(item(QStringLiteral("alertAction:Acknowledge")));
    // The optional is tested before its status is read. Each look opens the file again, so this
    // passes only once the change has been written.
    WAIT_UNTIL(stored(ordersID) && stored(ordersID)->status == WatchAlert::Status::acknowledged);
    // The page and the header follow what the center publishes.
    WAIT_UNTIL(item(QStringLiteral("alertAction:Acknowledge")) == nullptr);
    EXPECT_EQ(pane->header()->headerActions(), (QStringList{QStringLiteral("Snooze"), QStringLiteral("Resolve")}));
    WAIT_UNTIL(item(QStringLiteral("heroStatus")) &&
               item(QStringLiteral("heroStatus"))->property("text").toString() == u"Acknowledged");

    // Back to the list: the row shows its new state.
    click(item(QStringLiteral("back")));
    WAIT_UNTIL(navigation.alertsRoute().isList());
    WAIT_UNTIL(item(ordersRow) != nullptr);
}

TEST_F(AlertsWindowTest, CopyCSVPutsTheKeptRowsOnTheClipboard)
{
    // Goes straight to the alert's page, without a click in the list.
    navigation.openAlert(ordersID);
    WAIT_UNTIL(item(QStringLiteral("copyCSV")) != nullptr);
    click(item(QStringLiteral("copyCSV")));
    // Opacity is checked apart because an item at opacity 0 still counts as visible, so item()
    // would find it before it shows.
    WAIT_UNTIL(item(QStringLiteral("copied")) && item(QStringLiteral("copied"))->opacity() > 0);
    // The window answers xclip's request, so its events run meanwhile.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // A program that failed to start is not running either. The wait then ends at once, the output
    // is empty and the comparison below fails.
    WAIT_UNTIL(xclip.state() == QProcess::NotRunning);
    const QString clipboard = QString::fromUtf8(xclip.readAllStandardOutput());
    // The first line holds the field names and lines end in CR LF. "=a,b" gets an apostrophe in
    // front, so a spreadsheet takes it as text and not as a formula, and quotes around it because
    // of the comma. 12.5 needs neither.
    EXPECT_EQ(clipboard, QStringLiteral("id,total\r\n1,12.5\r\n2,\"'=a,b\"\r\n"));
}

TEST_F(AlertsWindowTest, AnAlertThatIsGoneSaysSo)
{
    // A fresh random id belongs to no stored alert, as when an alert is deleted while something
    // still points to it.
    navigation.openAlert(QUuid::createUuid());
    WAIT_UNTIL(item(QStringLiteral("alertGone")) != nullptr);
    EXPECT_EQ(item(QStringLiteral("subtitle"))->property("text").toString(), QStringLiteral("This alert no longer exists."));
    EXPECT_EQ(item(QStringLiteral("alertAction:Reopen")), nullptr);
}

// With no session yet the dock offers one: its terminal symbol stands on the
// purple tile, not a blank white one.
TEST_F(AlertsWindowTest, TheEmptyAgentDockShowsItsTerminalSymbolOnAPurpleTile)
{
    // The hub and the facts live on this test's stack, and the views are given their addresses.
    // That is why the test ends by installing null before the two are destroyed.
    FakeHub hub;
    FakeCenter facts;
    AgentViews::install(&hub, &facts);
    // The dock's address is set on the class and not on this pane, so it would carry over to later
    // tests. An empty address at the end takes it back.
    AlertsPaneModel::setAgentDock(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentDock.qml")));
    navigation.openAlert(ordersID);
    WAIT_UNTIL(item(QStringLiteral("emptyDockTile")) != nullptr && item(QStringLiteral("emptyDockTile"))->isVisible());
    const QColor tile = item(QStringLiteral("emptyDockTile"))->property("color").value<QColor>();
    // A QML Rectangle with no colour set is white, so a colour that got lost shows up here. Purple
    // also has more blue than green, which the next check asks for.
    EXPECT_NE(tile, QColor(Qt::white)) << tile.name().toStdString();
    EXPECT_GT(tile.blueF(), tile.greenF()) << tile.name().toStdString();
    AgentViews::install(nullptr, nullptr);
    AlertsPaneModel::setAgentDock(QUrl());
}

TEST_F(AlertsWindowTest, TheAgentDockShowsTheSessionsOnTheAlertWhileThereIsAHub)
{
    // A session at work on the orders alert.
    FakeHub hub;
    FakeCenter facts;
    // The record's subject is the orders alert, which ties the session to the page opened below.
    // Its state is filed under the record's own id.
    AgentRecord record = AgentRecord::make(QUuid::createUuid(), AgentKind::claude, AgentRecord::Subject::forAlert(ordersID),
                                           QStringLiteral("Large orders"), home.path(), QDateTime::currentDateTimeUtc());
    hub.list = {record};
    hub.states.insert(record.id, AgentState::of(AgentState::Kind::working));
    AgentViews::install(&hub, &facts);
    AlertsPaneModel::setAgentDock(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentDock.qml")));

    navigation.openAlert(ordersID);
    const QString tab = QStringLiteral("tab_") + record.id.toString(QUuid::WithoutBraces);
    WAIT_UNTIL(item(tab) != nullptr);
    QQuickItem *dock = item(QStringLiteral("agentDockSlot"));
    ASSERT_NE(dock, nullptr);
    QQuickItem *content = item(QStringLiteral("alertContent"));
    QQuickItem *page = content->parentItem();
    // Above the dock, 16 points apart; the terminal may take the page less 161 points.
    EXPECT_GE(dock->height(), 44);
    // From top to bottom come the content, a gap of 16, the dock and a gap of 24 to the page's
    // end. Half a point is allowed for rounding in the layout.
    EXPECT_NEAR(content->y() + content->height() + 16, dock->y(), 0.5);
    EXPECT_NEAR(dock->y() + dock->height() + 24, page->height(), 0.5);
    // The slot's "item" property holds the dock that was loaded into it, and the height limit has
    // to be read from that inner object.
    QObject *view = dock->property("item").value<QObject *>();
    ASSERT_NE(view, nullptr);
    // The same 161 points as in AlertPageRules::maxTerminalHeight(): a page 600 high would leave
    // the terminal 439.
    EXPECT_DOUBLE_EQ(view->property("maxTerminalHeight").toDouble(), page->height() - 161);

    // Once no hub is there, the page gives the dock's room back.
    AgentViews::install(nullptr, nullptr);
    WAIT_UNTIL(item(tab) == nullptr);
    EXPECT_EQ(dock->height(), 0);
    // Without a dock the content takes the page's height less 36, so 564 on a page of 600. The
    // layout may need a moment to follow, hence the wait.
    WAIT_UNTIL(qAbs(content->height() - (page->height() - 36)) < 0.5);
    AlertsPaneModel::setAgentDock(QUrl());
}

// Without a session yet, the dock's invitation keeps clear of the launch
// buttons: its words never lie under the first of them.
TEST_F(AlertsWindowTest, TheDocksInvitationKeepsClearOfTheLaunchButtons)
{
    FakeHub hub;
    FakeCenter facts;
    AgentViews::install(&hub, &facts);
    AlertsPaneModel::setAgentDock(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentDock.qml")));
    navigation.openAlert(ordersID);
    QQuickItem *row = nullptr;
    // The lookup is part of the condition, so each pass searches afresh. A width above zero shows
    // that the row has been laid out; before that its position would mean nothing.
    WAIT_UNTIL((row = item(QStringLiteral("agentLaunchers"))) != nullptr && row->width() > 0);
    QQuickItem *invitation = item(QStringLiteral("agentInvitation"));
    ASSERT_NE(invitation, nullptr);
    // The two items may have different parents, so both edges are turned into scene coordinates
    // before they are compared.
    const qreal launchers = row->mapToScene(QPointF(0, 0)).x();
    EXPECT_LE(invitation->mapToScene(QPointF(invitation->width(), 0)).x(), launchers);
    // An item doesn't clip its children by default, so the words could reach past an invitation
    // that ends in time. Each visible child's right edge is therefore checked as well.
    for (QQuickItem *child : invitation->childItems()) {
        if (!child->isVisible() || child->width() <= 0)
            continue;
        const qreal right = child->mapToScene(QPointF(child->width(), 0)).x();
        EXPECT_LE(right, launchers) << child->objectName().toStdString();
    }
    AgentViews::install(nullptr, nullptr);
    AlertsPaneModel::setAgentDock(QUrl());
}

namespace {
// Qt takes a plain function as message handler, which can't capture a local list, so the messages
// are kept in this static one.
QStringList &headerMessages()
{
    static QStringList messages;
    return messages;
}
// While this is installed, messages are collected and not printed.
void keepHeaderMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    headerMessages().append(message);
}
} // namespace

// Going from one section to another, the header's tools of the section left
// behind are never handed the next section's model (a pane model of another
// type), however long the old tools live on before they are deleted.
TEST_F(AlertsWindowTest, EachSectionsHeaderToolsGetOnlyTheirOwnModel)
{
    // The window from SetUp() has only the alerts pane, so it is replaced by one with both. The
    // shared navigation, engine and sources are used again.
    controller.reset();
    MonitorsPaneModel monitors(*center, &navigation);
    controller = std::make_unique<SettingsWindowController>(&engine, &navigation, sources.get(), defaults);
    controller->addPane(QStringLiteral("alerts"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertsPane.qml")),
                        pane.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderTools.qml")),
                        QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderBadge.qml")));
    controller->addPane(QStringLiteral("monitors"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorsPane.qml")),
                        &monitors, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorHeaderTools.qml")));
    // Starting on monitors makes each click below a real change: to alerts, back to monitors and
    // to alerts again.
    navigation.setSection(SettingsSection::monitors);
    controller->show(true);
    window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    WAIT_UNTIL(window->isActive());

    headerMessages().clear();
    // Installed only once the window is up, so messages from its creation don't count.
    const QtMessageHandler previous = qInstallMessageHandler(keepHeaderMessage);
    for (const char *row : {"row_alerts", "row_monitors", "row_alerts"}) {
        const SettingsSection to = QByteArray(row) == "row_alerts" ? SettingsSection::alerts : SettingsSection::monitors;
        click(item(QString::fromLatin1(row)));
        WAIT_UNTIL(navigation.section() == to);
        // Events keep running for 300 ms after each change, so that the old tools are deleted and
        // late bindings run while messages are still being collected.
        QTest::qWait(300);
    }
    // Put back before the checks, so that later output is printed again. A failure inside click()
    // returns only from click(), so this line is still reached.
    qInstallMessageHandler(previous);
    // "Unable to assign" is how the QML engine reports a binding whose value doesn't fit the
    // property's type, which is what a model of the wrong pane would cause.
    for (const QString &message : headerMessages())
        EXPECT_FALSE(message.contains(QStringLiteral("Unable to assign"))) << message.toStdString();
    // The window goes before the model its pane reads.
    controller.reset();
}
