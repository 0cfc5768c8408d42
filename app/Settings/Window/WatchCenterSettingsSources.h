#pragma once
// The settings window's view of the running watch center: its monitors and
// alerts, and the connector catalogue of a registry made on demand.

#include "Settings/Navigation/SettingsSources.h"

#include "Connectors/ConnectorProviders.h"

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
    QString alertSubtitle(const QUuid &id) const override;
    std::optional<QString> providerName(const QString &provider) const override;
    std::optional<bool> providerHasSecret(const QString &provider) const override;

private:
    WatchCenter &m_center;
    std::function<ConnectorRegistry()> m_registry;
};
