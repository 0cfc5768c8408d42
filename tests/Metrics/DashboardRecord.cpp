// Prints the dashboard computed from a folder of files, read through the
// real alert store and check log, as JSON for dashboard_oracle.py:
//
//   dashboard_record HOME PERIOD NOW ZONE FIRST_WEEKDAY [PROVIDER|- [CONNECTOR]]
//
// HOME holds alerts.json (and its mark of trimmed alerts), checks/*.jsonl
// and monitors.json: {"monitors": [{"id", "name", "provider", "connection"}],
// "defaults": {provider: connector name}}.

// A test tool that builds JSON with many literal keys: plain ASCII literals
// are fine here.
#undef QT_NO_CAST_FROM_ASCII

#include "Alerts/AlertStore.h"
#include "Metrics/Metrics.h"
#include "Watch/CheckLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

// An absent time becomes an explicit null, so the key is still present in the output. A present
// one is turned to UTC first, which makes the text independent of the zone it was held in: 10:00
// at +05:30 prints as 04:30 with a Z. Qt::ISODate writes whole seconds, so milliseconds are
// dropped.
QJsonValue date(const std::optional<QDateTime> &t)
{
    if (!t)
        return QJsonValue::Null;
    return t->toUTC().toString(Qt::ISODate);
}

// Turns seconds into whole milliseconds, halves rounded away from zero: 0.0625 s is 62.5 ms and
// prints as 63. Absent stays null, which keeps "no alerts to measure" apart from a duration of 0.
QJsonValue millis(const std::optional<double> &seconds)
{
    if (!seconds)
        return QJsonValue::Null;
    return double(std::llround(*seconds * 1000));
}

// Rounds to nine decimals, so that 1/3 prints as 0.333333333 and a difference in the last bits of
// a double does not show up as a different result.
QJsonValue share(const std::optional<double> &value)
{
    if (!value)
        return QJsonValue::Null;
    return std::round(*value * 1e9) / 1e9;
}

QJsonArray interval(const DateInterval &i) { return {date(i.start), date(i.end)}; }

// Only the medians and p90 go through millis; the counts are written as they are.
QJsonObject durations(const DurationSummary &s)
{
    return {{"median", millis(s.median)}, {"p90", millis(s.p90)}, {"count", s.count}, {"alerts", s.alerts},
            {"previousMedian", millis(s.previousMedian)}, {"previousCount", s.previousCount}};
}

// Flattens the dashboard into plain JSON. QJsonObject keeps its keys sorted, so the order of the
// assignments does not affect the output. Arrays keep the order Metrics gave them, so a changed
// order in the dashboard is a changed result.
QJsonObject record(const Dashboard &d)
{
    QJsonObject out;
    out["period"] = DashboardPeriods::rawValue(d.period);
    QJsonArray buckets;
    for (const DateInterval &b : d.windows.buckets)
        buckets.append(interval(b));
    out["windows"] = QJsonObject{{"current", interval(d.windows.current)},
                                 {"previous", interval(d.windows.previous)},
                                 {"buckets", buckets}};
    out["providers"] = QJsonArray::fromStringList(d.providers);
    out["raised"] = QJsonArray{d.raised.current, d.raised.previous};
    out["firingMonitors"] = d.firingMonitors;
    out["open"] = QJsonObject{{"new", d.open.newCount}, {"acknowledged", d.open.acknowledged},
                              {"periodAgo", d.open.periodAgo}, {"oldest", date(d.open.oldestDetectedAt)}};
    out["acknowledge"] = durations(d.acknowledge);
    out["resolve"] = durations(d.resolve);
    QJsonArray mix, rates;
    for (const CategoryCount &c : d.checks.mix)
        mix.append(QJsonArray{CheckRecord::categoryName(c.category), c.count});
    // A bucket without a rate adds a null instead of being skipped, so later rates keep their
    // index.
    for (const auto &rate : d.checks.rateByBucket)
        rates.append(share(rate));
    out["checks"] = QJsonObject{{"total", d.checks.total}, {"errors", d.checks.errors},
                                {"previousTotal", d.checks.previousTotal}, {"previousErrors", d.checks.previousErrors},
                                {"mix", mix}, {"rateByBucket", rates}};
    // Written by position without keys, like raised, mix and the backlog points: swapping two
    // entries here would still be valid JSON but would change its meaning for the reader.
    out["actionability"] = QJsonArray{d.actionability.handled, d.actionability.total, d.actionability.previousHandled,
                                      d.actionability.previousTotal};
    QJsonArray timeline;
    for (const TimelineBucket &b : d.timeline) {
        QJsonObject counts;
        for (auto it = b.counts.cbegin(); it != b.counts.cend(); ++it)
            counts[it.key()] = it.value();
        timeline.append(QJsonObject{{"start", date(b.interval.start)}, {"counts", counts}});
    }
    out["timeline"] = timeline;
    QJsonArray backlog;
    for (const BacklogPoint &p : d.backlog)
        backlog.append(QJsonArray{date(p.date), p.open});
    out["backlog"] = backlog;
    QJsonArray bins;
    for (const ResponseBin &b : d.responseTimes)
        bins.append(QJsonArray{b.label, b.acknowledged, b.resolved});
    out["responseTimes"] = bins;
    QJsonArray noisy;
    for (const NoisyMonitor &n : d.noisiest)
        noisy.append(QJsonObject{{"id", n.monitor.id}, {"alerts", n.alerts}, {"share", share(n.share)},
                                 {"medianResolve", millis(n.medianResolve)}, {"resolved", n.resolved}});
    out["noisiest"] = noisy;
    QJsonArray health;
    for (const MonitorHealth &h : d.health) {
        // Stays null for a monitor with no recorded error; otherwise it is a pair of category name
        // and time.
        QJsonValue lastError = QJsonValue::Null;
        if (h.lastError)
            lastError = QJsonArray{CheckRecord::categoryName(h.lastError->category), date(h.lastError->date)};
        health.append(QJsonObject{{"id", h.monitor.id}, {"checks", h.checks}, {"errors", h.errors},
                                  {"lastCheck", date(h.lastCheck)}, {"lastError", lastError},
                                  {"state", MonitorHealth::stateName(h.state)}});
    }
    out["health"] = health;
    QJsonArray rows;
    for (const QList<qint64> &row : d.heatmap.counts) {
        QJsonArray cells;
        for (qint64 c : row)
            cells.append(c);
        rows.append(cells);
    }
    out["heatmap"] = QJsonObject{{"weekdays", QJsonArray::fromStringList(d.heatmap.weekdays)}, {"counts", rows}};
    out["alertsCompleteSince"] = date(d.alertsCompleteSince);
    out["checksLoggedSince"] = date(d.checksLoggedSince);
    QJsonArray monitors;
    for (const MonitorInfo &m : d.monitors)
        monitors.append(QJsonArray{m.id, m.name, m.provider, m.connector, m.exists});
    out["monitors"] = monitors;
    return out;
}

} // namespace

