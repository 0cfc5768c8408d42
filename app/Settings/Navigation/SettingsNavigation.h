#pragma once
// The one routing state of the settings window: the section shown, the page
// of each nesting section, the pending delete confirmations, the list
// searches and a one-shot scroll request for the General pane. Callers that
// open a page assign the section first and the page second, then show the
// window. Nothing here is persisted.

#include "Settings/Navigation/SettingsRoutes.h"
#include "Settings/Navigation/SettingsSection.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <variant>

// Every request the rest of the application makes to open something in
// Settings.
namespace SettingsRequest {
struct MonitorPage { QString id; };
struct MonitorList {};
struct Alert { QUuid id; };
struct AgentSession { QUuid id; };
struct AddConnector { QString provider; };
struct EditConnector { QString provider; QString name; };
struct General { GeneralAnchor anchor; };
struct Section { SettingsSection section; };
} // namespace SettingsRequest

using SettingsRequestValue =
    std::variant<SettingsRequest::Section, SettingsRequest::MonitorPage, SettingsRequest::MonitorList,
                 SettingsRequest::Alert, SettingsRequest::AgentSession, SettingsRequest::AddConnector,
                 SettingsRequest::EditConnector, SettingsRequest::General>;

class SettingsNavigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString section READ sectionName WRITE setSectionName NOTIFY sectionChanged)
    Q_PROPERTY(QString monitorSearch READ monitorSearch WRITE setMonitorSearch NOTIFY monitorSearchChanged)
    Q_PROPERTY(QString alertSearch READ alertSearch WRITE setAlertSearch NOTIFY alertSearchChanged)
    Q_PROPERTY(QString generalAnchor READ generalAnchorName NOTIFY generalAnchorChanged)
public:
    explicit SettingsNavigation(SettingsSection section = SettingsSection::monitors,
                                MonitorsRoute monitors = MonitorsRoute::list(),
                                ConnectorsRoute connectors = ConnectorsRoute::list(), QObject *parent = nullptr);

    SettingsSection section() const { return m_section; }
    // Runs the section observer, also when the section does not change.
    void setSection(SettingsSection section);
    QString sectionName() const { return SettingsSections::rawValue(m_section); }
    void setSectionName(const QString &raw);

    const MonitorsRoute &monitorsRoute() const { return m_monitorsRoute; }
    void setMonitorsRoute(MonitorsRoute route);
    const ConnectorsRoute &connectorsRoute() const { return m_connectorsRoute; }
    void setConnectorsRoute(ConnectorsRoute route);
    const AlertsRoute &alertsRoute() const { return m_alertsRoute; }
    void setAlertsRoute(AlertsRoute route);
    const AgentsRoute &agentsRoute() const { return m_agentsRoute; }
    void setAgentsRoute(AgentsRoute route);

    const std::optional<Connector> &deletingConnector() const { return m_deletingConnector; }
    void setDeletingConnector(std::optional<Connector> connector);
    // The id of the monitor whose delete confirmation is open.
    const std::optional<QString> &deletingMonitor() const { return m_deletingMonitor; }
    void setDeletingMonitor(std::optional<QString> id);

    QString monitorSearch() const { return m_monitorSearch; }
    void setMonitorSearch(const QString &text);
    QString alertSearch() const { return m_alertSearch; }
    void setAlertSearch(const QString &text);

    std::optional<GeneralAnchor> generalAnchor() const { return m_generalAnchor; }
    void setGeneralAnchor(std::optional<GeneralAnchor> anchor);
    QString generalAnchorName() const;
    // The General pane took the scroll request.
    Q_INVOKABLE void clearGeneralAnchor() { setGeneralAnchor(std::nullopt); }

    void openAlert(const QUuid &id);
    void openAgent(const QUuid &id);
    // The assignments of one request, section first.
    void apply(const SettingsRequestValue &request);

    // The section shows a page below its list.
    bool isNested(SettingsSection section) const;

Q_SIGNALS:
    void sectionChanged();
    void monitorsRouteChanged();
    void connectorsRouteChanged();
    void alertsRouteChanged();
    void agentsRouteChanged();
    void deletingConnectorChanged();
    void deletingMonitorChanged();
    void monitorSearchChanged();
    void alertSearchChanged();
    void generalAnchorChanged();
    // Any of the above.
    void changed();

private:
    SettingsSection m_section;
    MonitorsRoute m_monitorsRoute;
    ConnectorsRoute m_connectorsRoute;
    AlertsRoute m_alertsRoute;
    AgentsRoute m_agentsRoute;
    std::optional<Connector> m_deletingConnector;
    std::optional<QString> m_deletingMonitor;
    QString m_monitorSearch;
    QString m_alertSearch;
    std::optional<GeneralAnchor> m_generalAnchor;
};
