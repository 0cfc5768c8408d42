/*
 * Pure rules for the dock: which sessions and agents it lists, which session it shows and how tall
 * the terminal is. They keep no state, so the model passes in all they need.
 */
#include "Agents/AgentDockRules.h"

#include "Agents/AgentChoice.h"

#include <algorithm>

namespace AgentDockRules {

QList<AgentRecord> sessions(const QList<AgentRecord> &records, const AgentRecord::Subject &subject)
{
    QList<AgentRecord> kept;
    for (const AgentRecord &record : records)
        if (record.subject == subject && !record.archived)
            kept.append(record);
    return kept;
}

std::optional<QUuid> shown(const QList<AgentRecord> &sessions, const std::optional<QUuid> &selection,
                           const std::optional<QUuid> &focusRequest)
{
    // An id that matches no listed session is passed over, so a stale pick yields to the next
    // candidate.
    for (const std::optional<QUuid> &wanted : {selection, focusRequest})
        if (wanted)
            for (const AgentRecord &record : sessions)
                if (record.id == *wanted)
                    return record.id;
    if (sessions.isEmpty())
        return std::nullopt;
    return sessions.first().id;
}

QList<AgentKind> offered(const AgentHubViewing &hub, const AgentRecord::Subject &subject)
{
    if (hub.playsDemo(subject))
        return AgentKinds::allCases();
    return AgentChoice::offered(hub.namedAgents(subject), hub.available());
}

double terminalHeight(double height, double bound)
{
    // The floor is applied last and wins over the bound: a bound of 50 still gives 80.
    return std::max(std::min(bound, height), 80.0);
}

double dragged(double startHeight, double translation, double bound)
{
    // Here the bound is applied last and wins over the floor: a bound of 100 gives 100, not 120.
    return std::min(std::max(startHeight - translation, 120.0), bound);
}

} // namespace AgentDockRules
