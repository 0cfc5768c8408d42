#pragma once
// The decisions of one alert's page: its subtitle, how it lays out for the
// height it is given, the header's actions by status, the texts of its
// activity log, the rows section's subtitle, the details rows and what a
// typed note becomes.

#include "Alerts/WatchAlert.h"

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class QTimeZone;

namespace AlertPageRules {

// "<monitor> · detected <abbreviated date>, <short time>".
QString subtitle(const WatchAlert &alert, const QTimeZone &timeZone, const QLocale &locale = QLocale());

// Two columns from an inner height of 380 points; below it the compact view.
bool showsColumns(double innerHeight);
// The compact view shows the rows or items when 120 points remain under the
// 54-point summary strip and its 16-point gap.
bool compactShowsWhat(double innerHeight);
// The side column: 30 % of the width within 240...320.
double sideColumnWidth(double innerWidth);
// The agent dock's terminal gets the page height less 161 points.
double maxTerminalHeight(double outerHeight);

// The header's controls, in order: "Snooze" (the menu), "Unsnooze",
// "Acknowledge", "Resolve", "Reopen".
QStringList headerActions(const WatchAlert &alert);

struct ActivityLine {
    QString text;
    QString symbol;
    QString tint; // an island tint, or "secondary" ink
    bool operator==(const ActivityLine &) const = default;
};
ActivityLine activityLine(const WatchAlert::Activity &entry, const QString &watchName);

// The rows section's subtitle: "The first 3 of 12, as they read when it
// fired." when fewer rows were kept than entered.
QString rowsSubtitle(const WatchAlert &alert);
// "Copied 2 rows".
QString copiedText(qsizetype rows);
// The kept rows as the table shows and copies them: one column per field;
// rows that carry only a title (an item, not a query's row) as a "title"
// column, so a kept row is never an empty table.
ResultSet rowsTable(const QList<NewRow> &rows);

// The note to add: the typed text without spaces, tabs and line breaks at
// either end; none when nothing is left.
std::optional<QString> noteToAdd(const QString &typed);
// The add button is enabled once the text without spaces and tabs at either
// end is not empty.
bool canAddNote(const QString &typed);

struct DetailRow {
    QString label;
    QString value;
    bool link = false;      // the Monitor row opens the monitor
    bool secondary = false; // a deleted monitor's name
    QString glyph;          // the connector's provider mark, if any
    bool operator==(const DetailRow &) const = default;
};
struct MonitorFacts {
    std::optional<QString> connectionLabel;
    QString provider;
    QStringList tables;
};
QList<DetailRow> details(const WatchAlert &alert, const std::optional<MonitorFacts> &monitor);

// "Alert when: " and the rule's summary in lower case.
QString expectedNote(const WatchAlert &alert);
// The observed value is drawn in the tint of new things while the alert is
// new and not snoozed.
bool observedIsFresh(const WatchAlert &alert);

} // namespace AlertPageRules
