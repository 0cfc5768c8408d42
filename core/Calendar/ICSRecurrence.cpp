/*
 * Turns repeat rules, zone definitions and parsed events into the calendar events that touch a
 * window of time. A rule is read into fields and then walked period by period as clock readings,
 * seconds counted as if the clock showed UTC; the walk knows nothing of zones, and its caller
 * converts each reading to an instant. Zones defined by a feed use the same walk to find their
 * latest onset, so zone lookup and recurrence depend on each other. Expansion groups events by
 * uid, lists each series' starts, swaps in the overrides and filters by the window. Resolved zones
 * are cached for one expansion, while transition tables of database zones are shared by the whole
 * process under a lock.
 */
#include "Calendar/ICSRecurrence.h"

#include "Calendar/JoinLink.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <algorithm>
#include <limits>
#include <vector>

using namespace CivilTime;

// ---- Reading a rule ----

namespace {

// The numbers are those of CivilTime::weekday, 1 for Sunday to 7 for Saturday. No code maps to 0,
// so a failed lookup, which yields 0, can be told from a weekday.
const QHash<QString, int> &weekdayCodes()
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("SU"), 1}, {QStringLiteral("MO"), 2}, {QStringLiteral("TU"), 3}, {QStringLiteral("WE"), 4},
        {QStringLiteral("TH"), 5}, {QStringLiteral("FR"), 6}, {QStringLiteral("SA"), 7},
    };
    return codes;
}

// A decimal integer: an optional sign and digits, nothing else, within 64 bits.
std::optional<qint64> recurrenceDecimal(const QString &text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // The digits are checked by hand because toLongLong would also accept white space around the
    // number.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    // Past the digit check, the conversion can fail only when the value does not fit in 64 bits.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedSpaces(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpaceOrTab(text[from]))
        ++from;
    while (to > from && isSpaceOrTab(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Throws and never returns, so callers may dereference an optional right after the test that leads
// here. The whole rule goes into the message along with the part that was refused.
[[noreturn]] void refuse(const QString &rule, const QString &reason)
{
    throw CalendarFeedError::unreadable(QStringLiteral("RRULE:") + rule + QStringLiteral(" (") + reason + u')');
}

// Reads a comma-separated BY list and refuses the whole rule if one item is bad. The bounds apply
// to the magnitude, and zero passes only where low is 0: with 1 to 31 signed, -1 passes while 0
// and 32 are refused. Empty items are skipped, so "1,,2" gives 1 and 2.
QList<int> numbers(const QString &rule, const QString &name, const QString &value, int low, int high, bool isSigned)
{
    QList<int> result;
    for (const QString &item : value.split(u',', Qt::SkipEmptyParts)) {
        const std::optional<qint64> number = recurrenceDecimal(item);
        const bool fits = number && (*number >= 0 || isSigned) && (*number != 0 || low == 0)
            && std::abs(*number) <= high && std::abs(*number) >= low;
        if (!fits)
            refuse(rule, name + u'=' + value);
        result.append(int(*number));
    }
    return result;
}

} // namespace

// Looks at the frequency alone and never throws, so it can be asked about a rule that read() has
// refused. The first FREQ piece with a name before its equals sign decides.
bool ICSRule::repeatsWithinADay(const QString &text)
{
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals <= 0 || trimmedSpaces(piece.left(equals)).toUpper() != QLatin1String("FREQ"))
            continue;
        const QString frequency = trimmedSpaces(piece.mid(equals + 1)).toUpper();
        return frequency == QLatin1String("HOURLY") || frequency == QLatin1String("MINUTELY")
               || frequency == QLatin1String("SECONDLY");
    }
    return false;
}

// Collects the pieces by upper-case name first, so their order in the text does not matter, then
// checks them one by one. Any value it cannot honour throws. The until callback turns the UNTIL
// date into the same kind of number that visit() will compare, normally a clock reading in the
// series' zone.
ICSRule ICSRule::read(const QString &text, const std::function<qint64(const ICSDateTime &)> &until)
{
    QHash<QString, QString> parts;
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        // A piece without a name or without a value counts as absent. Of two pieces with the same
        // name the later one wins, because insert replaces.
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        parts.insert(trimmedSpaces(piece.left(equals)).toUpper(), trimmedSpaces(piece.mid(equals + 1)));
    }
    ICSRule rule;
    const QString frequency = parts.value(QStringLiteral("FREQ")).toUpper();
    if (frequency == QLatin1String("DAILY"))
        rule.frequency = Frequency::daily;
    else if (frequency == QLatin1String("WEEKLY"))
        rule.frequency = Frequency::weekly;
    else if (frequency == QLatin1String("MONTHLY"))
        rule.frequency = Frequency::monthly;
    else if (frequency == QLatin1String("YEARLY"))
        rule.frequency = Frequency::yearly;
    else
        refuse(text, QStringLiteral("its frequency is not daily, weekly, monthly or yearly"));
    // Ignoring this part would give a wider set of dates than the rule describes, so the rule is
    // refused instead.
    if (parts.contains(QStringLiteral("BYWEEKNO")))
        refuse(text, QStringLiteral("BYWEEKNO is not read"));
    if (parts.contains(QStringLiteral("INTERVAL"))) {
        const QString value = parts.value(QStringLiteral("INTERVAL"));
        const std::optional<qint64> interval = recurrenceDecimal(value);
        if (!interval || *interval <= 0)
            refuse(text, QStringLiteral("INTERVAL=") + value);
        rule.interval = *interval;
    }
    if (parts.contains(QStringLiteral("COUNT"))) {
        const QString value = parts.value(QStringLiteral("COUNT"));
        const std::optional<qint64> count = recurrenceDecimal(value);
        if (!count || *count <= 0)
            refuse(text, QStringLiteral("COUNT=") + value);
        rule.count = *count;
    }
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const QString value = parts.value(QStringLiteral("UNTIL"));
        const std::optional<ICSDateTime> date = ICSDateTime::read(value);
        if (!date)
            refuse(text, QStringLiteral("UNTIL=") + value);
        rule.until = until(*date);
    }
    // An absent part becomes an empty list, which the walk takes to mean "not restricted, use the
    // start's own value".
    auto list = [&](const char *name, int low, int high, bool isSigned) {
        const QString key = QString::fromLatin1(name);
        return parts.contains(key) ? numbers(text, key, parts.value(key), low, high, isSigned) : QList<int>();
    };
    rule.months = list("BYMONTH", 1, 12, false);
    rule.yearDays = list("BYYEARDAY", 1, 366, true);
    rule.monthDays = list("BYMONTHDAY", 1, 31, true);
    rule.hours = list("BYHOUR", 0, 23, false);
    rule.minutes = list("BYMINUTE", 0, 59, false);
    rule.seconds = list("BYSECOND", 0, 60, false);
    // 60 is accepted as a leap second, but days here have exactly 86400 seconds. Without the clamp
    // 10:59:60 would become 11:00:00 and fall into the next hour.
    for (int &second : rule.seconds)
        second = std::min(second, 59);
    rule.setPositions = list("BYSETPOS", 1, 366, true);
    if (parts.contains(QStringLiteral("BYDAY"))) {
        for (const QString &raw : parts.value(QStringLiteral("BYDAY")).split(u',', Qt::SkipEmptyParts)) {
            const QString item = raw.toUpper();
            // The last two letters name the weekday and whatever stands before them is the
            // ordinal: "-1FR" gives day 6 with ordinal -1, and "MO" gives day 2 with ordinal 0,
            // meaning every Monday.
            const int day = item.size() >= 2 ? weekdayCodes().value(item.right(2)) : 0;
            if (day == 0)
                refuse(text, QStringLiteral("BYDAY=") + item);
            Weekday weekday{0, day};
            const QString prefix = item.left(item.size() - 2);
            if (!prefix.isEmpty()) {
                const std::optional<qint64> ordinal = recurrenceDecimal(prefix);
                // A written 0 is refused because ordinal 0 already stands for "every one". No
                // weekday occurs more than 53 times in a year, so a larger ordinal could never
                // match.
                if (!ordinal || *ordinal == 0 || std::abs(*ordinal) > 53)
                    refuse(text, QStringLiteral("BYDAY=") + item);
                weekday.ordinal = int(*ordinal);
            }
            rule.weekdays.append(weekday);
        }
    }
    // Weeks begin on Monday (2) when WKST is absent, and also when its code is unknown; this part
    // never refuses the rule.
    rule.weekStart = weekdayCodes().value(parts.value(QStringLiteral("WKST")).toUpper(), 2);
    return rule;
}

