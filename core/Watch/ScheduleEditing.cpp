/*
 * Applies the schedule card's edits directly to the MonitorDraft passed in and turns its state
 * back into display text. The editing functions keep no state of their own: they read and write
 * draft.schedule, where a time of day is a count of minutes after midnight, so 570 is 09:30. Both
 * one-off setters start from onceOrNow, so a new day keeps the time and a new time keeps the day.
 * summary parses the draft first and calls next only on a schedule that parsed.
 */
#include "Watch/ScheduleEditing.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace ScheduleEditing {

void setMode(MonitorDraft &draft, ScheduleDraft::Mode mode, const QDateTime &now, const QTimeZone &zone)
{
    // A one-off date already set is kept, so switching away from Once and back loses nothing.
    if (mode == ScheduleDraft::Mode::once && !draft.schedule.once) {
        const qint64 seconds = now.toSecsSinceEpoch();
        // C++ division rounds toward zero, so instants before 1970 are shifted to round down: -1
        // gives -3600 / 3600 = -1, and adding 1 makes hour 0. An exact hour moves on too, 7200
        // giving hour 3.
        const qint64 hour = (seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600) + 1;
        draft.schedule.once = LocalDateTime::fromInstant(QDateTime::fromSecsSinceEpoch(hour * 3600, QTimeZone::utc()), zone);
    }
    draft.schedule.mode = mode;
}

void addTime(MonitorDraft &draft)
{
    QList<int> &times = draft.schedule.times;
    // The maximum is searched for because the list need not be sorted. An empty list starts from
    // 480 and gets 540, which is 09:00; a latest time of 1410 would give 1470 and is capped at
    // 1439.
    const int latest = times.isEmpty() ? 480 : *std::max_element(times.cbegin(), times.cend());
    times.append(std::min(latest + 60, 1439));
}

void removeTime(MonitorDraft &draft, qsizetype index)
{
    if (index >= 0 && index < draft.schedule.times.size())
        draft.schedule.times.removeAt(index);
}

void toggleCron(MonitorDraft &draft)
{
    // Working on a copy leaves the draft untouched if anything other than a ScheduleError is
    // thrown.
    ScheduleDraft copy = draft.schedule;
    if (!copy.usesCron) {
        copy.cron = copy.builtCron();
        copy.usesCron = true;
    } else {
        try {
            // The cron text is read back through a built Schedule. If the result still needs cron,
            // or building it throws ScheduleError, the earlier days and times stay, and usesCron
            // is cleared all the same.
            const ScheduleDraft made = ScheduleDraft::fromSchedule(copy.schedule(draft.everyText()));
            if (!made.usesCron) {
                copy.days = made.days;
                copy.times = made.times;
            }
        } catch (const ScheduleError &) {
        }
        copy.usesCron = false;
    }
    draft.schedule = copy;
}

LocalDateTime onceOrNow(const MonitorDraft &draft, const QDateTime &now, const QTimeZone &zone)
{
    return draft.schedule.once ? *draft.schedule.once : LocalDateTime::fromInstant(now, zone);
}

void setOnceDay(MonitorDraft &draft, int year, int month, int day, const QDateTime &now, const QTimeZone &zone)
{
    LocalDateTime value = onceOrNow(draft, now, zone);
    value.year = year;
    value.month = month;
    value.day = day;
    draft.schedule.once = value;
}

void setOnceMinutes(MonitorDraft &draft, int minutes, const QDateTime &now, const QTimeZone &zone)
{
    LocalDateTime value = onceOrNow(draft, now, zone);
    // The end of the day, 1440, is clamped to 1439 and becomes 23:59 of the same date.
    const int clamped = std::clamp(minutes, 0, 1439);
    value.hour = clamped / 60;
    value.minute = clamped % 60;
    draft.schedule.once = value;
}

QList<MonitorDraft::IntervalUnit> unitOptions(const MonitorDraft &draft)
{
    QList<MonitorDraft::IntervalUnit> units;
    for (MonitorDraft::IntervalUnit unit : MonitorDraft::allUnits())
        if (unit != MonitorDraft::IntervalUnit::seconds || draft.unit == MonitorDraft::IntervalUnit::seconds)
            units.append(unit);
    return units;
}

