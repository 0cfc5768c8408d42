#include "Connectors/Schedule.h"

#include "Support/Text.h"
#include "Connectors/WatchFileError.h"
#include "Support/Whitespaces.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double minimumInterval = 30;
constexpr double maximumInterval = 2592000;

// Seconds since 1970 of an instant, with its fraction.
double seconds(const QDateTime &instant)
{
    return double(instant.toMSecsSinceEpoch()) / 1000.0;
}

qint64 wholeSeconds(const QDateTime &instant)
{
    return Civil::floorDiv(instant.toMSecsSinceEpoch(), 1000);
}

QList<QStringView> splitScheduleWords(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype begin = -1;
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

// Only ASCII digits: a clock time or a date has no sign and no blanks.
std::optional<int> digits(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString clock(int minutes)
{
    return twoDigits(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60);
}

} // namespace

// MARK: ActiveWindow

QSet<int> ActiveWindow::everyDay()
{
    return {0, 1, 2, 3, 4, 5, 6};
}

QSet<int> ActiveWindow::weekdays()
{
    return {1, 2, 3, 4, 5};
}

QSet<int> ActiveWindow::weekends()
{
    return {0, 6};
}

std::optional<int> ActiveWindow::minutes(QStringView text)
{
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() != 2 || parts[1].size() != 2)
        return std::nullopt;
    const std::optional<int> hours = digits(parts[0]);
    const std::optional<int> minutes = digits(parts[1]);
    if (!hours || !minutes || *hours > 24 || *minutes > 59)
        return std::nullopt;
    const int total = *hours * 60 + *minutes;
    if (total > 1440)
        return std::nullopt;
    return total;
}

ActiveWindow ActiveWindow::fromHeaderValue(QStringView text)
{
    const QString lowered = text.toString().toLower();
    ActiveWindow window{everyDay(), 0, 1440};
    bool haveRange = false;
    for (QStringView piece : splitScheduleWords(lowered)) {
        if (piece.contains(u':')) {
            if (haveRange)
                throw ScheduleError(QStringLiteral("Give one time range, such as 09:00-18:00."));
            haveRange = true;
            const QList<QStringView> ends = piece.split(u'-');
            const std::optional<int> start = ends.size() == 2 ? minutes(ends[0]) : std::nullopt;
            const std::optional<int> end = ends.size() == 2 ? minutes(ends[1]) : std::nullopt;
            if (!start || !end || *start > 1439)
                throw ScheduleError(QStringLiteral("Write the hours as 09:00-18:00."));
            window.start = *start;
            window.end = *end;
        } else if (piece == u"daily" || piece == u"everyday") {
            window.days = everyDay();
        } else if (piece == u"weekdays") {
            window.days = weekdays();
        } else if (piece == u"weekends") {
            window.days = weekends();
        } else {
            QSet<int> days;
            for (int day : CronExpression::values(CronExpression::Field::dayOfWeek, piece))
                days.insert(day % 7);
            window.days = days;
        }
    }
    if (window.start == window.end)
        throw ScheduleError(QStringLiteral("The window starts and ends at the same time."));
    return window;
}

QString ActiveWindow::daysValue(const QSet<int> &days)
{
    static const int mondayFirst[] = {1, 2, 3, 4, 5, 6, 0};
    const QStringList &names = Civil::weekdayAbbreviations();
    QStringList runs;
    QList<int> run;
    auto flush = [&] {
        if (run.size() >= 3) {
            runs.append(names[run.first()] + QLatin1Char('-') + names[run.last()]);
        } else {
            for (int day : run)
                runs.append(names[day]);
        }
        run.clear();
    };
    for (int day : mondayFirst) {
        if (days.contains(day))
            run.append(day);
        else
            flush();
    }
    flush();
    return runs.join(QLatin1Char(','));
}

QString ActiveWindow::headerValue() const
{
    QStringList pieces;
    if (days != everyDay())
        pieces.append(daysValue(days));
    if (start != 0 || end != 1440)
        pieces.append(clock(start) + QLatin1Char('-') + clock(end));
    if (pieces.isEmpty())
        return QStringLiteral("daily");
    return pieces.join(QLatin1Char(' '));
}

bool ActiveWindow::contains(const QDateTime &instant, const QTimeZone &zone) const
{
    const qint64 wall = WallClock::wallSeconds(zone, wholeSeconds(instant));
    const qint64 day = Civil::floorDiv(wall, 86400);
    const int minute = int((wall - day * 86400) / 60);
    const int weekday = Civil::weekday(day);
    if (start < end)
        return days.contains(weekday) && start <= minute && minute < end;
    // The part after midnight belongs to the day the window opened.
    return (days.contains(weekday) && minute >= start) || (days.contains((weekday + 6) % 7) && minute < end);
}

