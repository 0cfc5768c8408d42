/*
 * Turns one Input into everything the island displays. publish leaves out paused items, lets
 * inHand match agent sessions and alerts to monitors and rows, has NotchRoster split the monitors
 * into shown and hidden, and builds cells, cards, divider and badge from the result. The InHand
 * value is the state they share: card and mark add to its row maps while the cards are built, so
 * those maps are complete only once the last shown card is done. capacity stands apart and
 * computes a cell count of the kind publish takes through Input.
 */
#include "Notch/IslandCells.h"

#include "Notch/MonitorCells.h"
#include "Notch/NotchCells.h"
#include "Notch/NotchLayout.h"
#include "Notch/NotchRoster.h"

#include "Agents/AgentAdapter.h"

#include <algorithm>

namespace IslandCells {

namespace {

using AgentSessionCells::rowKey;

struct Working {
    QUuid id;
    AgentKind kind = AgentKind::claude;
    AgentState state;
};

// Ties a found row to the alert that claims it, and to the session working on that alert if there
// is one. With an agent the row shows the agent's progress; without one it offers the alert to
// agents.
struct Hold {
    QUuid alert;
    bool acknowledged = false;
    bool snoozes = true;
    std::optional<Working> agent;
};

struct MonitorAgent {
    Working agent;
    QString about;
    QDateTime since;
};

// What the hub and the alerts say about work in progress; building the
// cards records which session and which alert each row stands for.
struct InHand {
    // Monitors with a session at work; publish passes this to the roster as inHand.
    QSet<QString> monitors;
    // Keyed by rowKey of the monitor and the row id without its prefix, the same key mark builds.
    QHash<QString, Hold> rows;
    // Holds sessions on alerts as well as on monitors; card leaves out those that already mark a
    // row.
    QHash<QString, QList<MonitorAgent>> monitorAgents;
    QHash<QString, QUuid> rowSessions;
    QHash<QString, QUuid> rowAlerts;

