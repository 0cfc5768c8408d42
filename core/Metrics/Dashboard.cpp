/*
 * Holds the time arithmetic of the dashboards and the small calculations their records offer. A
 * period gives a bucket size and count; from these, the moment asked about and the calendar's zone
 * come the current window, the previous one it is compared with, and the buckets that cut up the
 * current one. Boundaries are worked out in the user's zone but kept in UTC. Ratios are optional
 * throughout, so that "nothing to measure" stays distinct from zero.
 */
#include "Metrics/Dashboard.h"

#include "Metrics/Metrics.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace DashboardPeriods {

QString rawValue(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::day: return QStringLiteral("24h");
    case DashboardPeriod::week: return QStringLiteral("7d");
    case DashboardPeriod::month: return QStringLiteral("30d");
    }
    // Reached only by a value outside the enumeration; title() and bucketCount() fall back to the
    // week as well, so the three agree.
    return QStringLiteral("7d");
}

QString title(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::day: return QStringLiteral("24 hours");
    case DashboardPeriod::week: return QStringLiteral("7 days");
    case DashboardPeriod::month: return QStringLiteral("30 days");
    }
    return QStringLiteral("7 days");
}

int bucketCount(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::day: return 24;
    case DashboardPeriod::week: return 7;
    case DashboardPeriod::month: return 30;
    }
    return 7;
}

bool hourly(DashboardPeriod period) { return period == DashboardPeriod::day; }

std::optional<DashboardPeriod> fromRawValue(QStringView text)
{
    for (DashboardPeriod period : all())
        if (text == rawValue(period))
            return period;
    return std::nullopt;
}

const QList<DashboardPeriod> &all()
{
    static const QList<DashboardPeriod> periods{DashboardPeriod::day, DashboardPeriod::week, DashboardPeriod::month};
    return periods;
}

} // namespace DashboardPeriods

static QStringList weekdayNames(const QLocale &locale)
{
    QStringList names;
    // Sunday first; QLocale counts Monday as 1 and Sunday as 7.
    names.append(locale.dayName(7, QLocale::ShortFormat));
    for (int day = 1; day <= 6; ++day)
        names.append(locale.dayName(day, QLocale::ShortFormat));
    return names;
}

DashboardCalendar DashboardCalendar::current()
{
    const QLocale locale = QLocale::system();
    DashboardCalendar calendar;
    calendar.zone = QTimeZone::systemTimeZone();
    // Qt's Monday 1 to Sunday 7 becomes Sunday 1 to Saturday 7: Sunday gives 7 % 7 + 1 = 1, Monday
    // 2, Saturday 7.
    calendar.firstWeekday = int(locale.firstDayOfWeek()) % 7 + 1;
    calendar.shortWeekdays = weekdayNames(locale);
    return calendar;
}

DashboardCalendar DashboardCalendar::make(const QTimeZone &zone, int firstWeekday)
{
    DashboardCalendar calendar;
    calendar.zone = zone;
    // The heatmap computes row and label indexes from this number, so it has to stay within 1 to
    // 7.
    calendar.firstWeekday = std::clamp(firstWeekday, 1, 7);
    calendar.shortWeekdays = weekdayNames(QLocale(QLocale::English, QLocale::UnitedStates));
    return calendar;
}

namespace {

// Whole units added in the calendar's zone: hours are absolute, days keep
// the wall-clock time across daylight-saving changes. The start of a day
// moves to the start of the other day, its first instant, which is not
// midnight where a change skips midnight (Santiago, early September).
QDateTime addUnits(const QDateTime &t, bool hours, qint64 count, const QTimeZone &zone)
{
    if (hours)
        return t.addSecs(count * 3600);
    const QDateTime local = t.toTimeZone(zone);
    // Moving from day start to day start keeps neighbouring daily buckets touching. An invalid
    // result is passed on as an invalid date, which the callers replace through orFallback().
    if (t == local.date().startOfDay(zone)) {
        const QDateTime start = local.date().addDays(count).startOfDay(zone);
        return start.isValid() ? start.toUTC() : QDateTime();
    }
    const QDateTime moved = local.addDays(count);
    return moved.isValid() ? moved.toUTC() : QDateTime();
}

QDateTime unitStart(const QDateTime &now, bool hours, const QTimeZone &zone)
{
    if (hours) {
        // The local hour: zones half an hour off UTC start their hours at :30.
        const qint64 secs = now.toSecsSinceEpoch();
        // At 10:10 UTC in a zone of +5:30 it is 15:40 local, so 2400 seconds of the hour have
        // passed and the hour began at 09:30 UTC. The second remainder keeps the value from going
        // negative for times before 1970.
        const qint64 local = secs + zone.offsetFromUtc(now);
        const qint64 into = ((local % 3600) + 3600) % 3600;
        return QDateTime::fromSecsSinceEpoch(secs - into, QTimeZone::utc());
    }
    const QDate today = now.toTimeZone(zone).date();
    const QDateTime start = today.startOfDay(zone);
    return start.isValid() ? start.toUTC() : now;
}

QDateTime orFallback(const QDateTime &t, const QDateTime &fallback) { return t.isValid() ? t : fallback; }

} // namespace

