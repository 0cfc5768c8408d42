// The agent views over the real hub, joined as the application joins them:
// an agent (a shell script in a PATH of the test's own) started through the
// views' hub reaches the Agents pane's rows with its state, and the session's
// terminal, in the terminal view the start-up registers, takes the keys a
// user types.
#include "FakeHub.h"
#include "HubTestSupport.h"

#include "Agents/AgentHubAdapter.h"
#include "Agents/AgentViews.h"
#include "Agents/AgentsPaneModel.h"
#include "Agents/AgentTerminalItem.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"
#include "Shell/LaunchServices.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

using HubTest::spinUntil;

namespace {

class HubJoinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // Shows a line, then echoes the first line typed and waits.
        HubTest::script(bin + QStringLiteral("/claude"),
                        "echo 'hello from the agent'\nread x\necho \"got:$x\"\nread y");
        subjects->nextBrief = AgentBrief{};
        AgentHub::Services services;
        services.paths.watches = dir.filePath(QStringLiteral("home/.quenlark/watches"));
        services.paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
        services.subjects = subjects;
        services.home = dir.filePath(QStringLiteral("home"));
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());
        services.quitGraceMs = 200;
        services.readLogin = [bin] {
            return std::optional(LoginEnvironment({{QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin")}}));
        };
        hub = std::make_unique<AgentHub>(std::move(services));
        viewing = std::make_unique<AgentHubAdapter>(*hub);
        // The start-up's hook registers the terminal view.
        LaunchServices launch;
        AgentViews::plugIn(launch);
        AgentViews::install(viewing.get(), &center);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void TearDown() override
    {
        window.reset();
        AgentViews::install(nullptr, nullptr);
        if (hub)
            hub->stopAll();
    }

    bool shows(const QUuid &id, const QString &text) const
    {
        AgentTerminal *terminal = hub->terminal(id);
        return terminal && terminal->screen().join(u'\n').contains(text);
    }

    static QVariantMap row(const AgentsPaneModel &pane, const QUuid &id)
    {
        for (const QVariant &row : pane.rows())
            if (row.toMap().value(QStringLiteral("id")) == id.toString(QUuid::WithoutBraces))
                return row.toMap();
        return {};
    }

    QTemporaryDir dir;
    std::shared_ptr<HubTest::FakeSubjects> subjects = std::make_shared<HubTest::FakeSubjects>();
    std::unique_ptr<AgentHub> hub;
    std::unique_ptr<AgentHubAdapter> viewing;
    FakeCenter center;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(HubJoinWindowTest, AStartedAgentReachesThePaneAndItsLiveTerminalTakesKeys)
{
    AgentsPaneModel pane;
    QSignalSpy paneChanges(&pane, &AgentsPaneModel::changed);
    EXPECT_FALSE(pane.hasRecords());

    const QUuid id = viewing->launch(AgentKind::claude, AgentRecord::Subject::forMonitor(QStringLiteral("orders.sql")));
    ASSERT_FALSE(id.isNull());
    EXPECT_TRUE(pane.hasRecords());
    EXPECT_GT(paneChanges.size(), 0);
    EXPECT_EQ(row(pane, id).value(QStringLiteral("word")), QStringLiteral("Preparing"));
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("hello from the agent")); }))
        << viewing->state(id).message.toStdString();
    EXPECT_EQ(viewing->terminal(id), hub->terminal(id));
    EXPECT_EQ(row(pane, id).value(QStringLiteral("word")), QStringLiteral("Starting"));
    EXPECT_TRUE(row(pane, id).value(QStringLiteral("runs")).toBool());
    EXPECT_EQ(viewing->focusRequest(), id);

    // The component the start-up registered, loaded as a session's content
    // loads it, over the session's terminal.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Agents\n"
                      "Window { width: 700; height: 420; color: '#101012'; title: 'Agent session'\n"
                      "  property alias view: loader\n"
                      "  Loader { id: loader; anchors.fill: parent } }",
                      QUrl(QStringLiteral("qrc:/agents-join-test.qml")));
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << qPrintable(component.errorString());
    auto *loader = window->property("view").value<QQuickItem *>();
    ASSERT_NE(loader, nullptr);
    loader->setProperty("source", AgentViews::instance()->terminalView());
    auto *terminalItem = qobject_cast<AgentTerminalItem *>(loader->property("item").value<QObject *>());
    ASSERT_NE(terminalItem, nullptr) << AgentViews::instance()->terminalView().toString().toStdString();
    terminalItem->setProperty("terminal", QVariant::fromValue(viewing->terminal(id)));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->requestActivate();
    terminalItem->setProperty("takesFocus", true);
    EXPECT_EQ(terminalItem->terminal(), hub->terminal(id));
    EXPECT_EQ(terminalItem->width(), loader->width());
    EXPECT_TRUE(spinUntil([&] { return terminalItem->hasActiveFocus(); }, 5000));

    // A user types into the window: the keys reach the agent.
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("ok")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("got:ok")); }))
        << hub->terminal(id)->screen().join(u'\n').toStdString();
}
