#pragma once
// The settings window's view of the running watch center: its monitors and
// alerts, and the connector catalogue of a registry made on demand.

#include "Settings/Navigation/SettingsSources.h"

#include "Connectors/ConnectorProviders.h"

#include <QtCore/QPointer>

#include <functional>

class WatchCenter;

class WatchCenterSettingsSources : public SettingsSources {
    Q_OBJECT
public:
    // `registry` builds a fresh registry; empty leaves provider names to
    // their ids.
    WatchCenterSettingsSources(WatchCenter &center, std::function<ConnectorRegistry()> registry,
                               QObject *parent = nullptr);

    QList<MonitorFact> monitors() const override;
    QList<AlertFact> alerts() const override;
    qsizetype monitorCount() const override;
    qsizetype alertCount() const override;
    std::optional<MonitorFact> monitor(const QString &id) const override;
    std::optional<AlertFact> alert(const QUuid &id) const override;
    qsizetype newAlertCount() const override { return m_newAlerts; }
    QString alertSubtitle(const QUuid &id) const override;
    QString monitorSubtitle(const QString &id) const override;
    std::optional<QString> providerName(const QString &provider) const override;
    std::optional<bool> providerHasSecret(const QString &provider) const override;

    // The agent sessions, from the facts the agents' area installed before
    // this was made (none: no sessions).
    static void setAgentFacts(SettingsAgentFacts *facts);
    qsizetype liveAgents() const override;
    bool agentNeedsYou() const override;
    std::optional<QString> agentTitle(const QUuid &session) const override;
    QString agentSubtitle(const QUuid &session) const override;

private:
    void countNewAlerts();

    QPointer<SettingsAgentFacts> m_agents;
    // Counted when the alerts change, not at every check.
    qsizetype m_newAlerts = 0;
    WatchCenter &m_center;
    std::function<ConnectorRegistry()> m_registry;
};