// ---- The instants of a rule ----

namespace {

// The start reading split into its calendar fields, which fill in whatever the rule leaves open.
// The defaults describe 1970-01-01, a Thursday.
struct StartDay {
    qint64 days = 0; // since 1970
    qint64 year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 5;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Limits how far periodStart() may go, in years from the start. It keeps the later multiplications
// by 7 and by 86400 well inside 64 bits.
constexpr qint64 farYear = 200000;

// Position p of n elements (1 first, -1 last), or -1 outside.
qint64 position(qint64 p, qint64 n)
{
    // With five elements, 1 gives index 0, -1 gives 4, and both 6 and -6 give -1. Position 0 also
    // falls outside, since it computes to n.
    const qint64 index = p > 0 ? p - 1 : n + p;
    return index >= 0 && index < n ? index : -1;
}

// The sort has to come first, because std::unique drops only equal neighbours.
void sortUnique(QList<int> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Answers where period n of a rule begins and which days that period offers. Times of day and set
// positions do not depend on the period, so they are prepared once in the constructor. It keeps a
// reference to the rule, which must outlive it.
class Walk {
public:
    Walk(const ICSRule &rule, qint64 start) : m_rule(rule)
    {
        // floorDiv keeps the time of day positive before 1970: a start of -1 gives day -1 and time
        // 86399, which is 23:59:59.
        m_start.days = floorDiv(start, 86400);
        const qint64 time = start - m_start.days * 86400;
        civilFromDays(m_start.days, m_start.year, m_start.month, m_start.day);
        m_start.weekday = weekday(m_start.days);
        m_start.hour = int(time / 3600);
        m_start.minute = int(time / 60 % 60);
        m_start.second = int(time % 60);
        // Repeated BY values are dropped: a repeated hour would spend COUNT
        // twice on one instant.
        QList<int> hours = rule.hours.isEmpty() ? QList<int>{m_start.hour} : rule.hours;
        QList<int> minutes = rule.minutes.isEmpty() ? QList<int>{m_start.minute} : rule.minutes;
        QList<int> seconds = rule.seconds.isEmpty() ? QList<int>{m_start.second} : rule.seconds;
        sortUnique(hours);
        sortUnique(minutes);
        sortUnique(seconds);
        // Nesting the sorted lists makes the times ascend, as visit() needs: hours 9 and 17 with
        // minutes 0 and 30 give 32400, 34200, 61200 and 63000. Parts the rule leaves out use the
        // start's own hour, minute or second.
        for (int h : hours)
            for (int m : minutes)
                for (int s : seconds)
                    m_times.push_back(h * 3600 + m * 60 + s);
        m_positions = rule.setPositions;
        sortUnique(m_positions);
    }

    const StartDay &start() const { return m_start; }
    const std::vector<qint64> &times() const { return m_times; }
    const QList<int> &positions() const { return m_positions; }

    // The first day of period n, or nothing when it lies beyond the calendar.
    std::optional<qint64> periodStart(qint64 n) const
    {
        qint64 k = 0;
        // INTERVAL may be any positive 64-bit number, so the product can overflow even for a small
        // n. That is treated like a period beyond the calendar, and the walk ends.
        if (__builtin_mul_overflow(n, m_rule.interval, &k))
            return std::nullopt;
        switch (m_rule.frequency) {
        case ICSRule::Frequency::daily:
            if (k > farYear * 366)
                return std::nullopt;
            return m_start.days + k;
        case ICSRule::Frequency::weekly:
            if (k > farYear * 53)
                return std::nullopt;
            // Steps back from the start to the first day of its week. With weeks from Monday (2),
            // a start on Wednesday (4) goes back 2 days and one on Sunday (1) goes back 6. This
            // decides which weeks an interval above 1 skips.
            return m_start.days - ((m_start.weekday - m_rule.weekStart + 7) % 7) + 7 * k;
        case ICSRule::Frequency::monthly: {
            if (k > farYear * 12)
                return std::nullopt;
            // Counting months from year 0 carries the year for free: November 2024 plus 3 is 2024
            // * 12 + 10 + 3 = 24301, which splits into year 2025 and remainder 1, so February
            // 2025.
            const qint64 index = m_start.year * 12 + (m_start.month - 1) + k;
            return daysFromCivil(floorDiv(index, 12), int(index - floorDiv(index, 12) * 12) + 1, 1);
        }
        case ICSRule::Frequency::yearly:
            if (k > farYear)
                return std::nullopt;
            return daysFromCivil(m_start.year + k, 1, 1);
        }
        return std::nullopt;
    }

    // Whole periods from the start to `after`, in steps of the interval.
    qint64 skip(qint64 startInstant, qint64 after) const
    {
        const qint64 seconds = after - startInstant;
        qint64 whole = 0;
        switch (m_rule.frequency) {
        case ICSRule::Frequency::daily:
            whole = seconds / 86400;
            break;
        case ICSRule::Frequency::weekly:
            whole = seconds / 604800;
            break;
        case ICSRule::Frequency::monthly:
        case ICSRule::Frequency::yearly: {
            const qint64 days = floorDiv(after, 86400);
            qint64 year = 0;
            int month = 1;
            int day = 1;
            civilFromDays(days, year, month, day);
            // Months differ in length, so they are counted from calendar fields and not by
            // dividing seconds.
            qint64 months = (year - m_start.year) * 12 + (month - m_start.month);
            const qint64 intoStart = (m_start.day - 1) * 86400LL + (startInstant - m_start.days * 86400);
            const qint64 intoAfter = (day - 1) * 86400LL + (after - days * 86400);
            // A month counts only once the start's day and time have been reached in it. From 31
            // January to 15 March the fields differ by 2, but 14 days into the month is less than
            // 30, so the result is 1.
            if (intoAfter < intoStart)
                --months;
            whole = m_rule.frequency == ICSRule::Frequency::monthly ? months : CivilTime::floorDiv(months, 12);
            break;
        }
        }
        // An `after` that lies before the start gives 0. The division rounds down, so 10 days at
        // an interval of 3 give period 3, which never overshoots.
        return std::max<qint64>(whole, 0) / m_rule.interval;
    }

    // The days of the period that begins on `first`, ascending, without repeats.
    std::vector<qint64> days(qint64 first) const
    {
        std::vector<qint64> result;
        qint64 year = 0;
        int month = 1;
        int day = 1;
        civilFromDays(first, year, month, day);
        const ICSRule &r = m_rule;
        // Each frequency either builds its days from the BY parts or tests its fixed days against
        // them.
        switch (r.frequency) {
        case ICSRule::Frequency::daily:
            // A daily period is a single day, so the BY parts can only reject it.
            if (!r.monthDays.isEmpty() && !resolvedMonthDays(year, month).contains(day))
                break;
            if (!r.weekdays.isEmpty() && !onWeekday(first))
                break;
            result.push_back(first);
            break;
        case ICSRule::Frequency::weekly:
            for (qint64 d = first; d < first + 7; ++d) {
                // Without BYDAY a week offers just the start's weekday. The loop runs from the
                // week's first day, so the days already ascend.
                if (r.weekdays.isEmpty() ? weekday(d) == m_start.weekday : onWeekday(d))
                    result.push_back(d);
            }
            break;
        case ICSRule::Frequency::monthly:
            monthDaysOf(year, month, result);
            break;
        case ICSRule::Frequency::yearly:
            // The branches go by precedence: day of the year, then months, then days of the month,
            // then weekdays, and last the start's own date. Only the first part that is present
            // generates days; parts checked further down act as filters or are handled inside that
            // branch.
            if (!r.yearDays.isEmpty()) {
                const qint64 length = isLeap(year) ? 366 : 365;
                for (int value : r.yearDays) {
                    // Day 366 has no place in a year of 365 days and is skipped, while -1 is 31
                    // December in any year.
                    const qint64 index = position(value, length);
                    if (index < 0)
                        continue;
                    const qint64 d = first + index;
                    if (!r.monthDays.isEmpty()) {
                        qint64 y = 0;
                        int m = 1;
                        int dd = 1;
                        civilFromDays(d, y, m, dd);
                        if (!resolvedMonthDays(y, m).contains(dd))
                            continue;
                    }
                    if (!r.weekdays.isEmpty() && !onWeekday(d))
                        continue;
                    result.push_back(d);
                }
            } else if (!r.months.isEmpty()) {
                // Ordinals count within each listed month here, so BYMONTH=3 with BYDAY=2SU gives
                // the second Sunday of March.
                QList<int> months = r.months;
                std::sort(months.begin(), months.end());
                for (int m : months)
                    monthDaysOf(year, m, result);
            } else if (!r.monthDays.isEmpty()) {
                // Days of the month apply to all twelve months. BYDAY then acts as a plain weekday
                // test and its ordinals are not consulted.
                for (int m = 1; m <= 12; ++m) {
                    for (int dd : resolvedMonthDays(year, m)) {
                        const qint64 d = daysFromCivil(year, m, dd);
                        if (r.weekdays.isEmpty() || onWeekday(d))
                            result.push_back(d);
                    }
                }
            } else if (!r.weekdays.isEmpty()) {
                // Without a month, ordinals count across the whole year: 20MO is the twentieth
                // Monday of the year and -1MO the last one.
                const qint64 length = isLeap(year) ? 366 : 365;
                byDay(first, first + length, result);
            } else if (m_start.month != 2 || m_start.day != 29 || isLeap(year)) {
                // A start on 29 February has no date in a common year. Such a year yields nothing
                // and does not move the event to 1 March.
                result.push_back(daysFromCivil(year, m_start.month, m_start.day));
            }
            break;
        }
        // For the frequencies that did not generate from BYMONTH it works as a filter. A week that
        // runs from March into April keeps only its March days under BYMONTH=3.
        if (!r.months.isEmpty()) {
            std::erase_if(result, [&](qint64 d) {
                qint64 y = 0;
                int m = 1;
                int dd = 1;
                civilFromDays(d, y, m, dd);
                return !r.months.contains(m);
            });
        }
        // BYDAY entries are worked through one after another, so their days arrive out of order,
        // and MO together with 1MO gives the same day twice. visit() relies on ascending days to
        // stop early and to count positions.
        std::sort(result.begin(), result.end());
        result.erase(std::unique(result.begin(), result.end()), result.end());
        return result;
    }

private:
    // Compares weekdays only and disregards ordinals. It serves the cases where BYDAY filters days
    // that were chosen in another way.
    bool onWeekday(qint64 d) const
    {
        const int w = weekday(d);
        for (const ICSRule::Weekday &entry : m_rule.weekdays) {
            if (entry.day == w)
                return true;
        }
        return false;
    }

    // Turns BYMONTHDAY values into real days of one month: -1 gives 29 in February 2024 and 31 is
    // dropped in April. The result keeps the rule's order and may repeat, as with 31 and -1 in
    // May; days() cleans that up.
    QList<int> resolvedMonthDays(qint64 year, int month) const
    {
        QList<int> result;
        const int length = daysInMonth(year, month);
        for (int value : m_rule.monthDays) {
            const qint64 index = position(value, length);
            if (index >= 0)
                result.append(int(index) + 1);
        }
        return result;
    }

    // For each BYDAY entry, the matching days of [from, to), all or the one at its ordinal.
    void byDay(qint64 from, qint64 to, std::vector<qint64> &result, const QList<int> *keep = nullptr,
               qint64 year = 0, int month = 0) const
    {
        for (const ICSRule::Weekday &entry : m_rule.weekdays) {
            // The first day of [from, to) with the entry's weekday.
            const qint64 firstMatch = from + ((entry.day - weekday(from)) + 7) % 7;
            // Counts the matches without stepping through them. For a 30-day month starting on a
            // Monday, Tuesday first matches at offset 1, so (30 - 1 - 1) / 7 + 1 = 5 Tuesdays.
            const qint64 matches = firstMatch < to ? (to - 1 - firstMatch) / 7 + 1 : 0;
            auto add = [&](qint64 d) {
                // The month-day filter runs after the ordinal has been resolved. FR with day 13
                // finds Friday the 13th, but 1FR with day 13 finds nothing, as the first Friday is
                // never later than the 7th.
                if (keep) {
                    const int dayOfMonth = int(d - daysFromCivil(year, month, 1)) + 1;
                    if (!keep->contains(dayOfMonth))
                        return;
                }
                result.push_back(d);
            };
            if (entry.ordinal == 0) {
                for (qint64 i = 0; i < matches; ++i)
                    add(firstMatch + 7 * i);
            } else {
                // An ordinal the span does not reach, such as a fifth Friday in a month with four,
                // adds nothing.
                const qint64 index = position(entry.ordinal, matches);
                if (index >= 0)
                    add(firstMatch + 7 * index);
            }
        }
    }

    // Adds one month's days to the result. BYMONTHDAY and BYDAY together must both hold, either
    // one alone generates the days, and with neither the start's day of the month is used. A month
    // too short for that day is skipped: a start on the 31st has no occurrence in April.
    void monthDaysOf(qint64 year, int month, std::vector<qint64> &result) const
    {
        const ICSRule &r = m_rule;
        const qint64 first = daysFromCivil(year, month, 1);
        const qint64 end = first + daysInMonth(year, month);
        if (!r.monthDays.isEmpty() && !r.weekdays.isEmpty()) {
            const QList<int> keep = resolvedMonthDays(year, month);
            byDay(first, end, result, &keep, year, month);
        } else if (!r.monthDays.isEmpty()) {
            for (int dd : resolvedMonthDays(year, month))
                result.push_back(first + dd - 1);
        } else if (!r.weekdays.isEmpty()) {
            byDay(first, end, result);
        } else if (m_start.day <= daysInMonth(year, month)) {
            result.push_back(first + m_start.day - 1);
        }
    }

    const ICSRule &m_rule;
    StartDay m_start;
    std::vector<qint64> m_times;
    QList<int> m_positions;
};

} // namespace

// Calls the visitor with ascending readings from the start up to but not including `before`, until
// it returns false. The start is visited and counted even if the rule's parts do not match it.
// `after` is only a hint for where to resume, so readings earlier than it may still arrive and
// callers must filter them. Throws when the candidate budget runs out.
void ICSRule::visit(qint64 start, qint64 before, std::optional<qint64> after,
                    const std::function<bool(qint64)> &visitor) const
{
    if (start < before && !visitor(start))
        return;
    // The start is the first of COUNT, so COUNT=1 ends here without building a walk.
    qint64 produced = 1;
    if (count && produced >= *count)
        return;
    const Walk walk(*this, start);
    qint64 period = 0;
    // With COUNT each earlier occurrence has to be walked, or the count would be too low.
    // Otherwise the walk jumps ahead, one period short: skip() measures from the start itself
    // while periods begin at week, month or year boundaries, and the earlier one might still
    // matter.
    if (!count && after && *after > start)
        period = std::max<qint64>(0, walk.skip(start, *after) - 1);
    qint64 budget = candidateBudget;
    const std::vector<qint64> &times = walk.times();
    const qint64 timeCount = qint64(times.size());
    // Bounds a rule that yields nothing, such as 30 February each year, which would never use up
    // the candidate budget. At this limit the walk simply ends and does not throw.
    for (int examined = 0; examined < maximumPeriods; ++examined, ++period) {
        const std::optional<qint64> first = walk.periodStart(period);
        if (!first)
            return;
        const qint64 periodStart = *first * 86400;
        // Every instant of a period lies at or after its first midnight, so once that is past
        // either limit no later period can contribute.
        if (periodStart >= before || (until && periodStart > *until))
            return;
        const std::vector<qint64> days = walk.days(*first);
        // Candidate i of the period is day i / timeCount at time i % timeCount.
        const qint64 total = qint64(days.size()) * timeCount;
        std::vector<qint64> chosen;
        const bool bySetPosition = !walk.positions().isEmpty();
        if (bySetPosition) {
            for (int p : walk.positions()) {
                // Positions count over all days and times of the period together. With 5 days and
                // 2 times there are 10 candidates, and -1 selects index 9, the second time on the
                // fifth day.
                const qint64 index = position(p, total);
                if (index >= 0)
                    chosen.push_back(index);
            }
            // Sorted positions do not give sorted indices, as -1 comes before 1 but means the last
            // candidate. Both can also name the same candidate when there is just one.
            std::sort(chosen.begin(), chosen.end());
            chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        }
        const qint64 candidates = bySetPosition ? qint64(chosen.size()) : total;
        for (qint64 c = 0; c < candidates; ++c) {
            // Spent on each candidate, including those not after the start. One period can hold
            // 86400 times per day when hours, minutes and seconds are all listed, so the limit on
            // periods alone would not bound the work.
            if (--budget < 0)
                throw CalendarFeedError::unreadable(QStringLiteral("a repeat rule asks for more instants than Quenlark reads"));
            const qint64 index = bySetPosition ? chosen[size_t(c)] : c;
            const qint64 instant = days[size_t(index / timeCount)] * 86400 + times[size_t(index % timeCount)];
            // The start has already been visited, and earlier days of its first period are not
            // part of the series. They are skipped only here, after the set positions were
            // applied, so they still take up positions within the period.
            if (instant <= start)
                continue;
            if (until && instant > *until)
                return;
            if (count && produced >= *count)
                return;
            // Candidates ascend, so the rest of this period is out as well. The next period begins
            // later still, and the check at its top ends the walk.
            if (instant >= before)
                break;
            ++produced;
            if (!visitor(instant))
                return;
        }
        // Stops as soon as the count is met, without building another period or searching empty
        // ones.
        if (count && produced >= *count)
            return;
    }
}

// The size is tested after appending, so the walk stops on reaching the limit. Readings before
// `after` are not filtered out; the start itself is one of them when it lies earlier.
QList<qint64> ICSRule::occurrences(qint64 start, qint64 before, std::optional<qint64> after, qint64 limit) const
{
    QList<qint64> result;
    visit(start, before, after, [&](qint64 instant) {
        result.append(instant);
        return result.size() < limit;
    });
    return result;
}

// ---- Zones ----

namespace {

// A database zone's transitions over the years feeds use, read once per zone.
struct ZoneTable {
    std::vector<qint64> at;   // instants of the transitions, ascending
    std::vector<int> offsets; // offsets[i] holds from at[i - 1] (offsets[0]: before at[0])
    qint64 from = 0;
    qint64 to = 0;
};

constexpr qint64 tableFrom = -2208988800LL; // 1900-01-01
constexpr qint64 tableTo = 4102444800LL;    // 2100-01-01

// Returns the table for a zone's id, building it on first use. Tables never change once stored, so
// a caller may go on reading its shared pointer after the lock is released.
std::shared_ptr<const ZoneTable> tableOf(const QTimeZone &zone)
{
    static QMutex lock;
    static QHash<QByteArray, std::shared_ptr<const ZoneTable>> tables;
    const QByteArray id = zone.id();
    {
        QMutexLocker locker(&lock);
        if (auto found = tables.value(id))
            return found;
    }
    // Built without holding the lock, so a slow read of one zone does not hold up the others. Two
    // threads may build the same table at once; the later insert then replaces an equal one, and
    // the earlier stays alive for whoever holds it.
    auto table = std::make_shared<ZoneTable>();
    table->from = tableFrom;
    table->to = tableTo;
    const QDateTime first = QDateTime::fromSecsSinceEpoch(tableFrom, QTimeZone::utc());
    // The offset before the first transition goes in first, so offsets stays one element longer
    // than at.
    table->offsets.push_back(zone.offsetFromUtc(first));
    for (const QTimeZone::OffsetData &transition :
         zone.transitions(first, QDateTime::fromSecsSinceEpoch(tableTo, QTimeZone::utc()))) {
        const qint64 at = transition.atUtc.toSecsSinceEpoch();
        if (at <= tableFrom)
            continue;
        // A transition that leaves the total offset alone, for instance one that only changes the
        // abbreviation, would add an entry without changing any answer.
        if (transition.offsetFromUtc == table->offsets.back())
            continue;
        table->at.push_back(at);
        table->offsets.push_back(transition.offsetFromUtc);
    }
    QMutexLocker locker(&lock);
    tables.insert(id, table);
    return table;
}

// A shortcut for the exact id UTC, which needs no table. Other names for the same time take the
// general path.
bool isUTC(const QTimeZone &zone)
{
    static const QByteArray utc = QByteArrayLiteral("UTC");
    return zone.id() == utc;
}

} // namespace

int ICSZones::offset(const QTimeZone &zone, qint64 instant)
{
    if (isUTC(zone))
        return 0;
    if (instant > tableFrom && instant < tableTo) {
        const std::shared_ptr<const ZoneTable> table = tableOf(zone);
        // The index of the first transition after the instant is also the index of the offset in
        // force. With at = {100, 200} and offsets = {0, 3600, 0}, instant 100 gives index 1 and so
        // 3600: a transition applies from its own second on.
        const auto after = std::upper_bound(table->at.begin(), table->at.end(), instant);
        return table->offsets[size_t(after - table->at.begin())];
    }
    // Instants at or outside the table's bounds are asked of Qt directly, without the cache.
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, QTimeZone::utc()));
}