std::optional<QDateTime> ActiveWindow::nextOpening(const QDateTime &after, const QTimeZone &zone) const
{
    const double t = seconds(after);
    const qint64 today = Civil::floorDiv(WallClock::wallSeconds(zone, wholeSeconds(after)), 86400);
    for (qint64 d = today - 1; d <= today + 7; ++d) {
        if (!days.contains(Civil::weekday(d)))
            continue;
        const qint64 reading = d * 86400 + qint64(start) * 60;
        const QList<qint64> all = WallClock::instants(reading, zone);
        const qint64 opening = all.isEmpty() ? reading - WallClock::offset(zone, reading - 86400) : all.first();
        if (double(opening) > t)
            return QDateTime::fromSecsSinceEpoch(opening, Qt::UTC);
    }
    return std::nullopt;
}

// MARK: LocalDateTime

LocalDateTime LocalDateTime::fromInstant(const QDateTime &instant, const QTimeZone &zone)
{
    const qint64 wall = WallClock::wallSeconds(zone, wholeSeconds(instant));
    const qint64 day = Civil::floorDiv(wall, 86400);
    const Civil::Date date = Civil::date(day);
    const qint64 intoDay = wall - day * 86400;
    return {int(date.year), date.month, date.day, int(intoDay / 3600), int((intoDay % 3600) / 60)};
}

std::optional<LocalDateTime> LocalDateTime::fromHeaderValue(QStringView text)
{
    const QString trimmed = Text::trimmedSpacesAndTabs(text);
    const QList<QStringView> pieces = splitScheduleWords(trimmed);
    if (pieces.size() != 2 || pieces[0].size() != 10)
        return std::nullopt;
    const QList<QStringView> parts = pieces[0].split(u'-');
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
        return std::nullopt;
    const std::optional<int> year = digits(parts[0]);
    const std::optional<int> month = digits(parts[1]);
    const std::optional<int> day = digits(parts[2]);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1
        || *day > Civil::daysInMonth(*year, *month))
        return std::nullopt;
    const std::optional<int> time = ActiveWindow::minutes(pieces[1]);
    if (!time || *time > 1439)
        return std::nullopt;
    return LocalDateTime{*year, *month, *day, *time / 60, *time % 60};
}

QString LocalDateTime::headerValue() const
{
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

QDateTime LocalDateTime::instant(const QTimeZone &zone) const
{
    const qint64 wall = Civil::day(year, month, day) * 86400 + (qint64(hour) * 60 + minute) * 60;
    return QDateTime::fromSecsSinceEpoch(WallClock::instant(wall, zone), Qt::UTC);
}

// MARK: Schedule

Schedule Schedule::every(double seconds, std::optional<ActiveWindow> window)
{
    Schedule s;
    s.kind = Kind::interval;
    s.seconds = seconds;
    s.window = std::move(window);
    return s;
}

Schedule Schedule::cron(QList<CronExpression> expressions)
{
    Schedule s;
    s.kind = Kind::cron;
    s.expressions = std::move(expressions);
    return s;
}

Schedule Schedule::once(LocalDateTime date)
{
    Schedule s;
    s.kind = Kind::once;
    s.date = date;
    return s;
}

bool Schedule::operator==(const Schedule &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::interval:
        return seconds == other.seconds && window == other.window;
    case Kind::cron:
        return expressions == other.expressions;
    case Kind::once:
        return date == other.date;
    }
    return false;
}

std::optional<double> Schedule::parseInterval(QStringView text)
{
    const QString value = Text::trimmedWhitespaces(text).toLower();
    if (value.isEmpty())
        return std::nullopt;
    double unit = 0;
    switch (value.back().unicode()) {
    case u's':
        unit = 1;
        break;
    case u'm':
        unit = 60;
        break;
    case u'h':
        unit = 3600;
        break;
    default:
        return std::nullopt;
    }
    QString number = Text::trimmedWhitespaces(QStringView(value).chopped(1));
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    if (number.isEmpty())
        return std::nullopt;
    QByteArray ascii;
    for (QChar c : number) {
        // Digits, a point, an exponent and its sign; never the locale's comma.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'-' || c == u'+'))
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    double read = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), read,
                                              std::chars_format::general);
    if (error != std::errc() || end != ascii.constData() + ascii.size())
        return std::nullopt;
    if (!std::isfinite(read) || read <= 0)
        return std::nullopt;
    const double seconds = read * unit;
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

