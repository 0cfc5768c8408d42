/*
 * Turns calendar filter text into checked settings, and calendar events into the rows and alerts
 * of two monitor kinds, one for upcoming meetings and one for changes. Text goes through parse()
 * and then settings(), which adds the defaults and limits of the kind; bad text ends in a thrown
 * CalendarError. Events go through listed(), which removes duplicates, filters and sorts them, and
 * its result goes to meetings() or changes(). Both build their rows with row() and cap them in
 * result(). The time of day comes in as a parameter, so use the same now for listing and for
 * building rows.
 */
#include "Calendar/CalendarQuery.h"

#include "Calendar/JoinLink.h"
#include "Connectors/KeyValueFilters.h"

#include <algorithm>

namespace {

// Checks each character before converting, because toLongLong alone would also accept surrounding
// spaces. One leading sign is allowed, so "-5" parses and callers must check the range. A number
// too large for 64 bits gives nullopt.
std::optional<qint64> calendarQueryDecimal(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Catches empty text as well as a lone sign.
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Drops one trailing "m" in either case, so "15m" and "15" both give 15. Other units fail: "2h"
// keeps its "h", which is not a digit.
std::optional<qint64> minutes(const QString &value)
{
    QString text = value.toLower();
    if (text.endsWith(u'm'))
        text.chop(1);
    return calendarQueryDecimal(text);
}

// Unlike minutes(), this requires a unit: "12h" gives 12 and "7d" gives 168, while a bare "12"
// gives nullopt because its last character is read as the unit.
std::optional<qint64> hours(const QString &value)
{
    const QString text = value.toLower();
    if (text.size() < 2)
        return std::nullopt;
    const std::optional<qint64> number = calendarQueryDecimal(text.left(text.size() - 1));
    if (!number)
        return std::nullopt;
    if (text.back() == u'h')
        return number;
    qint64 product = 0;
    // The builtin returns true on overflow, so a huge day count is refused instead of wrapping to
    // a small or negative span.
    if (text.back() == u'd' && !__builtin_mul_overflow(*number, qint64(24), &product))
        return product;
    return std::nullopt;
}

// query() separates its words with spaces, so a space left inside a calendar id would split it in
// two.
QString withoutSpaces(const QString &text)
{
    QString result;
    for (QChar c : text) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

} // namespace

// The order here is also the order in which query() writes the flags, which keeps its text stable
// whatever order the set iterates in.
const QList<CalendarQuery::LeaveOut> &CalendarQuery::allLeaveOuts()
{
    static const QList<LeaveOut> all = {LeaveOut::allDay, LeaveOut::declined, LeaveOut::free,
                                        LeaveOut::tentative, LeaveOut::noLink, LeaveOut::solo};
    return all;
}

// The enum value is the array index, so this array and the one in label() must follow the enum's
// order. A new value needs an entry in both, and in allLeaveOuts() to be parsed and written.
QString CalendarQuery::flag(LeaveOut leaveOut)
{
    static const char *const flags[] = {"-allday", "-declined", "-free", "-tentative", "-nolink", "-solo"};
    return QString::fromLatin1(flags[int(leaveOut)]);
}

QString CalendarQuery::label(LeaveOut leaveOut)
{
    static const char *const labels[] = {"all-day", "declined", "marked free", "tentative", "without a join link",
                                         "without other attendees"};
    return QString::fromLatin1(labels[int(leaveOut)]);
}

// Lead and horizon stay empty when not written, so settings() can tell a missing value from a
// written one. Calendars are taken as a whole list; for the other keys the first value is used.
CalendarQuery CalendarQuery::parse(const QString &text)
{
    QStringList flags;
    for (LeaveOut leaveOut : allLeaveOuts())
        flags.append(flag(leaveOut));
    const KeyValueFilters filters = KeyValueFilters::parse<CalendarError>(
        text, {QStringLiteral("lead"), QStringLiteral("horizon"), QStringLiteral("calendar"), QStringLiteral("status")},
        {QStringLiteral("calendar")}, flags, QStringLiteral("lead:5m"));
    CalendarQuery query;
    if (const std::optional<QString> lead = filters.first(QStringLiteral("lead"))) {
        const std::optional<qint64> number = minutes(*lead);
        if (!number || *number < 0 || *number > 60)
            throw CalendarError::invalid(QStringLiteral("lead:") + *lead + QStringLiteral(" is not a warning time: write minutes from 0 to 60, like lead:5m."));
        query.lead = number;
    }
    if (const std::optional<QString> horizon = filters.first(QStringLiteral("horizon"))) {
        // Only the lower limit is checked here. The upper one depends on the monitor kind, which
        // settings() knows.
        const std::optional<qint64> number = hours(*horizon);
        if (!number || *number < 1)
            throw CalendarError::invalid(QStringLiteral("horizon:") + *horizon + QStringLiteral(" is not a span: write hours or days, like horizon:12h or horizon:7d."));
        query.horizonHours = number;
    }
    query.calendars = filters.values.value(QStringLiteral("calendar"));
    for (LeaveOut leaveOut : allLeaveOuts()) {
        if (filters.flags.contains(flag(leaveOut)))
            query.leaveOut.insert(leaveOut);
    }
    if (const std::optional<QString> status = filters.first(QStringLiteral("status"))) {
        if (status->toLower() != QLatin1String("pending"))
            throw CalendarError::invalid(QStringLiteral("status:") + *status + QStringLiteral(" is not known: the one status is status:pending."));
        query.pendingOnly = true;
    }
    return query;
}

// For callers that want no exception. Only CalendarError becomes nullopt; anything else still
// propagates.
std::optional<CalendarQuery> CalendarQuery::read(const QString &text)
{
    try {
        return parse(text);
    } catch (const CalendarError &) {
        return std::nullopt;
    }
}

// Writes the filters back in one fixed order, leaving out what is unset. A lead of 0 is still
// written, since the test is whether a value is present.
QString CalendarQuery::query() const
{
    QStringList words;
    if (lead)
        words.append(QStringLiteral("lead:") + QString::number(*lead) + u'm');
    if (horizonHours) {
        // Whole days are written as days: 168 becomes "horizon:7d", while 36 stays "horizon:36h".
        words.append(*horizonHours % 24 == 0 ? QStringLiteral("horizon:") + QString::number(*horizonHours / 24) + u'd'
                                             : QStringLiteral("horizon:") + QString::number(*horizonHours) + u'h');
    }
    for (const QString &id : calendars) {
        const QString bare = withoutSpaces(id);
        if (!bare.isEmpty())
            words.append(QStringLiteral("calendar:") + bare);
    }
    if (pendingOnly)
        words.append(QStringLiteral("status:pending"));
    for (LeaveOut leaveOut : allLeaveOuts()) {
        if (this->leaveOut.contains(leaveOut))
            words.append(flag(leaveOut));
    }
    return words.join(u' ');
}

// ---- The two kinds ----

std::optional<CalendarMonitor> CalendarMonitors::fromKind(const QString &kind)
{
    if (kind == QLatin1String("calendar.meetings"))
        return CalendarMonitor::meetings;
    if (kind == QLatin1String("calendar.changes"))
        return CalendarMonitor::changes;
    return std::nullopt;
}

// The inverse of fromKind(), so the strings in both must stay identical.
QString CalendarMonitors::kind(CalendarMonitor monitor)
{
    return monitor == CalendarMonitor::meetings ? QStringLiteral("calendar.meetings") : QStringLiteral("calendar.changes");
}

// Applies the rules that depend on the kind: "horizon:7d" is 168 hours, which passes for changes
// but is refused for meetings.
CalendarMonitors::Settings CalendarMonitors::settings(CalendarMonitor monitor, const QString &text)
{
    const CalendarQuery query = CalendarQuery::parse(text);
    const bool meetings = monitor == CalendarMonitor::meetings;
    // Both defaults lie inside the ranges checked below, so only a horizon the user wrote can
    // fail.
    const qint64 horizon = query.horizonHours.value_or(meetings ? 12 : 168);
    if (meetings && (horizon < 1 || horizon > 24))
        throw CalendarError::invalid(QStringLiteral("horizon: lists meetings from 1 to 24 hours ahead, like horizon:12h."));
    if (!meetings && (horizon < 24 || horizon > 336))
        throw CalendarError::invalid(QStringLiteral("horizon: watches from 1 to 14 days ahead, like horizon:7d."));
    if (meetings && query.pendingOnly)
        throw CalendarError::invalid(QStringLiteral("status:pending is for Invitations and changes, not Meetings."));
    if (!meetings && query.lead)
        throw CalendarError::invalid(QStringLiteral("lead: is for Meetings, which warn before they start."));
    return Settings{query, query.lead.value_or(CalendarQuery::defaultLead), horizon};
}

// ---- Rows ----

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Whole seconds since 1970 as text; the division drops milliseconds, so 1500 ms gives "1".
QString epoch(const QDateTime &date)
{
    return QString::number(date.toMSecsSinceEpoch() / 1000);
}

constexpr qsizetype maximumRows = 500;

} // namespace

// The order must match the cells in row() one for one, since cells carry no column name.
const QList<ResultColumn> &CalendarRows::columns()
{
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> made;
        for (const char *name : {"TITLE", "START", "END", "CALENDAR", "JOIN_SERVICE", "JOIN_URL", "LOCATION", "ORGANIZER",
                                 "ATTENDEES", "ATTENDEE_COUNT", "MY_STATUS", "IS_ORGANIZER", "STATUS", "ALL_DAY", "ACCOUNT",
                                 "PHASE", "ALERT", "CHANGE", "WAS_START", "EVENT_ID", "ID"}) {
            const QString column = QString::fromLatin1(name);
            const bool time = column == QLatin1String("START") || column == QLatin1String("END") || column == QLatin1String("WAS_START");
            made.append(ResultColumn(column, time ? QStringLiteral("timestamp_ltz") : QStringLiteral("text")));
        }
        return made;
    }();
    return list;
}