int minutesFromSeconds(qint64 seconds, bool allowsEndOfDay)
{
    const qint64 remainder = seconds % 86400; // the sign of seconds, as C++ gives it
    // Less than a minute either side of midnight counts as the end of the day: 86430 leaves 30 and
    // gives 1440. Without the flag it gives 0.
    if (allowsEndOfDay && remainder >= -59 && remainder <= 59)
        return 1440;
    return int(remainder / 60);
}

QString timeText(int minutes)
{
    // Adding 1440 before the second modulo brings negatives into range: -60 becomes 1380, shown as
    // 23:00.
    const int within = ((minutes % 1440) + 1440) % 1440;
    return QStringLiteral("%1:%2").arg(within / 60, 2, 10, QLatin1Char('0')).arg(within % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> minutesFromText(const QString &text, bool allowsEndOfDay)
{
    QString digits;
    QString trimmed = text.trimmed();
    int hours = -1;
    int minutes = -1;
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    auto number = [](QStringView part) -> int {
        // -1 marks a part that is empty, longer than two characters or not all ASCII digits; the
        // range check further down turns it into no value.
        if (part.isEmpty() || part.size() > 2)
            return -1;
        int value = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    if (colon >= 0) {
        hours = number(QStringView(trimmed).left(colon));
        minutes = number(QStringView(trimmed).mid(colon + 1));
        // A single minute digit is refused, so 9:30 is read and 9:3 is not.
        if (QStringView(trimmed).mid(colon + 1).size() != 2)
            return std::nullopt;
    } else if (trimmed.size() == 4) {
        hours = number(QStringView(trimmed).left(2));
        minutes = number(QStringView(trimmed).mid(2));
    } else {
        return std::nullopt;
    }
    if (hours < 0 || minutes < 0 || minutes > 59)
        return std::nullopt;
    // This has to come before the hour limit, which would reject 24. A text such as 24:30 falls
    // through to that limit and is refused.
    if (hours == 24 && minutes == 0)
        return allowsEndOfDay ? 1440 : 0;
    if (hours > 23)
        return std::nullopt;
    const int value = hours * 60 + minutes;
    if (value == 0 && allowsEndOfDay)
        return 1440;
    return value;
}

QString activeDetail(bool paused)
{
    return paused ? QStringLiteral("Paused: it keeps its alerts and history, and checks nothing.")
                  : QStringLiteral("Checks on the schedule below.");
}

QString next(const Schedule &schedule, bool paused, const QDateTime &now, const QTimeZone &zone)
{
    if (paused)
        return QStringLiteral("Paused: nothing runs until you turn it back on.");
    const QList<QDateTime> runs = schedule.nextRuns(now, 3, zone);
    if (runs.isEmpty())
        return QStringLiteral("That time has passed: pick one to come.");
    QStringList texts;
    for (const QDateTime &run : runs)
        texts.append(Schedule::relative(run, now, zone));
    return QStringLiteral("Next: ") + texts.join(QStringLiteral(" \u00B7 "));
}

Summary summary(const MonitorDraft &draft, const QDateTime &now, const QTimeZone &zone)
{
    Summary made;
    const auto parsed = draft.parsedSchedule();
    if (const auto *error = std::get_if<ScheduleError>(&parsed)) {
        // On an error only problem is filled; description and next stay empty.
        made.problem = error->message();
        return made;
    }
    const Schedule &schedule = std::get<Schedule>(parsed);
    made.description = schedule.describe();
    made.next = next(schedule, draft.paused, now, zone);
    return made;
}

const QList<int> &dayOrder()
{
    // The numbers are the indexes dayName and dayLetter use, with 0 for Sunday.
    static const QList<int> order{1, 2, 3, 4, 5, 6, 0};
    return order;
}

QString dayName(int day)
{
    static const QStringList names{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                   QStringLiteral("Saturday")};
    return day >= 0 && day < 7 ? names[day] : QString();
}

QString dayLetter(int day)
{
    // Letters repeat, T for Tuesday and Thursday and S for both weekend days, so a letter cannot
    // identify a day.
    static const QStringList letters{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("W"),
                                     QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("S")};
    return day >= 0 && day < 7 ? letters[day] : QString();
}

} // namespace ScheduleEditing