Schedule::Parsed Schedule::parse(const std::optional<QString> &every, const std::optional<QString> &active,
                                 const std::optional<QString> &at, const std::optional<QString> &once)
{
    if (at && once)
        throw WatchFileError::invalidValue(QStringLiteral("at"), *at,
                                           QStringLiteral("a monitor runs at set times or once, not both: remove at or once"));
    Parsed parsed;
    if (active && (at || once))
        parsed.warnings.append(QStringLiteral("Header key \"active\" only limits \"every\"; it is ignored with ")
                               + (at ? QStringLiteral("at.") : QStringLiteral("once.")));

    if (at) {
        QList<CronExpression> expressions;
        for (QStringView piece : QStringView(*at).split(u';', Qt::SkipEmptyParts)) {
            try {
                expressions.append(CronExpression::parse(piece));
            } catch (const ScheduleError &error) {
                throw WatchFileError::invalidValue(QStringLiteral("at"), *at, error.message());
            }
        }
        if (expressions.isEmpty())
            throw WatchFileError::invalidValue(QStringLiteral("at"), *at,
                                               QStringLiteral("Write a cron expression, such as 0 9 * * wed."));
        parsed.schedule = cron(expressions);
        return parsed;
    }
    if (once) {
        const std::optional<LocalDateTime> date = LocalDateTime::fromHeaderValue(*once);
        if (!date)
            throw WatchFileError::invalidValue(QStringLiteral("once"), *once,
                                               QStringLiteral("use a date and a time, e.g. 2026-10-01 09:00"));
        parsed.schedule = Schedule::once(*date);
        return parsed;
    }
    double interval = defaultInterval;
    if (every) {
        const std::optional<double> read = parseInterval(*every);
        if (!read)
            throw WatchFileError::invalidValue(QStringLiteral("every"), *every,
                                               QStringLiteral("use a number followed by s, m or h, e.g. 5m"));
        if (*read < minimumInterval)
            throw WatchFileError::invalidValue(QStringLiteral("every"), *every, QStringLiteral("the minimum is 30s"));
        if (*read > maximumInterval)
            throw WatchFileError::invalidValue(QStringLiteral("every"), *every,
                                               QStringLiteral("the maximum is 30 days (720h)"));
        interval = *read;
    }
    std::optional<ActiveWindow> window;
    if (active) {
        try {
            window = ActiveWindow::fromHeaderValue(*active);
        } catch (const ScheduleError &error) {
            throw WatchFileError::invalidValue(QStringLiteral("active"), *active, error.message());
        }
    }
    parsed.schedule = Schedule::every(interval, window);
    return parsed;
}

std::optional<QDateTime> Schedule::nextMultiple(const QDateTime &after, double interval)
{
    // In whole milliseconds: floating point would round an interval that is
    // not exact in binary (1.1 h) back onto the instant it was given, and
    // the next run would not be strictly later.
    if (!(interval > 0) || !std::isfinite(interval) || interval > 1e12)
        return std::nullopt;
    const qint64 step = std::max<qint64>(1, std::llround(interval * 1000.0));
    const qint64 t = after.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch((Civil::floorDiv(t, step) + 1) * step, Qt::UTC);
}

std::optional<QDateTime> Schedule::nextRun(const QDateTime &after, const QTimeZone &zone) const
{
    switch (kind) {
    case Kind::interval: {
        // Aligned to the epoch, not to the previous run.
        const std::optional<QDateTime> candidate = nextMultiple(after, seconds);
        if (!candidate)
            return std::nullopt;
        const QDateTime &run = *candidate;
        if (window && !window->contains(run, zone))
            return window->nextOpening(run, zone);
        return run;
    }
    case Kind::cron: {
        std::optional<QDateTime> earliest;
        for (const CronExpression &expression : expressions) {
            const std::optional<QDateTime> run = expression.nextRun(after, zone);
            if (run && (!earliest || *run < *earliest))
                earliest = run;
        }
        return earliest;
    }
    case Kind::once: {
        const QDateTime run = date.instant(zone);
        if (run > after)
            return run;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

QList<QDateTime> Schedule::nextRuns(const QDateTime &after, int count, const QTimeZone &zone) const
{
    QList<QDateTime> runs;
    QDateTime from = after;
    while (runs.size() < count) {
        const std::optional<QDateTime> run = nextRun(from, zone);
        if (!run)
            break;
        runs.append(*run);
        from = *run;
    }
    return runs;
}

bool Schedule::allows(const QDateTime &instant, const QTimeZone &zone) const
{
    if (kind != Kind::interval)
        return false;
    return !window || window->contains(instant, zone);
}

std::optional<double> Schedule::gap() const
{
    switch (kind) {
    case Kind::interval:
        return seconds;
    case Kind::once:
        return std::nullopt;
    case Kind::cron: {
        // A fixed Monday in UTC, so the answer never depends on today.
        const QDateTime reference = QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC);
        const QList<QDateTime> runs = nextRuns(reference, 8, QTimeZone::utc());
        std::optional<double> smallest;
        for (qsizetype i = 1; i < runs.size(); ++i) {
            const double gap = double(runs[i - 1].msecsTo(runs[i])) / 1000.0;
            if (!smallest || gap < *smallest)
                smallest = gap;
        }
        return smallest;
    }
    }
    return std::nullopt;
}
