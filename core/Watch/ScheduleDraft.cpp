/*
 * Converts between a stored Schedule and the fields the editor changes. fromSchedule fills the
 * draft, showing cron as days and times when setTimes can and as text otherwise. On the way back,
 * header writes only the current mode's fields, and schedule checks them for gaps, then has
 * Schedule::parse read that same header text, so the final verdict is the parser's. The remaining
 * functions name the modes and read a name back.
 */
#include "Watch/ScheduleDraft.h"

#include "Connectors/WatchFileError.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QMap>

#include <algorithm>

namespace {

// The most set times the editor shows as a list.
constexpr int maximumSetTimes = 8;

// Makes a reason into a sentence: "bad hour" becomes "Bad hour."
QString withFullStop(QString reason)
{
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

} // namespace

ScheduleDraft ScheduleDraft::fromSchedule(const Schedule &schedule)
{
    ScheduleDraft draft;
    switch (schedule.kind) {
    case Schedule::Kind::interval:
        draft.mode = Mode::repeating;
        if (schedule.window) {
            draft.limited = true;
            draft.days = schedule.window->days;
            draft.start = schedule.window->start;
            draft.end = schedule.window->end;
        }
        break;
    case Schedule::Kind::cron: {
        draft.mode = Mode::times;
        QStringList texts;
        for (const CronExpression &expression : schedule.expressions)
            texts.append(expression.text);
        // The text is kept even when a list can show it, so changing to cron starts from what was
        // written.
        draft.cron = texts.join(QStringLiteral("; "));
        if (const auto set = setTimes(schedule.expressions)) {
            draft.days = set->first;
            draft.times = set->second;
            draft.usesCron = false;
        } else {
            // Empty means every day for set times; without this the default Monday to Friday would
            // stay, though the expressions never said so.
            draft.days.clear();
            draft.usesCron = true;
        }
        break;
    }
    case Schedule::Kind::once:
        draft.mode = Mode::once;
        draft.once = schedule.date;
        break;
    }
    return draft;
}

// Expressions are shown as one day set with up to eight times, or not at all. "0 9,17 * * mon-fri"
// gives days 1 to 5 and times 540 and 1020 (9 * 60 and 17 * 60).
std::optional<std::pair<QSet<int>, QList<int>>> ScheduleDraft::setTimes(const QList<CronExpression> &expressions)
{
    if (expressions.isEmpty())
        return std::nullopt;
    const QSet<int> &weekdays = expressions.first().daysOfWeek;
    QSet<int> collected;
    for (const CronExpression &e : expressions) {
        // The draft has one day set and no dates or months, so each expression must leave those
        // open and share the first one's weekdays.
        if (e.daysOfMonth.size() != 31 || e.months.size() != 12 || e.daysOfWeek != weekdays)
            return std::nullopt;
        // "1-31" written with a weekday means any day (either field may
        // match), which chosen weekdays cannot show.
        if (e.daysOfMonthRestricted && e.daysOfWeekRestricted && e.daysOfWeek.size() != 7)
            return std::nullopt;
        if (e.minutes.size() != 1 || e.hours.size() == 24)
            return std::nullopt;
        for (int hour : e.hours)
            collected.insert(hour * 60 + e.minutes.first());
    }
    // Counted after merging, as the set holds a repeated time once.
    if (collected.size() > maximumSetTimes)
        return std::nullopt;
    QList<int> times(collected.begin(), collected.end());
    std::sort(times.begin(), times.end());
    const QSet<int> days = weekdays.size() == 7 ? QSet<int>() : weekdays;
    return std::make_pair(days, times);
}

// Groups the times by minute, since each expression is written with one minute and a list of
// hours. For Monday to Friday, 540, 1020 and 570 give "0 9,17 * * mon-fri; 30 9 * * mon-fri".
QString ScheduleDraft::builtCron() const
{
    const QString dayField =
        days.isEmpty() || days.size() == 7 ? QStringLiteral("*") : ActiveWindow::daysValue(days);
    // The sorted map puts lower minutes first, whatever order the times came in.
    QMap<int, QList<int>> hoursByMinute;
    QSet<int> seen;
    for (int time : times) {
        if (seen.contains(time))
            continue;
        seen.insert(time);
        hoursByMinute[time % 60].append(time / 60);
    }
    QStringList expressions;
    for (auto it = hoursByMinute.begin(); it != hoursByMinute.end(); ++it) {
        QList<int> hours = it.value();
        std::sort(hours.begin(), hours.end());
        QStringList written;
        for (int hour : hours)
            written.append(QString::number(hour));
        expressions.append(QString::number(it.key()) + QLatin1Char(' ') + written.join(QLatin1Char(','))
                           + QStringLiteral(" * * ") + dayField);
    }
    return expressions.join(QStringLiteral("; "));
}

ScheduleDraft::Header ScheduleDraft::header() const
{
    Header header;
    switch (mode) {
    case Mode::repeating:
        if (limited)
            header.active = ActiveWindow{days, start, end}.headerValue();
        break;
    case Mode::times:
        header.at = usesCron ? WatchFileParser::trimmedBlanks(cron) : builtCron();
        break;
    case Mode::once:
        header.once = once ? once->headerValue() : QString();
        break;
    }
    return header;
}

Schedule ScheduleDraft::schedule(const QString &every) const
{
    // These gaps are caught before header runs, which would write them out as empty or unfinished
    // text.
    if (mode == Mode::repeating && limited && days.isEmpty())
        throw ScheduleError(QStringLiteral("Pick at least one day."));
    if (mode == Mode::times && usesCron && WatchFileParser::trimmedBlanks(cron).isEmpty())
        throw ScheduleError(QStringLiteral("Type a cron expression, such as 0 9 * * wed."));
    if (mode == Mode::times && !usesCron && times.isEmpty())
        throw ScheduleError(QStringLiteral("Add a time for it to check at."));
    if (mode == Mode::once && !once)
        throw ScheduleError(QStringLiteral("Pick the date and time to check."));

    const Header values = header();
    try {
        return Schedule::parse(every, values.active, values.at, values.once).schedule;
    } catch (const WatchFileError &error) {
        // A bad value outside "every" shows just its reason; other errors keep their full message.
        if (error.errorCase() == WatchFileError::Case::invalidValue && error.key() != QLatin1String("every"))
            throw ScheduleError(withFullStop(error.reason()));
        throw ScheduleError(error.message());
    }
}

const QList<ScheduleDraft::Mode> &ScheduleDraft::allModes()
{
    static const QList<Mode> all{Mode::repeating, Mode::times, Mode::once};
    return all;
}

QString ScheduleDraft::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::repeating:
        return QStringLiteral("repeating");
    case Mode::times:
        return QStringLiteral("times");
    case Mode::once:
        return QStringLiteral("once");
    }
    return {};
}

QString ScheduleDraft::title(Mode mode)
{
    switch (mode) {
    case Mode::repeating:
        return QStringLiteral("Repeats");
    case Mode::times:
        return QStringLiteral("At set times");
    case Mode::once:
        return QStringLiteral("Once");
    }
    return {};
}

// Matches rawValue exactly: "once" is found, "Once" is not.
std::optional<ScheduleDraft::Mode> ScheduleDraft::modeFromRawValue(QStringView text)
{
    for (Mode mode : allModes()) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}
