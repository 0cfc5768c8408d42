/*
 * Answers the settings window's questions about agent sessions straight from the hub and keeps no
 * copy. The hub's changed signal is passed on as this object's own, so readers know to ask again.
 */
#include "Agents/AgentSettingsFacts.h"

#include "Agents/AgentsPaneRules.h"

AgentSettingsFacts::AgentSettingsFacts(AgentHubViewing *hub, QObject *parent) : SettingsAgentFacts(parent), m_hub(hub)
{
    if (hub)
        connect(hub, &AgentHubViewing::changed, this, &SettingsAgentFacts::changed);
}

qsizetype AgentSettingsFacts::live() const
{
    // The QPointer turns null when the hub is destroyed, hence the test on each call.
    if (!m_hub)
        return 0;
    qsizetype count = 0;
    // Preparing, failed and ended sessions are left out: one working, one waiting for the user and
    // one preparing give 2.
    for (const AgentRecord &record : m_hub->records())
        if (m_hub->state(record.id).runs())
            ++count;
    return count;
}

bool AgentSettingsFacts::needsYou() const
{
    if (!m_hub)
        return false;
    for (const AgentRecord &record : m_hub->records())
        if (m_hub->state(record.id).kind == AgentState::Kind::needsYou)
            return true;
    return false;
}

std::optional<QString> AgentSettingsFacts::title(const QUuid &session) const
{
    const auto record = m_hub ? m_hub->record(session) : std::nullopt;
    return record ? std::optional<QString>(record->title) : std::nullopt;
}

QString AgentSettingsFacts::subtitle(const QUuid &session) const
{
    const auto record = m_hub ? m_hub->record(session) : std::nullopt;
    if (!record)
        return {};
    return AgentsPaneRules::subtitle(*record, m_hub->state(session), QTimeZone::systemTimeZone(), QLocale());
}

#include "moc_AgentSettingsFacts.cpp"
