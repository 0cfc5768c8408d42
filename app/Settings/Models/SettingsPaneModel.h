#pragma once
// The header of the pane shown: title, subtitle, which tools it carries, and
// the Back, New Monitor and Add Connector actions. Which pane body shows is
// named by `section`.

#include "Settings/Navigation/SettingsPanes.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class SettingsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString section READ section NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY changed)
    Q_PROPERTY(bool showsMonitorTools READ showsMonitorTools NOTIFY changed)
    Q_PROPERTY(bool showsAlertSearch READ showsAlertSearch NOTIFY changed)
    Q_PROPERTY(bool showsAddConnector READ showsAddConnector NOTIFY changed)
    Q_PROPERTY(bool showsMonitorActions READ showsMonitorActions NOTIFY changed)
    Q_PROPERTY(bool showsAlertActions READ showsAlertActions NOTIFY changed)
    Q_PROPERTY(bool showsAgentActions READ showsAgentActions NOTIFY changed)
    Q_PROPERTY(QString monitorSearch READ monitorSearch WRITE setMonitorSearch NOTIFY changed)
    Q_PROPERTY(QString alertSearch READ alertSearch WRITE setAlertSearch NOTIFY changed)
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY changed)
public:
    SettingsPaneModel(SettingsNavigation *navigation, SettingsSources *sources, QObject *parent = nullptr);

    QString section() const { return m_navigation->sectionName(); }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool showsBack() const { return m_tools.back; }
    bool showsMonitorTools() const { return m_tools.monitorTools; }
    bool showsAlertSearch() const { return m_tools.alertSearch; }
    bool showsAddConnector() const { return m_tools.addConnector; }
    bool showsMonitorActions() const { return m_tools.monitorActions; }
    bool showsAlertActions() const { return m_tools.alertActions; }
    bool showsAgentActions() const { return m_tools.agentActions; }
    QString monitorSearch() const { return m_navigation->monitorSearch(); }
    void setMonitorSearch(const QString &text) { m_navigation->setMonitorSearch(text); }
    QString alertSearch() const { return m_navigation->alertSearch(); }
    void setAlertSearch(const QString &text) { m_navigation->setAlertSearch(text); }
    // Names the page shown within the section, so a body can tell a page
    // change from a section change.
    QString pageKey() const;

    Q_INVOKABLE void back() { SettingsPanes::back(*m_navigation); }
    Q_INVOKABLE void newMonitor() { m_navigation->setMonitorsRoute(MonitorsRoute::choosing()); }
    Q_INVOKABLE void addConnector() { m_navigation->setConnectorsRoute(ConnectorsRoute::choosing()); }
    // The routes the Agents pane takes: a session's page (or the list for
    // an empty id), an alert, a monitor, the AI agents part of General.
    Q_INVOKABLE void openAgent(const QString &sessionID);
    Q_INVOKABLE void openAlert(const QString &alertID);
    Q_INVOKABLE void openMonitor(const QString &monitorID);
    Q_INVOKABLE void openAgentSetup();

    SettingsNavigation *navigation() const { return m_navigation; }
    SettingsSources *sources() const { return m_sources; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    SettingsNavigation *m_navigation;
    SettingsSources *m_sources;
    QString m_title;
    QString m_subtitle;
    SettingsPanes::HeaderTools m_tools;
};