// Works on its own copy of the list. Sorting first makes the outcome independent of the order the
// events arrive in, including which of several events with the same id is kept: the earliest
// start.
QList<CalendarEvent> CalendarRows::listed(QList<CalendarEvent> events, CalendarMonitor monitor, const CalendarQuery &query,
                                          const QDateTime &now, const QDateTime &until)
{
    std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.title != b.title)
            return a.title < b.title;
        return a.calendarID < b.calendarID;
    });
    QSet<QString> seen;
    QList<CalendarEvent> kept;
    for (const CalendarEvent &event : events) {
        const QString id = event.id();
        if (seen.contains(id))
            continue;
        // Marked before the filters run, so when the first event of an id is filtered out, later
        // ones with that id are skipped too.
        seen.insert(id);
        // Meetings under way stay listed. One ending exactly at now, or starting exactly at until,
        // is out.
        if (!(event.end > now && event.start < until))
            continue;
        // Cancelled events are dropped only for meetings; changes() reports them.
        if (monitor == CalendarMonitor::meetings && event.status == CalendarEvent::Status::cancelled)
            continue;
        if (query.pendingOnly && event.myAnswer != CalendarEvent::Answer::pending)
            continue;
        const auto drops = [&](CalendarQuery::LeaveOut leaveOut) {
            switch (leaveOut) {
            case CalendarQuery::LeaveOut::allDay:
                return event.isAllDay;
            case CalendarQuery::LeaveOut::declined:
                return event.myAnswer == CalendarEvent::Answer::declined;
            case CalendarQuery::LeaveOut::free:
                return event.availability == CalendarEvent::Availability::free;
            case CalendarQuery::LeaveOut::tentative:
                return event.myAnswer == CalendarEvent::Answer::tentative;
            case CalendarQuery::LeaveOut::noLink:
                return !event.join().has_value();
            case CalendarQuery::LeaveOut::solo:
                // Also true for an empty attendee list, so an event without attendees counts as
                // solo.
                return std::none_of(event.attendees.begin(), event.attendees.end(),
                                    [](const CalendarEvent::Attendee &a) { return !a.isMe; });
            }
            return false;
        };
        if (std::any_of(query.leaveOut.begin(), query.leaveOut.end(), drops))
            continue;
        kept.append(event);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const CalendarEvent &a, const CalendarEvent &b) {
        const bool aStarted = a.start <= now;
        const bool bStarted = b.start <= now;
        if (aStarted != bStarted)
            return aStarted;
        return a.start < b.start;
    });
    return kept;
}