// The running hour or day counts as one of the n units, hence 1 - n. For a week asked on Wednesday
// at 15:00, the current window starts on the Thursday before at 00:00, and the previous one runs
// from the Thursday before that to last Wednesday at 15:00. Both thus cover the same elapsed
// stretch; the rest of that Wednesday belongs to neither window.
DashboardWindows DashboardWindows::of(DashboardPeriod period, const QDateTime &nowGiven,
                                      const DashboardCalendar &calendar)
{
    const QDateTime now = nowGiven.toUTC();
    const bool hours = DashboardPeriods::hourly(period);
    const int n = DashboardPeriods::bucketCount(period);
    const QTimeZone &zone = calendar.zone;
    const QDateTime start = unitStart(now, hours, zone);
    const QDateTime currentStart = orFallback(addUnits(start, hours, 1 - n, zone), start);
    const QDateTime previousStart = orFallback(addUnits(currentStart, hours, -n, zone), currentStart);
    QDateTime previousEnd = orFallback(addUnits(now, hours, -n, zone), currentStart);
    // Keeps the previous window from ending before it starts; at worst it is empty.
    if (previousEnd < previousStart)
        previousEnd = previousStart;
    DashboardWindows windows;
    windows.current = {currentStart, now};
    windows.previous = {previousStart, previousEnd};
    windows.buckets.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QDateTime bucketStart = orFallback(addUnits(currentStart, hours, i, zone), currentStart);
        // The last bucket would run to the end of the unfinished unit. It is cut at now, so the
        // buckets end where the current window does.
        QDateTime bucketEnd = orFallback(addUnits(currentStart, hours, i + 1, zone), now);
        if (now < bucketEnd)
            bucketEnd = now;
        if (bucketEnd < bucketStart)
            bucketEnd = bucketStart;
        windows.buckets.append({bucketStart, bucketEnd});
    }
    return windows;
}

const QString MonitorInfo::unknownProvider = QStringLiteral("other");

// A name that is present but empty is returned as it is; the defaults apply only when there is
// none.
QString MonitorInfo::connectorNamed(const std::optional<QString> &name, const QString &provider,
                                    const QHash<QString, QString> &defaults)
{
    if (name)
        return *name;
    if (auto it = defaults.constFind(provider); it != defaults.constEnd())
        return *it;
    return QStringLiteral("Default");
}

// An unset field lets everything through; when both are set, both must match.
bool DashboardFilter::includes(const MonitorInfo &monitor) const
{
    if (provider && *provider != monitor.provider)
        return false;
    return !connector || *connector == monitor.connector;
}

bool DurationSummary::isThin() const { return count < Metrics::thinSample; }

// An empty whole has no share, which differs from a share of 0. With 10 checks and 3 errors,
// rate() gives 0.7.
static std::optional<double> shareOf(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return std::nullopt;
    return double(part) / double(whole);
}

std::optional<double> CheckSummary::rate() const { return shareOf(total - errors, total); }
std::optional<double> CheckSummary::previousRate() const { return shareOf(previousTotal - previousErrors, previousTotal); }
std::optional<double> Actionability::share() const { return shareOf(handled, total); }
std::optional<double> Actionability::previousShare() const { return shareOf(previousHandled, previousTotal); }

qint64 TimelineBucket::total() const
{
    qint64 sum = 0;
    for (qint64 count : counts)
        sum += count;
    return sum;
}

std::optional<double> MonitorHealth::successRate() const { return shareOf(checks - errors, checks); }

// The bounds mirror the numbers of the State enumeration and must change with it, since the cast
// itself checks nothing.
std::optional<MonitorHealth::State> MonitorHealth::stateFromInt(int value)
{
    if (value < 0 || value > 3)
        return std::nullopt;
    return State(value);
}

QString MonitorHealth::stateName(State state)
{
    switch (state) {
    case State::failing: return QStringLiteral("failing");
    case State::degraded: return QStringLiteral("degraded");
    case State::healthy: return QStringLiteral("healthy");
    case State::idle: return QStringLiteral("idle");
    }
    return QStringLiteral("idle");
}

qint64 Heatmap::max() const
{
    qint64 most = 0;
    for (const QList<qint64> &row : counts)
        for (qint64 cell : row)
            most = std::max(most, cell);
    return most;
}

qint64 Heatmap::total() const
{
    qint64 sum = 0;
    for (const QList<qint64> &row : counts)
        for (qint64 cell : row)
            sum += cell;
    return sum;
}
