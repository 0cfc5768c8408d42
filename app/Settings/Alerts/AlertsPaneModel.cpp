/*
 * Connects the alerts pane to the navigation and the watch center. Route changes come in from the
 * navigation, move the header's page model to the routed alert and are then passed on to QML; the
 * open functions go the other way and only ask the navigation to move.
 */
#include "Settings/Alerts/AlertsPaneModel.h"

#include "Settings/Alerts/AlertPageModel.h"
#include "WatchCenter/WatchCenter.h"

namespace {

// One value shared by all panes, made on first use and empty until setAgentDock is called.
QUrl &agentDockView()
{
    static QUrl view;
    return view;
}

} // namespace

void AlertsPaneModel::setAgentDock(const QUrl &view)
{
    agentDockView() = view;
}

QUrl AlertsPaneModel::agentDock() const
{
    return agentDockView();
}

AlertsPaneModel::AlertsPaneModel(WatchCenter &center, SettingsNavigation *navigation, QObject *parent)
    : QObject(parent), m_center(center), m_navigation(navigation)
{
    m_header = new AlertPageModel(this);
    m_header->setPane(this);
    connect(m_navigation, &SettingsNavigation::alertsRouteChanged, this, [this] {
        const auto &route = m_navigation->alertsRoute();
        // Set before routeChanged goes out, so listeners find the header already on the new alert.
        m_header->setAlertID(route.alert ? route.alert->toString(QUuid::WithoutBraces) : QString());
        Q_EMIT routeChanged();
    });
    connect(m_navigation, &SettingsNavigation::alertSearchChanged, this, &AlertsPaneModel::searchChanged);
    connect(&m_center, &WatchCenter::alertsChanged, this, &AlertsPaneModel::stateChanged);
    connect(&m_center, &WatchCenter::itemsChanged, this, &AlertsPaneModel::stateChanged);
    // A route set before this model existed sends no signal, so it is read once here.
    const auto &route = m_navigation->alertsRoute();
    if (route.alert)
        m_header->setAlertID(route.alert->toString(QUuid::WithoutBraces));
}

QString AlertsPaneModel::route() const
{
    const auto &route = m_navigation->alertsRoute();
    return route.alert ? route.alert->toString(QUuid::WithoutBraces) : QStringLiteral("list");
}

void AlertsPaneModel::open(const QString &alertID)
{
    const QUuid id = QUuid::fromString(alertID);
    // Text that is no UUID parses to null and is ignored.
    if (!id.isNull())
        m_navigation->setAlertsRoute(AlertsRoute::page(id));
}

void AlertsPaneModel::openMonitor(const QString &watchID)
{
    if (onOpenMonitor)
        onOpenMonitor(watchID);
    else
        m_navigation->apply(SettingsRequest::MonitorPage{watchID});
}

void AlertsPaneModel::openAgent(const QString &sessionID)
{
    const QUuid id = QUuid::fromString(sessionID);
    if (!id.isNull())
        m_navigation->openAgent(id);
}

void AlertsPaneModel::openAgentSetup()
{
    m_navigation->setSection(SettingsSection::general);
    m_navigation->setGeneralAnchor(GeneralAnchor::agents);
}

#include "moc_AlertsPaneModel.cpp"
