// The agent views over the real hub, joined as the application joins them:
// an agent (a shell script in a PATH of the test's own) started through the
// views' hub reaches the Agents pane's rows with its state, and the session's
// terminal, in the terminal view the start-up registers, takes the keys a
// user types.
#include "FakeHub.h"
#include "HubTestSupport.h"

#include "Agents/AgentHubAdapter.h"
#include "Agents/AgentViews.h"
#include "Agents/AgentCardModel.h"
#include "Agents/AgentsPaneModel.h"
#include "Agents/AgentTerminalItem.h"
#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"
#include "Shell/LaunchServices.h"
#include "TestSupport/TestSupport.h"
#include "WindowDriving.h"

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
using WindowDriving::clickOn;
using WindowDriving::findItem;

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
        services.timers = timers;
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

    // Starts an agent from the given script on an alert of the watch center.
    QUuid startOnAlert(const QByteArray &body)
    {
        HubTest::script(dir.filePath(QStringLiteral("bin/claude")), body);
        subjects->alertList = {alert};
        const QUuid id = viewing->launch(AgentKind::claude, AgentRecord::Subject::forAlert(alert.id));
        EXPECT_TRUE(spinUntil([&] { return hub->live().contains(id); })) << viewing->state(id).message.toStdString();
        return id;
    }

    std::unique_ptr<QQuickWindow> show(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Agents\n" + qml, QUrl(QStringLiteral("qrc:/agents-join-test.qml")));
        std::unique_ptr<QQuickWindow> shown(qobject_cast<QQuickWindow *>(component.create()));
        if (!shown) {
            ADD_FAILURE() << qPrintable(component.errorString());
            return nullptr;
        }
        shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        shown->requestActivate();
        return shown;
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualAgentTimers> timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());
    WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));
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

TEST_F(HubJoinWindowTest, TheDocksTabShowsTheAgentsLiveScreenAndTakesItsKeys)
{
    const QUuid id = startOnAlert("echo 'hello from the agent'\nread x\necho \"got:$x\"\nread y");
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("hello from the agent")); }));
    // The dock under the alert, as the alert's page places it: the QML
    // singleton the views read is the one the start-up filled.
    window = show("Window { width: 760; height: 420; color: '#101012'\n"
                  "  AgentDock { objectName: 'dock'; x: 10; y: 10; width: 740; maxTerminalHeight: 300; subject: '"
                  + alert.id.toString(QUuid::WithoutBraces).toUtf8() + "' } }");
    ASSERT_TRUE(window);
    QQuickItem *tab = findItem(window->contentItem(), QStringLiteral("tab_") + id.toString(QUuid::WithoutBraces));
    ASSERT_NE(tab, nullptr);
    QQuickItem *view = findItem(window->contentItem(), QStringLiteral("terminalView"));
    ASSERT_NE(view, nullptr);
    auto *terminalItem = qobject_cast<AgentTerminalItem *>(view->property("item").value<QObject *>());
    ASSERT_NE(terminalItem, nullptr) << "the session's terminal view did not load";
    EXPECT_TRUE(terminalItem->isVisible());
    EXPECT_EQ(terminalItem->terminal(), hub->terminal(id));
    // The agent's terminal took the tab's size in cells, and the screen it
    // draws is the agent's.
    ASSERT_GT(terminalItem->cellSize().width(), 0);
    EXPECT_EQ(hub->terminal(id)->columns(), int(terminalItem->width() / terminalItem->cellSize().width()));
    EXPECT_EQ(hub->terminal(id)->rows(), int(terminalItem->height() / terminalItem->cellSize().height()));
    EXPECT_NEAR(terminalItem->height(), 300, 1);
    EXPECT_TRUE(shows(id, QStringLiteral("hello from the agent")));

    // The launch asked for the session to come forward: its tab takes the
    // keys without a click, and the request is used up.
    EXPECT_TRUE(spinUntil([&] { return terminalItem->hasActiveFocus(); }, 5000));
    EXPECT_EQ(viewing->focusRequest(), std::nullopt);
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("yes")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("got:yes")); }))
        << hub->terminal(id)->screen().join(u'\n').toStdString();
}

