#pragma once
// A monitor as an island cell: its ring window (how far it is to the next
// check, or to the next timed row it counts down to), its second line and
// its card's rows (the new rows, those not listed, the latest ones); and the
// rows of the "more" cell's card. Pure: they read only their arguments.

#include "Agents/ActivitySummary.h"
#include "Connectors/Items.h"
#include "Notch/NotchCell.h"
#include "WatchCenter/WatchCenter.h"

#include <functional>

namespace MonitorCells {

// The item a found row stands for, when its monitor's connector describes
// one; absent for rows of a plain query (and when none is given).
using Details = std::function<std::optional<ItemDetail>(const WatchCenter::Item &, const NewRow &)>;

// The ring window of a checked monitor; `rows` is the count text
// ("3 matching rows").
NotchRow headline(const WatchCenter::Item &item, qint64 count, const QString &rows, const QDateTime &checked,
                  const std::optional<QDateTime> &due, const QDateTime &now, const QTimeZone &zone,
                  const Details &details = {});

// A monitor's cell; its link is the agenda's join link of its timed rows.
NotchCell snapshot(const WatchCenter::Item &item, const QList<AgentKind> &agents,
                   const std::optional<QDateTime> &nextDue, const QDateTime &now, const QTimeZone &zone,
                   const Details &details = {});

// Sessions that a monitor of timed rows keeps in their given order.
bool keepsSessionOrder(const WatchCenter::Item &item);

// The card's rows of a monitor, before the work in progress marks them.
// A row with an item reads as the item (its title, its byline or its
// glance); a monitor that counts down to timed rows lists its agenda.
QList<AgentSession> sessions(const WatchCenter::Item &item, const QDateTime &now, const Details &details = {},
                             const QTimeZone &zone = QTimeZone::systemTimeZone());
// The agenda rows of a monitor of timed rows: one per timed latest row, in
// progress first, then by start.
QList<AgentSession> agenda(const WatchCenter::Item &item, const QDateTime &now, const Details &details,
                           const QTimeZone &zone);

// One row per monitor folded into the "more" cell.
QList<AgentSession> moreSessions(const QList<WatchCenter::Item> &hidden, const QDateTime &now);

} // namespace MonitorCells