// Converts a clock reading to an instant by taking the offsets a day before and a day after. If
// they agree there is nothing to decide; this rests on there being at most one change of offset
// within those two days.
qint64 ICSZones::instant(const QTimeZone &zone, qint64 wall)
{
    if (isUTC(zone))
        return wall;
    const int before = offset(zone, wall - 86400);
    const int after = offset(zone, wall + 86400);
    if (before == after)
        return wall - before;
    const qint64 early = wall - before;
    const qint64 late = wall - after;
    // An offset holds if it is really in force at the instant it produces. New York's 01:30 on 3
    // November 2024 is both 05:30 and 06:30 UTC, and the earlier is taken. On 10 March 2024
    // neither holds for 02:30, so the old offset gives 07:30 UTC, which clocks show as 03:30.
    const bool earlyHolds = offset(zone, early) == before;
    const bool lateHolds = offset(zone, late) == after;
    if (earlyHolds && lateHolds)
        return std::min(early, late); // an overlap: its first passage
    if (lateHolds && !earlyHolds)
        return late;
    return early; // in a gap, the offset before it
}

// A zone from the feed is asked first. Without one, known is dereferenced unchecked, so one of the
// two must be set.
int ICSZone::offsetAt(qint64 instant) const
{
    if (feed)
        return feed->secondsFromGMT(instant);
    return ICSZones::offset(*known, instant);
}

