#pragma once
// Time-of-day pricing of an API priced higher inside peak windows (minutes
// from midnight UTC on given weekdays). A schedule is data with the dates it
// is valid between, read from a JSON file; the built-in file ships with the
// application and a newer schedule is added there, not in code.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace DeepSeekPricing {

struct Window {
    qint64 startMinute = 0; // this minute is peak
    qint64 endMinute = 0;   // this minute is not
    bool operator==(const Window &) const = default;
};

struct Schedule {
    QSet<qint64> peakWeekdays; // 1 Sunday … 7 Saturday
    QList<Window> windows;
    std::optional<QDateTime> validFrom;
    std::optional<QDateTime> validUntil; // the first moment it no longer holds
    bool coversMoment(const QDateTime &at) const;
    bool operator==(const Schedule &) const = default;
};

enum class Phase { peak, offPeak };

struct Transition {
    Phase phase = Phase::offPeak;
    QDateTime date;
    bool operator==(const Transition &) const = default;
};

Phase phase(const QDateTime &at, const Schedule &schedule);
// The first change of phase strictly after `after`, looked for over nine UTC
// days; offPeak eight days later when the schedule never changes.
Transition nextTransition(const QDateTime &after, const Schedule &schedule);

// {"schedules": [{"validFrom": "2026-01-01T00:00:00Z", "validUntil": …,
//   "peakWeekdays": [2,3,4,5,6], "windows": [{"startMinute": 60, "endMinute": 240}]}]}
// Fails with a reason on anything that is not whole.
std::optional<QList<Schedule>> schedulesFromJson(const QByteArray &json, QString *error = nullptr);
QByteArray schedulesToJson(const QList<Schedule> &schedules);
// The schedules shipped with the application (empty, with a logged reason,
// when the file cannot be read).
const QList<Schedule> &builtInSchedules();
// The schedule in force at `at`: the latest-starting one whose validity
// covers it; none once every known schedule has lapsed, so no stale price
// is shown as current.
std::optional<Schedule> scheduleAt(const QDateTime &at, const QList<Schedule> &schedules = builtInSchedules());

} // namespace DeepSeekPricing
