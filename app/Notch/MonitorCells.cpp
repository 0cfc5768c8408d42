/*
 * Turns watch center items into what the island shows: snapshot() makes a monitor's cell,
 * sessions() the lines that go with it, and moreSessions() one line for each monitor passed as
 * hidden. The functions keep no state; the caller passes in the time and, where needed, the zone
 * and the details function that may turn a found row into an item with a title and perhaps times.
 * Monitors with a countdown column take a path of their own: their plan leaves out the schedule
 * and their lines come from agenda(). For the others, new rows come first, then the latest ones.
 */
#include "Notch/MonitorCells.h"

#include "Agents/AgentCardWiring.h"
#include "Inbox/NotchTexts.h"
#include "Notch/NotchAgenda.h"
#include "Notch/NotchCells.h"
#include "Shell/UntilText.h"

#include <QtCore/QSet>

#include <algorithm>

namespace MonitorCells {

namespace {

// The band a headline row is given however full its bar is.
constexpr int ampleBand = 0;

// Only a count of exactly 1 takes the singular noun; 0 and 3 both take the plural.
QString countText(const WatchCenter::Item &item, qint64 count)
{
    return QString::number(count) + QStringLiteral(" matching ") + (count == 1 ? item.noun.one : item.noun.many);
}

// This one test decides three things together: the plan text, whether the cell keeps the order of
// its sessions, and whether sessions() returns an agenda.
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
    // A plain interval gets the short "every ..." form. One limited to a window goes through the
    // schedule's own description, as the short form would leave the window out.
    const QString every = schedule.kind == Schedule::Kind::interval && !schedule.window
        ? QStringLiteral("every ") + WatchNotch::describe(schedule.seconds)
        : schedule.describe();
    return text + QStringLiteral(" · ") + every;
}

// A row's own words when it carries no item: each field's name and value,
// but for the field its title comes from, which the row already shows.
QString fieldsText(const NewRow &row)
{
    QStringList parts;
    // The comparison is by value, not by field name: with the title "web1" and the fields
    // host=web1 and load=3, the text is "load 3".
    for (const NewRow::Field &field : row.fields)
        if (field.value != row.title)
            parts << field.name + QLatin1Char(' ') + field.value;
    return parts.join(QStringLiteral(" · "));
}

std::optional<ItemDetail> detailOf(const Details &details, const WatchCenter::Item &item, const NewRow &row)
{
    // The details function may be unset, and calling an empty std::function throws; a row then
    // simply has no item.
    return details ? details(item, row) : std::nullopt;
}

// A row reads as its item when it has one: the item's title, and its byline
// (or, for a timed item, its glance); else as its own title and fields.
AgentSession rowSession(const QString &id, const WatchCenter::FoundRow &found, const std::optional<ItemDetail> &detail,
                        const WatchCenter::Item &item)
{
    // State and label are left to the caller, which knows whether the row is new or merely among
    // the latest.
    AgentSession session;
    session.id = id;
    session.since = found.foundAt;
    if (!detail) {
        session.name = found.row.title;
        session.detail = fieldsText(found.row);
        return session;
    }
    session.name = detail->title;
    session.detail = detail->when ? detail->glance.join(QStringLiteral(" · ")) : detail->byline();
    session.link = AgentCardLinks::link(detail, item.openTitle);
    return session;
}

// The latest rows' items, paired with their row ids, in row order.
QList<std::pair<QString, ItemDetail>> latestItems(const WatchCenter::Item &item, const Details &details)
{
    // Rows without an item are skipped, and an id that occurs twice stays twice, so callers that
    // look items up by id must choose one.
    QList<std::pair<QString, ItemDetail>> items;
    if (!details)
        return items;
    for (const WatchCenter::FoundRow &found : item.latestRows)
        if (const auto detail = details(item, found.row))
            items.append({found.row.id, *detail});
    return items;
}

} // namespace

