/*
 * Builds the bar's agent rows from plain values and keeps the map of put-away logs. rows() first
 * turns each session at work into a row, then walks the recent logs, ties a log to a session
 * through match(), and hides, merges or shows it. The set of seen session ids links the two
 * passes, so a session gets a row from only one of its logs, or none of them when it is already at
 * work. PutAway::read() supplies the kind of map that rows() takes, and PutAway::put() rewrites it
 * with one more path.
 */
#include "Bar/BarAgents.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace BarAgents {

namespace {

using Status = BarModel::Agent::Status;

// None has two causes: the record names no alert, or the alert it names is not in the list. A
// caller that must tell them apart asks record.alertID() first, as done() does.
std::optional<WatchAlert> alertOf(const AgentRecord &record, const QList<WatchAlert> &alerts)
{
    const std::optional<QUuid> id = record.alertID();
    if (!id)
        return std::nullopt;
    for (const WatchAlert &alert : alerts)
        if (alert.id == *id)
            return alert;
    return std::nullopt;
}

// Positive when `then` lies in the past. A time ahead of `now` gives a negative age, which passes
// the upper limits in rows() and so counts as fresh.
qint64 secondsSince(const QDateTime &then, const QDateTime &now)
{
    return then.secsTo(now);
}

QString kindName(AgentKind kind)
{
    return AgentAdapters::adapter(kind).name();
}

// Step 5.2: a session without a conversation id, of the same kind and
// folder, started within a minute of the conversation; the nearest wins,
// the earlier record on a tie.
std::optional<AgentRecord> byStart(const AgentConversationSummary &summary, const Sources &sources,
                                   const QSet<QUuid> &seen)
{
    // Without both a start time and a folder there is nothing to compare, so no session is
    // guessed.
    if (!summary.startedAt || !summary.workingDirectory)
        return std::nullopt;
    std::optional<AgentRecord> best;
    qint64 bestGap = 0;
    for (const AgentRecord &record : sources.records) {
        // A record that has a conversation id belongs to that conversation and is left to match().
        // Seen records are passed over, so a guess never lands on a session that already has a
        // row. The folders are compared as written, without cleaning the paths.
        if (record.conversationID || seen.contains(record.id) || record.kind != summary.kind
            || record.workingDirectory != *summary.workingDirectory)
            continue;
        // The gap is in milliseconds and counts in either direction: a record started 59,999 ms
        // before or after the conversation can match, one at 60,000 ms cannot.
        const qint64 gap = std::llabs(record.startedAt.msecsTo(*summary.startedAt));
        if (gap >= matchSeconds * 1000)
            continue;
        if (!best || gap < bestGap) {
            best = record;
            bestGap = gap;
        }
    }
    return best;
}

// An equal conversation id of the same kind wins over the start-time guess. This pass ignores
// `seen` on purpose: it returns a session that already has a row, and rows() then drops the log
// instead of showing it a second time. byStart() is tried when the summary has no id or no record
// carries it.
std::optional<AgentRecord> match(const AgentConversationSummary &summary, const Sources &sources,
                                 const QSet<QUuid> &seen)
{
    if (summary.conversationID) {
        // Ids are compared in lower case, so a log and a record that differ only in letter case
        // still meet.
        const QString wanted = summary.conversationID->toLower();
        for (const AgentRecord &record : sources.records)
            if (record.kind == summary.kind && record.conversationID && record.conversationID->toLower() == wanted)
                return record;
    }
    return byStart(summary, sources, seen);
}

} // namespace

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

Status status(const QUuid &session, const Sources &sources)
{
    // A pending question outranks whatever the state says, so the state is not even read here.
    if (sources.asking.contains(session))
        return Status::asks;
    // Without a state callback the session counts as ended, which shows as idle.
    const AgentState state = sources.state ? sources.state(session) : AgentState::of(AgentState::Kind::ended);
    switch (state.kind) {
    case AgentState::Kind::needsYou: return Status::asks;
    case AgentState::Kind::preparing:
    case AgentState::Kind::starting:
    case AgentState::Kind::working: return Status::working;
    case AgentState::Kind::yourTurn: return Status::done;
    case AgentState::Kind::failed:
    case AgentState::Kind::ended: return Status::idle;
    }
    return Status::idle;
}

