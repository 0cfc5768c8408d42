/*
 * Turns schedules into fixed English wording, and names the day and time of an instant as seen
 * from now. Schedule::describe branches on the kind: intervals are worded here directly, while
 * cron schedules go to CronExpression::describe. That function asks timesOfDay for either a short
 * list of clock times or a ready phrase, and dayWords for the matching day wording, then merges
 * expressions that share the same days. The helpers keep no state between calls, so the result
 * depends only on the arguments. Several of them index the first element or look at neighbours, so
 * they rely on non-empty, ascending lists.
 */
#include "Connectors/ScheduleWords.h"

#include "Connectors/CronExpression.h"
#include "Connectors/Schedule.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>
#include <variant>

namespace ScheduleWords {

QString every(double seconds)
{
    // Fractions are rounded to the nearest second first, because the unit is picked by exact
    // remainders.
    const qint64 whole = std::llround(seconds);
    qint64 count = 0;
    QString unit;
    // The largest unit that divides evenly wins, so nothing is lost in the wording: 7200 gives 2
    // hours, but 5400 is no whole number of hours and gives 90 minutes.
    if (whole % 86400 == 0) {
        count = whole / 86400;
        unit = QStringLiteral("day");
    } else if (whole % 3600 == 0) {
        count = whole / 3600;
        unit = QStringLiteral("hour");
    } else if (whole % 60 != 0) {
        count = whole;
        unit = QStringLiteral("second");
    } else {
        count = whole / 60;
        unit = QStringLiteral("minute");
    }
    if (count == 1)
        return QStringLiteral("Every ") + unit;
    return QStringLiteral("Every ") + QString::number(count) + QLatin1Char(' ') + unit + QLatin1Char('s');
}

QString list(const QStringList &words)
{
    // value(0) yields an empty string for an empty list, where first() would need an element.
    if (words.size() <= 1)
        return words.value(0);
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

std::optional<QString> days(const QSet<int> &set, DayStyle style)
{
    if (set == ActiveWindow::everyDay())
        return std::nullopt;
    if (set == ActiveWindow::weekdays())
        return style == DayStyle::plural ? QStringLiteral("weekdays") : QStringLiteral("weekday");
    if (set == ActiveWindow::weekends())
        return style == DayStyle::plural ? QStringLiteral("weekends") : QStringLiteral("Saturday and Sunday");
    // Names run Monday to Sunday although Sunday is stored as 0, hence the 0 at the end of the
    // loop's list.
    QStringList names;
    for (int day : {1, 2, 3, 4, 5, 6, 0}) {
        if (set.contains(day))
            names.append(Civil::weekdayNames()[day]);
    }
    // Only a lone day takes the plural s; several days read the same in both styles, as in "Monday
    // and Thursday".
    if (style == DayStyle::plural && names.size() == 1)
        return names.first() + QLatin1Char('s');
    return list(names);
}

QString time(int minutes)
{
    return QString::number(minutes / 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ScheduleWords

namespace {

using ScheduleWords::DayStyle;
using ScheduleWords::list;
using ScheduleWords::time;

QString lowerFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QString ordinal(int n)
{
    QString suffix = QStringLiteral("th");
    // 11, 12 and 13 keep "th" in spite of their last digit, while 21, 22 and 23 take "st", "nd"
    // and "rd".
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1)
            suffix = QStringLiteral("st");
        else if (n % 10 == 2)
            suffix = QStringLiteral("nd");
        else if (n % 10 == 3)
            suffix = QStringLiteral("rd");
    }
    return QString::number(n) + suffix;
}

// QSet has no defined order, so anything shown to people is sorted here first.
QList<int> ascending(const QSet<int> &set)
{
    QList<int> values(set.begin(), set.end());
    std::sort(values.begin(), values.end());
    return values;
}

// Runs of consecutive hours: "9:00 to 17:45" and "14:00 to 16:00".
QString hourRanges(const QList<int> &hours, const QList<int> &minutes)
{
    QStringList ranges;
    for (qsizetype i = 0; i < hours.size();) {
        qsizetype j = i;
        // Extends j to the last hour of an unbroken run. Hours 9, 10, 11, 14, 15 with minute 0
        // give "9:00 to 11:00 and 14:00 to 15:00". The end uses the last minute, so it names the
        // final run and not the end of the hour.
        while (j + 1 < hours.size() && hours[j + 1] == hours[j] + 1)
            ++j;
        ranges.append(time(hours[i] * 60 + minutes.first()) + QStringLiteral(" to ")
                      + time(hours[j] * 60 + minutes.last()));
        i = j + 1;
    }
    return list(ranges);
}

// The step n when values are exactly 0, n, 2n, ... below `limit`, n dividing it.
std::optional<int> evenStep(const QList<int> &values, int limit)
{
    if (values.size() < 2 || values.first() != 0)
        return std::nullopt;
    const int n = values[1];
    // A step that does not divide the limit would leave a shorter gap at the wrap, so it is
    // refused. For 0, 15, 30, 45 below 60, n is 15 and 60 / 15 matches the four values.
    if (n <= 0 || limit % n != 0 || values.size() != limit / n)
        return std::nullopt;
    // The count alone is not enough: 0, 20, 30 has the three values a step of 20 needs, but 30 is
    // not 40.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i] != i * n)
            return std::nullopt;
    }
    return n;
}

// Wording that already covers the time of day. The other alternative of Times is a plain list of
// minutes after midnight, which the caller can still merge with other expressions.
struct Phrase {
    QString text;
};
using Times = std::variant<QList<int>, Phrase>;

Times timesOfDay(const CronExpression &e)
{
    const QList<int> &M = e.minutes;
    const QList<int> &H = e.hours;
    if (H.size() == 24 && M.size() == 60)
        return Phrase{QStringLiteral("Every minute")};
    if (M.size() == 60)
        return Phrase{QStringLiteral("Every minute from ") + hourRanges(H, M)};
    // Up to six runs a day are listed one by one. Hours 9, 13, 17 with minutes 0 and 30 make
    // exactly six; hours 9 to 17 at minute 0 make nine and become "Every hour from 9:00 to 17:00".
    if (H.size() < 24 && M.size() * H.size() <= 6) {
        QList<int> times;
        for (int h : H) {
            for (int m : M)
                times.append(h * 60 + m);
        }
        return times;
    }
    QString phrase;
    if (const std::optional<int> n = evenStep(M, 60)) {
        phrase = QStringLiteral("Every ") + QString::number(*n) + QStringLiteral(" minutes");
    } else if (M == QList<int>{0}) {
        phrase = QStringLiteral("Every hour");
    } else {
        QStringList written;
        for (int m : M)
            written.append(QStringLiteral(":%1").arg(m, 2, 10, QLatin1Char('0')));
        phrase = QStringLiteral("Every hour at ") + list(written);
    }
    if (H.size() == 24)
        return Phrase{phrase};
    if (M.size() == 1) {
        // An even hour step replaces the phrase built above. Minute 30 of every second hour has
        // twelve runs, so it gets past the list of six and reads "Every 2 hours at :30".
        if (const std::optional<int> n = evenStep(H, 24)) {
            phrase = QStringLiteral("Every ") + QString::number(*n) + QStringLiteral(" hours");
            if (M.first() != 0)
                phrase += QStringLiteral(" at :%1").arg(M.first(), 2, 10, QLatin1Char('0'));
            return Phrase{phrase};
        }
    }
    return Phrase{phrase + QStringLiteral(" from ") + hourRanges(H, M)};
}

// The same days worded for two positions: lead opens a sentence and is followed by "at" and the
// times, qualifier holds the pieces that follow a Phrase after commas.
struct DayWords {
    QString lead;
    QStringList qualifier;
};

// Builds both forms at once, leaving out whatever is unrestricted. For Mondays in two months, lead
// names the weekday in the singular with the months, while qualifier has the plural weekday and
// "in" plus the months as separate pieces.
DayWords dayWords(const CronExpression &e)
{
    QString monthWords;
    QString monthQualifier;
    if (e.months.size() < 12) {
        QStringList names;
        for (int month : ascending(e.months))
            names.append(Civil::monthNames()[month - 1]);
        monthWords = list(names);
        monthQualifier = QStringLiteral("in ") + monthWords;
    }
    QStringList ordinals;
    for (int day : ascending(e.daysOfMonth))
        ordinals.append(ordinal(day));
    const QString dayOfMonthWords = list(ordinals);
    const QString weekdayWord = ScheduleWords::days(e.daysOfWeek, DayStyle::singular).value_or(QStringLiteral("day"));
    const bool allDaysOfMonth = e.daysOfMonth.size() == 31;
    const bool allWeekdays = e.daysOfWeek.size() == 7;

    DayWords words;
    if (allDaysOfMonth && allWeekdays) {
        words.lead = QStringLiteral("Every day");
        if (!monthWords.isEmpty())
            words.lead += QStringLiteral(" in ") + monthWords;
        if (!monthQualifier.isEmpty())
            words.qualifier.append(monthQualifier);
    } else if (allDaysOfMonth) {
        words.lead = QStringLiteral("Every ") + weekdayWord;
        if (!monthWords.isEmpty())
            words.lead += QStringLiteral(" in ") + monthWords;
        if (const std::optional<QString> plural = ScheduleWords::days(e.daysOfWeek, DayStyle::plural))
            words.qualifier.append(*plural);
        if (!monthQualifier.isEmpty())
            words.qualifier.append(monthQualifier);
    } else {
        const QString of = QStringLiteral("the ") + dayOfMonthWords + QStringLiteral(" of ")
            + (monthWords.isEmpty() ? QStringLiteral("every month") : monthWords);
        if (allWeekdays) {
            words.lead = QStringLiteral("On ") + of;
            words.qualifier.append(QStringLiteral("on ") + of);
        } else {
            // With both day fields restricted, a match on either one is enough, so they are joined
            // with "and every". Otherwise a day has to satisfy both sets, which "when it is a"
            // expresses.
            words.lead = QStringLiteral("On ") + of
                + (e.daysOfMonthRestricted && e.daysOfWeekRestricted ? QStringLiteral(" and every ")
                                                                      : QStringLiteral(" when it is a "))
                + weekdayWord;
            words.qualifier.append(lowerFirst(words.lead));
        }
    }
    return words;
}

// The restricted flags count as well as the sets, because dayWords picks different wording by
// them; merging on the sets alone could describe one expression with the other's sentence.
bool sameDays(const CronExpression &a, const CronExpression &b)
{
    return a.daysOfMonth == b.daysOfMonth && a.months == b.months && a.daysOfWeek == b.daysOfWeek
        && a.daysOfMonthRestricted == b.daysOfMonthRestricted && a.daysOfWeekRestricted == b.daysOfWeekRestricted;
}

} // namespace

QString CronExpression::describe() const
{
    return describe({*this});
}

QString CronExpression::describe(const QList<CronExpression> &expressions)
{
    // Clock times gathered from all expressions with the same days. The pointer refers into the
    // expressions argument, which outlives the groups, and the set drops a time that two
    // expressions share.
    struct Group {
        const CronExpression *days;
        QSet<int> times;
    };
    QList<Group> groups;
    QStringList phrases;
    for (const CronExpression &e : expressions) {
        const Times part = timesOfDay(e);
        if (const Phrase *phrase = std::get_if<Phrase>(&part)) {
            QStringList pieces{phrase->text};
            pieces += dayWords(e).qualifier;
            phrases.append(pieces.join(QStringLiteral(", ")));
            continue;
        }
        const QList<int> &times = std::get<QList<int>>(part);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return sameDays(*g.days, e); });
        if (group == groups.end()) {
            groups.append(Group{&e, {}});
            // Looked up again after the append, since growing the list can invalidate iterators.
            group = groups.end() - 1;
        }
        for (int t : times)
            group->times.insert(t);
    }
    QStringList sentences;
    for (const Group &group : groups) {
        QStringList written;
        for (int t : ascending(group.times))
            written.append(time(t));
        sentences.append(dayWords(*group.days).lead + QStringLiteral(" at ") + list(written));
    }
    // Phrases follow the merged groups whatever the input order was.
    sentences += phrases;
    // Only the first sentence keeps its capital, as the rest continue it after "; and".
    for (qsizetype i = 1; i < sentences.size(); ++i)
        sentences[i] = lowerFirst(sentences[i]);
    return sentences.join(QStringLiteral("; and "));
}

