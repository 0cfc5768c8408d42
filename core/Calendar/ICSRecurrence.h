#pragma once
// Repeating events of a feed: recurrence rules and their instants, the zones
// a date-time is read in, and the expansion of a parsed feed into the event
// occurrences of a window.
//
// Clock readings ("wall readings") are seconds since 1970 as if the reading
// were UTC; a reading becomes an instant only through the zone it is read in.

#include "Calendar/CalendarEvent.h"
#include "Calendar/ICSParser.h"

#include <QtCore/QTimeZone>

#include <functional>
#include <memory>

struct ICSRule {
    enum class Frequency { daily, weekly, monthly, yearly };
    struct Weekday {
        int ordinal = 0; // 0: every such weekday of the period
        int day = 2;     // 1 Sunday ... 7 Saturday
        bool operator==(const Weekday &) const = default;
    };

    Frequency frequency = Frequency::daily;
    qint64 interval = 1;
    std::optional<qint64> count;
    std::optional<qint64> until; // a wall reading on the series' clock
    QList<int> months;
    QList<int> yearDays;
    QList<int> monthDays;
    QList<Weekday> weekdays;
    QList<int> hours;
    QList<int> minutes;
    QList<int> seconds;
    QList<int> setPositions;
    int weekStart = 2;

    bool operator==(const ICSRule &) const = default;

    // Most periods one walk examines, and most candidate instants it looks at.
    static constexpr int maximumPeriods = 50000;
    static constexpr qint64 candidateBudget = 2000000;

    // Reads the text after "RRULE:". `until` turns the UNTIL value into a
    // reading on the series' clock. Throws CalendarFeedError::unreadable.
    static ICSRule read(const QString &text, const std::function<qint64(const ICSDateTime &)> &until);
    // Whether the rule's frequency is hourly, minutely or secondly: such a
    // rule is not expanded (read refuses it), its series shown once.
    static bool repeatsWithinADay(const QString &text);

    // Visits the series' readings before `before` in ascending order, the
    // start first; `visit` answers false to stop. Readings before `after` are
    // still visited (a rule with COUNT walks from its start). Throws
    // CalendarFeedError::unreadable when the walk would look at more than
    // candidateBudget candidates.
    void visit(qint64 start, qint64 before, std::optional<qint64> after,
               const std::function<bool(qint64)> &visit) const;
    // The readings as a list, at most `limit` of them, the start counted.
    QList<qint64> occurrences(qint64 start, qint64 before, std::optional<qint64> after, qint64 limit) const;
};

// The zone a date-time is read in: one of the time-zone database's, or one
// the feed defines.
struct ICSZone {
    std::optional<QTimeZone> known;
    const ICSTimeZone *feed = nullptr;

    static ICSZone of(QTimeZone zone) { return ICSZone{std::move(zone), nullptr}; }
    static ICSZone of(const ICSTimeZone *zone) { return ICSZone{std::nullopt, zone}; }

    int offsetAt(qint64 instant) const;
    qint64 instant(qint64 wall) const;
    qint64 wall(qint64 instant) const { return instant + offsetAt(instant); }
};

namespace ICSZones {
// A zone of the database named by a TZID (quotes, spaces and vendor prefixes
// taken off), or nothing.
std::optional<QTimeZone> named(const QString &text);
// Windows zone names and the identifiers they stand for.
const QHash<QString, QString> &windows();
// A database zone's offset at an instant, from a table of its transitions.
int offset(const QTimeZone &zone, qint64 instant);
// The instant at which a database zone's clocks show a reading. A reading in
// a gap is read with the offset before the gap (02:30 in a spring-forward
// gap is 03:30 after it); a reading in an overlap is its first passage.
qint64 instant(const QTimeZone &zone, qint64 wall);
} // namespace ICSZones

struct ICSExpansion {
    struct Result {
        QList<CalendarEvent> events;
        int unreadable = 0;
    };

    std::shared_ptr<const ICSCalendar> calendar;
    QTimeZone local;
    QString calendarID;
    QString calendarTitle;
    QString accountTitle;

    // Most rule readings one series turns into instants in one call.
    static constexpr int maximumPerSeries = 1000;

    // The occurrences overlapping [from, to), sorted by start, then title.
    Result occurrences(qint64 from, qint64 to) const;
    Result occurrences(const QDateTime &from, const QDateTime &to) const
    {
        return occurrences(from.toSecsSinceEpoch(), to.toSecsSinceEpoch());
    }

    ICSZone zone(const ICSDateTime &value) const;
    qint64 instant(const ICSDateTime &value, const ICSDateTime &seriesStart) const;
    double length(const ICSEvent &event, qint64 start) const;
    // The series' start instants in ascending order; false when its rule does not read.
    std::pair<QList<qint64>, bool> series(const ICSEvent &master, qint64 from, qint64 to) const;

private:
    struct Call;
    ICSZone zone(const ICSDateTime &value, Call &call) const;
    qint64 instant(const ICSDateTime &value, const ICSDateTime &seriesStart, Call &call) const;
    double length(const ICSEvent &event, qint64 start, Call &call) const;
    std::pair<QList<qint64>, bool> series(const ICSEvent &master, qint64 from, qint64 to, Call &call) const;
};
