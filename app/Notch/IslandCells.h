#pragma once
// Everything the island shows, recomputed from the watch center's and the
// agent hub's state in one pure step: which monitors get a cell (the rest
// fold into "more"), the token, mute and agents cells, each cell's card
// rows marked with the work in progress, the divider, the badge beside the
// folded island and the monitors that have a cell. The presenter gathers the
// input and hands the result to the view model and the watch center.

#include "Agents/ActivitySummary.h"
#include "Agents/AgentConversation.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentState.h"
#include "Notch/AgentSessionCells.h"
#include "Notch/MonitorCells.h"
#include "Notch/NotchCell.h"
#include "Notch/NotchState.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>

namespace IslandCells {

inline QString moreCellID() { return QStringLiteral("quenlark.more"); }
inline QString muteCellID() { return QStringLiteral("quenlark.mute"); }
inline QString tokenCellPrefix() { return QStringLiteral("quenlark.token."); }

// One agent session of the hub with the state the hub derives for it.
struct HubAgent {
    AgentRecord record;
    AgentState state;
};

struct Input {
    QList<WatchCenter::Item> items;
    QMap<QString, WatchCenter::NotchMode> notchModes;
    QList<WatchAlert> alerts; // newest first
    QList<TokenReminder> tokens;
    std::optional<MuteWindow> mute;
    QList<HubAgent> agents;                         // the hub's order
    QList<AgentConversationSummary> conversations;  // the last three days, of enabled agents
    QList<AgentKind> available;
    std::optional<QString> demoMonitor;             // the guided tour's
    int capacity = 6;                               // cells that fit along the edge
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // The agents offered on a monitor, its next due check, a provider's name.
    std::function<QList<AgentKind>(const QString &monitor)> agentsOn;
    std::function<std::optional<QDateTime>(const QString &monitor)> nextDue;
    std::function<QString(const QString &provider)> providerName;
    // The item a found row stands for (rows of connectors that describe items).
    MonitorCells::Details details;
    AgentSessionCells::Lookups conversationLookups;
    // Cells of usage readings (a local runtime's loaded models), shown after
    // the monitors' cells.
    QList<NotchCell> usageCells;
};

struct Publication {
    QList<NotchCell> cells;
    QStringList cellIDs;
    QHash<QString, QList<AgentSession>> sessions; // per cell id
    std::optional<QString> dividerBefore;
    QSet<QString> inNotch;                        // monitors with a cell of their own
    std::optional<RestingBadge> badge;
    QSet<QString> refreshing;
    QHash<QString, QUuid> rowSessions;            // row key to agent session
    QHash<QString, QUuid> rowAlerts;              // row key to alert
    QHash<QString, CardAction> rowResumes;        // row key to resume action
};

Publication publish(const Input &input);

// How many cells fit along an edge of `length` points at `scale`: from 2 to 40.
int capacity(double length, double scale, NotchEdge edge, const NotchLayout::Lines &lines);

} // namespace IslandCells