// Makes the cell's main row in one of four forms, tried in this order: an item under way, the next
// countdown date, the next run, and a monitor with no run left. The bar shows how much of the wait
// has passed, and is full while an item is under way.
NotchRow headline(const WatchCenter::Item &item, qint64 count, const QString &rows, const QDateTime &checked,
                  const std::optional<QDateTime> &due, const QDateTime &now, const QTimeZone &zone,
                  const Details &details)
{
    std::optional<QDateTime> next, lastPassed;
    // The first future date and the last passed one are taken in list order, so the dates must be
    // in ascending order for these to be the nearest on either side of now.
    for (const QDateTime &date : item.countdown) {
        if (date > now && !next)
            next = date;
        if (date <= now)
            lastPassed = date;
    }
    // The wait starts at the last check or the last passed date, whichever is later. Checked at
    // 10:00, with dates at 10:05 and 10:25, the wait runs from 10:05 for 1200 seconds; at 10:10,
    // 300 of them have passed and the bar stands at 0.25.
    const QDateTime start = next ? std::max(checked, lastPassed.value_or(checked)) : checked;
    // With neither a next date nor a due run, the wait ends now, so a check a second or more ago
    // gives a full bar.
    const QDateTime end = next ? *next : due.value_or(now);
    // At least one second, so the division for the bar never has zero or a negative period below
    // it.
    const double period = std::max(1.0, double(start.msecsTo(end)) / 1000.0);

    // The timed items of the latest rows: the one under way now (the one
    // that started last), and the one starting at the next countdown date.
    std::optional<ItemDetail> current, upcoming;
    for (const auto &[id, detail] : latestItems(item, details)) {
        if (!detail.when)
            continue;
        // Both ends count as under way. With items at 9:00 to 10:00 and 9:30 to 9:45, the second
        // is chosen at 9:40; of two with the same start the earlier row stays.
        if (detail.when->start <= now && now <= detail.when->end && (!current || detail.when->start > current->when->start))
            current = detail;
        // The start must equal the countdown date exactly; when no item matches, the detail falls
        // back on the count of rows.
        if (next && !upcoming && detail.when->start == *next)
            upcoming = detail;
    }

    NotchRow row;
    row.id = QStringLiteral("next-check");
    row.label = next || current ? QStringLiteral("Next ") + item.noun.one : QStringLiteral("Next check");
    // An item under way takes the detail even when a next date exists. For a due run, more than
    // 3600 seconds away reads as "next run ...", while exactly an hour or less counts down.
    if (current)
        row.detail = current->title + QStringLiteral(" · ends in ") + NotchText::untilText(current->when->end, now);
    else if (next)
        row.detail = (upcoming ? upcoming->title : rows) + QStringLiteral(" · in ") + NotchText::untilText(*next, now);
    else if (due)
        row.detail = rows + QStringLiteral(" · ")
            + (now.secsTo(*due) > 3600 ? QStringLiteral("next run ") + Schedule::relative(*due, now, zone)
                                       : WatchNotch::countdown(*due, now));
    else
        row.detail = rows + QStringLiteral(" · done, it ran once");
    // The clamp keeps an overdue run at a full bar, and a start later than now at an empty one.
    row.usedFraction = current ? 1.0 : std::clamp(double(start.msecsTo(now)) / 1000.0 / period, 0.0, 1.0);
    // Unacknowledged rows win over the times, so a monitor with 2 new rows shows "+2" even while
    // an item is under way. The plain count is left for monitors with no current item and no next
    // date.
    if (item.unacknowledged >= 1)
        row.usedText = QLatin1Char('+') + QString::number(item.unacknowledged);
    else if (current)
        row.usedText = QStringLiteral("now");
    else if (next)
        row.usedText = WatchNotch::shortCountdown(*next, now);
    else
        row.usedText = QString::number(count);
    row.bandOverride = ampleBand;
    row.prefersUsedText = true;
    return row;
}