// Missing values become empty cells. The attendee count leaves out the user and is empty, not "0",
// when nobody else is invited.
ResultRow CalendarRows::row(const CalendarEvent &event, const std::optional<QString> &phase, bool alert,
                            const std::optional<QString> &change, const std::optional<QDateTime> &wasStart)
{
    const std::optional<JoinLink> link = event.join();
    const qsizetype others = std::count_if(event.attendees.begin(), event.attendees.end(),
                                           [](const CalendarEvent::Attendee &a) { return !a.isMe; });
    return ResultRow{
        event.title,
        epoch(event.start),
        epoch(event.end),
        event.calendarTitle,
        link ? ResultCell(link->service) : std::nullopt,
        link ? ResultCell(link->url.toString(QUrl::FullyEncoded)) : std::nullopt,
        event.location,
        event.organizer,
        event.who(),
        others > 0 ? ResultCell(QString::number(others)) : std::nullopt,
        CalendarEvent::answerName(event.myAnswer),
        flagText(event.isOrganizer),
        CalendarEvent::statusName(event.status),
        flagText(event.isAllDay),
        event.accountTitle,
        phase,
        flagText(alert),
        change,
        wasStart ? ResultCell(epoch(*wasStart)) : std::nullopt,
        event.eventID,
        event.id(),
    };
}

