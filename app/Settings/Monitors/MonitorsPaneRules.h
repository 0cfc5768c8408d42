#pragma once
// The decisions of the Monitors pane that need no window: how a folder path
// is shortened, which connector a new draft names, which monitors the list
// shows for a filter and a search, what a row's state and place line read,
// and the clock texts and rows filter of a monitor's page.

#include "Connectors/Connectors.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace MonitorsPaneRules {

// A path with the home folder written as "~", compared by whole path
// components: "/home/ann" is not a parent of "/home/anna/watches".
QString displayPath(const QString &path, const QString &home);

// The connector a new draft names: none when a healthy default exists (the
// monitor runs on it), else the first healthy one, else none.
std::optional<QString> usableConnector(const QList<Connector> &connectors);

// The title of the delete confirmation: Delete “name”?
QString deleteTitle(const QString &name);

// What one row says about its monitor.
struct RowState {
    QString text;  // "Paused", "Error", "+3 new", "Checking", "Waiting", "OK", "Paused (asleep)"
    QString color; // a tint name: "muted", "error", "fresh", "info", "ok"
    QString line;  // the sparkline's colour: "secondary" (ink) or a tint name
    bool operator==(const RowState &) const = default;
};
RowState rowState(const WatchCenter::Item &item, bool held);
// The ring's colour: a tint name, "accent", or "" for the track alone.
QString ringColor(const WatchCenter::Item &item);
// The line under the name: tables, connector, last check, next run.
QString placeLine(const WatchCenter::Item &item, const std::optional<QDateTime> &nextDue, const QDateTime &now,
                  const QTimeZone &zone, const QLocale &locale = QLocale());
// An error text on one line: line breaks become single spaces.
QString oneLine(const QString &text);
// The kind a monitor file names in its header ("-- kind: postgres.custom-sql"),
// read line by line so that a file the parser refuses still tells it; empty
// when it names none.
QString namedKind(const QString &fileText);

// The list's filter tiles.
enum class MonitorFilter { all, unseen, failing };
QString filterRawValue(MonitorFilter filter);
std::optional<MonitorFilter> filterFromRawValue(const QString &raw);
bool passes(const WatchCenter::Item &item, MonitorFilter filter);

// The list's search index, rebuilt only when the watch center publishes new
// items: lower-cased search fields per monitor, so a filter or a keystroke
// walks plain text.
class MonitorIndex {
public:
    void rebuild(const QList<WatchCenter::Item> &items);
    // Positions in the items, in their order, that pass the filter and
    // the search (trimmed, lower-cased, a substring of a name, connector
    // label, database or table).
    QList<int> shown(MonitorFilter filter, const QString &search) const;
    qsizetype count(MonitorFilter filter) const;
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QStringList fields;
        bool unseen = false;
        bool failing = false;
    };
    QList<Entry> m_entries;
    qsizetype m_unseen = 0;
    qsizetype m_failing = 0;
};

// The monitor page's clock texts.
QString duration(double seconds);
QString since(const std::optional<QDateTime> &date, const QDateTime &now);
QString until(const std::optional<QDateTime> &date, const QDateTime &now, const QTimeZone &zone);

// The monitor page's rows filter: rows with a cell whose display text
// holds the trimmed, lower-cased needle.
ResultSet filterRows(const ResultSet &result, const QString &text, const QTimeZone &zone);

// The same filter over rows read once: each row's cells are shown and
// lower-cased when the rows load, so a keystroke only searches the texts.
class RowsFilter {
public:
    void load(const ResultSet &result, const QTimeZone &zone);
    const ResultSet &loaded() const { return m_result; }
    ResultSet filter(const QString &text) const;

private:
    ResultSet m_result;
    QTimeZone m_zone;
    // One text per row: its cells' lower-cased display texts, each ended by
    // U+0000, which no typed needle holds.
    QStringList m_texts;
    // The last needle and the rows it kept: typing on narrows within them.
    mutable QString m_lastNeedle;
    mutable QList<qsizetype> m_lastKept;
};

} // namespace MonitorsPaneRules
