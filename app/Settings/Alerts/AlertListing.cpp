/*
 * Holds the rules for what the alert list shows, as functions of their arguments without stored
 * state. The list model first narrows the alerts with shown(), then hands the result to days(),
 * and asks place() and menu() for each row. Order is kept from input to output, and the day
 * grouping depends on it.
 */
#include "Settings/Alerts/AlertListing.h"

#include <QtCore/QTimeZone>

namespace AlertListing {

namespace {

// The tour's demonstration monitor: never stored, never snoozed.
const QString tourDemoID = QStringLiteral("quenlark.tour-demo");

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QString query(const QString &search)
{
    qsizetype start = 0;
    qsizetype end = search.size();
    // The bounds check comes first in both loops, so an empty or all-blank search ends with start
    // equal to end and gives an empty query.
    while (start < end && isBlank(search.at(start)))
        ++start;
    while (end > start && isBlank(search.at(end - 1)))
        --end;
    return search.mid(start, end - start).toLower();
}

bool matchesQuery(const WatchAlert &alert, const QString &query)
{
    // The query must already be lower-cased, as query() returns it: the alert's texts are lowered
    // here but the query is not, so "Sales" would match nothing.
    if (query.isEmpty())
        return true;
    if (alert.title().toLower().contains(query) || alert.watchName.toLower().contains(query))
        return true;
    for (const NewRow &row : alert.rows)
        if (row.title.toLower().contains(query))
            return true;
    return false;
}

QList<WatchAlert> shown(const QList<WatchAlert> &alerts, AlertFilter filter, const QString &search)
{
    // Normalised once, before the loop, because it is the same for all alerts.
    const QString wanted = query(search);
    QList<WatchAlert> kept;
    for (const WatchAlert &alert : alerts)
        if (AlertFilters::matches(filter, alert) && matchesQuery(alert, wanted))
            kept.append(alert);
    return kept;
}

qsizetype count(const QList<WatchAlert> &alerts, AlertFilter filter)
{
    return std::count_if(alerts.cbegin(), alerts.cend(),
                         [filter](const WatchAlert &alert) { return AlertFilters::matches(filter, alert); });
}

QList<Day> days(const QList<WatchAlert> &shown, const QDate &today, const QTimeZone &timeZone, const QLocale &locale)
{
    QList<Day> groups;
    for (const WatchAlert &alert : shown) {
        // The day depends on the zone: an alert detected at 23:30 UTC belongs to the next day at
        // UTC+2, where it is 01:30.
        const QDate day = alert.detectedAt.toTimeZone(timeZone).date();
        // Only the last group is compared, so alerts must arrive ordered by time; a day that is
        // interrupted by another one would get a second group.
        if (!groups.isEmpty() && groups.last().day == day) {
            groups.last().alerts.append(alert);
            continue;
        }
        QString title;
        if (day == today)
            title = QStringLiteral("Today");
        else if (day == today.addDays(-1))
            title = QStringLiteral("Yesterday");
        else
            title = locale.toString(day, QStringLiteral("dddd, MMMM d"));
        groups.append({day, title, {alert}});
    }
    return groups;
}

QString dayCount(qsizetype count)
{
    // Only 1 takes the singular, so 0 gives "0 alerts".
    return count == 1 ? QStringLiteral("1 alert") : QString::number(count) + QStringLiteral(" alerts");
}

std::optional<QString> place(const WatchAlert &alert, const std::optional<QStringList> &monitorTables,
                             const std::optional<QString> &snoozeLabel)
{
    QStringList parts;
    if (!alert.rows.isEmpty()) {
        QString first = alert.rows.first().title;
        // The first row is already named, so four rows with the first titled "orders" give "orders
        // +3 more".
        if (alert.rows.size() > 1)
            first += QStringLiteral(" +") + QString::number(alert.rows.size() - 1) + QStringLiteral(" more");
        parts.append(first);
    } else if (monitorTables && !monitorTables->isEmpty()) {
        parts.append(monitorTables->first());
    }
    if (snoozeLabel)
        parts.append(*snoozeLabel);
    // Without rows, a monitor table or a snooze label there is no second line, which callers can
    // tell from an empty text.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString nothingShown(const QString &search, AlertFilter filter)
{
    if (!search.isEmpty())
        return QStringLiteral("No alerts match “") + search + QStringLiteral("”.");
    return QStringLiteral("No ") + AlertFilters::title(filter).toLower() + QStringLiteral(" alerts.");
}

bool snoozeOffered(const WatchAlert &alert)
{
    return alert.status != WatchAlert::Status::resolved && alert.watchID != tourDemoID;
}

QList<MenuEntry> menu(const WatchAlert &alert, bool snoozeOffered, bool monitorLoaded)
{
    QList<MenuEntry> entries{{QStringLiteral("Open")}, {QStringLiteral("-")}};
    if (alert.status == WatchAlert::Status::new_)
        entries.append({QStringLiteral("Acknowledge")});
    if (alert.status != WatchAlert::Status::resolved)
        entries.append({QStringLiteral("Resolve")});
    else
        entries.append({QStringLiteral("Reopen")});
    // Unsnooze does not depend on snoozeOffered, so a snooze can be ended even where a new one is
    // not offered.
    if (alert.isSnoozed())
        entries.append({QStringLiteral("Unsnooze")});
    else if (snoozeOffered)
        entries.append({QStringLiteral("Snooze")});
    entries.append({QStringLiteral("-")});
    // The entry stays in the menu when the monitor is not loaded, but disabled. A new, unsnoozed
    // alert that may be snoozed gives Open, Acknowledge, Resolve, Snooze and Open Monitor, with
    // separators after the first and before the last.
    entries.append({QStringLiteral("Open Monitor"), monitorLoaded});
    return entries;
}

} // namespace AlertListing
