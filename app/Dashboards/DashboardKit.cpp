/*
 * Turns the dashboards' numbers, dates and ids into the texts, ticks, change notes and colours
 * they show. Nothing is kept between calls, but many texts follow the system's locale and local
 * time. The relative and point changes are rounded first and judged afterwards, so a change too
 * small to print has neither direction nor verdict. Chart colours and provider names fall back to
 * a shared colour and to the id when nothing is known.
 */
#include "Dashboards/DashboardKit.h"

#include "Connectors/ConnectorProviders.h"
#include "Metrics/Metrics.h"

#include <QtCore/QLocale>

#include <cmath>

namespace {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so gains and losses of equal size round
// alike. The value must be finite and fit 64 bits.
qint64 roundAway(double value) { return qint64(std::llround(value)); }

} // namespace

namespace DashboardFormat {

QString count(qint64 value)
{
    const QLocale locale = QLocale::system();
    if (value < 10000)
        return locale.toString(value);
    // One decimal and no larger unit: 12345 gives 12.3K where the locale writes a point.
    return locale.toString(double(value) / 1000.0, 'f', 1) + u'K';
}

QString moment(const QDateTime &date)
{
    return QLocale::system().toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString duration(double seconds)
{
    // Must come before the rounding, which has no defined result for infinity or NaN.
    if (!std::isfinite(seconds))
        return QStringLiteral("\u2014");
    // Rounded before the unit is chosen, so 59.6 reads "1m" and not "60s". Larger units are cut:
    // 119 seconds are still "1m".
    const qint64 s = roundAway(seconds);
    if (s < 1)
        return QStringLiteral("0s");
    if (s < 60)
        return QString::number(s) + u's';
    if (s < 3600)
        return QString::number(s / 60) + u'm';
    // The minutes keep two digits: 3900 seconds give "1h 05m".
    if (s < 86400)
        return QString::asprintf("%lldh %02lldm", s / 3600, (s % 3600) / 60);
    const qint64 days = s / 86400, rest = s % 86400;
    // Less than an hour beyond whole days is left out: 174000 seconds are two days and 20 minutes,
    // shown as "2d".
    if (rest >= 3600)
        return QString::number(days) + QStringLiteral("d ") + QString::number(rest / 3600) + u'h';
    return QString::number(days) + u'd';
}

QString age(double seconds)
{
    if (seconds < 3600)
        return duration(seconds);
    // Hours and days are cut, not rounded, so 7199 seconds read "1h".
    if (seconds < 86400)
        return QString::number(qint64(seconds / 3600)) + u'h';
    return QString::number(qint64(seconds / 86400)) + u'd';
}

QString percent(double fraction)
{
    // Tenths of a percent are rounded as a whole number: 0.9567 becomes 957, then 95.7. A whole
    // result such as 95.0 loses its decimal below.
    const double v = double(roundAway(fraction * 1000)) / 10.0;
    if (v == std::floor(v))
        return QString::number(qint64(v)) + u'%';
    return QString::asprintf("%.1f%%", v);
}

QString percentBelow(double fraction, double limit)
{
    // Compares at the precision percent() prints. For 0.9421 against 0.95, 942 is below 950, so
    // plain rounding cannot reach the limit.
    if (fraction >= limit || roundAway(fraction * 1000) < roundAway(limit * 1000))
        return percent(fraction);
    // Rounding would reach the limit: the tenth below it, cut rather than rounded.
    return QString::asprintf("%.1f%%", std::floor(fraction * 1000) / 10.0);
}

QString share(double fraction)
{
    // A small share that would round to 0% still shows as present; exactly 0 reads "0%", and from
    // 0.005 rounding gives 1%.
    if (fraction > 0 && fraction < 0.005)
        return QStringLiteral("<1%");
    return QString::number(roundAway(fraction * 100)) + u'%';
}

QString plural(qint64 n, const QString &noun) { return n == 1 ? noun : noun + u's'; }

} // namespace DashboardFormat

CountScale CountScale::upTo(qint64 largest)
{
    // At least 1, so a chart without counts still gets an axis, with ticks at 0 and 1.
    const double m = double(std::max<qint64>(largest, 1));
    // Aims at about three steps, each 1, 2, 5 or 10 times a power of ten. For 47, raw is 15.67 and
    // the magnitude 10; 10 is too small, so the step is 20 and the ticks are 0, 20 and 40.
    const double raw = m / 3;
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
    double step = magnitude * 10;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (magnitude * factor >= raw) {
            step = magnitude * factor;
            break;
        }
    }
    CountScale scale;
    // Leaves 12% of room above the largest value.
    scale.top = m * 1.12;
    // The loop below would not end with a step of 0.
    const qint64 whole = std::max<qint64>(1, qint64(step));
    for (qint64 v = 0; v <= qint64(scale.top); v += whole)
        scale.ticks.append(v);
    return scale;
}

Delta Delta::relative(double current, double previous, bool upIsGood, const QString &against)
{
    // With nothing before there is no ratio to give, so this counts as no change.
    const double change = previous == 0 ? 0 : (current - previous) / previous;
    const qint64 p = roundAway(std::fabs(change) * 100);
    Delta delta;
    delta.against = against;
    // A change that rounds to 0% stays flat and leaves isGood unset.
    if (p >= 1) {
        delta.amount = QString::number(p) + u'%';
        delta.direction = change > 0 ? Direction::up : Direction::down;
        // Good when the change goes the wanted way: a fall with upIsGood false compares false with
        // false and gives true.
        delta.isGood = (change > 0) == upIsGood;
    } else {
        delta.amount = QStringLiteral("no change");
    }
    return delta;
}

