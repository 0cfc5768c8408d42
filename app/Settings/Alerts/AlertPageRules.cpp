/*
 * Turns one alert, with the sizes and monitor facts the caller passes in, into the texts, rows and
 * layout choices of its page. No function here keeps state between calls, so they can be called in
 * any order and as often as the page redraws. Status and snooze are read separately: together they
 * choose the header's actions and whether the observed value looks new.
 */
#include "Settings/Alerts/AlertPageRules.h"

#include "Support/LocalTimes.h"
#include <QtCore/QTimeZone>

#include <algorithm>

namespace AlertPageRules {

QString subtitle(const WatchAlert &alert, const QTimeZone &timeZone, const QLocale &locale)
{
    const QDateTime local = alert.detectedAt.toTimeZone(timeZone);
    return alert.watchName + QStringLiteral(" · detected ") + LocalTimes::dateAndTime(locale, local);
}

bool showsColumns(double innerHeight) { return innerHeight >= 380; }
// A height of 190 leaves exactly 120 and still shows the section; 189 does not.
bool compactShowsWhat(double innerHeight) { return innerHeight - 54 - 16 >= 120; }
// A width of 1000 gives 300; 600 would give 180 and is raised to 240; 1200 would give 360 and is
// cut to 320.
double sideColumnWidth(double innerWidth) { return std::clamp(innerWidth * 0.3, 240.0, 320.0); }
// The parts taken off add up to 161, so a page of 860 leaves 699; an outer height under 161 gives
// a negative number.
double maxTerminalHeight(double outerHeight) { return outerHeight - 12 - 24 - 16 - 54 - 55; }

QStringList headerActions(const WatchAlert &alert)
{
    // Returning early keeps "Unsnooze" away from an alert that was resolved while its snooze still
    // ran.
    if (alert.status == WatchAlert::Status::resolved)
        return {QStringLiteral("Reopen")};
    QStringList actions;
    // Snoozed is tested before the watch's id, so an alert of that one watch can still be
    // unsnoozed although it is never offered "Snooze".
    if (alert.isSnoozed())
        actions.append(QStringLiteral("Unsnooze"));
    else if (alert.watchID != u"quenlark.tour-demo")
        actions.append(QStringLiteral("Snooze"));
    if (alert.status == WatchAlert::Status::new_)
        actions.append(QStringLiteral("Acknowledge"));
    actions.append(QStringLiteral("Resolve"));
    return actions;
}

ActivityLine activityLine(const WatchAlert::Activity &entry, const QString &watchName)
{
    switch (entry.kind) {
    case WatchAlert::Activity::Kind::detected:
        return {QStringLiteral("Raised by ") + watchName, QStringLiteral("bell.fill"), QStringLiteral("fresh")};
    case WatchAlert::Activity::Kind::note:
        return {entry.note, QStringLiteral("text.bubble"), QStringLiteral("secondary")};
    case WatchAlert::Activity::Kind::status:
        switch (entry.status) {
        case WatchAlert::Status::new_:
            return {QStringLiteral("Reopened"), QStringLiteral("arrow.uturn.backward"), QStringLiteral("fresh")};
        case WatchAlert::Status::acknowledged:
            return {QStringLiteral("Marked acknowledged"), QStringLiteral("eye"), QStringLiteral("info")};
        case WatchAlert::Status::resolved:
            return {QStringLiteral("Marked resolved"), QStringLiteral("checkmark"), QStringLiteral("ok")};
        }
    }
    // Reached only when the kind or status matches none of the cases; the line then has three
    // empty strings.
    return {};
}

QString rowsSubtitle(const WatchAlert &alert)
{
    if (alert.rows.size() < alert.entered)
        return QStringLiteral("The first ") + QString::number(alert.rows.size()) + QStringLiteral(" of ") +
               QString::number(alert.entered) + QStringLiteral(", as they read when it fired.");
    return QStringLiteral("As they read when it fired.");
}

ResultSet rowsTable(const QList<NewRow> &rows)
{
    ResultSet table = ResultSet::fromRows(rows);
    // No columns although there are rows means the rows carried no fields. An empty list is
    // returned as it came, without the "title" column.
    if (!table.columns.isEmpty() || rows.isEmpty())
        return table;
    ResultSet titled;
    titled.columns = {ResultColumn(QStringLiteral("title"), QStringLiteral("text"))};
    // A row without a title shows its id, so the cell still says which row it is.
    for (const NewRow &row : rows)
        titled.rows.append(ResultRow{ResultCell(row.title.isEmpty() ? row.id : row.title)});
    return titled;
}

QString copiedText(qsizetype rows)
{
    return QStringLiteral("Copied ") + QString::number(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

std::optional<QString> noteToAdd(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool canAddNote(const QString &typed)
{
    // Line breaks count as text here but not in noteToAdd, so true does not promise that a note
    // comes out.
    for (QChar c : typed)
        if (c != u' ' && c != u'\t')
            return true;
    return false;
}

QList<DetailRow> details(const WatchAlert &alert, const std::optional<MonitorFacts> &monitor)
{
    QList<DetailRow> rows;
    if (monitor)
        rows.append({QStringLiteral("Monitor"), alert.watchName, true, false, {}});
    else
        rows.append({QStringLiteral("Monitor"), alert.watchName + QStringLiteral(" (deleted)"), false, true, {}});
    rows.append({QStringLiteral("Rule"), alert.ruleSummary(), false, false, {}});
    // The connector stored with the alert wins over the monitor's label. The glyph comes from the
    // monitor in either case, so a deleted monitor leaves it empty, and without a stored connector
    // there is no row.
    std::optional<QString> connector = alert.connector;
    if (!connector && monitor)
        connector = monitor->connectionLabel;
    if (connector)
        rows.append({QStringLiteral("Connector"), *connector, false, false, monitor ? monitor->provider : QString()});
    if (monitor && !monitor->tables.isEmpty())
        rows.append({monitor->tables.size() == 1 ? QStringLiteral("Table") : QStringLiteral("Tables"),
                     monitor->tables.join(u'\n'), false, false, {}});
    return rows;
}

QString expectedNote(const WatchAlert &alert)
{
    return QStringLiteral("Alert when: ") + alert.ruleSummary().toLower();
}

bool observedIsFresh(const WatchAlert &alert)
{
    return alert.status == WatchAlert::Status::new_ && !alert.isSnoozed();
}

} // namespace AlertPageRules
