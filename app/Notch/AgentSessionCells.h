#pragma once
// The agents cell of the island and its rows: one row per recent agent
// conversation, each standing for its session when the hub has one (whose
// card then opens) or offering to resume the conversation in a terminal.

#include "Agents/ActivitySummary.h"
#include "Agents/AgentConversation.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentState.h"
#include "Notch/NotchCell.h"

#include <QtCore/QHash>

#include <functional>

namespace AgentSessionCells {

inline QString agentsCellID() { return QStringLiteral("quenlark.agents"); }
// The cell id, U+001F and the row's id.
QString rowKey(const QString &cellID, const QString &rowID);

// "1m", "5m", "3h", "2d": the time since `since`.
QString shortElapsed(const QDateTime &since, const QDateTime &now);

// The agents cell: its window's used text is empty while an agent wrote to
// its log in the last minute, else how long ago the newest did.
NotchCell agentsSnapshot(const QList<AgentConversationSummary> &summaries, const QList<AgentKind> &agents,
                         const QDateTime &now);

struct Lookups {
    std::function<std::optional<AgentRecord>(const AgentConversationSummary &)> recordOf;
    std::function<AgentState(const QUuid &)> state;
    std::function<std::optional<CardAction>(const AgentConversationSummary &)> resume;
    std::function<std::optional<CardAction>(const QUuid &)> link;
};

struct AgentRows {
    QList<AgentSession> rows;
    QHash<QString, QUuid> rowSessions;      // row key to session
    QHash<QString, CardAction> rowResumes;  // row key to resume action
};
AgentRows agentRows(const QList<AgentConversationSummary> &summaries, const QDateTime &now, const Lookups &lookups);

} // namespace AgentSessionCells
