// The agent card's question box and the bar's agents panel on the test
// display: keys typed through the X server answer the agent's menu, and the
// panel groups the bar's agents by project.
#include "FakeHub.h"

#include "Agents/AgentViews.h"
#include "Bar/BarAgentsPanelModel.h"
#include "TestSupport/TestSupport.h"
#include "WindowDriving.h"

#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Drives two QML windows with mouse clicks sent through xdotool, plus keys in the first, and
// checks what reaches the C++ side. Each test fills plain data first, then has makeWindow build a
// window from inline QML, finds items by object name and waits for the result, since input arrives
// asynchronously through the X server. The card test reaches its data through the globally
// installed hub, so that must be set before the window exists and cleared after it is gone. The
// panel test hands its model to the window as a property instead.
Q_IMPORT_QML_PLUGIN(QuenlarkBarPlugin)

#define WAIT_UNTIL(expr)                                                                                           \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 5000; waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

using WindowDriving::clickOn;
using WindowDriving::findItem;

namespace {

// Blocks until xdotool exits, for at most ten seconds, so successive calls send their keys in call
// order. The window handles them only once the test's event loop runs again, which is why callers
// follow up with WAIT_UNTIL.
void cardXdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

// Collects texts depth first, parent before children, so positions in the list follow the item
// tree. The panel test relies on this to compare the order of the groups.
void findTexts(QQuickItem *from, QStringList &texts)
{
    // The type is matched by class name because QQuickText is a private Qt class. An item under a
    // hidden parent also reports itself invisible, so its text is left out.
    if (from->isVisible() && from->inherits("QQuickText"))
        texts.append(from->property("text").toString());
    for (QQuickItem *child : from->childItems())
        findTexts(child, texts);
}

// The caller owns the window and must keep the engine alive longer than it; both tests declare the
// engine first, so the window is destroyed before it. Returns null, with a test failure recorded,
// if the QML does not yield a window.
std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine &engine, const QByteArray &qml,
                                         const QVariantMap &properties = {})
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/agents-window-test.qml")));
    // Initial properties are set before creation completes, which a required property such as
    // panelModel needs.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
    if (!window) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return nullptr;
    }
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->requestActivate();
    // Activation is only a request to the window system, so the event loop gets time to process it
    // before input is sent.
    QTest::qWait(300);
    return window;
}

} // namespace

TEST(AgentCardWindow, TheQuestionBoxAnswersTheAgentsMenuFromTheKeyboard)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    FakeHub hub;
    FakeCenter center;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentRecord record = fixtureRecord(QStringLiteral("Fix the login redirect"), now.addSecs(-600));
    hub.list = {record};
    hub.states.insert(record.id, AgentState::needsYou(QStringLiteral("Run make?")));
    auto *chat = static_cast<FakeChat *>(hub.chat(record.id));
    chat->conversationValue.entries.append(AgentConversation::Entry::acting(
        {QStringLiteral("t"), QStringLiteral("Run make"), QStringLiteral("make -j3"), AgentConversation::Action::Outcome::pending}));
    AgentMenu menu;
    menu.question = QStringLiteral("Do you want to run make -j3?");
    menu.choices = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("Yes, and don't ask again")}, {3, QStringLiteral("No")}};
    // The selection starts on choice 1, so where a single Down lands shows which choices the box
    // offers.
    menu.selected = 1;
    chat->menuValue = menu;
    // The card is given only a session id and finds its chat through the installed hub, so this
    // comes before the window is created.
    AgentViews::install(&hub, &center);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto window = makeWindow(engine, "import QtQuick\nimport Quenlark.Agents\n"
                                     "Window { width: 560; height: 380; color: 'black'\n"
                                     "  AgentNotchCard { objectName: 'card'; anchors.fill: parent; sessionId: '"
                                         + record.id.toString(QUuid::WithoutBraces).toUtf8() + "' } }");
    ASSERT_TRUE(window);
    EXPECT_EQ(chat->holders, 1); // the card follows the session while shown
    QQuickItem *box = findItem(window->contentItem(), QStringLiteral("questionBox"));
    ASSERT_NE(box, nullptr);
    clickOn(findItem(box, QStringLiteral("question")));
    WAIT_UNTIL(box->hasActiveFocus());
    const QString id = QString::number(window->winId());
    cardXdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("Down")});
    cardXdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("Return")});
    // One Down from choice 1 lands on 3, not 2: the box passes over "Yes, and don't ask again",
    // and the answer carries the menu's own number rather than the position in the box.
    WAIT_UNTIL(chat->chosen == QList<int>{3});
    // A digit the menu offers answers at once; one it does not is ignored.
    cardXdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("2")});
    cardXdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("1")});
    // Sending 2 before 1 makes the exact comparison prove that 2 was ignored: had it been taken,
    // the list would be 3, 2, 1 and never match.
    WAIT_UNTIL(chat->chosen == (QList<int>{3, 1}));
    // Destroying the window must release the card's hold on the chat, taking the count from 1 back
    // to 0.
    window.reset();
    EXPECT_EQ(chat->holders, 0);
    // The hub and center are locals of this test, so the global pointers to them are cleared
    // before they go out of scope.
    AgentViews::install(nullptr, nullptr);
}

TEST(BarAgentsPanelWindow, ListsTheAgentsOfTwoProjects)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    BarModel bar;
    auto agent = [](const char *id, const char *project, const char *title) {
        BarModel::Agent a;
        a.id = QString::fromLatin1(id);
        a.kind = QStringLiteral("claude");
        a.project = QString::fromLatin1(project);
        a.title = QString::fromLatin1(title);
        return a;
    };
    // The two storefront agents are kept apart by the payments one, so the panel has to gather
    // them itself.
    bar.agents = {agent("a", "storefront", "Guest checkout"), agent("b", "payments", "Webhook test"),
                  agent("c", "storefront", "Feature flags")};
    bar.usage = QStringLiteral("1.2M tokens today");
    BarAgentsPanelModel model(&bar);
    QStringList opened;
    QObject::connect(&model, &BarAgentsPanelModel::open, [&opened](const QString &id) { opened.append(id); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto window = makeWindow(engine,
                             "import QtQuick\nimport Quenlark.Bar\n"
                             "Window { id: w; width: 400; height: 400; color: 'black'; required property var panelModel\n"
                             "  BarAgentsPanel { objectName: 'panel'; model: w.panelModel } }",
                             {{QStringLiteral("panelModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(window);
    QStringList texts;
    findTexts(window->contentItem(), texts);
    // Storefront is expected first although payments precedes it alphabetically.
    EXPECT_EQ(texts.indexOf(QStringLiteral("storefront")) < texts.indexOf(QStringLiteral("payments")), true);
    EXPECT_TRUE(texts.contains(QStringLiteral("1.2M tokens today")));
    auto *panel = findItem(window->contentItem(), QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    const QVariantMap frames = panel->property("rowFrames").toMap();
    // Three frames for three agents: the two project headings are not counted as rows.
    EXPECT_EQ(frames.size(), 3);
    // A row's object name ends in its agent's id, and the click must report that same id, b,
    // exactly once.
    clickOn(findItem(window->contentItem(), QStringLiteral("barAgent_b")));
    WAIT_UNTIL(opened == QStringList{QStringLiteral("b")});
}
