// The Agents pane in a window on the test display, over a fake hub with
// fixture sessions: the list, its filter, a session's page with its actions
// and links, and the empty state, clicked with xdotool as a user would.
#include "FakeHub.h"

#include "Agents/AgentViews.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Plugins of statically linked QML modules have to be imported by name, or the linker may drop
// them and the import in show() would not resolve.
Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

#define WAIT_FOR(expr)                                                                                             \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 5000; waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

namespace {

// This blocks until xdotool has exited, for at most 10 seconds, without running Qt's event loop.
// The window handles the click only when the test next waits, so each click is followed by a
// WAIT_FOR on its effect.
void paneXdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

// The pane's clock is set to this moment and the fixture times are offsets from it, so ages and
// dates do not depend on the day the test runs.
const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

class AgentsPaneWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
        // xdotool drives X11 windows, so on another platform plugin the clicks would not arrive.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        AgentViews::setClock([] { return now; });
        // SetUp only prepares the records. Each test puts the ones it needs into hub.list, which
        // starts empty.
        working = fixtureRecord(QStringLiteral("Fix the login redirect"), now.addSecs(-1800));
        ended = fixtureRecord(QStringLiteral("Flaky checkout test"), now.addSecs(-7200), AgentKind::codex);
        archived = fixtureRecord(QStringLiteral("Old dependency bump"), now.addDays(-2), AgentKind::vibe);
        archived.archived = true;
        hub.states.insert(working.id, AgentState::of(AgentState::Kind::working));
        hub.states.insert(ended.id, AgentState::of(AgentState::Kind::ended));
        center.monitors.insert(QStringLiteral("m1"), QStringLiteral("github"));
        center.alerts.insert(*working.alertID(),
                             AgentAlertFact{WatchAlert::Status::new_, false, QStringLiteral("Login fails"), now});
        AgentViews::install(&hub, &center);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // The installed pointers lead to members of this fixture, which is destroyed after each test,
    // so they must be withdrawn here.
    void TearDown() override { AgentViews::install(nullptr, nullptr); }