Delta Delta::points(double current, double previous, bool upIsGood, const QString &against)
{
    // The fractions' difference in percentage points, to a tenth: 0.957 after 0.95 gives 0.7.
    const double d = double(roundAway((current - previous) * 1000)) / 10.0;
    Delta delta;
    delta.against = against;
    if (d == 0) {
        delta.amount = QStringLiteral("no change");
        return delta;
    }
    // The amount carries no sign; the direction tells it.
    const double a = std::fabs(d);
    delta.amount = (a == std::floor(a) ? QString::number(qint64(a)) : QString::asprintf("%.1f", a))
        + QStringLiteral(" pts");
    delta.direction = d > 0 ? Direction::up : Direction::down;
    delta.isGood = (d > 0) == upIsGood;
    return delta;
}

Delta Delta::count(qint64 current, qint64 previous, const QString &against)
{
    Delta delta;
    delta.against = against;
    if (current == previous) {
        delta.amount = QStringLiteral("no change");
        return delta;
    }
    delta.direction = current > previous ? Direction::up : Direction::down;
    // Here the sign is part of the text, so the digits come from the absolute value.
    delta.amount = (current > previous ? QStringLiteral("+") : QStringLiteral("\u2212"))
        + QString::number(std::llabs(current - previous));
    delta.isGood = current < previous;
    return delta;
}

QString Delta::spoken() const
{
    QString text = direction == Direction::up ? QStringLiteral("up") : direction == Direction::down ? QStringLiteral("down") : QString();
    text += u' ' + amount;
    // Unset where nothing changed, and then no verdict is spoken.
    if (isGood)
        text += *isGood ? QStringLiteral(", better") : QStringLiteral(", worse");
    return text + QStringLiteral(", ") + against;
}

namespace ChartPalette {

QString provider(const QString &id)
{
    // Padded to six digits, so a colour with a low red part keeps its leading zeros. A stored 0
    // counts as no colour.
    if (const auto facts = ProviderFacts::named(id); facts && facts->chartColor != 0)
        return QStringLiteral("#%1").arg(facts->chartColor, 6, 16, QLatin1Char('0')).toUpper();
    return QString::fromLatin1(other);
}

QStringList ramp()
{
    // Five colours, one for each step from 0 to 4 that rampStep() gives.
    return {QStringLiteral("#184F95"), QStringLiteral("#256ABF"), QStringLiteral("#3987E5"), QStringLiteral("#6DA7EC"),
            QStringLiteral("#9EC5F4")};
}

int rampStep(qint64 count, qint64 max)
{
    if (count < 1 || max < 1)
        return -1;
    // Rounding up gives the smallest count a colour. With a max of 40, counts 1 to 8 give 0, 9
    // gives 1 and 40 gives 4; the clamp holds a count above max at 4.
    const int step = int(std::ceil(double(count) / double(max) * 5));
    return std::clamp(step - 1, 0, 4);
}

} // namespace ChartPalette

namespace DashboardWords {

QString providerName(const QString &id, const QHash<QString, QString> &names)
{
    // Tested first, so an entry in the map cannot rename it.
    if (id == MonitorInfo::unknownProvider)
        return QStringLiteral("Unknown");
    return names.value(id, id);
}

QString bucketTitle(DashboardPeriod period, const DateInterval &bucket)
{
    const QLocale locale = QLocale::system();
    const QDateTime start = bucket.start.toLocalTime();
    if (period == DashboardPeriod::day) {
        // The hour is counted from the start; the bucket's own end serves only if that time is
        // invalid.
        const QDateTime end = start.addSecs(3600);
        return locale.toString(start.time(), QStringLiteral("h:mm AP")) + QStringLiteral("\u2013")
            + locale.toString((end.isValid() ? end : bucket.end.toLocalTime()).time(), QStringLiteral("h:mm AP"));
    }
    return locale.toString(start, QStringLiteral("ddd, MMM d"));
}

QString axisLabel(DashboardPeriod period, const QDateTime &date)
{
    const QLocale locale = QLocale::system();
    const QDateTime local = date.toLocalTime();
    switch (period) {
    case DashboardPeriod::day: return locale.toString(local, QStringLiteral("h AP"));
    case DashboardPeriod::week: return locale.toString(local, QStringLiteral("ddd d"));
    case DashboardPeriod::month: return locale.toString(local, QStringLiteral("MMM d"));
    }
    return QString();
}

QString categoryTitle(CheckRecord::ErrorCategory category) { return CheckRecord::categoryTitle(category); }

QString span(DashboardPeriod period) { return QStringLiteral("in the last ") + DashboardPeriods::title(period); }

QString earlier(qint64 n, const QString &noun)
{
    // Here n is the earlier sample's size, and it tells which side was too small. With 1 and
    // "alert" the note begins "Only 1 alert before".
    if (n == 0)
        return QStringLiteral("Nothing earlier to compare");
    // Enough earlier to compare, but nothing now to compare it with.
    if (n >= Metrics::thinSample)
        return QStringLiteral("Nothing now to compare");
    return QStringLiteral("Only ") + DashboardFormat::count(n) + u' ' + DashboardFormat::plural(n, noun)
        + QStringLiteral(" before: too few to compare");
}

} // namespace DashboardWords
