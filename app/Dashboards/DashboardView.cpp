// Many texts here are built with + into QVariants and ternaries: plain
// QString concatenation keeps them QStrings.
#undef QT_USE_QSTRINGBUILDER

#include "Dashboards/DashboardView.h"

#include "Dashboards/DashboardKit.h"
#include "Metrics/Metrics.h"

#include <cmath>

namespace DashboardView {

namespace {

// Stands in wherever a figure has no value, so that a missing median or rate can't be taken for
// zero.
const QString dash = QStringLiteral("\u2014");

QString title(const Dashboard &d) { return DashboardPeriods::title(d.period); }
QString span(const Dashboard &d) { return DashboardWords::span(d.period); }
QString against(const Dashboard &d) { return QStringLiteral("vs previous ") + title(d); }

// Turns a delta into plain keys. No delta gives an invalid QVariant rather than an empty map,
// which keeps "nothing to compare with" apart from a delta that is flat.
QVariant deltaValue(const std::optional<Delta> &delta)
{
    if (!delta)
        return QVariant();
    QVariantMap out;
    out[QStringLiteral("arrow")] = delta->direction == Delta::Direction::up     ? QStringLiteral("\u2197")
                                   : delta->direction == Delta::Direction::down ? QStringLiteral("\u2198")
                                                                                : QStringLiteral("\u2192");
    out[QStringLiteral("amount")] = delta->amount;
    out[QStringLiteral("against")] = delta->against;
    // Folds an optional bool into one number: 1 for a good change, -1 for a bad one, 0 when the
    // delta passes no judgement.
    out[QStringLiteral("good")] = delta->isGood ? (*delta->isGood ? 1 : -1) : 0;
    out[QStringLiteral("spoken")] = delta->spoken();
    return out;
}

// Missing values are left out, but x stays the position in the list, so later points don't shift
// left to fill the gap. The values 3, none, 5 give the points (0, 3) and (2, 5).
QVariantMap trendValues(const QList<std::optional<double>> &values)
{
    QVariantList points;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i])
            points.append(QVariantMap{{QStringLiteral("x"), double(i)}, {QStringLiteral("y"), *values[i]}});
    return {{QStringLiteral("points"), points}, {QStringLiteral("stepped"), false}};
}

// Builds the one map shape that tiles() emits. The delta and deltaNote are both stored whatever
// the case; an invalid delta value is the sign that there was no comparison.
QVariantMap tile(const QString &label, const QString &value, const std::optional<Delta> &delta,
                 const QString &deltaNote, const QString &caption, const QVariant &trend, const QString &help)
{
    // The accessible text is joined in reading order: value, then the spoken delta if there is
    // one, then the caption. The arrow symbol stays out of it because spoken() supplies words
    // instead.
    QString accessible = value;
    if (delta)
        accessible += QStringLiteral(", ") + delta->spoken();
    accessible += QStringLiteral(", ") + caption;
    return {{QStringLiteral("label"), label},       {QStringLiteral("value"), value},
            {QStringLiteral("delta"), deltaValue(delta)}, {QStringLiteral("deltaNote"), deltaNote},
            {QStringLiteral("caption"), caption},   {QStringLiteral("trend"), trend},
            {QStringLiteral("help"), help},         {QStringLiteral("accessibleValue"), accessible}};
}

// Serves both the acknowledge and the resolve tile. s.count is the number of alerts that have a
// duration and s.alerts the number raised, so the caption can say how much of the whole the median
// rests on. The verb is used just in the "None of ..." caption.
QVariantMap durationTile(const Dashboard &d, const DurationSummary &s, const QString &label, const QString &verb,
                         const QString &help)
{
    using namespace DashboardFormat;
    const QString value = s.median ? duration(*s.median) : dash;
    std::optional<Delta> delta;
    // A median over few earlier alerts jumps about, so below Metrics::thinSample no comparison is
    // made. The optionals are tested here because both are dereferenced on the next line.
    if (s.median && s.previousCount >= Metrics::thinSample && s.previousMedian)
        delta = Delta::relative(*s.median, *s.previousMedian, false, against(d));
    const QString p90 = s.p90 ? QStringLiteral(" \u00b7 p90 ") + duration(*s.p90) : QString();
    QString caption;
    // The wording follows the sample size. With 12 of 20 alerts timed it reads "12 of 20 alerts";
    // with 3 it reads "Based on 3 alerts", which warns that the median is thin; with 0 of 20 it
    // says none yet; with nothing raised it names the period. The p90 is appended in the first two
    // cases, if there is one.
    if (s.count >= 5)
        caption = QString::number(s.count) + QStringLiteral(" of ") + count(s.alerts) + u' ' + plural(s.alerts, QStringLiteral("alert")) + p90;
    else if (s.count >= 1)
        caption = QStringLiteral("Based on ") + count(s.count) + u' ' + plural(s.count, QStringLiteral("alert")) + p90;
    else if (s.alerts >= 1)
        caption = QStringLiteral("None of ") + count(s.alerts) + u' ' + plural(s.alerts, QStringLiteral("alert")) + u' ' + verb + QStringLiteral(" yet");
    else
        caption = QStringLiteral("No alerts ") + span(d);
    return tile(label, value, delta, DashboardWords::earlier(s.previousCount, QStringLiteral("alert")), caption, QVariant(), help);
}