ResultSet CalendarRows::result(const QList<ResultRow> &rows)
{
    // Exactly 500 rows are not truncated; with 501 the last is cut and the flag set. Rows in the
    // order of listed() therefore lose the latest starts.
    const bool truncated = rows.size() > maximumRows;
    return ResultSet(columns(), ResultRows(truncated ? rows.mid(0, maximumRows) : rows), truncated);
}

// Besides the rows, returns the earliest moment at which one of them will change, or nothing for
// an empty list. With a lead of 5, a 10:00 meeting is "later" until 09:55, which is the moment
// returned; from 09:55 it is "soon" and the moment is its end.
CalendarRows::Answer CalendarRows::meetings(const QList<CalendarEvent> &listed, qint64 lead, const QDateTime &now)
{
    QList<ResultRow> rows;
    std::optional<QDateTime> next;
    for (const CalendarEvent &event : listed) {
        const QDateTime warn = event.start.addSecs(-lead * 60);
        QDateTime moment;
        if (now >= warn) {
            // All-day and declined events still turn "soon", but without an alert.
            rows.append(row(event, QStringLiteral("soon"), !event.isAllDay && event.myAnswer != CalendarEvent::Answer::declined,
                            std::nullopt, std::nullopt));
            // The row next changes when listed() drops the event at its end. Because listed()
            // keeps only events ending after now, this moment lies in the future.
            moment = event.end;
        } else {
            rows.append(row(event, QStringLiteral("later"), false, std::nullopt, std::nullopt));
            moment = warn;
        }
        if (!next || moment < *next)
            next = moment;
    }
    return Answer{result(rows), next};
}

// Compares each event with the start recorded for its id in the previous snapshot. Without a
// snapshot there is nothing to compare with, so labels come from the event alone and alerts depend
// on how soon it starts.
CalendarRows::Answer CalendarRows::changes(const QList<CalendarEvent> &listed, const std::optional<CalendarChanges::Snapshot> &previous,
                                           const QDateTime &now, const QDateTime &until)
{
    QDateTime cutoff;
    if (previous) {
        // The window moves forward with time, so an unrecorded event starting at or after the old
        // end may have only just come into view. Such an event gets a row but no alert.
        cutoff = previous->until;
    } else {
        const QDateTime half = now.addMSecs(now.msecsTo(until) / 2);
        const QDateTime dayBefore = until.addSecs(-86400);
        // The later of the two applies. For a 7-day window that is day 6 rather than day 3.5; for
        // a 1-day window it is 12 hours, since a day before the end is now itself.
        cutoff = std::max(half, dayBefore);
    }
    QList<ResultRow> rows;
    for (const CalendarEvent &event : listed) {
        std::optional<QDateTime> recorded;
        if (previous) {
            const auto found = previous->starts.constFind(event.id());
            if (found != previous->starts.constEnd())
                recorded = *found;
        }
        QString change;
        std::optional<QDateTime> wasStart;
        // The first match wins, so the order matters: an event both moved and cancelled reads
        // "moved", with the cancellation still in its STATUS cell, and an unseen pending one reads
        // "invited" rather than "new".
        if (recorded && *recorded != event.start) {
            change = QStringLiteral("moved");
            wasStart = recorded;
        } else if (event.status == CalendarEvent::Status::cancelled) {
            change = QStringLiteral("cancelled");
        } else if (event.myAnswer == CalendarEvent::Answer::pending) {
            change = QStringLiteral("invited");
        } else if (!previous) {
            change = QStringLiteral("updated");
        } else if (!recorded) {
            change = QStringLiteral("new");
        } else {
            change = QStringLiteral("updated");
        }
        // A recorded event alerts however far off it is. If the previous window ended Monday
        // 09:00, an unrecorded event at Monday 08:00 alerts and one at 10:00 does not.
        const bool alert = recorded ? true : event.start < cutoff;
        rows.append(row(event, std::nullopt, alert, change, wasStart));
    }
    // No moment is returned, because these rows have no phase that changes at a known time.
    return Answer{result(rows), std::nullopt};
}