qint64 ICSZone::instant(qint64 wall) const
{
    if (feed) {
        // The first lookup treats the reading as an instant and may land on the wrong side of a
        // change; the second corrects it. If +1 becomes +2 at 02:00, that is 01:00 UTC: reading
        // 01:30 first gives +2, then 23:30 UTC gives +1, and the result is 00:30 UTC.
        const int first = feed->secondsFromGMT(wall);
        const int second = feed->secondsFromGMT(wall - first);
        return wall - second;
    }
    return ICSZones::instant(*known, wall);
}

namespace {

// On Unix a zone's name is looked up as a path below the zone database, so a name with ".." is
// turned down before Qt sees it.
bool isKnownZone(const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1String("..")))
        return false;
    return QTimeZone(id.toUtf8()).isValid();
}

} // namespace

// Finds the database zone that a TZID names, or nothing. Surrounding quotes and spaces are dropped
// first. A prefix is tolerated: in "/vendor/2/Europe/Berlin" the last two pieces name the zone.
std::optional<QTimeZone> ICSZones::named(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u'"' || text[from] == u' '))
        ++from;
    while (to > from && (text[to - 1] == u'"' || text[to - 1] == u' '))
        --to;
    const QString id = text.mid(from, to - from);
    // Names without a slash, apart from UTC and GMT, are not tried against the database, so a
    // short name such as EST is left for the feed's own definition.
    if ((id.contains(u'/') || id == QLatin1String("UTC") || id == QLatin1String("GMT")) && isKnownZone(id))
        return QTimeZone(id.toUtf8());
    const QStringList pieces = id.split(u'/', Qt::SkipEmptyParts);
    // Three pieces are tried before two because some zones have three, such as
    // America/Argentina/Ushuaia.
    if (pieces.size() > 3) {
        const QString last3 = pieces.mid(pieces.size() - 3).join(u'/');
        if (isKnownZone(last3))
            return QTimeZone(last3.toUtf8());
    }
    if (pieces.size() > 2) {
        const QString last2 = pieces.mid(pieces.size() - 2).join(u'/');
        if (isKnownZone(last2))
            return QTimeZone(last2.toUtf8());
    }
    return std::nullopt;
}