// Builds the tiles in the order they are appended: raised, open, actionability, acknowledge,
// resolve, check success. Each block is scoped so its short local names can't leak into the next.
QVariantList tiles(const Dashboard &d)
{
    using namespace DashboardFormat;
    QVariantList out;
    // Alerts raised.
    {
        const CountChange &r = d.raised;
        // Unlike the share and duration tiles, this one has a delta even for a thin earlier
        // period: it switches to comparing the two counts themselves, since a ratio over a tiny
        // base would exaggerate. Going from 1 alert to 4 is better told as a count than as a
        // fourfold rise.
        const Delta delta = r.previous < Metrics::thinSample
            ? Delta::count(r.current, r.previous, against(d))
            : Delta::relative(double(r.current), double(r.previous), false, against(d));
        const QString caption = r.current != 0
            ? QStringLiteral("From ") + count(d.firingMonitors) + u' ' + plural(d.firingMonitors, QStringLiteral("monitor"))
            : QStringLiteral("None ") + span(d);
        // Each bucket contributes a value, zero included, so this trend has no gaps, in contrast
        // to the check rate below, whose buckets may be empty.
        QList<std::optional<double>> totals;
        for (const TimelineBucket &b : d.timeline)
            totals.append(double(b.total()));
        out.append(tile(QStringLiteral("Alerts raised"), count(r.current), delta,
                        QStringLiteral("Nothing earlier to compare"), caption, trendValues(totals),
                        QStringLiteral("Alerts detected ") + span(d) + QStringLiteral(", against the same stretch of the ")
                            + title(d) + QStringLiteral(" before.")));
    }
    // Open alerts.
    {
        const OpenAlerts &o = d.open;
        const qint64 total = o.total();
        QString caption;
        // Handled apart because the parts list below would be empty and leave the caption blank.
        if (total == 0) {
            caption = QStringLiteral("Nothing waiting");
        } else {
            // Only the statuses that have alerts are named: 3 new and 0 acknowledged reads "3
            // new", while 3 and 2 reads "3 new, 2 acknowledged".
            QStringList parts;
            if (o.newCount >= 1)
                parts.append(QString::number(o.newCount) + QStringLiteral(" new"));
            if (o.acknowledged >= 1)
                parts.append(QString::number(o.acknowledged) + QStringLiteral(" acknowledged"));
            caption = parts.join(QStringLiteral(", "));
            // Age is measured to the end of the current window, not to the clock, so it agrees
            // with the other figures taken from the same Dashboard however late the view is built.
            if (o.oldestDetectedAt)
                caption += QStringLiteral(" \u00b7 oldest ")
                    + age(double(o.oldestDetectedAt->secsTo(d.windows.current.end)));
        }
        // Here x is in seconds since the epoch, not a bucket index as in trendValues(), because
        // backlog points needn't be evenly spaced. The trend is marked stepped since a count of
        // open alerts holds its level until the next point.
        QVariantList points;
        for (const BacklogPoint &p : d.backlog)
            points.append(QVariantMap{{QStringLiteral("x"), double(p.date.toSecsSinceEpoch())},
                                      {QStringLiteral("y"), double(p.open)}});
        out.append(tile(QStringLiteral("Open alerts"), count(total),
                        Delta::count(total, o.periodAgo, QStringLiteral("vs ") + title(d) + QStringLiteral(" ago")),
                        QStringLiteral("Nothing earlier to compare"), caption,
                        QVariantMap{{QStringLiteral("points"), points}, {QStringLiteral("stepped"), true}},
                        QStringLiteral("Alerts new or acknowledged right now, whenever they were raised, against the count ")
                            + title(d) + QStringLiteral(" ago.")));
    }
    // Actionability.
    {
        const Actionability &a = d.actionability;
        const QString help = QStringLiteral("The share of alerts raised ") + span(d)
            + QStringLiteral(" that someone acknowledged or resolved. Alerts nobody touches are noise: a falling share is alert fatigue.");
        const QString note = DashboardWords::earlier(a.previousTotal, QStringLiteral("alert"));
        // share() is dereferenced in the other branch, so a period without alerts has to be caught
        // first. It shows the dash and no delta, even if the earlier period had alerts.
        if (a.total == 0) {
            out.append(tile(QStringLiteral("Actionability"), dash, std::nullopt, note,
                            QStringLiteral("No alerts ") + span(d), QVariant(), help));
        } else {
            std::optional<Delta> delta;
            // This test is all that stands before the dereference of previousShare(), so it must
            // keep letting through just those periods that have a share.
            if (a.previousTotal >= Metrics::thinSample)
                delta = Delta::points(*a.share(), *a.previousShare(), true, against(d));
            out.append(tile(QStringLiteral("Actionability"), percent(*a.share()), delta, note,
                            QString::number(a.handled) + QStringLiteral(" of ") + count(a.total) + u' '
                                + plural(a.total, QStringLiteral("alert")) + QStringLiteral(" handled"),
                            QVariant(), help));
        }
    }
    // The help text states the rule behind the figure: a resolution counts as the acknowledgement
    // if none came first. build() leans on that when it decides whether the response chart is
    // shown.
    out.append(durationTile(d, d.acknowledge, QStringLiteral("Median time to acknowledge"), QStringLiteral("acknowledged"),
                            QStringLiteral("From detection to the first acknowledgement, or to the resolution when nobody "
                                           "acknowledged it first. Median and 90th percentile over the alerts raised ")
                                + span(d) + QStringLiteral(" that have one; the previous ") + title(d)
                                + QStringLiteral(" as they stood at their end.")));
    out.append(durationTile(d, d.resolve, QStringLiteral("Median time to resolve"), QStringLiteral("resolved"),
                            QStringLiteral("From detection to resolution, for the alerts raised ") + span(d)
                                + QStringLiteral(" that are resolved now. Median and 90th percentile; the previous ")
                                + title(d) + QStringLiteral(" as they stood at their end.")));
    // Check success.
    {
        // Follows the pattern of the actionability tile, with checks in place of alerts and a
        // trend of the success rate per bucket.
        const CheckSummary &c = d.checks;
        const QString help = QStringLiteral("Checks that got an answer, of every check ") + span(d)
            + QStringLiteral(". Throttled and network failures count as failures; the mix is in Check errors.");
        const QString note = DashboardWords::earlier(c.previousTotal, QStringLiteral("check"));
        // Guards the dereference of rate() in the other branch. The trend is still passed on;
        // trendValues() simply yields no points for buckets without a rate.
        if (c.total == 0) {
            out.append(tile(QStringLiteral("Check success"), dash, std::nullopt, note,
                            QStringLiteral("No checks logged ") + span(d), trendValues(c.rateByBucket), help));
        } else {
            std::optional<Delta> delta;
            if (c.previousTotal >= Metrics::thinSample)
                delta = Delta::points(*c.rate(), *c.previousRate(), true, against(d));
            // The value gives the share that succeeded, while the caption counts the failures.
            out.append(tile(QStringLiteral("Check success"), percent(*c.rate()), delta, note,
                            count(c.errors) + QStringLiteral(" failed of ") + count(c.total) + u' '
                                + plural(c.total, QStringLiteral("check")),
                            trendValues(c.rateByBucket), help));
        }
    }
    return out;
}

