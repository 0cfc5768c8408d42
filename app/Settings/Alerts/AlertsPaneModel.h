#pragma once
// The Alerts section's body as QML sees it: which screen the route names,
// the search typed in the header, the watch center's alerts and monitors,
// and the routes out of the pane (a monitor, an agent, the agents' setup).
// The list and page models read everything through it.

#include "Settings/Navigation/SettingsNavigation.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AlertPageModel;
class WatchCenter;
struct WatchAlert;

class AlertsPaneModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("Settings/Alerts/AlertPageModel.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // "list", or the shown alert's id; every change makes a new screen.
    Q_PROPERTY(QString route READ route NOTIFY routeChanged)
    Q_PROPERTY(QString search READ search NOTIFY searchChanged)
    // The page of the routed alert, for the window's header.
    Q_PROPERTY(AlertPageModel *header READ header CONSTANT)
    // The view of the agent dock under an alert's page; empty while no agent
    // hub is there to show in it.
    Q_PROPERTY(QUrl agentDock READ agentDock CONSTANT)
public:
    AlertsPaneModel(WatchCenter &center, SettingsNavigation *navigation, QObject *parent = nullptr);

    QString route() const;
    QString search() const { return m_navigation->alertSearch(); }
    AlertPageModel *header() const { return m_header; }
    WatchCenter &center() const { return m_center; }

    // The time the views show; tests replace it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    // The agents' area registers its dock (a QML component by URL, given
    // `subject` and `maxTerminalHeight`) once the application has a hub.
    static void setAgentDock(const QUrl &view);
    QUrl agentDock() const;

    Q_INVOKABLE void open(const QString &alertID);
    Q_INVOKABLE void openMonitor(const QString &watchID);
    // The dock's routes: a session's page in the Agents section, and the
    // setup of the coding agents.
    Q_INVOKABLE void openAgent(const QString &sessionID);
    Q_INVOKABLE void openAgentSetup();
    // Set by the settings window (the route of a monitor's page).
    std::function<void(const QString &)> onOpenMonitor;

Q_SIGNALS:
    void routeChanged();
    void searchChanged();
    // The watch center published alerts or monitors.
    void stateChanged();

private:
    WatchCenter &m_center;
    SettingsNavigation *m_navigation;
    AlertPageModel *m_header;
};