// Maps Windows zone names to database ids. The lookup is exact, including case and spaces, and
// several names may share one zone. The database in use may lack an id, so the caller checks the
// result.
const QHash<QString, QString> &ICSZones::windows()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("UTC"), QStringLiteral("Etc/UTC")},
        {QStringLiteral("GMT Standard Time"), QStringLiteral("Europe/London")},
        {QStringLiteral("Greenwich Standard Time"), QStringLiteral("Atlantic/Reykjavik")},
        {QStringLiteral("W. Europe Standard Time"), QStringLiteral("Europe/Berlin")},
        {QStringLiteral("Romance Standard Time"), QStringLiteral("Europe/Paris")},
        {QStringLiteral("Central Europe Standard Time"), QStringLiteral("Europe/Budapest")},
        {QStringLiteral("Central European Standard Time"), QStringLiteral("Europe/Warsaw")},
        {QStringLiteral("E. Europe Standard Time"), QStringLiteral("Europe/Chisinau")},
        {QStringLiteral("FLE Standard Time"), QStringLiteral("Europe/Kiev")},
        {QStringLiteral("GTB Standard Time"), QStringLiteral("Europe/Bucharest")},
        {QStringLiteral("Russian Standard Time"), QStringLiteral("Europe/Moscow")},
        {QStringLiteral("Turkey Standard Time"), QStringLiteral("Europe/Istanbul")},
        {QStringLiteral("Israel Standard Time"), QStringLiteral("Asia/Jerusalem")},
        {QStringLiteral("South Africa Standard Time"), QStringLiteral("Africa/Johannesburg")},
        {QStringLiteral("Arabian Standard Time"), QStringLiteral("Asia/Dubai")},
        {QStringLiteral("India Standard Time"), QStringLiteral("Asia/Calcutta")},
        {QStringLiteral("China Standard Time"), QStringLiteral("Asia/Shanghai")},
        {QStringLiteral("Singapore Standard Time"), QStringLiteral("Asia/Singapore")},
        {QStringLiteral("Tokyo Standard Time"), QStringLiteral("Asia/Tokyo")},
        {QStringLiteral("Korea Standard Time"), QStringLiteral("Asia/Seoul")},
        {QStringLiteral("AUS Eastern Standard Time"), QStringLiteral("Australia/Sydney")},
        {QStringLiteral("E. Australia Standard Time"), QStringLiteral("Australia/Brisbane")},
        {QStringLiteral("W. Australia Standard Time"), QStringLiteral("Australia/Perth")},
        {QStringLiteral("New Zealand Standard Time"), QStringLiteral("Pacific/Auckland")},
        {QStringLiteral("Eastern Standard Time"), QStringLiteral("America/New_York")},
        {QStringLiteral("Central Standard Time"), QStringLiteral("America/Chicago")},
        {QStringLiteral("Mountain Standard Time"), QStringLiteral("America/Denver")},
        {QStringLiteral("US Mountain Standard Time"), QStringLiteral("America/Phoenix")},
        {QStringLiteral("Pacific Standard Time"), QStringLiteral("America/Los_Angeles")},
        {QStringLiteral("Alaskan Standard Time"), QStringLiteral("America/Anchorage")},
        {QStringLiteral("Hawaiian Standard Time"), QStringLiteral("Pacific/Honolulu")},
        {QStringLiteral("Atlantic Standard Time"), QStringLiteral("America/Halifax")},
        {QStringLiteral("Newfoundland Standard Time"), QStringLiteral("America/St_Johns")},
        {QStringLiteral("Canada Central Standard Time"), QStringLiteral("America/Regina")},
        {QStringLiteral("Central America Standard Time"), QStringLiteral("America/Guatemala")},
        {QStringLiteral("Mexico Standard Time"), QStringLiteral("America/Mexico_City")},
        {QStringLiteral("Central Standard Time (Mexico)"), QStringLiteral("America/Mexico_City")},
        {QStringLiteral("SA Pacific Standard Time"), QStringLiteral("America/Bogota")},
        {QStringLiteral("SA Eastern Standard Time"), QStringLiteral("America/Cayenne")},
        {QStringLiteral("E. South America Standard Time"), QStringLiteral("America/Sao_Paulo")},
        {QStringLiteral("Argentina Standard Time"), QStringLiteral("America/Buenos_Aires")},
        {QStringLiteral("Pacific SA Standard Time"), QStringLiteral("America/Santiago")},
    };
    return table;
}