bool keepsSessionOrder(const WatchCenter::Item &item) { return hasCountdownColumn(item); }

// Fills the cell along one of three paths: an error gives just a message, a finished check gives
// the headline with its facts, warnings and action, and otherwise there is at most a first-check
// row with the warnings. The identity, agents and plan are set before the paths part, so all three
// have them.
NotchCell snapshot(const WatchCenter::Item &item, const QList<AgentKind> &agents,
                   const std::optional<QDateTime> &nextDue, const QDateTime &now, const QTimeZone &zone,
                   const Details &details)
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

    // A file error hides a run error, and the settings link goes only with the run error it
    // belongs to. Returning here leaves out the rows and warnings.
    if (item.fileError || item.runError) {
        cell.statusMessage = item.fileError ? item.fileError : item.runError;
        if (!item.fileError && item.runErrorSettings)
            cell.action = NotchCardAction{QStringLiteral("Open Settings"), QUrl(*item.runErrorSettings), false};
        return cell;
    }
    if (item.matchCount && item.lastChecked && item.schedule) {
        const qint64 count = *item.matchCount;
        // The caller's due time wins; otherwise it is worked out from the last check. If that
        // gives no date either, headline() may report the monitor as done.
        const std::optional<QDateTime> due = nextDue ? nextDue : item.schedule->nextRun(*item.lastChecked, zone);
        cell.windows << headline(item, count, countText(item, count), *item.lastChecked, due, now, zone, details);
        // The context facts stand in for rows, so they appear only when there are neither recent
        // nor latest ones.
        if (item.recentRows.isEmpty() && item.latestRows.isEmpty())
            for (int i = 0; i < item.context.size(); ++i) {
                NotchRow fact;
                fact.id = QStringLiteral("context-") + QString::number(i);
                fact.label = item.context.at(i).label;
                fact.detail = item.context.at(i).value;
                cell.windows << fact;
            }
        cell.windows << warnings;
        // Must stay the same as the id headline() gives its row, as the cell finds its headline by
        // it.
        cell.headlineID = QStringLiteral("next-check");
        // The link of the item under way or about to start (a meeting's
        // join link) is the cell's action.
        QList<ItemDetail> timed;
        for (const auto &pair : latestItems(item, details))
            timed << pair.second;
        if (const auto join = NotchAgenda::action(timed, now))
            cell.action = NotchCardAction{join->title, join->url, join->acknowledges};
        return cell;
    }
    // Reached when the count, the last check or the schedule is missing. A first check 60 seconds
    // away or less gets no row; at 90 seconds it counts down, and at 61 minutes it reads "next run
    // ...".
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

// Lists the latest rows that carry an item, in the order NotchAgenda gives its lines; rows without
// an item do not appear.
QList<AgentSession> agenda(const WatchCenter::Item &item, const QDateTime &now, const Details &details,
                           const QTimeZone &zone)
{
    QList<std::pair<QString, ItemDetail>> pairs;
    QHash<QString, ItemDetail> byId; // the first row's item of an id
    for (const auto &pair : latestItems(item, details)) {
        pairs << pair;
        if (!byId.contains(pair.first))
            byId.insert(pair.first, pair.second);
    }
    QList<AgentSession> result;
    for (const NotchAgenda::Line &line : NotchAgenda::lines(pairs, now, zone)) {
        AgentSession session;
        // The same prefix as in sessions(), which keeps a latest row's id apart from the "new:" id
        // of the same row.
        session.id = QStringLiteral("latest:") + line.id;
        session.name = line.title;
        session.detail = line.detail;
        session.state = line.phase == NotchAgenda::Phase::now    ? AgentSession::State::busy
                      : line.phase == NotchAgenda::Phase::soon ? AgentSession::State::waiting
                                                               : AgentSession::State::idle;
        session.since = now;
        session.label = line.label;
        session.trailingDetail = line.aside.value_or(QString());
        // An agenda line carries no link of its own here, so the item is found again by its id.
        if (const auto it = byId.constFind(line.id); it != byId.cend())
            session.link = AgentCardLinks::link(*it, item.openTitle);
        result << session;
    }
    return result;
}