// Only exactly 1 takes the singular, so zero reads "0 alerts".
QString unitFor(qint64 n) { return n == 1 ? QStringLiteral("alert") : QStringLiteral("alerts"); }

// The common shape of the chart readouts. An empty detail is replaced by a single space, so
// callers may pass QString() and the detail text still isn't empty.
QVariantMap headline(const QString &caption, const QVariantList &figures, const QString &detail)
{
    return {{QStringLiteral("caption"), caption}, {QStringLiteral("figures"), figures},
            {QStringLiteral("detail"), detail.isEmpty() ? QStringLiteral(" ") : detail}};
}

// An empty color means the figure belongs to no particular series; responseReadout() passes the
// series colors.
QVariantMap figure(const QString &value, const QString &unit, const QString &color = QString())
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("unit"), unit}, {QStringLiteral("color"), color}};
}

// Finds the bucket with the most alerts, or nothing when all of them are empty. Callers test the
// result before handing the index to peakText().
std::optional<qsizetype> peakOf(const Dashboard &d)
{
    std::optional<qsizetype> peak;
    qint64 best = 0;
    for (qsizetype i = 0; i < d.timeline.size(); ++i) {
        const qint64 total = d.timeline[i].total();
        // Using >= lets a later bucket win a tie, which is what "the last" in peakText() relies
        // on: totals 2, 5, 5, 1 give index 2. Since best starts at 0, the test for total > 0 is
        // needed to keep empty buckets from counting as a peak.
        if (total > 0 && total >= best) {
            best = total;
            peak = i;
        }
    }
    return peak;
}

// Expects an index that is valid in d.timeline; both callers take it from peakOf(). Starts in
// lower case because one caller puts it after a comma and the other runs it through capitalised().
QString peakText(const Dashboard &d, qsizetype index)
{
    const qint64 total = d.timeline[index].total();
    // Counts the buckets that share this total, the given one included. With totals 2, 5, 5, 1 and
    // index 2, k is 2 and the text becomes "most, 5, in 2 days, the last ..." followed by that
    // bucket's title. With k at 1 the total is left out.
    qint64 k = 0;
    for (const TimelineBucket &b : d.timeline)
        k += b.total() == total ? 1 : 0;
    const QString bucket = DashboardWords::bucketTitle(d.period, d.timeline[index].interval);
    const bool hourly = d.period == DashboardPeriod::day;
    if (k <= 1)
        return QStringLiteral("most ") + (hourly ? QStringLiteral("at") : QStringLiteral("on")) + u' ' + bucket;
    return QStringLiteral("most, ") + QString::number(total) + QStringLiteral(", in ") + QString::number(k) + u' '
        + (hourly ? QStringLiteral("hours") : QStringLiteral("days")) + QStringLiteral(", the last ") + bucket;
}