// ---- Zones a feed defines ----

std::optional<int> ICSTimeZone::offset(const QString &input)
{
    // Reads a UTC offset whose sign is mandatory, followed by hhmm or hhmmss: "+0530" gives 5 *
    // 3600 + 30 * 60 = 19800 and "-0330" gives -12600. "0530" and "+5:30" give nothing.
    qsizetype from = 0;
    qsizetype to = input.size();
    while (from < to && isSpaceOrTab(input[from]))
        ++from;
    while (to > from && isSpaceOrTab(input[to - 1]))
        --to;
    const QString text = input.mid(from, to - from);
    if (text.isEmpty() || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    const QString digits = text.mid(1);
    if (digits.size() != 4 && digits.size() != 6)
        return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    const int seconds = digits.size() == 6 ? digits.mid(4, 2).toInt() : 0;
    const int total = hours * 3600 + minutes * 60 + seconds;
    return text[0] == u'-' ? -total : total;
}

// Reads a zone block, skipping each STANDARD or DAYLIGHT child that lacks a usable start or
// offset. A zone is returned only with an id and at least one observance; secondsFromGMT() depends
// on that when it takes the first one.
std::optional<ICSTimeZone> ICSTimeZone::read(const ICSParser::Component &component)
{
    const ICSParser::Property *id = component.first(QStringLiteral("TZID"));
    if (!id || id->value.isEmpty())
        return std::nullopt;
    ICSTimeZone zone;
    zone.id = id->value;
    for (const ICSParser::Component &child : component.children) {
        if (child.name != QLatin1String("STANDARD") && child.name != QLatin1String("DAYLIGHT"))
            continue;
        const ICSParser::Property *start = child.first(QStringLiteral("DTSTART"));
        const ICSParser::Property *from = child.first(QStringLiteral("TZOFFSETFROM"));
        const ICSParser::Property *to = child.first(QStringLiteral("TZOFFSETTO"));
        if (!start || !from || !to)
            continue;
        const std::optional<ICSDateTime> startValue = ICSDateTime::read(start->value, start->parameters);
        const std::optional<int> offsetFrom = offset(from->value);
        const std::optional<int> offsetTo = offset(to->value);
        if (!startValue || !offsetFrom || !offsetTo)
            continue;
        Observance observance{*startValue, *offsetFrom, *offsetTo, std::nullopt, {}};
        for (const ICSParser::Property *addition : child.all(QStringLiteral("RDATE")))
            observance.additions += ICSParser::dates(*addition);
        // The rule is kept as text and parsed at lookup, so an unreadable rule does not cost the
        // zone this observance.
        if (const ICSParser::Property *rule = child.first(QStringLiteral("RRULE")))
            observance.rule = rule->value;
        zone.observances.append(observance);
    }
    if (zone.observances.isEmpty())
        return std::nullopt;
    return zone;
}

// Searches all observances for the latest onset at or before t and returns the offset that onset
// switched to. Each lookup repeats the search, as nothing is cached here.
int ICSTimeZone::secondsFromGMT(qint64 t) const
{
    bool found = false;
    qint64 best = 0;
    int bestOffset = 0;
    auto consider = [&](qint64 wall, const Observance &observance) {
        // An onset is written in the clock that was in force just before it, so offsetFrom
        // converts it: 02:00 with an offsetFrom of 3600 is 01:00 UTC. Of two onsets at the same
        // instant the one met first is kept.
        const qint64 at = wall - observance.offsetFrom;
        if (at <= t && (!found || at > best)) {
            found = true;
            best = at;
            bestOffset = observance.offsetTo;
        }
    };
    for (const Observance &observance : observances) {
        for (const ICSDateTime &addition : observance.additions)
            consider(addition.wall(), observance);
        const qint64 startWall = observance.start.wall();
        std::optional<ICSRule> rule;
        if (observance.rule) {
            // An unreadable rule leaves the optional empty, and the observance then counts with
            // its start and its listed additions alone.
            try {
                rule = ICSRule::read(*observance.rule, [](const ICSDateTime &until) { return until.wall(); });
            } catch (const CalendarFeedError &) {
            }
        }
        if (!rule) {
            consider(startWall, observance);
            continue;
        }
        // The walk runs a day past t because readings can be ahead of UTC, and the visitor makes
        // the exact cut. 31708800 seconds are 367 days, so a yearly rule still has an onset in the
        // stretch walked after the jump.
        try {
            // Only the last onset not after t matters: readings are visited
            // in order and none is kept.
            rule->visit(startWall, t + 1 + 86400, t - 31708800, [&](qint64 wall) {
                if (wall - observance.offsetFrom > t)
                    return false;
                consider(wall, observance);
                return true;
            });
        } catch (const CalendarFeedError &) {
            // Onsets considered before the budget ran out stay in the running; the start is added
            // in case there were none.
            consider(startWall, observance);
        }
    }
    if (found)
        return bestOffset;
    // Before the first onset of all, the offset is the one the earliest observance switched away
    // from.
    const Observance *earliest = &observances.front();
    for (const Observance &observance : observances) {
        if (observance.start.wall() < earliest->start.wall())
            earliest = &observance;
    }
    return earliest->offsetFrom;
}

// ---- Expansion ----

struct ICSExpansion::Call {
    // Zones already resolved during one expansion, by TZID. An entry may point into
    // calendar->zones, so it must not outlive the calendar or survive a change to that table.
    QHash<QString, ICSZone> zones;
};

// Starts with an empty cache for a single question, as do the other overloads without a Call. Code
// that asks repeatedly passes one Call along.
ICSZone ICSExpansion::zone(const ICSDateTime &value) const
{
    Call call;
    return zone(value, call);
}

// Resolves the zone a value is written in. A TZID is tried as a database name, then as a zone the
// feed defines, then as a Windows name. Dates and floating values use the local zone, and so does
// a TZID that none of the three knows.
ICSZone ICSExpansion::zone(const ICSDateTime &value, Call &call) const
{
    switch (value.kind.type) {
    case ICSDateTime::Type::date:
    case ICSDateTime::Type::floating:
        return ICSZone::of(local);
    case ICSDateTime::Type::utc:
        return ICSZone::of(QTimeZone::utc());
    case ICSDateTime::Type::zoned:
        break;
    }
    const QString &id = value.kind.zone;
    const auto cached = call.zones.constFind(id);
    if (cached != call.zones.constEnd())
        return *cached;
    ICSZone resolved = ICSZone::of(local);
    if (std::optional<QTimeZone> known = ICSZones::named(id)) {
        resolved = ICSZone::of(*known);
    } else if (const auto feed = calendar->zones.constFind(id); feed != calendar->zones.constEnd()) {
        resolved = ICSZone::of(&*feed);
    } else if (const auto windows = ICSZones::windows().constFind(id); windows != ICSZones::windows().constEnd()) {
        const QTimeZone zone(windows->toUtf8());
        if (zone.isValid())
            resolved = ICSZone::of(zone);
    }
    // The local fallback is stored too, so an unknown name is searched for only once per
    // expansion.
    call.zones.insert(id, resolved);
    return resolved;
}

qint64 ICSExpansion::instant(const ICSDateTime &value, const ICSDateTime &seriesStart) const
{
    Call call;
    return instant(value, seriesStart, call);
}

qint64 ICSExpansion::instant(const ICSDateTime &value, const ICSDateTime &seriesStart, Call &call) const
{
    // A bare date that refers to a timed series means that day's occurrence. In a series starting
    // at 09:30 in Berlin, the date 10 May becomes 10 May 09:30 in Berlin; taken as midnight it
    // would match no start.
    if (value.isDate() && !seriesStart.isDate()) {
        const qint64 wall = value.wall() + seriesStart.hour * 3600 + seriesStart.minute * 60 + seriesStart.second;
        const ICSDateTime timed = ICSDateTime::fromWall(wall, seriesStart.kind);
        return zone(timed, call).instant(wall);
    }
    return zone(value, call).instant(value.wall());
}

double ICSExpansion::length(const ICSEvent &event, qint64 start) const
{
    Call call;
    return length(event, start, call);
}

// Gives the length in real seconds. A timed event's length comes from its own start and end
// whatever start is passed in, so each repeat lasts as long as the first. An all-day event is
// measured at the given start.
double ICSExpansion::length(const ICSEvent &event, qint64 start, Call &call) const
{
    if (!event.start.isDate()) {
        double result = 0;
        if (!event.end)
            result = event.duration.value_or(0);
        else
            result = double(instant(*event.end, event.start, call) - instant(event.start, event.start, call));
        // An end before the start counts as no length, never as a negative one.
        return std::max(result, 0.0);
    }
    double days = 86400;
    if (event.end)
        days = double(event.end->wall() - event.start.wall());
    else if (event.duration)
        days = *event.duration;
    // An all-day event fills at least one day, even when its end is missing, equal to its start or
    // earlier.
    if (days <= 86400)
        days = 86400;
    // Days are added on the local clock and then converted back, because a calendar day is not
    // always 86400 seconds long. A one-day event on the day clocks go forward an hour gets 82800
    // seconds and still ends at midnight.
    const ICSZone here = ICSZone::of(local);
    const qint64 wall = here.wall(start);
    return double(here.instant(wall + qint64(days)) - start);
}

std::pair<QList<qint64>, bool> ICSExpansion::series(const ICSEvent &master, qint64 from, qint64 to) const
{
    Call call;
    return series(master, from, to, call);
}

// Lists the starts of a series, ascending and without repeats, and whether its rule could be read.
// The list may hold starts outside from and to, so the caller must filter it. If the rule fails,
// the start and the listed additions remain.
std::pair<QList<qint64>, bool> ICSExpansion::series(const ICSEvent &master, qint64 from, qint64 to, Call &call) const
{
    const ICSZone z = zone(master.start, call);
    const qint64 first = instant(master.start, master.start, call);
    const double len = length(master, first, call);
    QList<qint64> starts;
    bool readable = true;
    if (!master.rule) {
        starts.append(first);
    } else {
        std::optional<ICSRule> rule;
        try {
            // UNTIL may be in another zone than the series, while the walk compares readings.
            // 07:30 UTC on 10 May becomes 09:30 for a series in Berlin, so that day's 09:30
            // occurrence is still included.
            rule = ICSRule::read(*master.rule, [&](const ICSDateTime &until) {
                return z.wall(instant(until, master.start, call));
            });
        } catch (const CalendarFeedError &) {
            readable = false;
        }
        if (rule) {
            // An occurrence that began before the window may still be running in it, so the lower
            // bound moves back by the length. The extra day at both ends leaves room for offset
            // changes; the exact cut happens in occurrences().
            const qint64 lower = len > 0 ? from - 86400 - qint64(len) : from - 86400;
            const qint64 lowerWall = z.wall(lower);
            const qint64 upperWall = z.wall(to + 86400);
            // Readings before the window are counted by the rule but never
            // kept, and the walk ends at the cap: a rule with a huge COUNT
            // or lists of thousands of times costs bounded time and memory.
            QList<qint64> readings;
            try {
                rule->visit(master.start.wall(), upperWall, lowerWall, [&](qint64 wall) {
                    if (wall >= lowerWall)
                        readings.append(wall);
                    return readings.size() < maximumPerSeries;
                });
            } catch (const CalendarFeedError &) {
                // Readings gathered before the failure are dropped, so the series shows at its
                // start and not as a list that breaks off partway.
                readable = false;
                readings.clear();
            }
            for (qint64 wall : readings)
                starts.append(z.instant(wall));
        }
        // Keeps the first occurrence in the list even if the rule was refused or the walk began
        // after it. If the walk delivered it too, the duplicate goes below.
        starts.append(first);
    }
    for (const ICSDateTime &addition : master.additions)
        starts.append(instant(addition, master.start, call));
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Exceptions come last so that they can also remove the start or an addition. Instants are
    // compared, so an exception written in another zone still matches.
    for (const ICSDateTime &exception : master.exceptions)
        starts.removeAll(instant(exception, master.start, call));
    return {starts, readable};
}

namespace {

// Yields nothing for an absent or malformed address, for one without a host, and for schemes such
// as mailto.
std::optional<QUrl> webAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web links are kept: an event's own link opens in the browser.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// Produces the events that touch the window from `from` up to but not including `to`, in order of
// start and then title. A series whose rule cannot be read is counted in the result and still
// shown at its start.
ICSExpansion::Result ICSExpansion::occurrences(qint64 from, qint64 to) const
{
    Call call;
    struct Group {
        const ICSEvent *master = nullptr;
        QList<const ICSEvent *> overrides;
    };
    QHash<QString, Group> groups;
    // Groups hold pointers into calendar->events, so that list must stay unchanged throughout. The
    // first event of a uid without a recurrence id becomes the master, and further ones are
    // dropped.
    for (const ICSEvent &event : calendar->events) {
        Group &group = groups[event.uid];
        if (event.recurrenceID)
            group.overrides.append(&event);
        else if (!group.master)
            group.master = &event;
    }
    QStringList uids = groups.keys();
    // A hash has no fixed order. Sorting the uids, together with the stable sort at the end, gives
    // events with equal start and title the same order on each run.
    std::sort(uids.begin(), uids.end());

    struct Occurrence {
        // The instant the series itself assigned to this occurrence. It stays the same when an
        // override moves the event, and is empty for an event that does not repeat.
        std::optional<qint64> key;
        const ICSEvent *event;
        qint64 start;
        double length;
        bool shownOnce = false;
    };
    Result result;
    QList<std::pair<Occurrence, qsizetype>> passing;
    for (const QString &uid : uids) {
        const Group &group = groups[uid];
        QMap<qint64, const ICSEvent *> overrides;
        for (const ICSEvent *override : group.overrides) {
            // An override without a master uses its own start as the series start, which supplies
            // the time of day if its recurrence id is a bare date. Two overrides for the same
            // instant leave the later one in the map.
            const ICSDateTime &seriesStart = group.master ? group.master->start : override->start;
            overrides.insert(instant(*override->recurrenceID, seriesStart, call), override);
        }
        QList<Occurrence> list;
        if (group.master) {
            const auto [starts, readable] = series(*group.master, from, to, call);
            // A rule repeating within a day is not read either (the series
            // shows once, at its start); its occurrence says so, so the
            // check can name how many there were.
            const bool shownOnce = !readable && ICSRule::repeatsWithinADay(*group.master->rule);
            // The flag is false only if the master has a rule, which is why the rule could be
            // dereferenced above.
            if (!readable)
                ++result.unreadable;
            const bool keyed = group.master->rule || !group.master->additions.isEmpty();
            for (qint64 d : starts) {
                const auto found = overrides.find(d);
                if (found != overrides.end()) {
                    const ICSEvent *override = *found;
                    // A used override leaves the map, so the loop after this one sees only those
                    // that matched no listed start.
                    overrides.erase(found);
                    list.append({keyed ? std::optional<qint64>(d) : std::nullopt, override,
                                 instant(override->start, override->start, call), 0});
                } else {
                    list.append({keyed ? std::optional<qint64>(d) : std::nullopt, group.master, d, 0, shownOnce});
                }
            }
        }
        // These overrides replace an occurrence that is not in the list, for instance one outside
        // the window that was moved into it. They are judged by their own start like the others.
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            list.append({it.key(), it.value(), instant(it.value()->start, it.value()->start, call), 0});
        for (Occurrence &occurrence : list) {
            // Filled in here for all entries alike; the 0 given above is only a placeholder. An
            // override is measured by its own start and end, not by the master's.
            occurrence.length = length(*occurrence.event, occurrence.start, call);
            const qint64 end = occurrence.start + qint64(occurrence.length);
            // An event that ends exactly at `from` is out, but one without length at `from` is in.
            // For a window of 100 to 200, 50 to 100 fails, 100 to 100 passes, and one starting at
            // 200 fails.
            const bool passes = (end > from || (end == occurrence.start && occurrence.start >= from)) && occurrence.start < to;
            if (!passes)
                continue;
            const ICSEvent &event = *occurrence.event;
            CalendarEvent made;
            made.externalID = event.uid;
            made.eventID = event.uid;
            made.occurrence = occurrence.key ? QDateTime::fromSecsSinceEpoch(*occurrence.key, QTimeZone::utc())
                                             : CalendarEvent::single();
            made.title = event.summary;
            made.start = QDateTime::fromSecsSinceEpoch(occurrence.start, QTimeZone::utc());
            made.end = QDateTime::fromSecsSinceEpoch(end, QTimeZone::utc());
            made.isAllDay = event.start.isDate();
            made.calendarID = calendarID;
            made.calendarTitle = calendarTitle;
            made.accountTitle = accountTitle;
            made.location = event.location;
            QList<std::optional<QString>> conference;
            for (const QString &value : event.conference)
                conference.append(value);
            // A join link found among the conference values takes precedence over the event's own
            // address.
            if (const std::optional<JoinLink> link = JoinLink::find(conference))
                made.url = link->url;
            else
                made.url = webAddress(event.url);
            made.notes = event.description;
            made.organizer = event.organizer;
            made.availability = event.isTransparent ? CalendarEvent::Availability::free : CalendarEvent::Availability::busy;
            made.status = event.status;
            made.attendees = event.attendees;
            made.isRecurring = occurrence.key.has_value();
            made.isShownOnce = occurrence.shownOnce;
            const ICSZone z = zone(event.start, call);
            // A zone defined by the feed has no QTimeZone to hand over, so timeZone then keeps its
            // default.
            if (z.known)
                made.timeZone = *z.known;
            result.events.append(std::move(made));
        }
    }
    // Overrides can move events and groups are handled uid by uid, so the final order is made only
    // here.
    std::stable_sort(result.events.begin(), result.events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.title < b.title;
    });
    return result;
}
