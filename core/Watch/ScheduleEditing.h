#pragma once
// The edits of the editor's schedule card on a monitor draft, and the words
// it shows: switching modes (Once starts at the next full hour), adding and
// removing set times, switching set times to cron text and back, the day and
// time of a one-off check, the 24-hour time field (which stores the end of
// the day as 1440) and the summary line of the next runs. Pure: the caller
// passes now and the time zone.

#include "Watch/MonitorDrafts.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class QTimeZone;

namespace ScheduleEditing {

// The mode bar: Once first set fills the one-off date with the next full
// hour of the UTC clock after now; nothing else changes.
void setMode(MonitorDraft &draft, ScheduleDraft::Mode mode, const QDateTime &now, const QTimeZone &zone);
// Appends an hour after the latest time, 09:00 on an empty list, never past 23:59.
void addTime(MonitorDraft &draft);
void removeTime(MonitorDraft &draft, qsizetype index);
// To cron: the picked days and times as cron text. Back: the days and times
// the cron text shows, when it can be shown so; the text is kept.
void toggleCron(MonitorDraft &draft);

// The one-off check's day and time of day, or today's and now's.
LocalDateTime onceOrNow(const MonitorDraft &draft, const QDateTime &now, const QTimeZone &zone);
void setOnceDay(MonitorDraft &draft, int year, int month, int day, const QDateTime &now, const QTimeZone &zone);
void setOnceMinutes(MonitorDraft &draft, int minutes, const QDateTime &now, const QTimeZone &zone);

// The units the "Every" menu offers: seconds only while already chosen.
QList<MonitorDraft::IntervalUnit> unitOptions(const MonitorDraft &draft);

// The time field. A time picked as seconds after midnight UTC: 00:00 reads
// as the end of the day (1440) when the field allows it.
int minutesFromSeconds(qint64 seconds, bool allowsEndOfDay);
// "09:30"; 1440 shows as "00:00".
QString timeText(int minutes);
// "9:30", "09:30", "0930", "24:00" read as minutes; nothing when unreadable.
std::optional<int> minutesFromText(const QString &text, bool allowsEndOfDay);

// The "Active" row's detail.
QString activeDetail(bool paused);

struct Summary {
    std::optional<QString> problem; // the schedule cannot be built
    QString description;            // the schedule in words
    QString next;                   // "Next: Today 9:00 · ..."
    bool operator==(const Summary &) const = default;
};
QString next(const Schedule &schedule, bool paused, const QDateTime &now, const QTimeZone &zone);
Summary summary(const MonitorDraft &draft, const QDateTime &now, const QTimeZone &zone);

// Day picker: Monday first, Sunday last.
const QList<int> &dayOrder();
QString dayName(int day);
QString dayLetter(int day);

} // namespace ScheduleEditing