// The folder's last path part names the project: "/home/me/app/" is cleaned to "/home/me/app" and
// gives "app". A missing folder, an empty one and the root "/" have no last part and fall under
// "Other".
QString project(const std::optional<QString> &folder, const QString &workspace)
{
    if (!folder)
        return QStringLiteral("Other");
    // The empty check comes first so that an unset workspace never equals an empty folder. Both
    // sides are cleaned, so a trailing slash makes no difference.
    if (!workspace.isEmpty() && QDir::cleanPath(*folder) == QDir::cleanPath(workspace))
        return QStringLiteral("Quenlark");
    const QString last = folder->isEmpty() ? QString() : QFileInfo(QDir::cleanPath(*folder)).fileName();
    return last.isEmpty() ? QStringLiteral("Other") : last;
}

// The alert's words come first, then the monitor's name, then the record's own title. A record
// whose alert has left the list falls through to the later two.
QString title(const AgentRecord &record, const QList<WatchAlert> &alerts)
{
    if (const auto alert = alertOf(record, alerts))
        return alert->watchName + QStringLiteral(" \u00B7 ") + alert->headline();
    if (record.monitorName)
        return *record.monitorName + QStringLiteral(" \u00B7 the monitor");
    return record.title;
}

bool done(const AgentRecord &record, const QList<WatchAlert> &alerts)
{
    // A session that was never about an alert is not done by this rule, whatever its state.
    if (!record.alertID())
        return false;
    const auto alert = alertOf(record, alerts);
    return !alert || alert->status == WatchAlert::Status::resolved;
}

// Rows come out in two runs, sessions at work and then logs in the order of `recent`. Since that
// order decides which log claims a session first, a caller that wants the newest log to stand for
// it must pass the newest first.
Rows rows(const QList<AgentConversationSummary> &recent, const QDateTime &now, const Sources &sources,
          const QHash<QString, QDateTime> &putAway)
{
    Rows out;
    QSet<QUuid> seen;
    // Sessions at work, newest first.
    for (auto it = sources.atWork.crbegin(); it != sources.atWork.crend(); ++it) {
        const AgentRecord &record = *it;
        // Marked before the logs are read, so that a log of this session is dropped below.
        seen.insert(record.id);
        BarModel::Agent row;
        row.id = idText(record.id);
        row.kind = AgentKinds::rawValue(record.kind);
        row.title = title(record, sources.alerts);
        row.project = project(record.workingDirectory, sources.workspace);
        row.status = status(record.id, sources);
        row.session = record.id;
        row.endsProcess = true;
        out.agents.append(row);
    }
    for (const AgentConversationSummary &summary : recent) {
        const qint64 age = secondsSince(summary.updatedAt, now);
        // A log with a known process stays for up to 12 hours, one without only for its first
        // minute. A log that moved 90 seconds ago is therefore kept with a process and skipped
        // without one.
        if (age >= keptSeconds || (!summary.processID && age >= freshSeconds))
            continue;
        const std::optional<AgentRecord> record = match(summary, sources, seen);
        if (record) {
            // The log goes without a row when its session already has one, was archived, or was
            // about an alert now gone or resolved.
            if (seen.contains(record->id) || record->archived || done(*record, sources.alerts))
                continue;
        } else {
            // A log from the hub's own folder that matches no session gets no row.
            if (summary.workingDirectory && !sources.workspace.isEmpty()
                && QDir::cleanPath(*summary.workingDirectory) == QDir::cleanPath(sources.workspace))
                continue;
            const auto away = putAway.constFind(summary.file);
            // Both conditions are needed to bring a put-away log back: it moved after the stored
            // moment and its process is known. Session rows skip this check, because the map is
            // keyed by log path.
            if (away != putAway.cend() && !(summary.updatedAt > *away && summary.processID))
                continue;
        }
        BarModel::Agent row;
        // The id is the session's UUID or else the log's path, the same path that `putAway` is
        // looked up by.
        row.id = record ? idText(record->id) : summary.file;
        // Claiming the session here makes a later log of the same session fall out at the check
        // above. A process is noted only for a row without a session.
        if (record)
            seen.insert(record->id);
        else if (summary.processID)
            out.processes.insert(row.id, *summary.processID);
        row.kind = AgentKinds::rawValue(summary.kind);
        if (record)
            row.title = title(*record, sources.alerts);
        else
            row.title = summary.title && !summary.title->isEmpty() ? *summary.title : kindName(summary.kind);
        row.project = project(record ? std::optional<QString>(record->workingDirectory) : summary.workingDirectory,
                              sources.workspace);
        if (record) {
            row.status = status(record->id, sources);
        } else if (!summary.activity) {
            // With no activity to read from the log, its age alone decides: 59 seconds is working,
            // 60 is idle.
            row.status = age < freshSeconds ? Status::working : Status::idle;
        } else {
            switch (summary.activity->kind) {
            case AgentActivity::Kind::needsYou: row.status = Status::asks; break;
            case AgentActivity::Kind::working: row.status = Status::working; break;
            // A finished turn fades by itself: 599 seconds after the log last moved it is done, at
            // 600 it is idle.
            case AgentActivity::Kind::yourTurn: row.status = age < doneSeconds ? Status::done : Status::idle; break;
            }
        }
        if (record) {
            row.session = record->id;
            row.endsProcess = sources.state && sources.state(record->id).runs();
        } else {
            // False unless the process is known and the callback is set and agrees, so by default
            // the row's button offers to put it away.
            row.endsProcess = summary.processID && sources.canQuit && sources.canQuit(*summary.processID);
        }
        row.file = QUrl::fromLocalFile(summary.file);
        out.agents.append(row);
    }
    return out;
}