QString LocalDateTime::dayText() const
{
    return QString::number(day) + QLatin1Char(' ') + Civil::monthNames().value(month - 1).left(3) + QLatin1Char(' ')
        + QString::number(year);
}

QString Schedule::describe() const
{
    switch (kind) {
    case Kind::interval: {
        QStringList phrases{ScheduleWords::every(seconds)};
        if (window) {
            if (const std::optional<QString> days = ScheduleWords::days(window->days, DayStyle::plural))
                phrases.append(*days);
            // A window from 0 to 1440 is the whole day and adds no hours. A default interval of
            // 900 with weekdays from 540 to 1020 reads "Every 15 minutes, weekdays, 9:00 to
            // 17:00".
            if (window->start != 0 || window->end != 1440)
                phrases.append(time(window->start) + QStringLiteral(" to ") + time(window->end));
        }
        return phrases.join(QStringLiteral(", "));
    }
    case Kind::cron:
        return CronExpression::describe(expressions);
    case Kind::once:
        return QStringLiteral("Once, ") + date.dayText() + QStringLiteral(" at ") + time(date.hour * 60 + date.minute);
    }
    return {};
}

QString Schedule::relative(const QDateTime &instant, const QDateTime &now, const QTimeZone &zone)
{
    // Floor division rounds down for instants before 1970 too, where plain integer division would
    // round towards zero and could land on the wrong day.
    const qint64 wall = WallClock::wallSeconds(zone, Civil::floorDiv(instant.toMSecsSinceEpoch(), 1000));
    const qint64 nowWall = WallClock::wallSeconds(zone, Civil::floorDiv(now.toMSecsSinceEpoch(), 1000));
    const qint64 day = Civil::floorDiv(wall, 86400);
    const qint64 nowDay = Civil::floorDiv(nowWall, 86400);
    const int minute = int((wall - day * 86400) / 60);
    // Counts calendar days on the zone's clock, not elapsed time: at 23:50, an instant twenty
    // minutes later is already "Tomorrow".
    const qint64 ahead = day - nowDay;
    QString word;
    if (ahead == 0) {
        word = QStringLiteral("Today");
    } else if (ahead == 1) {
        // Weekday names stop at six days ahead, because the seventh has the same name as today.
        // Past days also fall through to the date form, which adds the year only when it differs
        // from the current one.
        word = QStringLiteral("Tomorrow");
    } else if (ahead >= 2 && ahead <= 6) {
        word = Civil::weekdayNames()[Civil::weekday(day)];
    } else {
        const Civil::Date date = Civil::date(day);
        word = QString::number(date.day) + QLatin1Char(' ') + Civil::monthNames()[date.month - 1].left(3);
        if (date.year != Civil::date(nowDay).year)
            word += QLatin1Char(' ') + QString::number(date.year);
    }
    return word + QLatin1Char(' ') + time(minute);
}