// Works on its own copy of the text. The test for empty is needed because text[0] must not be
// touched in an empty string.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Collects what the stacked bar chart needs: bars, scale, time labels, the resting headline, the
// same data as a table, and a spoken summary. build() adds the subtitle and the legend.
QVariantMap timeline(const Dashboard &d, const Context &c)
{
    QVariantMap out;
    qint64 largest = 0;
    QVariantList bars;
    for (qsizetype i = 0; i < d.timeline.size(); ++i) {
        const TimelineBucket &b = d.timeline[i];
        largest = std::max(largest, b.total());
        QVariantList segments;
        qint64 running = 0;
        // Walks d.providers rather than the bucket's own counts, so the colors stack in the same
        // order in each bar and match the legend and the table columns. A provider absent from
        // that list would get no segment.
        for (const QString &provider : d.providers) {
            const qint64 n = b.counts.value(provider);
            if (n <= 0)
                continue;
            // Segments carry running bounds instead of heights: counts of 3 and 2 become 0 to 3
            // and 3 to 5. Providers with nothing in the bucket add no segment.
            segments.append(QVariantMap{{QStringLiteral("from"), running}, {QStringLiteral("to"), running + n},
                                        {QStringLiteral("color"), ChartPalette::provider(provider)}});
            running += n;
        }
        bars.append(QVariantMap{{QStringLiteral("segments"), segments}, {QStringLiteral("total"), b.total()}});
    }
    // The scale comes from the tallest bar as a whole, not the largest single provider, because
    // the segments are stacked.
    const CountScale scale = CountScale::upTo(largest);
    out[QStringLiteral("bars")] = bars;
    out[QStringLiteral("top")] = scale.top;
    QVariantList ticks;
    for (qint64 t : scale.ticks)
        ticks.append(t);
    out[QStringLiteral("ticks")] = ticks;
    // Time labels: hours 0, 6, 12, 18; every day of a week; one a week in a month.
    QVariantList labels;
    // The index refers to d.windows.buckets while the bars come from d.timeline, so the two lists
    // must run in step for a label to sit under its own bar.
    for (qsizetype i = 0; i < d.windows.buckets.size(); ++i) {
        const QDateTime local = d.windows.buckets[i].start.toLocalTime();
        // Stays true for a week, which neither branch below touches. For a day the local clock
        // decides, not the position: 24 hourly buckets starting at 09:00 are labelled at indexes
        // 3, 9, 15 and 21, for 12, 18, 0 and 6 o'clock. For a month it is the first weekday of the
        // system locale.
        bool keep = true;
        if (d.period == DashboardPeriod::day)
            keep = local.time().hour() % 6 == 0;
        else if (d.period == DashboardPeriod::month)
            keep = local.date().dayOfWeek() == QLocale::system().firstDayOfWeek();
        if (keep)
            labels.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                      {QStringLiteral("label"), DashboardWords::axisLabel(d.period, d.windows.buckets[i].start)}});
    }
    out[QStringLiteral("labels")] = labels;
    // An index of -1 matches no bucket, so this is the readout for the whole period.
    out[QStringLiteral("headline")] = timelineReadout(d, c, -1);
    // Header and rows both follow d.providers, between the bucket title and the total; a change to
    // one loop needs the same change in the other. Zero counts are written out here, unlike in the
    // bars.
    QStringList columns{d.period == DashboardPeriod::day ? QStringLiteral("Hour") : QStringLiteral("Day")};
    for (const QString &p : d.providers)
        columns.append(DashboardWords::providerName(p, c.providerNames));
    columns.append(QStringLiteral("Total"));
    QList<QStringList> rows;
    for (const TimelineBucket &b : d.timeline) {
        QStringList row{DashboardWords::bucketTitle(d.period, b.interval)};
        for (const QString &p : d.providers)
            row.append(QString::number(b.counts.value(p)));
        row.append(QString::number(b.total()));
        rows.append(row);
    }
    out[QStringLiteral("table")] = table(columns, rows);
    const auto peak = peakOf(d);
    // Reuses the peak wording after the total. Without a peak there is nothing to describe and the
    // text is just "No alerts".
    out[QStringLiteral("accessibleValue")] = peak ? DashboardFormat::count(d.raised.current) + u' '
                                                        + unitFor(d.raised.current) + QStringLiteral(", ") + peakText(d, *peak)
                                                  : QStringLiteral("No alerts");
    return out;
}

// Prepares the step chart of open alerts. Each point's x is its share of the current window, from
// 0 at the start to 1 at the end.
QVariantMap backlog(const Dashboard &d)
{
    QVariantMap out;
    const qint64 start = d.windows.current.start.toMSecsSinceEpoch();
    const qint64 end = d.windows.current.end.toMSecsSinceEpoch();
    // The floor of 1 ms avoids a division by zero when the window has no length. In a 24-hour
    // window a point 6 hours in lands at x = 0.25.
    const double width = double(std::max<qint64>(1, end - start));
    qint64 largest = 0;
    QVariantList points;
    for (const BacklogPoint &p : d.backlog) {
        largest = std::max(largest, p.open);
        points.append(QVariantMap{{QStringLiteral("x"), double(p.date.toMSecsSinceEpoch() - start) / width},
                                  {QStringLiteral("open"), p.open}});
    }
    const CountScale scale = CountScale::upTo(largest);
    out[QStringLiteral("points")] = points;
    out[QStringLiteral("top")] = scale.top;
    QVariantList ticks;
    for (qint64 t : scale.ticks)
        ticks.append(t);
    out[QStringLiteral("ticks")] = ticks;
    // With both ends in milliseconds, a position on the chart can be turned back into a moment for
    // backlogReadout(): start + x * (end - start). A double holds present-day epoch milliseconds
    // exactly.
    out[QStringLiteral("start")] = double(start);
    out[QStringLiteral("end")] = double(end);
    // An invalid QDateTime asks for the current state instead of a chosen moment.
    out[QStringLiteral("headline")] = backlogReadout(d, QDateTime());
    QList<QStringList> rows;
    // The table samples the backlog at the end of each bucket, so it has one evenly spaced row per
    // hour or day however many points the chart has.
    for (const DateInterval &b : d.windows.buckets)
        rows.append({DashboardFormat::moment(b.end), QString::number(openAlertsAt(d, b.end))});
    out[QStringLiteral("table")] =
        table({d.period == DashboardPeriod::day ? QStringLiteral("Hour ending") : QStringLiteral("Day ending"),
               QStringLiteral("Open")},
              rows);
    // Last is read as now and first as the start of the period, which holds only while the backlog
    // is sorted by date and spans the window. An empty backlog counts as zero for both.
    const qint64 last = d.backlog.isEmpty() ? 0 : d.backlog.last().open;
    const qint64 first = d.backlog.isEmpty() ? 0 : d.backlog.first().open;
    out[QStringLiteral("accessibleValue")] = QString::number(last) + QStringLiteral(" open now, ") + QString::number(first)
        + QStringLiteral(" at the start of the ") + title(d);
    return out;
}

