/*
 * Keeps the pane's title, subtitle and tool flags as a snapshot, rebuilt whole when the navigation
 * or the sources report a change and then announced with one signal. The section, page key and
 * search texts are read live from the navigation. The open methods only move the navigation, which
 * the refresh listens to.
 */
#include "Settings/Models/SettingsPaneModel.h"

SettingsPaneModel::SettingsPaneModel(SettingsNavigation *navigation, SettingsSources *sources, QObject *parent)
    : QObject(parent), m_navigation(navigation), m_sources(sources)
{
    connect(m_navigation, &SettingsNavigation::changed, this, &SettingsPaneModel::refresh);
    connect(m_sources, &SettingsSources::changed, this, &SettingsPaneModel::refresh);
    // Fills the snapshot now, so the getters have values before any signal arrives.
    refresh();
}

QString SettingsPaneModel::pageKey() const
{
    switch (m_navigation->section()) {
    case SettingsSection::monitors: return QString::number(int(m_navigation->monitorsRoute().page));
    case SettingsSection::alerts:
        // With no alert chosen the key is an empty string, and so it is for agents with no
        // session.
        return m_navigation->alertsRoute().alert ? m_navigation->alertsRoute().alert->toString() : QString();
    case SettingsSection::agents:
        return m_navigation->agentsRoute().session ? m_navigation->agentsRoute().session->toString() : QString();
    case SettingsSection::connectors: return QString::number(int(m_navigation->connectorsRoute().page));
    default: return {};
    }
}

void SettingsPaneModel::refresh()
{
    m_title = SettingsPanes::title(*m_navigation, *m_sources);
    m_subtitle = SettingsPanes::subtitle(*m_navigation, *m_sources);
    m_tools = SettingsPanes::tools(*m_navigation, *m_sources);
    Q_EMIT changed();
}

void SettingsPaneModel::openAgent(const QString &sessionID)
{
    // QUuid gives a null id for text it cannot parse, so malformed ids open the list too.
    const QUuid id(sessionID);
    m_navigation->setAgentsRoute(id.isNull() ? AgentsRoute::list() : AgentsRoute::page(id));
}

void SettingsPaneModel::openAlert(const QString &alertID)
{
    m_navigation->openAlert(QUuid(alertID));
}

void SettingsPaneModel::openMonitor(const QString &monitorID)
{
    m_navigation->setSection(SettingsSection::monitors);
    m_navigation->setMonitorsRoute(MonitorsRoute::monitor(monitorID));
}

void SettingsPaneModel::openAgentSetup()
{
    m_navigation->setSection(SettingsSection::general);
    m_navigation->setGeneralAnchor(GeneralAnchor::agents);
}

#include "moc_SettingsPaneModel.cpp"
