/*
 * Turns five-field cron text into sets of allowed values and searches a zone's wall clock for the
 * next moment that fits them. Parsing trims the text, expands an @ shortcut, splits it into fields
 * and reads each field item by item, throwing ScheduleError with a sentence for the user at the
 * first thing it refuses. The search walks day numbers, keeps the days whose month and day fit,
 * and converts each hour and minute reading to real instants through the WallClock functions.
 * Those rest on zone offsets, while the Civil functions convert between dates and day numbers by
 * integer arithmetic alone. Nothing is shared between calls except constant name tables built on
 * first use.
 */
#include "Connectors/CronExpression.h"

#include "Support/Text.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <algorithm>

namespace {

// The inclusive bounds of a field, with the two phrases its error messages are built from.
struct FieldInfo {
    int lower;
    int upper;
    QString word;
    QString accepted;
};

FieldInfo info(CronExpression::Field field)
{
    switch (field) {
    case CronExpression::Field::minute:
        return {0, 59, QStringLiteral("minute"), QStringLiteral("0 to 59")};
    case CronExpression::Field::hour:
        return {0, 23, QStringLiteral("hour"), QStringLiteral("0 to 23")};
    case CronExpression::Field::dayOfMonth:
        return {1, 31, QStringLiteral("day of the month"), QStringLiteral("1 to 31")};
    case CronExpression::Field::month:
        return {1, 12, QStringLiteral("month"), QStringLiteral("1 to 12, or jan to dec")};
    // The upper bound is 7 so that Sunday may be written either way. The values stay unreduced
    // here, and parse folds 7 onto 0.
    case CronExpression::Field::dayOfWeek:
        return {0, 7, QStringLiteral("day of the week"),
                QStringLiteral("0 to 7 (0 and 7 are Sunday), or sun to sat")};
    }
    return {};
}

QString quoted(QStringView text)
{
    return QLatin1Char('"') + text.toString() + QLatin1Char('"');
}

// Reads one number or name. Names are matched without regard to case, because the lookup lowers
// the text and the tables hold lower-case keys. A field without names gets an empty table, so a
// word there ends in the same error as a number out of range.
int singleValue(CronExpression::Field field, const FieldInfo &f, QStringView text)
{
    // A number out of range is refused outright, never looked up as a name.
    if (const std::optional<qint64> number = Text::parseInteger(text, /*allowPlus=*/true)) {
        if (*number >= f.lower && *number <= f.upper)
            return int(*number);
    } else {
        const auto &names = CronExpression::names(field);
        const auto it = names.constFind(text.toString().toLower());
        if (it != names.constEnd() && *it >= f.lower && *it <= f.upper)
            return *it;
    }
    throw ScheduleError(quoted(text) + QStringLiteral(" is not a ") + f.word + QStringLiteral(": use ")
                        + f.accepted + QLatin1Char('.'));
}

QSet<int> itemValues(CronExpression::Field field, const FieldInfo &f, QStringView item)
{
    if (item.isEmpty())
        throw ScheduleError(QStringLiteral("The ") + f.word
                            + QStringLiteral(" field has an empty item: remove the extra comma."));
    const QList<QStringView> parts = item.split(u'/');
    if (parts.size() > 2)
        throw ScheduleError(quoted(item) + QStringLiteral(" has more than one step."));
    // Kept in 64 bits because the written step has no upper limit. One larger than the range is
    // accepted and leaves just the start value.
    qint64 step = 1;
    if (parts.size() == 2) {
        const std::optional<qint64> written = Text::parseInteger(parts[1], /*allowPlus=*/true);
        if (!written || *written < 1)
            throw ScheduleError(quoted(item)
                                + QStringLiteral(" needs a whole step of 1 or more after the /, as in */15."));
        step = *written;
    }
    const QStringView base = parts[0];
    int start = 0;
    int end = 0;
    if (base == u"*") {
        start = f.lower;
        end = f.upper;
    } else if (const qsizetype dash = base.indexOf(u'-'); dash >= 0) {
        start = singleValue(field, f, base.left(dash));
        end = singleValue(field, f, base.mid(dash + 1));
        // "fri-sun" and "5-0" run up to Sunday written as 7.
        if (field == CronExpression::Field::dayOfWeek && start >= 1 && end == 0)
            end = 7;
        if (end < start)
            throw ScheduleError(QStringLiteral("The range ") + base.toString() + QStringLiteral(" in the ") + f.word
                                + QStringLiteral(" field runs backwards: write the smaller first."));
    } else {
        start = singleValue(field, f, base);
        // A single value with a step runs on to the field's upper bound: "5/15" in minutes gives
        // 5, 20, 35, 50. Without a step it stands for itself.
        end = parts.size() == 2 ? f.upper : start;
    }
    QSet<int> values;
    for (qint64 v = start; v <= end; v += step) {
        values.insert(int(v));
        if (end - v < step)  // a huge step must not run past the integers
            break;
    }
    return values;
}

// nextRun relies on ascending hours and minutes: it stops as soon as a reading lies far enough
// past the best one, which would be wrong in the set's arbitrary order.
QList<int> sorted(const QSet<int> &values)
{
    QList<int> list(values.begin(), values.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Takes text already in lower case. An empty answer means the shortcut is unknown, which parse
// turns into an error.
QString nicknameExpansion(const QString &lowered)
{
    if (lowered == QLatin1String("@yearly") || lowered == QLatin1String("@annually"))
        return QStringLiteral("0 0 1 1 *");
    if (lowered == QLatin1String("@monthly"))
        return QStringLiteral("0 0 1 * *");
    if (lowered == QLatin1String("@weekly"))
        return QStringLiteral("0 0 * * 0");
    if (lowered == QLatin1String("@daily") || lowered == QLatin1String("@midnight"))
        return QStringLiteral("0 0 * * *");
    if (lowered == QLatin1String("@hourly"))
        return QStringLiteral("0 * * * *");
    return {};
}

// Runs of white space count as one separator, so no piece is empty. The pieces are views into the
// text, which must outlive them.
QList<QStringView> splitAtWhiteSpace(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype begin = -1;
    // The loop goes one step past the end and treats that position as a space, which closes a last
    // piece that runs to the end of the text.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || Text::isWhiteSpace(text[i].unicode());
        if (space && begin >= 0) {
            pieces.append(text.mid(begin, i - begin));
            begin = -1;
        } else if (!space && begin < 0) {
            begin = i;
        }
    }
    return pieces;
}

bool dayMatches(const CronExpression &e, const Civil::Date &date, qint64 dayNumber)
{
    const bool dom = e.daysOfMonth.contains(date.day);
    const bool dow = e.daysOfWeek.contains(Civil::weekday(dayNumber));
    if (e.daysOfMonthRestricted && e.daysOfWeekRestricted)
        return dom || dow;
    return dom && dow;
}

} // namespace

QString CronExpression::word(Field field)
{
    return info(field).word;
}

// The tables are built once and returned by reference, so the result stays valid for the rest of
// the program. Months count from 1 and weekdays from 0, matching the numbers a user may write
// instead.
const QHash<QString, int> &CronExpression::names(Field field)
{
    static const QHash<QString, int> none;
    static const QHash<QString, int> months = [] {
        QHash<QString, int> map;
        const QStringList &abbreviations = Civil::monthAbbreviations();
        for (int i = 0; i < abbreviations.size(); ++i)
            map.insert(abbreviations[i], i + 1);
        return map;
    }();
    static const QHash<QString, int> weekdays = [] {
        QHash<QString, int> map;
        const QStringList &abbreviations = Civil::weekdayAbbreviations();
        for (int i = 0; i < abbreviations.size(); ++i)
            map.insert(abbreviations[i], i);
        return map;
    }();
    if (field == Field::month)
        return months;
    if (field == Field::dayOfWeek)
        return weekdays;
    return none;
}

QSet<int> CronExpression::values(Field field, QStringView text)
{
    const FieldInfo f = info(field);
    QSet<int> values;
    // Items are merged as a set, so overlaps such as "1,1-3" do no harm. An empty item between two
    // commas is kept by the split and refused by itemValues.
    for (QStringView item : text.split(u','))
        values.unite(itemValues(field, f, item));
    return values;
}

CronExpression CronExpression::parse(QStringView written)
{
    CronExpression e;
    // The expression keeps the user's own trimmed text, even for a shortcut; the expansion goes
    // into a separate string. That string has to live until the end of the function, since the
    // fields are views into it.
    e.text = Text::trimmedSpacesAndTabs(written);
    QString fieldsText = e.text;
    if (e.text.startsWith(QLatin1Char('@'))) {
        const QString lowered = e.text.toLower();
        if (lowered == QLatin1String("@reboot"))
            throw ScheduleError(
                QStringLiteral("@reboot runs at startup, which a monitor does not have: use a time instead."));
        fieldsText = nicknameExpansion(lowered);
        if (fieldsText.isEmpty())
            throw ScheduleError(e.text
                                + QStringLiteral(" is not a cron shortcut: use @hourly, @daily, @weekly, @monthly or @yearly."));
    }
    const QList<QStringView> fields = splitAtWhiteSpace(fieldsText);
    // Tested before the general count so that someone pasting a line with seconds or a command
    // gets a more fitting message.
    if (fields.size() == 6)
        throw ScheduleError(QStringLiteral("Cron here has 5 fields (minute, hour, day of the month, month, day of "
                                           "the week): seconds and commands are not part of it."));
    if (fields.size() != 5)
        throw ScheduleError(QStringLiteral("Cron has 5 fields (minute, hour, day of the month, month, day of the "
                                           "week); this has ")
                            + QString::number(fields.size()) + QLatin1Char('.'));

    e.minutes = sorted(values(Field::minute, fields[0]));
    e.hours = sorted(values(Field::hour, fields[1]));
    e.daysOfMonth = values(Field::dayOfMonth, fields[2]);
    e.months = values(Field::month, fields[3]);
    // Folds a written 7 onto 0, because Civil::weekday answers 0 to 6 and a 7 left in the set
    // would never match.
    for (int day : values(Field::dayOfWeek, fields[4]))
        e.daysOfWeek.insert(day % 7);
    e.daysOfMonthRestricted = !fields[2].startsWith(u'*');
    e.daysOfWeekRestricted = !fields[4].startsWith(u'*');

    // Refuses dates that no month has, such as "0 0 30 2 *", which would otherwise search years in
    // vain. With both day fields restricted the check is skipped, since the weekday alone can
    // bring a run.
    if (!(e.daysOfMonthRestricted && e.daysOfWeekRestricted)) {
        // February counts 29 days: a leap year comes within the search.
        bool runs = false;
        for (int month : e.months) {
            const int length = Civil::daysInMonth(2000, month);
            for (int day : e.daysOfMonth)
                runs = runs || day <= length;
        }
        if (!runs)
            throw ScheduleError(e.daysOfMonth.size() == 1
                                    ? QStringLiteral("This never runs: none of its months has that day.")
                                    : QStringLiteral("This never runs: none of its months has those days."));
    }
    return e;
}

std::optional<QDateTime> CronExpression::nextRun(const QDateTime &after, const QTimeZone &zone) const
{
    // Floored to whole seconds, also before 1970, so the search compares like with like.
    const qint64 T = Civil::floorDiv(after.toMSecsSinceEpoch(), 1000);
    const qint64 wallNow = WallClock::wallSeconds(zone, T);
    const qint64 D = Civil::floorDiv(wallNow, 86400);
    // Readings up to three hours back may still be ahead when the clock went
    // back; a later reading may likewise reach an earlier instant.
    const qint64 cutoff = wallNow - 10800;
    const bool everyHour = hours.size() == 24;

    std::optional<qint64> best;
    qint64 bestWall = 0;
    // Starts a day early because the cutoff may fall before midnight. The far end covers the
    // longest wait for 29 February, eight years around a century year that is not a leap year,
    // such as 2096 to 2104.
    for (qint64 d = D - 1; d <= D + 2929; ++d) {
        const Civil::Date date = Civil::date(d);
        if (!months.contains(date.month) || !dayMatches(*this, date, d))
            continue;
        for (int hour : hours) {
            for (int minute : minutes) {
                const qint64 wall = d * 86400 + hour * 3600 + minute * 60;
                if (wall < cutoff)
                    continue;
                // Readings come in ascending order, and one more than three hours past the best is
                // taken as unable to reach an earlier instant, so the search can end here.
                if (best && bestWall + 10800 < wall)
                    return QDateTime::fromSecsSinceEpoch(*best, Qt::UTC);
                QList<qint64> candidates = WallClock::instants(wall, zone);
                if (candidates.isEmpty()) {
                    // Skipped by a jump forward: an hourly expression simply
                    // misses it; a set time runs after the jump, as late as
                    // the jump is long.
                    if (!everyHour)
                        candidates.append(wall - WallClock::offset(zone, wall - 86400));
                } else if (candidates.size() > 1 && !everyHour) {
                    candidates = {candidates.first()};
                }
                for (qint64 c : candidates) {
                    // Strictly later than the given second, so passing the last run back in moves
                    // on to the next one.
                    if (c > T && (!best || c < *best)) {
                        best = c;
                        bestWall = wall;
                    }
                }
            }
        }
        if (best)
            return QDateTime::fromSecsSinceEpoch(*best, Qt::UTC);
    }
    return std::nullopt;
}

namespace Civil {

// C++ division rounds toward zero, so a negative quotient with a remainder needs one less: -1 by
// 86400 gives -1, the day before 1970-01-01, not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Counts years from March, which puts the leap day last and lets one formula give the days before
// each month. For 1970-01-01 the year is 1969, the era 4, the year of the era 369 and the day of
// the year 306. That makes 584388 + 135080 - 719468 = 0.
qint64 day(qint64 year, int month, int dayOfMonth)
{
    const qint64 y = month <= 2 ? year - 1 : year;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 m = month > 2 ? month - 3 : month + 9;
    const qint64 doy = (153 * m + 2) / 5 + dayOfMonth - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of day(), through the same March-based year. Day 0 gives day 135080 of era 4, year
// 369 of it and day 306 of that year, hence month 1, day 1, and the year moves on to 1970.
Date date(qint64 dayNumber)
{
    const qint64 z = dayNumber + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. The last term matters only on
    // the final day of a 400-year era, where it keeps the result at 399 instead of 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

int daysInMonth(qint64 year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 31;
    }
}

// Day 0 was a Thursday, hence the 4. The floored division keeps the result within 0 to 6 for
// earlier days too: -5 gives 6, a Saturday.
int weekday(qint64 dayNumber)
{
    return int(dayNumber + 4 - floorDiv(dayNumber + 4, 7) * 7);
}

const QStringList &monthNames()
{
    static const QStringList names{
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return names;
}

const QStringList &weekdayNames()
{
    static const QStringList names{QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                   QStringLiteral("Friday"),   QStringLiteral("Saturday")};
    return names;
}

// Kept in lower case and in calendar order: CronExpression::names uses the position plus one as
// the month number, and singleValue looks up lowered text.
const QStringList &monthAbbreviations()
{
    static const QStringList names{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                   QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                   QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                   QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return names;
}

// Sunday comes first so that a position equals the number Civil::weekday gives.
const QStringList &weekdayAbbreviations()
{
    static const QStringList names{QStringLiteral("sun"), QStringLiteral("mon"), QStringLiteral("tue"),
                                   QStringLiteral("wed"), QStringLiteral("thu"), QStringLiteral("fri"),
                                   QStringLiteral("sat")};
    return names;
}

} // namespace Civil

namespace WallClock {

int offset(const QTimeZone &zone, qint64 instant)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC));
}

qint64 wallSeconds(const QTimeZone &zone, qint64 instant)
{
    return instant + offset(zone, instant);
}

QList<qint64> instants(qint64 wall, const QTimeZone &zone)
{
    // Any offset that could apply to this reading is in force within a day
    // of it; a candidate counts only when its own offset agrees.
    QList<int> offsets;
    // The reading is used here as if it were an instant, which is wrong by the offset itself;
    // probing a day to either side makes up for that.
    for (qint64 probe : {wall - 86400, wall, wall + 86400}) {
        const int o = offset(zone, probe);
        if (!offsets.contains(o))
            offsets.append(o);
    }
    QList<qint64> result;
    for (int o : offsets) {
        const qint64 candidate = wall - o;
        // When the clock goes from +2h back to +1h at 1:00 UTC, the reading 2:30 gives 0:30 and
        // 1:30 UTC, and both agree with their offset. When it goes from +1h to +2h instead,
        // neither candidate agrees and the list stays empty.
        if (offset(zone, candidate) == o && !result.contains(candidate))
            result.append(candidate);
    }
    std::sort(result.begin(), result.end());
    return result;
}

qint64 instant(qint64 wall, const QTimeZone &zone)
{
    const QList<qint64> all = instants(wall, zone);
    if (!all.isEmpty())
        return all.first();
    // nextRun places a skipped set time by the same rule, so the two must change together.
    return wall - offset(zone, wall - 86400);
}

} // namespace WallClock
