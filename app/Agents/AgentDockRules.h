#pragma once
// The agent dock under an alert: its tabs, the session it shows, the agents
// it offers, and the terminal's height on screen and under a resize drag.

#include "Agents/AgentHubViewing.h"

namespace AgentDockRules {

inline QString heightKey() { return QStringLiteral("agentDockHeight"); }
constexpr double defaultHeight = 300;

// The subject's unarchived sessions, in the hub's order (newest first).
QList<AgentRecord> sessions(const QList<AgentRecord> &records, const AgentRecord::Subject &subject);
// The picked tab, else the hub's focus request, else the newest session.
std::optional<QUuid> shown(const QList<AgentRecord> &sessions, const std::optional<QUuid> &selection,
                           const std::optional<QUuid> &focusRequest);
QList<AgentKind> offered(const AgentHubViewing &hub, const AgentRecord::Subject &subject);
// max(min(bound, height), 80).
double terminalHeight(double height, double bound);
// The height a drag sets: the start height less the drag's upward travel,
// at least 120, then at most the host's bound.
double dragged(double startHeight, double translation, double bound);

} // namespace AgentDockRules