// Checks the arguments, fills Metrics::Inputs from the alert store, the check log and
// monitors.json, and prints the result. Only the JSON goes to stdout; complaints go to stderr with
// exit code 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is args[0], so six entries mean the five required arguments.
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: dashboard_record HOME PERIOD NOW ZONE FIRST_WEEKDAY [PROVIDER|- [CONNECTOR]]\n");
        return 2;
    }
    const QString home = args[1];
    Metrics::Inputs in;
    const auto period = DashboardPeriods::fromRawValue(args[2]);
    // The time should carry a Z or an offset: Qt reads ISO text without one as local time, and the
    // result would then depend on the machine's zone.
    in.now = QDateTime::fromString(args[3], Qt::ISODate).toUTC();
    const QTimeZone zone(args[4].toUtf8());
    // Must come before the period is dereferenced and the calendar is built from the zone.
    if (!period || !in.now.isValid() || !zone.isValid()) {
        std::fprintf(stderr, "dashboard_record: bad period, time or zone\n");
        return 2;
    }
    in.period = *period;
    in.calendar = DashboardCalendar::make(zone, args[5].toInt());
    // A dash stands for no provider filter, so a connector can be given alone: "- Staging" filters
    // by connector only.
    if (args.size() > 6 && args[6] != u"-")
        in.filter.provider = args[6];
    if (args.size() > 7)
        in.filter.connector = args[7];

    AlertStore store(home + QStringLiteral("/alerts.json"));
    in.alerts = store.all();
    in.alertsTrimmedThrough = store.trimmedThrough();
    in.alertLimit = AlertStore::limit;
    CheckLog log(home + QStringLiteral("/checks"));
    // Worked out here from the same period, time and calendar that Metrics gets, because the log
    // has to be read from the start of the previous window: the dashboard also reports
    // previousTotal and previousErrors.
    const DashboardWindows windows = DashboardWindows::of(in.period, in.now, in.calendar);
    // As the application reads the log: its day digests.
    in.checkDays = log.digests(windows.previous.start);
    // Has to be the same moment the digests were asked for, since it tells Metrics where the given
    // check days begin.
    in.checkDaysSince = windows.previous.start;
    // Asked of the log itself and not taken from the digests, which were only requested from the
    // previous window on.
    in.checkLogStart = log.earliest();

    QFile file(home + QStringLiteral("/monitors.json"));
    // Without this file the dashboard is still computed, just with no monitors and no default
    // connectors. Text that is not JSON ends the same way, as it parses to an empty object.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject defaults = root.value("defaults").toObject();
        // The defaults have to be complete before the monitors are read, because connectorNamed
        // looks at them for each monitor.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            in.defaultConnectors.insert(it.key(), it.value().toString());
        for (const QJsonValue &value : root.value("monitors").toArray()) {
            const QJsonObject m = value.toObject();
            std::optional<QString> connection;
            // Only a string counts as a named connection; a missing key or a null leaves it unset.
            if (m.value("connection").isString())
                connection = m.value("connection").toString();
            const QString provider = m.value("provider").toString();
            in.monitors.append({m.value("id").toString(), m.value("name").toString(), provider,
                                MonitorInfo::connectorNamed(connection, provider, in.defaultConnectors), true});
        }
    }
    const QByteArray json = QJsonDocument(record(Metrics::dashboard(in))).toJson(QJsonDocument::Indented);
    // Written by size, as UTF-8 bytes, with nothing added after toJson's own output.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