// Adds up the tokens for each kind, drops kinds without any and names the three largest. Totals of
// 500, 900, 500 and 100 are listed as 900, 500, 500. `days` only goes into the text; the caller
// must pass conversations that cover that span.
std::optional<QString> usage(const QList<AgentConversationSummary> &conversations, int days)
{
    QList<std::pair<AgentKind, qint64>> totals;
    for (AgentKind kind : AgentKinds::allCases()) {
        qint64 total = 0;
        for (const AgentConversationSummary &summary : conversations)
            if (summary.kind == kind && summary.usage)
                total += summary.usage->total();
        if (total > 0)
            totals.append({kind, total});
    }
    if (totals.isEmpty())
        return std::nullopt;
    // The sort is stable, so kinds with equal totals keep the order of allCases() and the line
    // does not flicker between refreshes.
    std::stable_sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (qsizetype i = 0; i < totals.size() && i < 3; ++i)
        parts.append(AgentAdapters::adapter(totals[i].first).shortName() + u' ' + AgentUsage::compact(totals[i].second));
    return parts.join(QStringLiteral(" \u00B7 ")) + QStringLiteral(" tokens in ") + QString::number(days)
           + QStringLiteral(" days");
}

namespace PutAway {

QString key()
{
    return QStringLiteral("agents.putAway");
}

QHash<QString, QDateTime> read(const QSettings &defaults)
{
    QHash<QString, QDateTime> map;
    const QVariant stored = defaults.value(key());
    if (stored.typeId() != QMetaType::QVariantMap && stored.typeId() != QMetaType::QVariantHash)
        return map;
    const QVariantMap values = stored.toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int type = it.value().typeId();
        const bool number = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                            || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
        // One entry that is not a number voids the whole map, not just itself. A number stored as
        // text counts as misshapen too.
        if (!number)
            return {};
        const double seconds = it.value().toDouble();
        // Infinity and NaN have no whole-number value, so they must be caught before the rounding
        // below.
        if (!std::isfinite(seconds))
            return {};
        // Rounding, not truncating, restores the millisecond that put() divided into seconds: 1.5
        // becomes 1500, and a product just under a whole number does not lose one.
        map.insert(it.key(), QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), QTimeZone::utc()));
    }
    return map;
}

void put(QSettings &defaults, const QString &path, const QDateTime &now)
{
    QVariantMap values;
    const QHash<QString, QDateTime> map = read(defaults);
    // Entries that old can go: a log that has not moved since is by then past the age limit in
    // rows(). This also keeps the stored map from growing without end.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().secsTo(now) < keptSeconds)
            values.insert(it.key(), double(it.value().toMSecsSinceEpoch()) / 1000.0);
    // Inserted after the copy, so a path put away before gets the new moment.
    values.insert(path, double(now.toMSecsSinceEpoch()) / 1000.0);
    defaults.setValue(key(), values);
    defaults.sync();
}

} // namespace PutAway

} // namespace BarAgents
