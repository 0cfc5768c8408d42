/*
 * Carries a monitor's query text to its rows: the text becomes a CalendarQuery, which is then
 * settled into plain Settings for one kind of monitor. Events are narrowed by that query and a
 * time window before they become an Answer. Of the two answers, only the one for changes takes an
 * earlier snapshot to compare with.
 */
#pragma once
// The query of the calendar monitors ("lead:5m horizon:12h -allday -declined"),
// what it means for each of the two kinds, and the rows a check answers with.

#include "Calendar/CalendarEvent.h"
#include "Calendar/CalendarSources.h"
#include "Connectors/Rows.h"

#include <QtCore/QSet>

struct CalendarQuery {
    enum class LeaveOut { allDay, declined, free, tentative, noLink, solo };

    // An empty optional is not the same as the default: under the defaulted ==, a query without a
    // lead and one with a lead of 5 are unequal.
    std::optional<qint64> lead;
    std::optional<qint64> horizonHours;
    QStringList calendars;
    QSet<LeaveOut> leaveOut;
    bool pendingOnly = false;

    bool operator==(const CalendarQuery &) const = default;

    static constexpr qint64 defaultLead = 5;
    static const QList<LeaveOut> &allLeaveOuts();
    static QString flag(LeaveOut leaveOut);  // "-allday"
    static QString label(LeaveOut leaveOut); // "all-day"

    // Throws CalendarError::invalid.
    static CalendarQuery parse(const QString &text);
    static std::optional<CalendarQuery> read(const QString &text);
    QString query() const;
};

enum class CalendarMonitor { meetings, changes };

namespace CalendarMonitors {
std::optional<CalendarMonitor> fromKind(const QString &kind);
QString kind(CalendarMonitor monitor);

struct Settings {
    CalendarQuery query;
    // Repeats the value of CalendarQuery::defaultLead, so the two have to change together.
    qint64 lead = 5;
    qint64 horizonHours = 12;
};
// Throws CalendarError::invalid.
Settings settings(CalendarMonitor monitor, const QString &text);
} // namespace CalendarMonitors

namespace CalendarRows {
struct Answer {
    ResultSet result;
    std::optional<QDateTime> nextChange;
};

const QList<ResultColumn> &columns();
QList<CalendarEvent> listed(QList<CalendarEvent> events, CalendarMonitor monitor, const CalendarQuery &query,
                            const QDateTime &now, const QDateTime &until);
Answer meetings(const QList<CalendarEvent> &listed, qint64 lead, const QDateTime &now);
// previous is empty when CalendarChanges holds no snapshot for the monitor yet, as at its first
// check.
Answer changes(const QList<CalendarEvent> &listed, const std::optional<CalendarChanges::Snapshot> &previous,
               const QDateTime &now, const QDateTime &until);
ResultRow row(const CalendarEvent &event, const std::optional<QString> &phase, bool alert,
              const std::optional<QString> &change, const std::optional<QDateTime> &wasStart);
ResultSet result(const QList<ResultRow> &rows);
} // namespace CalendarRows

// QSet needs a hash for its elements, and a scoped enum does not turn into an int without the
// cast.
inline size_t qHash(CalendarQuery::LeaveOut value, size_t seed = 0) noexcept
{
    return ::qHash(int(value), seed);
}