// Lists the unacknowledged rows first, then one line for those that have no row to show, then the
// latest rows not listed yet.
QList<AgentSession> sessions(const WatchCenter::Item &item, const QDateTime &now, const Details &details,
                             const QTimeZone &zone)
{
    // A monitor of timed rows (meetings, shifts) lists its agenda.
    if (hasCountdownColumn(item))
        return agenda(item, now, details, zone);
    QList<AgentSession> result;
    QSet<QString> listed;
    // A negative count is taken as zero, since mid() with a negative length would return the whole
    // list.
    const qint64 n = std::max<qint64>(0, item.unacknowledged);
    // The new rows are taken from the front of recentRows. With 5 unacknowledged and 3 recent
    // rows, all 3 are listed and the line below says "2 more new ...".
    for (const WatchCenter::FoundRow &found : item.recentRows.mid(0, qsizetype(std::min<qint64>(n, item.recentRows.size())))) {
        const auto detail = detailOf(details, item, found.row);
        AgentSession session = rowSession(QStringLiteral("new:") + found.row.id, found, detail, item);
        session.state = AgentSession::State::waiting;
        // A timed item with a state of its own shows that instead of "new".
        session.label = detail && detail->when && detail->state ? *detail->state : QStringLiteral("new");
        result << session;
        // Remembered so that a row both recent and latest appears once, as new.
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
    // The latest rows with a timed item read as agenda lines (when, where,
    // whether it overlaps another).
    QList<std::pair<QString, ItemDetail>> pairs;
    // Rows without an item are stored too, as an empty optional, so a repeated id is skipped and
    // its details are not asked for again in this loop.
    QHash<QString, std::optional<ItemDetail>> detailsOf;
    for (const WatchCenter::FoundRow &found : item.latestRows) {
        if (listed.contains(found.row.id) || detailsOf.contains(found.row.id))
            continue;
        const auto detail = detailOf(details, item, found.row);
        detailsOf.insert(found.row.id, detail);
        if (detail)
            pairs.append({found.row.id, *detail});
    }
    QHash<QString, NotchAgenda::Line> lines;
    // The agenda sees all the items at once, as an overlap can only be found by comparing them;
    // the first line of an id is kept.
    for (const NotchAgenda::Line &line : NotchAgenda::lines(pairs, now, zone))
        if (!lines.contains(line.id))
            lines.insert(line.id, line);
    for (const WatchCenter::FoundRow &found : item.latestRows) {
        if (listed.contains(found.row.id))
            continue;
        const std::optional<ItemDetail> detail = detailsOf.value(found.row.id);
        AgentSession session = rowSession(QStringLiteral("latest:") + found.row.id, found, detail, item);
        session.state = AgentSession::State::idle;
        // The line replaces the texts that rowSession() set, while the link and the time the row
        // was found stay. Walking latestRows rather than the lines keeps the rows' own order.
        if (const auto line = lines.constFind(found.row.id); line != lines.cend()) {
            session.name = line->title;
            session.detail = line->detail;
            session.label = line->label;
            session.trailingDetail = line->aside.value_or(QString());
        } else {
            session.label = QString();
        }
        result << session;
    }
    return result;
}

// Sums up each monitor in one line by the first thing that applies: new rows, an error, the next
// countdown date, no count yet, or the count. A monitor with 2 new rows and an error therefore
// reads "+2 new".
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
            // As in snapshot(), the file error comes before the run error.
            session.detail = item.fileError.value_or(item.runError.value_or(QString()));
        } else {
            session.detail = item.connectionLabel.value_or(QString());
            std::optional<QDateTime> next;
            for (const QDateTime &date : item.countdown)
                if (date > now) {
                    // The first future date ends the search, so this too relies on the dates being
                    // in ascending order.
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