    QQuickWindow *show()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Agents\n"
                          "Window { width: 900; height: 640; color: '#101012'; title: 'Agents'\n"
                          "  AgentsPane { objectName: 'pane'; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/agents-test.qml")));
        // create() hands ownership to the caller, hence the reset. The cast gives null both when
        // the QML fails to load and when its root is no window. The failure is then recorded, and
        // the null makes the caller's ASSERT_TRUE end the test.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            ADD_FAILURE() << qPrintable(component.errorString());
            return nullptr;
        }
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        QTest::qWait(300);
        return window.get();
    }

    // The search goes depth first through the visual children, which also reaches items made by
    // views that findChild can miss. isVisible() takes the parents into account, so an item on a
    // hidden page counts as absent and null means "not shown" as well as "not there".
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return find(window->contentItem(), QString::fromUtf8(name)); }
    QObject *pane() const { return window->findChild<QObject *>(QStringLiteral("pane")); }
    // The route of a session's page is its id without braces, while the hub's call log writes ids
    // with them. The two forms must not be mixed in comparisons.
    QString route() const
    {
        return pane()->property("model").value<QObject *>()->property("route").toString();
    }

    // The point is in the target's own coordinates and is mapped to the screen after a short wait,
    // so that the layout can settle first. QPointF(0, 0) counts as no point and means the centre.
    // A null target fails the test but returns only from this method.
    void click(QQuickItem *target, QPointF at = {})
    {
        ASSERT_NE(target, nullptr);
        QTest::qWait(250);
        const QPoint global =
            target->mapToGlobal(at.isNull() ? QPointF(target->width() / 2, target->height() / 2) : at).toPoint();
        paneXdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    FakeHub hub;
    FakeCenter center;
    AgentRecord working;
    AgentRecord ended;
    AgentRecord archived;
    // Members are destroyed in reverse order, so the window goes before the engine that made it,
    // and the hub and center outlast both. Keep this order.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(AgentsPaneWindowTest, ListsActiveSessionsFiltersAndOpensAPage)
{
    hub.list = {working, ended, archived};
    ASSERT_TRUE(show());
    WAIT_FOR(item("agentRow1") != nullptr);
    // Checked only after the second row has appeared. Before the list is filled, a missing third
    // row would prove nothing.
    EXPECT_EQ(item("agentRow2"), nullptr); // the archived one waits under its filter
    auto *title = find(item("agentRow0"), QStringLiteral("rowTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Fix the login redirect"));

    // The Archived filter shows the archived session alone.
    auto *filter = item("filter");
    ASSERT_NE(filter, nullptr);
    // 30 pixels from the right edge lies on the Archived part of the control, where the default
    // click in the centre might not.
    click(filter, QPointF(filter->width() - 30, filter->height() / 2));
    WAIT_FOR(pane()->property("model").value<QObject *>()->property("filter").toString() == QLatin1String("archived"));
    WAIT_FOR(item("agentRow1") == nullptr);
    // The title is looked up again because the rows were rebuilt for the new filter and the old
    // pointer may belong to a deleted item.
    title = find(item("agentRow0"), QStringLiteral("rowTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Old dependency bump"));

    // A click opens the session's page; its Archive button archives it.
    click(item("agentRow0"));
    WAIT_FOR(route() == archived.id.toString(QUuid::WithoutBraces));
    WAIT_FOR(item("secondAction") != nullptr);
    // This session is archived already, so the button offers the reverse. The click clears the
    // flag in the hub's record, and the page stays open and changes the label to Archive.
    EXPECT_EQ(item("secondAction")->property("text").toString(), QStringLiteral("Unarchive"));
    click(item("secondAction"));
    WAIT_FOR(hub.calls.contains(QStringLiteral("replace ") + archived.id.toString()));
    EXPECT_FALSE(hub.record(archived.id)->archived);
    WAIT_FOR(item("secondAction")->property("text").toString() == QLatin1String("Archive"));
}

TEST_F(AgentsPaneWindowTest, ASessionsPageLinksBackAndStopsIt)
{
    hub.list = {working, ended};
    ASSERT_TRUE(show());
    WAIT_FOR(item("agentRow0") != nullptr);
    QObject *model = pane()->property("model").value<QObject *>();
    // The signal is declared in QML, so no C++ member pointer exists and the spy takes it by its
    // text signature. It has to be listening before the click.
    QSignalSpy monitors(pane(), SIGNAL(openMonitor(QString)));
    click(item("agentRow0"));
    WAIT_FOR(route() == working.id.toString(QUuid::WithoutBraces));
    WAIT_FOR(item("openMonitor") != nullptr);
    ASSERT_NE(item("openAlert"), nullptr);
    auto *status = find(item("chip_alert"), QStringLiteral("chipStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("New"));

    click(item("openMonitor"));
    WAIT_FOR(monitors.count() == 1);
    EXPECT_EQ(monitors.first().first().toString(), QStringLiteral("m1"));
    // The session is working, so its first action is the stop.
    click(item("firstAction"));
    WAIT_FOR(hub.calls.contains(QStringLiteral("stop ") + working.id.toString()));

    // The session is removed while its page shows.
    hub.list = {ended};
    // Assigning the list tells nobody. Without this signal the page would go on showing the
    // removed session.
    Q_EMIT hub.changed();
    WAIT_FOR(item("gone") != nullptr);
    // Back to the list: the Active filter again.
    model->setProperty("filter", QStringLiteral("archived"));
    QMetaObject::invokeMethod(model, "back");
    WAIT_FOR(model->property("filter").toString() == QLatin1String("active"));
}

TEST_F(AgentsPaneWindowTest, NoSessionShowsTheEmptyStateWithTheAgents)
{
    hub.setupStates.insert(AgentKind::claude, AgentSetupState{AgentSetupState::Kind::installed, QStringLiteral("/usr/bin/claude"), {}, {}});
    ASSERT_TRUE(show());
    // The wait comes first, so that the two checks for absent items look at a finished page and
    // not at one still loading.
    WAIT_FOR(item("emptyState") != nullptr);
    EXPECT_EQ(item("recentStrip"), nullptr);
    EXPECT_EQ(item("filter"), nullptr);
}