TEST_F(HubJoinWindowTest, TheCardsQuestionBoxAnswersTheAgentsMenu)
{
    const QUuid id = startOnAlert("stty -icanon -echo min 1\n"
                                  "printf 'Bash command\\n\\n  make -j3\\n\\nDo you want to proceed?\\n'\n"
                                  "printf '\\342\\235\\257 1. Yes\\n  2. Yes, and do not ask again\\n  3. No\\n'\n"
                                  "k=$(dd bs=1 count=4 2>/dev/null | od -An -tx1)\n"
                                  "stty sane; printf '\\033[2J\\033[Hkeys:%s\\n' \"$k\"; while read x; do :; done");
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("3. No")); }));
    window = show("Window { width: 560; height: 380; color: 'black'\n"
                  "  AgentNotchCard { anchors.fill: parent; sessionId: '" + id.toString(QUuid::WithoutBraces).toUtf8() + "' } }");
    ASSERT_TRUE(window);
    // The card holds the chat, which reads the screen on its poll.
    timers->advance(AgentChat::pollMs);
    QQuickItem *box = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (box = findItem(window->contentItem(), QStringLiteral("questionBox"))) != nullptr; }, 5000));
    clickOn(findItem(box, QStringLiteral("question")));
    ASSERT_TRUE(spinUntil([&] { return box->hasActiveFocus(); }, 5000));
    // Yes and No are offered; Down moves to No and Return answers with it:
    // the agent gets the arrow keys that move its own menu, then Return.
    const QString windowId = QString::number(window->winId());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), windowId, QStringLiteral("Down")});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), windowId, QStringLiteral("Return")});
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("keys:")); })) << hub->terminal(id)->screen().join(u'\n').toStdString();
    EXPECT_TRUE(shows(id, QStringLiteral("keys: 1b 5b 42 1b"))) << hub->terminal(id)->screen().join(u'\n').toStdString();
    EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("questionBox")));
}

TEST_F(HubJoinWindowTest, ACardWhoseHostAnswersLeavesTheChoiceToTheHost)
{
    // The inbox answers through its undo: the card only tells which choice
    // was picked, and no key reaches the agent until the host sends it.
    const QUuid id = startOnAlert("stty -icanon -echo min 1\n"
                                  "printf 'Bash command\\n\\n  make -j3\\n\\nDo you want to proceed?\\n'\n"
                                  "printf '\\342\\235\\257 1. Yes\\n  2. Yes, and do not ask again\\n  3. No\\n'\n"
                                  "k=$(dd bs=1 count=1 2>/dev/null | od -An -tx1)\n"
                                  "stty sane; printf 'keys:%s\\n' \"$k\"; while read x; do :; done");
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("3. No")); }));
    window = show("Window { width: 560; height: 380; color: 'black'; property int picked: 0\n"
                  "  AgentNotchCard { anchors.fill: parent; hostAnswers: true; onAnswer: function(n) { picked = n }\n"
                  "    sessionId: '" + id.toString(QUuid::WithoutBraces).toUtf8() + "' } }");
    ASSERT_TRUE(window);
    timers->advance(AgentChat::pollMs);
    QQuickItem *box = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (box = findItem(window->contentItem(), QStringLiteral("questionBox"))) != nullptr; }, 5000));
    clickOn(findItem(box, QStringLiteral("question")));
    ASSERT_TRUE(spinUntil([&] { return box->hasActiveFocus(); }, 5000));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                                  QString::number(window->winId()), QStringLiteral("Return")});
    ASSERT_TRUE(spinUntil([&] { return window->property("picked").toInt() == 1; }, 5000));
    // Were the keys typed, the agent would answer within this wait.
    spinUntil([&] { return shows(id, QStringLiteral("keys:")); }, 1500);
    EXPECT_FALSE(shows(id, QStringLiteral("keys:"))) << hub->terminal(id)->screen().join(u'\n').toStdString();
}

TEST_F(HubJoinWindowTest, ARepliesLineBreaksAndControlCharactersNeverActAsKeys)
{
    // The agent reads the raw bytes typed into it, with bracketed paste on
    // (line breaks stay inside the marks) and off (they become spaces); a
    // Ctrl-C or an escape in the reply never reaches it, and one Return
    // ends the reply.
    for (const bool bracketed : {true, false}) {
        const QByteArray count = bracketed ? "17" : "5";
        const QUuid id = startOnAlert(QByteArray(bracketed ? "printf '\\033[?2004h'; " : "")
                                      + "stty raw -echo; echo ready; k=$(dd bs=1 count=" + count
                                      + " 2>/dev/null | od -An -w64 -tx1)\nstty sane; echo \"got:$k\"; read z");
        ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("ready")); }));
        AgentCardModel card;
        card.setSessionId(id.toString(QUuid::WithoutBraces));
        card.appear();
        timers->advance(AgentChat::pollMs);
        ASSERT_TRUE(card.takesWords());
        card.setProperty("draft", QStringLiteral("a\nb\x03\x1b" "c"));
        ASSERT_TRUE(card.send());
        EXPECT_EQ(card.property("draft").toString(), QString());
        timers->advance(AgentChat::returnDelayMs);
        const QString got = bracketed ? QStringLiteral("got: 1b 5b 32 30 30 7e 61 0d 62 63 1b 5b 32 30 31 7e 0d")
                                      : QStringLiteral("got: 61 20 62 63 0d");
        EXPECT_TRUE(spinUntil([&] { return shows(id, got); })) << hub->terminal(id)->screen().join(u'\n').toStdString();
        card.disappear();
        hub->stop(id);
        timers->advance(AgentTerminal::killDelayMs);
    }
}
