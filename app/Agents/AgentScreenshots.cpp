/*
 * Draws QML windows around the agent views, fed by the preview hub and center, and saves each as a
 * PNG. Small helpers build the QML source as text, and one function loads it, lets it settle and
 * grabs the window. The render function installs the fixtures and a fixed clock globally, takes
 * the pictures in an order that suits the shared hub, and removes both before its locals go. For
 * the dock it runs a shell script in a real terminal, which must be detached and ended before it
 * is destroyed.
 */
#include "Agents/AgentScreenshots.h"

#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentViews.h"
#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// Runs the event loop for the whole time. processEvents returns as soon as nothing is pending, so
// it is called again until the deadline; bindings, animations and drawing need these turns.
void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Loads the source, shows the window, grabs it and destroys it on return. A source that fails to
// load, or whose root is not a window, prints the component's error and writes no file.
void shoot(QQmlEngine &engine, const QByteArray &qml, const QString &path, const std::function<void(QQuickWindow *)> &prepare = {})
{
    QQmlComponent component(&engine);
    // The address is only the base for relative names and error messages; the source comes from
    // `qml`.
    component.setData(qml, QUrl(QStringLiteral("qrc:/agent-screenshot.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window) {
        std::printf("could not render %s: %s\n", qPrintable(path), qPrintable(component.errorString()));
        return;
    }
    window->show();
    settle(400);
    // Runs after the first wait, when the window's items exist and can be changed, and then waits
    // again so the change is drawn.
    if (prepare) {
        prepare(window);
        settle(700);
    }
    // The image format follows from the file's suffix. Saving doesn't create the folder; it must
    // exist, or the line printed says the file wasn't written.
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

QByteArray pane(int width, int height)
{
    // The object name is how render() finds the pane to change its route.
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
           "; color: Island.fill.window\n"
           "  AgentsPane { objectName: 'pane'; anchors.fill: parent; anchors.topMargin: 16 } }";
}

// The card as the notch shows it under a cell at the top: in the tooltip
// shell, its height fitted to what it asks for.
QByteArray card(const QString &session)
{
    // The content height is rounded up and held between 96 and 400: 250.3 gives 251, 60 gives 96
    // and 900 gives 400. The window adds 20 on each side of the shell.
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: shell.implicitWidth + 40; height: shell.implicitHeight + 40; color: '#3b3d44'\n"
           "  AgentSessionCard { id: shell; x: 20; y: 20; direction: 'down'; tailOffset: -150\n"
           "    size: Qt.size(560, Math.min(400, Math.max(96, Math.ceil(contentHeight))))\n"
           "    AgentNotchCard { anchors.fill: parent; sessionId: '" + session.toUtf8() + "'; hovered: true } } }";
}

// The subject is an alert's id, unlike the card, which takes a session's id.
QByteArray dock(const QString &alert)
{
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: 860; height: 470; color: Island.fill.window\n"
           "  AgentDock { x: 16; y: 16; width: parent.width - 32; maxTerminalHeight: 360; subject: '" + alert.toUtf8() + "' } }";
}

} // namespace

std::unique_ptr<AgentTerminal> AgentScreenshots::fakeAgent()
{
    auto terminal = std::make_unique<AgentTerminal>(AgentTimers::real());
    // The backslashes are doubled so that the shell's printf, not C++, turns \033 into the escape
    // character. The closing sleep keeps the process alive while its picture is taken.
    const QString script = QStringLiteral(
        "printf '\\033[1;38;5;209m* Agent\\033[0m  storefront/web\\n\\n'\n"
        "printf '\\033[2m> Guests get a 500 on the last step; can you find why?\\033[0m\\n\\n'\n"
        "printf '\\033[32m*\\033[0m Read \\033[1msrc/checkout/guest.ts\\033[0m (212 lines)\\n'\n"
        "printf '\\033[32m*\\033[0m The guest checkout calls \\033[36mcreateOrder\\033[0m before the cart is saved.\\n'\n"
        "printf '  I will add a test first, then move the call.\\n\\n'\n"
        "printf '\\033[33m*\\033[0m Run \\033[1mnpm test -- checkout\\033[0m\\n'\n"
        "printf '  \\033[32mPASS\\033[0m  tests/checkout/guest.test.ts (4 tests)\\n\\n'\n"
        "printf '\\033[38;5;209m~ Working\\342\\200\\246\\033[0m \\033[2m(esc to interrupt)\\033[0m\\n\\n> '\n"
        "sleep 30\n");
    // PATH is passed because the script runs sleep by its bare name.
    terminal->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                    {QStringLiteral("TERM=xterm-256color"), QStringLiteral("PATH=/usr/bin:/bin")}, QDir::tempPath());
    // "Working" is in the last text printed, so once it shows, the lines before it have arrived
    // too. After 3 seconds the terminal is returned whatever it shows.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired() && !terminal->screen().join(u'\n').contains(QLatin1String("Working")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return terminal;
}

namespace {

QByteArray setup()
{
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: 860; height: 560; color: Island.fill.window\n"
           "  GeneralAgentsPane { anchors.fill: parent } }";
}

} // namespace

namespace AgentScreenshots {

void render(const QString &folder)
{
    // Declared before the hub, so the folder is removed only after the hub and its settings are
    // gone.
    QTemporaryDir home;
    // A fixed time keeps ages and dates in the pictures the same on every run.
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 30), QTimeZone::utc());
    AgentViews::setClock([now] { return now; });
    AgentPreviewHub hub(now, home.filePath(QStringLiteral("defaults.ini")));
    AgentPreviewCenter center(hub, now);
    AgentViews::install(&hub, &center);
    // Declared after the hub and the center, so it is destroyed before them.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    shoot(engine, pane(900, 620), folder + QStringLiteral("/agents-pane.png"));
    const QString first = hub.fixtures().first().id.toString(QUuid::WithoutBraces);
    // Opens the page of the failed session, index 3, by setting the route on the pane's model. The
    // id is looked up because ids are random on each run.
    shoot(engine, pane(900, 620), folder + QStringLiteral("/agents-session-page.png"), [&](QQuickWindow *window) {
        if (auto *pane = window->findChild<QObject *>(QStringLiteral("pane")))
            pane->property("model").value<QObject *>()->setProperty("route", hub.fixtures()[3].id.toString(QUuid::WithoutBraces));
    });
    shoot(engine, card(first), folder + QStringLiteral("/agent-card-question.png"));
    {
        // The block limits the terminal's life: it is given to the hub, drawn, taken out of the
        // hub, ended, and destroyed at the closing brace.
        const std::unique_ptr<AgentTerminal> agent = fakeAgent();
        hub.setTerminal(hub.fixtures().first().id, agent.get());
        AgentViews::setTerminalView(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentTerminalView.qml")));
        // The first fixture is about an alert, so its alert id can be read without a check.
        shoot(engine, dock(hub.fixtures().first().alertID()->toString(QUuid::WithoutBraces)),
              folder + QStringLiteral("/agent-dock.png"));
        hub.setTerminal(hub.fixtures().first().id, nullptr);
        AgentViews::setTerminalView({});
        AgentTerminal::endAll({agent.get()}, 500);
    }
    shoot(engine, card(hub.fixtures()[1].id.toString(QUuid::WithoutBraces)), folder + QStringLiteral("/agent-card-working.png"));
    shoot(engine, card(hub.fixtures()[2].id.toString(QUuid::WithoutBraces)), folder + QStringLiteral("/agent-card-ended.png"));
    shoot(engine, setup(), folder + QStringLiteral("/agents-setup.png"));
    // Comes last, since the pictures above take their ids from the fixtures.
    hub.clear();
    shoot(engine, pane(900, 720), folder + QStringLiteral("/agents-pane-empty.png"));

    // The hub and the center are locals, so the views must let go of them before this function
    // returns.
    AgentViews::install(nullptr, nullptr);
    AgentViews::setClock({});
}

} // namespace AgentScreenshots