    AgentSession mark(const AgentSession &session, const QString &monitor, const QList<AgentKind> &agents);
    QList<AgentSession> card(const QString &monitor, const QList<AgentSession> &rows, const QList<AgentKind> &agents);
};

bool isWaiting(const AgentState &state)
{
    return state.kind == AgentState::Kind::needsYou || state.kind == AgentState::Kind::yourTurn;
}

// Looks up the hold on one row and rewrites the row to match. It is not const because it also
// records the row's key in rowSessions or rowAlerts, which later lets a click on the row find its
// session or alert.
AgentSession InHand::mark(const AgentSession &session, const QString &monitor, const QList<AgentKind> &agents)
{
    // Only the part up to the first colon is a prefix: "a:b:c" is looked up as row "b:c". An id
    // without a colon cannot belong to a found row and passes through unchanged.
    const qsizetype colon = session.id.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return session;
    const QString key = rowKey(monitor, session.id.mid(colon + 1));
    const auto hold = rows.constFind(key);
    if (hold == rows.constEnd())
        return session;
    AgentSession marked = session;
    marked.waitingFor.reset();
    // No session works on the alert, so the row stays open to be handed to an agent or snoozed.
    if (!hold->agent) {
        rowAlerts.insert(key, hold->alert);
        marked.agent.reset();
        marked.agents = agents;
        marked.snoozes = hold->snoozes;
        if (hold->acknowledged) {
            marked.state = AgentSession::State::success;
            marked.label = QStringLiteral("acknowledged");
        }
        return marked;
    }
    // A row with a session goes into rowSessions and not into rowAlerts, so it opens the session's
    // card and can no longer be snoozed or handed on.
    rowSessions.insert(key, hold->agent->id);
    marked.state = isWaiting(hold->agent->state) ? AgentSession::State::waiting : AgentSession::State::busy;
    marked.label = hold->agent->state.word().toLower();
    marked.agent = hold->agent->kind;
    marked.agents.clear();
    marked.snoozes = false;
    return marked;
}

// Builds a card as agent sessions without a row first, then the found rows. The rows are marked
// first because that fills rowSessions, which then tells which sessions already have a row.
QList<AgentSession> InHand::card(const QString &monitor, const QList<AgentSession> &rowList,
                                 const QList<AgentKind> &agents)
{
    QList<AgentSession> marked;
    QSet<QUuid> onRows;
    for (const AgentSession &row : rowList) {
        marked << mark(row, monitor, agents);
        const qsizetype colon = row.id.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            if (const auto it = rowSessions.constFind(rowKey(monitor, row.id.mid(colon + 1))); it != rowSessions.constEnd())
                onRows.insert(*it);
    }
    QList<AgentSession> result;
    for (const MonitorAgent &entry : monitorAgents.value(monitor)) {
        if (onRows.contains(entry.agent.id))
            continue; // already shown on its row
        AgentSession session;
        session.id = QStringLiteral("agent:") + entry.agent.id.toString(QUuid::WithoutBraces).toUpper();
        // The key keeps the whole id with its "agent:" prefix here, while keys of found rows drop
        // their prefix.
        rowSessions.insert(rowKey(monitor, session.id), entry.agent.id);
        session.name = entry.about;
        session.detail = AgentAdapters::adapter(entry.agent.kind).name();
        session.state = isWaiting(entry.agent.state) ? AgentSession::State::waiting : AgentSession::State::busy;
        session.label = entry.agent.state.word().toLower();
        session.agent = entry.agent.kind;
        session.since = entry.since;
        result << session;
    }
    return result + marked;
}

// Works in two passes. The sessions come first, so byAlert is filled by the time the alerts claim
// their rows and each hold can pick up its session.
InHand inHand(const Input &input)
{
    InHand hand;
    QHash<QUuid, Working> byAlert;
    for (const HubAgent &agent : input.agents) {
        const AgentRecord &record = agent.record;
        if (record.archived)
            continue;
        // Preparing, or a live process; failed and ended sessions are not at work.
        if (agent.state.kind != AgentState::Kind::preparing && !agent.state.runs())
            continue;
        if (!record.monitorID)
            continue;
        const QString monitor = *record.monitorID;
        // Added before the check for a second session on the same alert, so the monitor counts as
        // in hand either way.
        hand.monitors.insert(monitor);
        const Working working{record.id, record.kind, agent.state};
        if (record.subject.kind == AgentRecord::Subject::Kind::monitor) {
            hand.monitorAgents[monitor] << MonitorAgent{working, QStringLiteral("The monitor"), record.startedAt};
            continue;
        }
        const QUuid alert = record.subject.alert;
        // The hub's order decides which session that is. A later one is left out of the card and
        // of the badge's agent count too.
        if (byAlert.contains(alert))
            continue; // only the first session per alert counts
        byAlert.insert(alert, working);
        // The record's title stands in when the alert is no longer in the list.
        QString about = record.title;
        for (const WatchAlert &known : input.alerts)
            if (known.id == alert) {
                about = known.headline();
                break;
            }
        hand.monitorAgents[monitor] << MonitorAgent{working, about, record.startedAt};
    }
    for (const WatchAlert &alert : input.alerts) {
        // A resolved or snoozed alert claims no rows. A session still working on it therefore
        // appears as its own entry at the top of the card.
        if (alert.status == WatchAlert::Status::resolved || alert.isSnoozed() || alert.rows.isEmpty())
            continue;
        for (const NewRow &row : alert.rows) {
            const QString key = rowKey(alert.watchID, row.id);
            // This relies on input.alerts being sorted newest first.
            if (hand.rows.contains(key))
                continue; // the newest alert wins
            Hold hold;
            hold.alert = alert.id;
            hold.acknowledged = alert.status == WatchAlert::Status::acknowledged;
            // Rows of the demo monitor cannot be snoozed. Without a demo monitor the comparison is
            // true for each alert.
            hold.snoozes = alert.watchID != input.demoMonitor;
            if (const auto it = byAlert.constFind(alert.id); it != byAlert.constEnd())
                hold.agent = *it;
            hand.rows.insert(key, hold);
        }
    }
    return hand;
}

} // namespace

Publication publish(const Input &input)
{
    const QDateTime &now = input.now;
    QList<WatchCenter::Item> items;
    // The list keeps the order of the items; the hash turns the roster's ids back into items.
    QHash<QString, WatchCenter::Item> byID;
    for (const WatchCenter::Item &item : input.items)
        if (!item.isPaused) {
            items << item;
            byID.insert(item.id, item);
        }
    InHand hand = inHand(input);
    // The mute is over at the very moment of until, not after it.
    const bool muted = input.mute && now < input.mute->until;
    const QList<AgentConversationSummary> recent = input.conversations.mid(0, 5);

    QList<NotchRoster::Entry> entries;
    for (const WatchCenter::Item &item : items) {
        NotchRoster::Entry entry;
        entry.id = item.id;
        // The demo monitor is treated as if its mode were always; a monitor without a saved mode
        // counts as onAlert.
        entry.inNotch = item.id == input.demoMonitor
            || input.notchModes.value(item.id, WatchCenter::NotchMode::onAlert) == WatchCenter::NotchMode::always;
        entry.unseen = item.unacknowledged > 0;
        entry.failing = item.fileError || item.runError;
        entry.inHand = hand.monitors.contains(item.id);
        entries << entry;
    }
    // Room left for monitors after the other cells. With capacity 6, one token, a running mute,
    // recent conversations and no usage cells it is 6 - 1 - 1 - 1 = 3 - 0, so 3. The result can be
    // zero or negative, and the "more" cell is not subtracted here.
    const int room = input.capacity - int(input.tokens.size()) - (muted ? 1 : 0)
        - (input.conversations.isEmpty() ? 0 : 1) - int(input.usageCells.size());
    const NotchRoster::Layout layout = NotchRoster::layout(entries, room);
    QList<WatchCenter::Item> shown, hidden;
    for (const QString &id : layout.shown)
        if (byID.contains(id))
            shown << byID.value(id);
    for (const QString &id : layout.hidden)
        if (byID.contains(id))
            hidden << byID.value(id);

    Publication out;
    // Kept so that a monitor's card offers the same agents as its cell.
    QHash<QString, QList<AgentKind>> offered;
    for (const WatchCenter::Item &item : shown) {
        const QList<AgentKind> agents = input.agentsOn ? input.agentsOn(item.id) : input.available;
        offered.insert(item.id, agents);
        out.cells << MonitorCells::snapshot(item, agents, input.nextDue ? input.nextDue(item.id) : std::nullopt, now,
                                            input.zone, input.details);
    }
    // The order of these appends is the order on the island. The agents and "more" cells must stay
    // last, because the divider goes before the first of them.
    out.cells << input.usageCells;
    for (const TokenReminder &reminder : input.tokens)
        out.cells << NotchCells::token(reminder, input.providerName ? input.providerName(reminder.provider) : QString(),
                                       input.zone);
    if (muted)
        out.cells << NotchCells::mute(*input.mute, now, input.zone);
    if (!recent.isEmpty())
        out.cells << AgentSessionCells::agentsSnapshot(recent, input.available, now);
    if (!hidden.isEmpty())
        out.cells << NotchCells::more(int(hidden.size()));

    for (const WatchCenter::Item &item : shown)
        out.sessions.insert(item.id, hand.card(item.id, MonitorCells::sessions(item, now, input.details, input.zone), offered.value(item.id)));
    // Copied only now, since the card calls above fill both maps.
    out.rowSessions = hand.rowSessions;
    out.rowAlerts = hand.rowAlerts;
    if (!recent.isEmpty()) {
        const AgentSessionCells::AgentRows rows = AgentSessionCells::agentRows(recent, now, input.conversationLookups);
        out.sessions.insert(AgentSessionCells::agentsCellID(), rows.rows);
        // Merges into the rows of the monitors' cards instead of replacing them.
        out.rowSessions.insert(rows.rowSessions);
        out.rowResumes = rows.rowResumes;
    }
    if (!hidden.isEmpty())
        out.sessions.insert(moreCellID(), MonitorCells::moreSessions(hidden, now));

    for (const NotchCell &cell : out.cells)
        out.cellIDs << cell.id;
    // With cells monitor, agents, more the divider goes before agents; with agents alone there is
    // nothing to divide and none is set.
    for (qsizetype i = 0; i < out.cellIDs.size(); ++i)
        if (out.cellIDs.at(i) == AgentSessionCells::agentsCellID() || out.cellIDs.at(i) == moreCellID()) {
            if (i > 0)
                out.dividerBefore = out.cellIDs.at(i);
            break;
        }
    out.inNotch = QSet<QString>(layout.shown.cbegin(), layout.shown.cend());

    // The badge counts hidden monitors as well as shown ones. Agents are counted per session
    // entry, even on a paused monitor.
    RestingBadge badge;
    for (const WatchCenter::Item &item : items)
        badge.alerts += int(item.unacknowledged);
    for (const QList<MonitorAgent> &list : std::as_const(hand.monitorAgents))
        badge.agents += int(list.size());
    if (muted)
        badge.mutedUntil = input.mute->until;
    // With nothing to report the badge stays unset, which differs from a badge of zeros.
    if (badge.alerts > 0 || badge.agents > 0 || badge.mutedUntil)
        out.badge = badge;
    for (const WatchCenter::Item &item : shown)
        if (item.isRunning)
            out.refreshing.insert(item.id);
    return out;
}

// Adds cells until the island grows past 80 percent of the edge. If ends were 20 and along 40, an
// edge of 1000 at scale 1 gives a limit of 800: ten cells take about 780 and eleven about 851, so
// the result is 10.
int capacity(double length, double scale, NotchEdge edge, const NotchLayout::Lines &lines)
{
    // Dividing by the scale compares in unscaled units. The floor of 0.1 keeps a zero or negative
    // scale from breaking the division.
    const double limit = length * 0.8 / (scale <= 0.1 ? 0.1 : scale);
    const double ends = NotchLayout::padStart(edge) + NotchLayout::padEnd(edge);
    const double along = NotchLayout::cellAlong(edge, lines);
    // The island's length at the widest cell spacing, without end spread.
    for (int n = 3; n <= 40; ++n) {
        const double total = ends + n * along + (n - 1) * 31.4017094017094 + 77.47008547008546;
        if (total > limit)
            return n - 1;
    }
    return 40;
}

} // namespace IslandCells
