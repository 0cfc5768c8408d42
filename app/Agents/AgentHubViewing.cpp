/*
 * Holds the lookup of a session record shared by every hub view implementation, and answers the
 * agent views' questions about alerts and monitors from the watch center. Each lookup scans the
 * current list and copies out what it finds, so no copy is kept that could go stale. The center is
 * not owned and has to outlive the calls made here.
 */
#include "Agents/AgentHubViewing.h"
#include "Agents/AgentCenterViewing.h"

#include "WatchCenter/WatchCenter.h"

std::optional<AgentRecord> AgentHubViewing::record(const QUuid &id) const
{
    for (const AgentRecord &record : records())
        if (record.id == id)
            return record;
    return std::nullopt;
}

WatchCenterAgentFacts::WatchCenterAgentFacts(WatchCenter *center, QObject *parent)
    : AgentCenterViewing(parent), m_center(center)
{
    // Alerts and items both feed the answers, so a change in either list makes the views reread.
    connect(center, &WatchCenter::alertsChanged, this, &AgentCenterViewing::changed);
    connect(center, &WatchCenter::itemsChanged, this, &AgentCenterViewing::changed);
}

std::optional<AgentAlertFact> WatchCenterAgentFacts::alert(const QUuid &id) const
{
    for (const WatchAlert &alert : m_center->alerts())
        if (alert.id == id)
            return AgentAlertFact{alert.status, alert.isSnoozed(), alert.headline(), alert.detectedAt};
    return std::nullopt;
}

std::optional<QString> WatchCenterAgentFacts::monitorProvider(const QString &monitorID) const
{
    for (const WatchCenter::Item &item : m_center->items())
        if (item.id == monitorID)
            return item.provider;
    return std::nullopt;
}

void WatchCenterAgentFacts::setStatus(const QUuid &alertID, WatchAlert::Status status)
{
    m_center->setStatus(alertID, status);
}

#include "moc_AgentHubViewing.cpp"
