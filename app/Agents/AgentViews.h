#pragma once
// What every agent view in QML reaches through one singleton: the hub and
// the watch center the application lends them, the terminal view the hub's
// area provides (a QML component by URL, loaded where a session's terminal
// goes), and the styling of reply text. Until the hub's terminal view is
// registered, the terminal area shows only its background.

#include "Agents/AgentCenterViewing.h"
#include "Agents/AgentHubViewing.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <functional>

struct LaunchServices;
class QQmlEngine;
class QJSEngine;
#include <QtQuick/QQuickTextDocument>

class AgentViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AgentHubViewing *hub READ hub NOTIFY installed)
    Q_PROPERTY(AgentCenterViewing *center READ center NOTIFY installed)
    Q_PROPERTY(QUrl terminalView READ terminalView NOTIFY installed)
public:
    static AgentViews *instance();
    static AgentViews *create(QQmlEngine *, QJSEngine *);

    static void install(AgentHubViewing *hub, AgentCenterViewing *center);
    // The start-up's hook: once the hub is made, the views read it and the
    // watch center; the settings window shows the Agents pane and each
    // session shows its live terminal (AgentTerminalView.qml).
    static void plugIn(LaunchServices &services);
    // The hub's area registers the QML component that draws a terminal; it
    // gets the properties `terminal` (the hub's terminal object) and
    // `takesFocus`.
    static void setTerminalView(const QUrl &component);
    // The views' clock; tests set a fixed time.
    static void setClock(std::function<QDateTime()> now);
    static QDateTime now();

    AgentHubViewing *hub() const { return m_hub; }
    AgentCenterViewing *center() const { return m_center; }
    QUrl terminalView() const { return m_terminalView; }

    // Applies the styles of reply runs (from the models' `spans`) to the
    // plain text a TextEdit shows, up to its length.
    Q_INVOKABLE static void style(QQuickTextDocument *document, const QVariantList &spans);

    // An agent kind's raw value to its names and the colour of its mark.
    Q_INVOKABLE static QString name(const QString &kind);
    Q_INVOKABLE static QString shortName(const QString &kind);
    Q_INVOKABLE static QColor markColor(const QString &kind);
    // What the mark draws: a letter, or one of our symbols (the inbox's table).
    Q_INVOKABLE static QString markSign(const QString &kind);
    Q_INVOKABLE static QString markSymbol(const QString &kind);
    // The first `count` characters a reader sees.
    Q_INVOKABLE static QString firstCharacters(const QString &text, int count);
    Q_INVOKABLE static int characterCount(const QString &text);
    Q_INVOKABLE static int typingStep(int characters);

Q_SIGNALS:
    void installed();

private:
    // Private and not inherited from QObject: QML makes a singleton with a
    // public default constructor itself, a second instance that nothing
    // installs; without one it asks `create` for the application's.
    AgentViews() : QObject(nullptr) {}
    QPointer<AgentHubViewing> m_hub;
    QPointer<AgentCenterViewing> m_center;
    QUrl m_terminalView;
    std::function<QDateTime()> m_now;
};