// Pairs acknowledged and resolved counts for each waiting-time bin, with the bins kept in the
// order given.
QVariantMap responses(const Dashboard &d)
{
    QVariantMap out;
    qint64 largest = 0;
    QVariantList bins;
    QList<QStringList> rows;
    for (const ResponseBin &b : d.responseTimes) {
        // Both series share one scale, so their bars can be compared with each other. They aren't
        // stacked, hence the larger of the two counts and not their sum.
        largest = std::max({largest, b.acknowledged, b.resolved});
        bins.append(QVariantMap{{QStringLiteral("label"), b.label},
                                {QStringLiteral("acknowledged"), b.acknowledged},
                                {QStringLiteral("resolved"), b.resolved}});
        rows.append({b.label, QString::number(b.acknowledged), QString::number(b.resolved)});
    }
    const CountScale scale = CountScale::upTo(largest);
    out[QStringLiteral("bins")] = bins;
    out[QStringLiteral("top")] = scale.top;
    QVariantList ticks;
    for (qint64 t : scale.ticks)
        ticks.append(t);
    out[QStringLiteral("ticks")] = ticks;
    out[QStringLiteral("headline")] = responseReadout(d, -1);
    out[QStringLiteral("table")] = table({QStringLiteral("Waited"), QStringLiteral("Acknowledged"), QStringLiteral("Resolved")}, rows);
    // The pane's legend: the two series as the chart draws them.
    out[QStringLiteral("legend")] = QVariantList{
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Acknowledged")}, {QStringLiteral("color"), QString::fromLatin1(ChartPalette::acknowledged)}},
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Resolved")}, {QStringLiteral("color"), QString::fromLatin1(ChartPalette::resolved)}}};
    // Says "none" where responseReadout() shows the dash, since this text goes into the accessible
    // value and a word reads better aloud.
    auto medianText = [](const std::optional<double> &m) { return m ? DashboardFormat::duration(*m) : QStringLiteral("none"); };
    out[QStringLiteral("accessibleValue")] = QStringLiteral("Median to acknowledge ") + medianText(d.acknowledge.median)
        + QStringLiteral(", to resolve ") + medianText(d.resolve.median);
    return out;
}

// Anything under 60 seconds is "just now", which also covers a date slightly after now, where
// secsTo() is negative.
QString agoText(const QDateTime &date, const QDateTime &now)
{
    const qint64 s = date.secsTo(now);
    if (s < 60)
        return QStringLiteral("just now");
    return DashboardFormat::duration(double(s)) + QStringLiteral(" ago");
}

// One row per monitor in the order of d.health. The subtitle set in build() promises worst first,
// so that order has to be in place already; nothing is sorted here.
QVariantList health(const Dashboard &d)
{
    QVariantList rows;
    // Ages run to the end of the window, the same reference as the oldest open alert in tiles().
    const QDateTime now = d.windows.current.end;
    for (const MonitorHealth &h : d.health) {
        QString state, color;
        // Without a default branch, compilers can warn when a new state is added but not handled.
        // Such a state would otherwise leave both text and color empty. The color is a role name,
        // not a color value.
        switch (h.state) {
        case MonitorHealth::State::failing: state = QStringLiteral("Failing"); color = QStringLiteral("critical"); break;
        case MonitorHealth::State::degraded: state = QStringLiteral("Degraded"); color = QStringLiteral("warning"); break;
        case MonitorHealth::State::healthy: state = QStringLiteral("Healthy"); color = QStringLiteral("good"); break;
        case MonitorHealth::State::idle: state = QStringLiteral("No checks"); color = QStringLiteral("muted"); break;
        }
        // Has no value when there is no rate to give, and the row then shows the dash rather than
        // 0 percent.
        const auto rate = h.successRate();
        // A deleted monitor keeps its row: the detail says "deleted" in place of the connector and
        // the help text marks the name. The success text is given the same Metrics::degradedBelow
        // that build() quotes in the health subtitle.
        rows.append(QVariantMap{
            {QStringLiteral("id"), h.monitor.id},
            {QStringLiteral("name"), h.monitor.name},
            {QStringLiteral("provider"), h.monitor.provider},
            {QStringLiteral("detail"), h.monitor.exists ? h.monitor.connector : QStringLiteral("deleted")},
            {QStringLiteral("exists"), h.monitor.exists},
            {QStringLiteral("state"), state},
            {QStringLiteral("stateColor"), color},
            {QStringLiteral("checks"), h.checks > 0 ? DashboardFormat::count(h.checks) : dash},
            {QStringLiteral("success"), rate ? DashboardFormat::percentBelow(*rate, Metrics::degradedBelow) : dash},
            {QStringLiteral("lastError"), h.lastError ? DashboardWords::categoryTitle(h.lastError->category)
                                                            + QStringLiteral(" \u00b7 ") + agoText(h.lastError->date, now)
                                                      : dash},
            {QStringLiteral("lastCheck"), h.lastCheck ? agoText(*h.lastCheck, now) : dash},
            {QStringLiteral("help"), h.monitor.exists ? h.monitor.name : h.monitor.name + QStringLiteral(" (deleted)")},
        });
    }
    return rows;
}

// Lists failures by category, each with two proportions: fraction is relative to the most common
// category and sets the bar, share is relative to all failed checks and is shown as text.
QVariantMap checkErrors(const Dashboard &d)
{
    const CheckSummary &c = d.checks;
    QVariantMap out;
    out[QStringLiteral("emptyText")] = QStringLiteral("No checks logged in the last ") + title(d) + u'.';
    out[QStringLiteral("allClear")] = QStringLiteral("in ") + DashboardFormat::count(c.total) + u' '
        + DashboardFormat::plural(c.total, QStringLiteral("check"));
    QVariantList rows;
    QList<QStringList> tableRows;
    // The first entry serves as the full-length bar, so the mix must arrive largest first and with
    // a count above zero. The 1 for an empty mix is just a placeholder, as the loop then doesn't
    // run.
    const qint64 top = c.mix.isEmpty() ? 1 : c.mix.first().count;
    for (const CategoryCount &m : c.mix) {
        // With counts 8 and 2 out of 10 errors the shares are 0.8 and 0.2, while the fractions are
        // 1.0 and 0.25. No errors gives 0 instead of a division by zero.
        const double ofFailed = c.errors > 0 ? double(m.count) / double(c.errors) : 0;
        rows.append(QVariantMap{{QStringLiteral("title"), DashboardWords::categoryTitle(m.category)},
                                {QStringLiteral("count"), DashboardFormat::count(m.count) + u' '
                                                              + DashboardFormat::plural(m.count, QStringLiteral("check"))},
                                {QStringLiteral("fraction"), double(m.count) / double(top)},
                                {QStringLiteral("share"), DashboardFormat::share(ofFailed)}});
        tableRows.append({DashboardWords::categoryTitle(m.category), QString::number(m.count), DashboardFormat::share(ofFailed)});
    }
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("table")] = table({QStringLiteral("Error"), QStringLiteral("Checks"), QStringLiteral("Of failed")}, tableRows);
    return out;
}

