#pragma once
// What the alert list shows: the alerts that the filter and the search
// keep, their day groups, each row's second line and context menu, the
// filter bar's counts and the line shown when nothing is listed.

#include "Settings/Alerts/AlertFilter.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTimeZone;

namespace AlertListing {

// The search text without spaces and tabs at either end (line breaks
// stay), lower-cased.
QString query(const QString &search);

// The title, the monitor's name or a row's title holds the query, case
// ignored but accents kept. An empty query matches every alert.
bool matchesQuery(const WatchAlert &alert, const QString &query);

// The alerts the filter and the search keep, in the given order.
QList<WatchAlert> shown(const QList<WatchAlert> &alerts, AlertFilter filter, const QString &search);

// How many alerts each filter matches; the search does not narrow them.
qsizetype count(const QList<WatchAlert> &alerts, AlertFilter filter);

struct Day {
    QDate day;
    QString title;
    QList<WatchAlert> alerts;
};

// Consecutive alerts of the same calendar day form one group; titled
// "Today", "Yesterday" or the weekday, month and day in the locale.
QList<Day> days(const QList<WatchAlert> &shown, const QDate &today, const QTimeZone &timeZone,
                const QLocale &locale = QLocale());
// "1 alert", "12 alerts".
QString dayCount(qsizetype count);

// The second line of a row: the first row's title and "+N more", or the
// monitor's first table, then the snooze label, joined by " · ".
std::optional<QString> place(const WatchAlert &alert, const std::optional<QStringList> &monitorTables,
                             const std::optional<QString> &snoozeLabel);

// The line shown when no alert is listed.
QString nothingShown(const QString &search, AlertFilter filter);

// One entry of a row's context menu: "Open", "-" (a separator),
// "Acknowledge", "Resolve", "Reopen", "Unsnooze", "Snooze" (a submenu of
// the snooze lengths), "Open Monitor".
struct MenuEntry {
    QString action;
    bool enabled = true;
    bool operator==(const MenuEntry &) const = default;
};
QList<MenuEntry> menu(const WatchAlert &alert, bool snoozeOffered, bool monitorLoaded);

// Snoozing is offered unless the alert is resolved or is the tour's demo.
bool snoozeOffered(const WatchAlert &alert);

} // namespace AlertListing
