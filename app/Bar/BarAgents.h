#pragma once
// The bar's agent rows: first the hub's sessions at work, newest first; then
// the recent conversation logs that no shown session stands for (agents the
// user runs in their own terminals, or a session's log), each matched to a
// session when its conversation id or its folder and start time say so.
// What a row shows (title, project, status) and whether ending it may end a
// process are decided here from plain values, so every rule is tested
// without a hub. Also the usage line under the agents panel and the rows the
// user put away ("agents.putAway": log path to the moment, in seconds since
// 1970), which stay hidden until their log moves on while the agent runs.

#include "Bar/BarModel.h"

#include "Agents/AgentState.h"

#include "Agents/AgentConversation.h"
#include "Agents/AgentRecord.h"
#include "Alerts/WatchAlert.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>

class QSettings;

namespace BarAgents {

// A conversation is shown for 12 hours after its log last moved.
constexpr qint64 keptSeconds = 43200;
// A log written this recently counts as an agent at work.
constexpr qint64 freshSeconds = 60;
// A finished turn reads as done this long.
constexpr qint64 doneSeconds = 600;
// A conversation and a session started this close belong together.
constexpr qint64 matchSeconds = 60;

// What the rows read of the hub and the watch center.
struct Sources {
    QList<AgentRecord> atWork;  // live or preparing, not archived, oldest first
    QList<AgentRecord> records; // every record, in the hub's order
    QSet<QUuid> asking;
    std::function<AgentState(const QUuid &)> state;
    QString workspace;          // the hub's own agents folder
    QList<WatchAlert> alerts;
    std::function<bool(qint32)> canQuit;
};

struct Rows {
    QList<BarModel::Agent> agents;
    // Row id to the process of an agent seen in that row's log (rows
    // without a session only).
    QHash<QString, qint32> processes;
};

// The rules a row is built with.
BarModel::Agent::Status status(const QUuid &session, const Sources &sources);
QString project(const std::optional<QString> &folder, const QString &workspace);
QString title(const AgentRecord &record, const QList<WatchAlert> &alerts);
// A session about an alert that is gone or resolved is done.
bool done(const AgentRecord &record, const QList<WatchAlert> &alerts);

Rows rows(const QList<AgentConversationSummary> &recent, const QDateTime &now, const Sources &sources,
          const QHash<QString, QDateTime> &putAway);

// "Claude 1.2M · Codex 40k tokens in 3 days": the token use of at most three
// kinds, most first; none without any.
std::optional<QString> usage(const QList<AgentConversationSummary> &conversations, int days);

// The session's UUID as the rows write it (upper case, no braces).
QString idText(const QUuid &id);

namespace PutAway {
QString key();
// A missing or misshapen value reads as an empty map.
QHash<QString, QDateTime> read(const QSettings &defaults);
// Drops the entries older than 12 hours, adds `path` at `now`, stores it.
void put(QSettings &defaults, const QString &path, const QDateTime &now);
} // namespace PutAway

} // namespace BarAgents