// Mirrors checkErrors() for monitors: bars are relative to the noisiest one, and the share comes
// ready-made from the dashboard data.
QVariantMap noisy(const Dashboard &d)
{
    QVariantMap out;
    QVariantList rows;
    QList<QStringList> tableRows;
    // Relies on d.noisiest being sorted by alerts, highest first; otherwise a fraction could
    // exceed 1. The floor of 1 keeps the division valid if that first count is 0.
    const qint64 top = d.noisiest.isEmpty() ? 1 : std::max<qint64>(1, d.noisiest.first().alerts);
    for (const NoisyMonitor &n : d.noisiest) {
        const QString median = n.medianResolve ? DashboardFormat::duration(*n.medianResolve) : dash;
        rows.append(QVariantMap{
            {QStringLiteral("id"), n.monitor.id},
            {QStringLiteral("name"), n.monitor.name},
            {QStringLiteral("provider"), n.monitor.provider},
            {QStringLiteral("exists"), n.monitor.exists},
            {QStringLiteral("fraction"), double(n.alerts) / double(top)},
            {QStringLiteral("alerts"), DashboardFormat::count(n.alerts) + u' ' + DashboardFormat::plural(n.alerts, QStringLiteral("alert"))},
            {QStringLiteral("share"), DashboardFormat::share(n.share)},
            {QStringLiteral("resolve"), median},
            {QStringLiteral("resolveHelp"), n.resolved == 0 ? QStringLiteral("None resolved yet")
                                                            : QStringLiteral("Median of ") + QString::number(n.resolved) + u' '
                                                                  + DashboardFormat::plural(n.resolved, QStringLiteral("resolved alert"))},
        });
        tableRows.append({n.monitor.name, QString::number(n.alerts), DashboardFormat::share(n.share), median,
                          QString::number(n.resolved)});
    }
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("table")] = table({QStringLiteral("Monitor"), QStringLiteral("Alerts"), QStringLiteral("Share"),
                                          QStringLiteral("Median resolve"), QStringLiteral("Resolved")},
                                         tableRows);
    return out;
}

// Takes just the Heatmap, not the Dashboard, since the grid needs nothing else; texts that depend
// on the period are added in build().
QVariantMap heatmap(const Heatmap &h)
{
    QVariantMap out;
    const qint64 max = h.max();
    const QStringList ramp = ChartPalette::ramp();
    QVariantList rows;
    QList<QStringList> tableRows;
    for (qsizetype r = 0; r < h.counts.size(); ++r) {
        QVariantList cells;
        // value() gives an empty name if there are fewer weekday names than rows, where operator[]
        // would be out of bounds.
        QStringList tableRow{h.weekdays.value(r)};
        for (qint64 c : h.counts[r]) {
            // Steps are worked out against the maximum of the whole grid, not of the row, so the
            // same shade means the same count on every weekday.
            cells.append(ChartPalette::rampStep(c, max));
            tableRow.append(QString::number(c));
        }
        rows.append(QVariantMap{{QStringLiteral("name"), h.weekdays.value(r)}, {QStringLiteral("steps"), cells}});
        tableRows.append(tableRow);
    }
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("ramp")] = ramp;
    out[QStringLiteral("key")] = QStringLiteral("\u00b7 up to ") + DashboardFormat::count(max) + u' '
        + unitFor(max) + QStringLiteral(" an hour");
    out[QStringLiteral("headline")] = heatmapReadout(h, -1, -1);
    QStringList columns{QStringLiteral("Day")};
    // The header has 24 hour columns, 00 to 23, after the day name, so each row of counts needs 24
    // entries to line up with it.
    for (int hour = 0; hour < 24; ++hour)
        columns.append(QString::asprintf("%02d", hour));
    out[QStringLiteral("table")] = table(columns, tableRows);
    return out;
}

} // namespace

// Common table form for the charts. Cells are finished text, and each row must have as many cells
// as there are columns; that isn't checked here.
QVariantMap table(const QStringList &columns, const QList<QStringList> &rows)
{
    QVariantList list;
    // Each QStringList is converted to a single QVariant, so rows stay nested. Were the rows
    // QVariantLists, append() would pick the overload that joins lists and flatten them into one.
    for (const QStringList &row : rows)
        list.append(row);
    return {{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), list}};
}

// Reads the step line at a moment: the last point at or before it holds. Needs the backlog sorted
// by date. With 4 open at 10:00 and 6 at 12:00, 11:00 gives 4 and 12:00 gives 6. A moment before
// the first point gets that point's count, and an empty backlog gives 0.
qint64 openAlertsAt(const Dashboard &d, const QDateTime &moment)
{
    for (qsizetype i = d.backlog.size() - 1; i >= 0; --i)
        if (d.backlog[i].date <= moment)
            return d.backlog[i].open;
    return d.backlog.isEmpty() ? 0 : d.backlog.first().open;
}

