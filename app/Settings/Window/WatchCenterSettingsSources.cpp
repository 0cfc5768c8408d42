#include "Settings/Window/WatchCenterSettingsSources.h"

#include "Settings/Alerts/AlertPageRules.h"
#include "WatchCenter/WatchCenter.h"

WatchCenterSettingsSources::WatchCenterSettingsSources(WatchCenter &center,
                                                       std::function<ConnectorRegistry()> registry, QObject *parent)
    : SettingsSources(parent), m_center(center), m_registry(std::move(registry))
{
    connect(&m_center, &WatchCenter::itemsChanged, this, &SettingsSources::changed);
    connect(&m_center, &WatchCenter::alertsChanged, this, &SettingsSources::changed);
}

QList<MonitorFact> WatchCenterSettingsSources::monitors() const
{
    QList<MonitorFact> facts;
    for (const WatchCenter::Item &item : m_center.items())
        facts.append({item.id, item.name, item.kind});
    return facts;
}

QList<AlertFact> WatchCenterSettingsSources::alerts() const
{
    QList<AlertFact> facts;
    for (const WatchAlert &alert : m_center.alerts())
        facts.append({alert.id, alert.watchID, alert.title(), alert.isNew()});
    return facts;
}

QString WatchCenterSettingsSources::alertSubtitle(const QUuid &id) const
{
    for (const WatchAlert &alert : m_center.alerts())
        if (alert.id == id)
            return AlertPageRules::subtitle(alert, QTimeZone::systemTimeZone());
    return {};
}

std::optional<QString> WatchCenterSettingsSources::providerName(const QString &provider) const
{
    if (!m_registry)
        return std::nullopt;
    const auto found = m_registry().provider(provider);
    return found ? std::optional<QString>(found->name()) : std::nullopt;
}

std::optional<bool> WatchCenterSettingsSources::providerHasSecret(const QString &provider) const
{
    if (!m_registry)
        return std::nullopt;
    const auto found = m_registry().provider(provider);
    if (!found)
        return std::nullopt;
    for (const ConnectorField &field : found->fields())
        if (field.kind.type == ConnectorField::Kind::Type::secret)
            return true;
    return false;
}
