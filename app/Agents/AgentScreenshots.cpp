#include "Agents/AgentScreenshots.h"

#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentViews.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(QQmlEngine &engine, const QByteArray &qml, const QString &path, const std::function<void(QQuickWindow *)> &prepare = {})
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/agent-screenshot.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window) {
        std::printf("could not render %s: %s\n", qPrintable(path), qPrintable(component.errorString()));
        return;
    }
    window->show();
    settle(400);
    if (prepare) {
        prepare(window);
        settle(700);
    }
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

QByteArray pane(int width, int height)
{
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
           "; color: Island.fill.window\n"
           "  AgentsPane { objectName: 'pane'; anchors.fill: parent; anchors.topMargin: 16 } }";
}

QByteArray card(const QString &session)
{
    return "import QtQuick\nimport Quenlark.Agents\nimport Quenlark.Theme\n"
           "Window { width: 560; height: card.contentHeight > 0 ? Math.min(400, Math.max(96, Math.ceil(card.contentHeight))) : 380; color: 'transparent'\n"
           "  Rectangle { anchors.fill: parent; radius: 18; color: '#0b0b0c'; border.width: 1; border.color: Qt.rgba(1,1,1,0.12) }\n"
           "  AgentNotchCard { id: card; anchors.fill: parent; sessionId: '" + session.toUtf8() + "'; hovered: true } }";
}

} // namespace

namespace AgentScreenshots {

void render(const QString &folder)
{
    QTemporaryDir home;
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 30), QTimeZone::utc());
    AgentViews::setClock([now] { return now; });
    AgentPreviewHub hub(now, home.filePath(QStringLiteral("defaults.ini")));
    AgentPreviewCenter center(hub, now);
    AgentViews::install(&hub, &center);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    shoot(engine, pane(900, 620), folder + QStringLiteral("/agents-pane.png"));
    const QString first = hub.fixtures().first().id.toString(QUuid::WithoutBraces);
    shoot(engine, pane(900, 620), folder + QStringLiteral("/agents-session-page.png"), [&](QQuickWindow *window) {
        if (auto *pane = window->findChild<QObject *>(QStringLiteral("pane")))
            pane->property("model").value<QObject *>()->setProperty("route", hub.fixtures()[3].id.toString(QUuid::WithoutBraces));
    });
    shoot(engine, card(first), folder + QStringLiteral("/agent-card-question.png"));
    shoot(engine, card(hub.fixtures()[1].id.toString(QUuid::WithoutBraces)), folder + QStringLiteral("/agent-card-working.png"));
    shoot(engine, card(hub.fixtures()[2].id.toString(QUuid::WithoutBraces)), folder + QStringLiteral("/agent-card-ended.png"));
    hub.clear();
    shoot(engine, pane(900, 720), folder + QStringLiteral("/agents-pane-empty.png"));

    AgentViews::install(nullptr, nullptr);
    AgentViews::setClock({});
}

} // namespace AgentScreenshots