// Gives the details of one bucket, or the period's total for an index outside the timeline.
// timeline() uses -1 for the resting state.
QVariantMap timelineReadout(const Dashboard &d, const Context &c, int bucket)
{
    if (bucket >= 0 && bucket < d.timeline.size()) {
        const TimelineBucket &b = d.timeline[bucket];
        // Names only providers with alerts in this bucket, in the order of the legend, so the text
        // matches the visible segments.
        QStringList parts;
        for (const QString &p : d.providers)
            if (const qint64 n = b.counts.value(p); n > 0)
                parts.append(DashboardWords::providerName(p, c.providerNames) + u' ' + QString::number(n));
        return headline(DashboardWords::bucketTitle(d.period, b.interval),
                        {figure(DashboardFormat::count(b.total()), unitFor(b.total()))},
                        parts.isEmpty() ? QStringLiteral("None raised") : parts.join(QStringLiteral(" \u00b7 ")));
    }
    // With no alerts there is no peak, and headline() turns the empty detail into a space.
    const auto peak = peakOf(d);
    return headline(QStringLiteral("Total, last ") + title(d),
                    {figure(DashboardFormat::count(d.raised.current), unitFor(d.raised.current))},
                    peak ? capitalised(peakText(d, *peak)) : QString());
}

// Describes the backlog at a given moment, or now if the moment is invalid.
QVariantMap backlogReadout(const Dashboard &d, const QDateTime &moment)
{
    if (moment.isValid()) {
        // Keeps a position just beyond either edge of the chart inside the window. std::clamp
        // requires start not to be after end. It returns a reference, so the result is copied into
        // a value here.
        const QDateTime clamped = std::clamp(moment, d.windows.current.start, d.windows.current.end);
        return headline(DashboardFormat::moment(clamped), {figure(QString::number(openAlertsAt(d, clamped)), QStringLiteral("open"))},
                        QString());
    }
    const qint64 last = d.backlog.isEmpty() ? 0 : d.backlog.last().open;
    QString detail;
    const BacklogPoint *peak = nullptr;
    // The strict comparison keeps the earliest of equal peaks, whereas peakOf() takes the latest.
    // The pointer refers into d.backlog, which stays unchanged for the whole call.
    for (const BacklogPoint &p : d.backlog)
        if (!peak || p.open > peak->open)
            peak = &p;
    // The peak is mentioned only when it is above the present level: 3, 7, 5 yields "Peak 7", but
    // 3, 5, 7 yields no detail, as now is the peak.
    if (peak && peak->open > last)
        detail = QStringLiteral("Peak ") + QString::number(peak->open) + QStringLiteral(" at ") + DashboardFormat::moment(peak->date);
    return headline(QStringLiteral("Now"), {figure(QString::number(last), QStringLiteral("open"))}, detail);
}

// Shows the two counts of one bin, or both medians when the index fits no bin. The series colors
// are the ones used in the legend of responses(), so each figure can be matched to its bars.
QVariantMap responseReadout(const Dashboard &d, int bin)
{
    if (bin >= 0 && bin < d.responseTimes.size()) {
        const ResponseBin &b = d.responseTimes[bin];
        return headline(QStringLiteral("Waited ") + b.label,
                        {figure(QString::number(b.acknowledged), QStringLiteral("acknowledged"), QString::fromLatin1(ChartPalette::acknowledged)),
                         figure(QString::number(b.resolved), QStringLiteral("resolved"), QString::fromLatin1(ChartPalette::resolved))},
                        QString());
    }
    auto median = [](const std::optional<double> &m) { return m ? DashboardFormat::duration(*m) : dash; };
    QString detail;
    // One p90 is enough to show the line; the other then appears as the dash. The order,
    // acknowledge before resolve, matches the two figures above it.
    if (d.acknowledge.p90 || d.resolve.p90)
        detail = QStringLiteral("p90 ") + median(d.acknowledge.p90) + QStringLiteral(" and ") + median(d.resolve.p90);
    return headline(QStringLiteral("Median"),
                    {figure(median(d.acknowledge.median), QStringLiteral("to acknowledge"), QString::fromLatin1(ChartPalette::acknowledged)),
                     figure(median(d.resolve.median), QStringLiteral("to resolve"), QString::fromLatin1(ChartPalette::resolved))},
                    detail);
}

// Describes one cell, or the busiest hour when either index is out of range. The hour is checked
// against 24 and not against the row's length, so each row of counts must hold 24 entries.
QVariantMap heatmapReadout(const Heatmap &h, int row, int hour)
{
    if (row >= 0 && row < h.counts.size() && hour >= 0 && hour < 24) {
        const qint64 n = h.counts[row][hour];
        // The modulo makes the last hour end at 00:00: hour 23 reads 23:00 to 00:00.
        // QString::asprintf() takes its format as UTF-8, so the dash in it depends on the source
        // being compiled with UTF-8 literals.
        return headline(h.weekdays.value(row) + QString::asprintf(" %02d:00\u2013%02d:00", hour, (hour + 1) % 24),
                        {figure(QString::number(n), unitFor(n))}, QString());
    }
    const qint64 max = h.max();
    int bestRow = -1, bestHour = -1;
    // Without this test an empty grid would match its own maximum of 0 and name the first cell as
    // the busiest hour.
    if (max > 0) {
        // The break leaves just the inner loop; the test on bestRow ends the outer one. On a tie
        // the first weekday wins, then the earliest hour.
        for (int r = 0; r < h.counts.size() && bestRow < 0; ++r)
            for (int hr = 0; hr < h.counts[r].size(); ++hr)
                if (h.counts[r][hr] == max) {
                    bestRow = r;
                    bestHour = hr;
                    break;
                }
    }
    const QString value = bestRow >= 0 ? h.weekdays.value(bestRow) + QString::asprintf(" %02d:00", bestHour) : dash;
    return headline(QStringLiteral("Busiest hour"), {figure(value, QString())},
                    DashboardFormat::count(max) + u' ' + unitFor(max) + QStringLiteral(" at most in one hour, ")
                        + DashboardFormat::count(h.total()) + u' ' + unitFor(h.total()) + QStringLiteral(" in all"));
}

