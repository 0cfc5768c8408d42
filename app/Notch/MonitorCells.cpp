#include "Notch/MonitorCells.h"

#include "Inbox/NotchTexts.h"
#include "Notch/NotchCells.h"
#include "Shell/UntilText.h"

#include <QtCore/QSet>

#include <algorithm>

namespace MonitorCells {

namespace {

constexpr int ampleBand = 0;

QString countText(const WatchCenter::Item &item, qint64 count)
{
    return QString::number(count) + QStringLiteral(" matching ") + (count == 1 ? item.noun.one : item.noun.many);
}

bool hasCountdownColumn(const WatchCenter::Item &item)
{
    return item.kind && item.kind->countdownColumn.has_value();
}

// The second line: the connector and, unless the monitor counts down to
// timed rows, how often it runs.
QString plan(const WatchCenter::Item &item)
{
    QString text = item.connectionLabel.value_or(QStringLiteral("No connector"));
    if (hasCountdownColumn(item) || !item.schedule)
        return text;
    const Schedule &schedule = *item.schedule;
    const QString every = schedule.kind == Schedule::Kind::interval && !schedule.window
        ? QStringLiteral("every ") + WatchNotch::describe(schedule.seconds)
        : schedule.describe();
    return text + QStringLiteral(" · ") + every;
}

// A row's own words when it carries no item: each field's name and value.
QString fieldsText(const NewRow &row)
{
    QStringList parts;
    for (const NewRow::Field &field : row.fields)
        parts << field.name + QLatin1Char(' ') + field.value;
    return parts.join(QStringLiteral(" · "));
}

AgentSession rowSession(const QString &id, const WatchCenter::FoundRow &found)
{
    AgentSession session;
    session.id = id;
    session.name = found.row.title;
    session.detail = fieldsText(found.row);
    session.since = found.foundAt;
    return session;
}

} // namespace

NotchRow headline(const WatchCenter::Item &item, qint64 count, const QString &rows, const QDateTime &checked,
                  const std::optional<QDateTime> &due, const QDateTime &now, const QTimeZone &zone)
{
    std::optional<QDateTime> next, lastPassed;
    for (const QDateTime &date : item.countdown) {
        if (date > now && !next)
            next = date;
        if (date <= now)
            lastPassed = date;
    }
    const QDateTime start = next ? std::max(checked, lastPassed.value_or(checked)) : checked;
    const QDateTime end = next ? *next : due.value_or(now);
    const double period = std::max(1.0, double(start.msecsTo(end)) / 1000.0);

    // The rows here carry no timed item, so nothing is under way now and
    // the countdown's own date stands for the next one.
    NotchRow row;
    row.id = QStringLiteral("next-check");
    row.label = next ? QStringLiteral("Next ") + item.noun.one : QStringLiteral("Next check");
    if (next)
        row.detail = rows + QStringLiteral(" · in ") + NotchText::untilText(*next, now);
    else if (due)
        row.detail = rows + QStringLiteral(" · ")
            + (now.secsTo(*due) > 3600 ? QStringLiteral("next run ") + Schedule::relative(*due, now, zone)
                                       : WatchNotch::countdown(*due, now));
    else
        row.detail = rows + QStringLiteral(" · done, it ran once");
    row.usedFraction = std::clamp(double(start.msecsTo(now)) / 1000.0 / period, 0.0, 1.0);
    if (item.unacknowledged >= 1)
        row.usedText = QLatin1Char('+') + QString::number(item.unacknowledged);
    else if (next)
        row.usedText = WatchNotch::shortCountdown(*next, now);
    else
        row.usedText = QString::number(count);
    row.bandOverride = ampleBand;
    row.prefersUsedText = true;
    return row;
}

bool keepsSessionOrder(const WatchCenter::Item &item) { return hasCountdownColumn(item); }

NotchCell snapshot(const WatchCenter::Item &item, const QList<AgentKind> &agents,
                   const std::optional<QDateTime> &nextDue, const QDateTime &now, const QTimeZone &zone)
{
    NotchCell cell;
    cell.id = item.id;
    cell.displayName = item.name;
    cell.glyph = NotchCells::providerGlyph(item.provider);
    cell.keepsSessionOrder = keepsSessionOrder(item);
    for (AgentKind kind : agents)
        cell.agents << AgentKinds::rawValue(kind);
    cell.opensAgentCards = true;
    cell.plan = plan(item);

    QList<NotchRow> warnings;
    for (int i = 0; i < item.warnings.size(); ++i) {
        NotchRow warning;
        warning.id = QStringLiteral("warning-") + QString::number(i);
        warning.label = QStringLiteral("Warning");
        warning.detail = item.warnings.at(i);
        warnings << warning;
    }

    if (item.fileError || item.runError) {
        cell.statusMessage = item.fileError ? item.fileError : item.runError;
        if (!item.fileError && item.runErrorSettings)
            cell.action = NotchCardAction{QStringLiteral("Open Settings"), QUrl(*item.runErrorSettings), false};
        return cell;
    }
    if (item.matchCount && item.lastChecked && item.schedule) {
        const qint64 count = *item.matchCount;
        const std::optional<QDateTime> due = nextDue ? nextDue : item.schedule->nextRun(*item.lastChecked, zone);
        cell.windows << headline(item, count, countText(item, count), *item.lastChecked, due, now, zone);
        if (item.recentRows.isEmpty() && item.latestRows.isEmpty())
            for (int i = 0; i < item.context.size(); ++i) {
                NotchRow fact;
                fact.id = QStringLiteral("context-") + QString::number(i);
                fact.label = item.context.at(i).label;
                fact.detail = item.context.at(i).value;
                cell.windows << fact;
            }
        cell.windows << warnings;
        cell.headlineID = QStringLiteral("next-check");
        return cell;
    }
    if (nextDue && now.msecsTo(*nextDue) > 60000) {
        NotchRow first;
        first.id = QStringLiteral("next-check");
        first.label = QStringLiteral("First check");
        first.detail = now.msecsTo(*nextDue) <= 3600000
            ? WatchNotch::countdown(*nextDue, now)
            : QStringLiteral("next run ") + Schedule::relative(*nextDue, now, zone);
        cell.windows << first;
    }
    cell.windows << warnings;
    return cell;
}

QList<AgentSession> sessions(const WatchCenter::Item &item, const QDateTime &now)
{
    // A monitor of timed rows lists its agenda, built from its rows' items;
    // rows carry no item here, so its agenda is empty.
    if (hasCountdownColumn(item))
        return {};
    QList<AgentSession> result;
    QSet<QString> listed;
    const qint64 n = std::max<qint64>(0, item.unacknowledged);
    for (const WatchCenter::FoundRow &found : item.recentRows.mid(0, qsizetype(std::min<qint64>(n, item.recentRows.size())))) {
        AgentSession session = rowSession(QStringLiteral("new:") + found.row.id, found);
        session.state = AgentSession::State::waiting;
        session.label = QStringLiteral("new");
        result << session;
        listed.insert(found.row.id);
    }
    const qint64 k = n - qint64(result.size());
    if (k > 0) {
        AgentSession more;
        more.id = item.id + QStringLiteral(":unlisted");
        more.name = QString::number(k) + QStringLiteral(" more new ") + (k == 1 ? item.noun.one : item.noun.many);
        more.detail = QStringLiteral("Hold the ring to mark them seen");
        more.state = AgentSession::State::waiting;
        more.label = QStringLiteral("new");
        more.since = item.lastChecked.value_or(now);
        result << more;
    }
    for (const WatchCenter::FoundRow &found : item.latestRows) {
        if (listed.contains(found.row.id))
            continue;
        AgentSession session = rowSession(QStringLiteral("latest:") + found.row.id, found);
        session.state = AgentSession::State::idle;
        session.label = QString();
        result << session;
    }
    return result;
}

QList<AgentSession> moreSessions(const QList<WatchCenter::Item> &hidden, const QDateTime &now)
{
    QList<AgentSession> result;
    for (const WatchCenter::Item &item : hidden) {
        AgentSession session;
        session.id = item.id;
        session.name = item.name;
        session.since = item.lastChecked.value_or(now);
        session.state = AgentSession::State::idle;
        if (item.unacknowledged >= 1) {
            session.state = AgentSession::State::waiting;
            session.label = QLatin1Char('+') + QString::number(item.unacknowledged) + QStringLiteral(" new");
            session.detail = item.connectionLabel.value_or(QString());
        } else if (item.fileError || item.runError) {
            session.label = QStringLiteral("error");
            session.detail = item.fileError.value_or(item.runError.value_or(QString()));
        } else {
            session.detail = item.connectionLabel.value_or(QString());
            std::optional<QDateTime> next;
            for (const QDateTime &date : item.countdown)
                if (date > now) {
                    next = date;
                    break;
                }
            if (next)
                session.label = QStringLiteral("in ") + NotchText::untilText(*next, now);
            else if (!item.matchCount)
                session.label = QStringLiteral("waiting");
            else
                session.label = item.noun.count(*item.matchCount);
        }
        result << session;
    }
    return result;
}

} // namespace MonitorCells