// Gathers the whole view as nested maps and lists, ready-worded so the display needs no rules of
// its own. Helpers supply each section, and this method adds the texts that depend on the period
// or on several sections. It only reads the Dashboard, so it can be called again for fresh data.
QVariantMap build(const Dashboard &d, const Context &c)
{
    QVariantMap out;
    const QString t = title(d);
    out[QStringLiteral("period")] = DashboardPeriods::rawValue(d.period);
    out[QStringLiteral("hasMonitors")] = !d.monitors.isEmpty();
    out[QStringLiteral("comparison")] = QStringLiteral("Last ") + t + QStringLiteral(" vs previous ") + t;
    out[QStringLiteral("comparisonHelp")] = DashboardFormat::moment(d.windows.current.start) + QStringLiteral(" to now, against ")
        + DashboardFormat::moment(d.windows.previous.start) + QStringLiteral(" to ") + DashboardFormat::moment(d.windows.previous.end);
    // The two notes are independent: none, one or both can apply. Each warns that figures before a
    // certain moment may be too low because records from then are incomplete.
    QStringList notes;
    if (d.alertsCompleteSince)
        notes.append(QStringLiteral("Past ") + QString::number(c.alertLimit)
                     + QStringLiteral(" alerts, the oldest handled ones are let go first, so alert figures before ")
                     + DashboardFormat::moment(*d.alertsCompleteSince) + QStringLiteral(" may be low."));
    if (d.checksLoggedSince)
        notes.append(QStringLiteral("Checks are logged since ") + DashboardFormat::moment(*d.checksLoggedSince)
                     + QStringLiteral("; check figures before then are incomplete."));
    out[QStringLiteral("notes")] = notes;
    out[QStringLiteral("tiles")] = tiles(d);
    // Kept in a variable because the response section shows the same sentence when nothing was
    // raised.
    const QString noAlerts = QStringLiteral("No alerts ") + span(d) + u'.';
    out[QStringLiteral("noAlertsText")] = noAlerts;
    // A plain number, not formatted text, so it can be tested against zero.
    out[QStringLiteral("raised")] = d.raised.current;

    // The section is completed before it is stored in out, since the QVariant takes a copy and
    // later changes to line wouldn't show up there. The other sections below follow the same
    // order.
    QVariantMap line = timeline(d, c);
    line[QStringLiteral("subtitle")] = QStringLiteral("Alerts raised per ")
        + (d.period == DashboardPeriod::day ? QStringLiteral("hour") : QStringLiteral("day")) + QStringLiteral(", by provider.");
    QVariantList legend;
    // Uses the same provider list, names and colors as the bars and table in timeline(), so the
    // three can't drift apart.
    for (const QString &p : d.providers)
        legend.append(QVariantMap{{QStringLiteral("label"), DashboardWords::providerName(p, c.providerNames)},
                                  {QStringLiteral("color"), ChartPalette::provider(p)}});
    line[QStringLiteral("legend")] = legend;
    out[QStringLiteral("timeline")] = line;

    out[QStringLiteral("backlog")] = backlog(d);
    QVariantMap times = responses(d);
    times[QStringLiteral("subtitle")] = QStringLiteral("How long alerts waited, ") + span(d) + u'.';
    // Testing the acknowledge count alone is enough by the rule in that tile's help text: a
    // resolution counts as an acknowledgement if none came first, so zero means nothing has been
    // handled.
    times[QStringLiteral("shown")] = d.acknowledge.count != 0;
    const qint64 n = d.raised.current;
    // Tells two empty cases apart: alerts were raised but none handled, or there were none at all.
    times[QStringLiteral("emptyText")] = n > 0 ? QStringLiteral("None of the ") + DashboardFormat::count(n) + u' ' + unitFor(n)
                                                     + QStringLiteral(" handled yet.")
                                               : noAlerts;
    out[QStringLiteral("responses")] = times;

    QVariantMap noisyView = noisy(d);
    noisyView[QStringLiteral("subtitle")] = QStringLiteral("Most alerts ") + span(d) + QStringLiteral(", with the median time to resolve.");
    out[QStringLiteral("noisiest")] = noisyView;

    QVariantMap errors = checkErrors(d);
    const qint64 e = d.checks.errors, total = d.checks.total;
    // The breakdown by cause is announced with numbers only if something failed; otherwise the
    // subtitle merely says what the section is for.
    errors[QStringLiteral("subtitle")] = e > 0 ? DashboardFormat::count(e) + u' ' + DashboardFormat::plural(e, QStringLiteral("failed check"))
                                                     + QStringLiteral(" of ") + DashboardFormat::count(total) + QStringLiteral(", by cause.")
                                               : QStringLiteral("Failed checks by cause.");
    errors[QStringLiteral("total")] = total;
    // Goes by the mix and not by the number of checks, because a period of successful checks has a
    // total but no rows to list.
    errors[QStringLiteral("hasTable")] = !d.checks.mix.isEmpty();
    out[QStringLiteral("checkErrors")] = errors;

    QVariantMap heat = heatmap(d.heatmap);
    // A single day fills too little of the weekday grid to show a pattern, so the subtitle then
    // points to the longer periods.
    heat[QStringLiteral("subtitle")] = d.period == DashboardPeriod::day
        ? QStringLiteral("By weekday and hour, local time. A weekly pattern needs 7 or 30 days.")
        : QStringLiteral("By weekday and hour, local time.");
    heat[QStringLiteral("total")] = d.heatmap.total();
    out[QStringLiteral("heatmap")] = heat;

    out[QStringLiteral("health")] = health(d);
    // The threshold is taken from Metrics::degradedBelow instead of being written into the text,
    // so the explanation follows if the limit changes.
    out[QStringLiteral("healthSubtitle")] = QStringLiteral("Checks ") + span(d)
        + QStringLiteral(", worst first. Failing: the last check failed. Degraded: under ")
        + DashboardFormat::percent(Metrics::degradedBelow) + QStringLiteral(" succeeded.");
    return out;
}

} // namespace DashboardView
