// The dashboard over a month: read the check log's day files and the alert
// store through their real readers, then compute every figure of the 30-day
// dashboard. Each iteration does the whole job with fresh readers, as the
// jq pipeline of bench/compare-dashboards.sh reads every file again.
//
// Inputs come from the environment (bench/compare-dashboards.sh makes them):
//   QUENLARK_BENCH_DASHBOARD_HOME  a folder with alerts.json, checks/*.jsonl
//                                  and monitors.json
//   QUENLARK_BENCH_DASHBOARD_NOW   the moment the files were made for (ISO)

#include "Alerts/AlertStore.h"
#include "Metrics/Metrics.h"
#include "Watch/CheckLog.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

void Dashboard30Days(benchmark::State &state)
{
    const QString home = setting("QUENLARK_BENCH_DASHBOARD_HOME");
    const QDateTime now = QDateTime::fromString(setting("QUENLARK_BENCH_DASHBOARD_NOW"), Qt::ISODate);
    if (home.isEmpty() || !now.isValid()) {
        state.SkipWithError("set QUENLARK_BENCH_DASHBOARD_HOME and _NOW (bench/compare-dashboards.sh does)");
        return;
    }
    QList<MonitorInfo> monitors;
    QFile file(home + QStringLiteral("/monitors.json"));
    if (file.open(QIODevice::ReadOnly))
        for (const QJsonValue &value :
             QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("monitors")).toArray()) {
            const QJsonObject m = value.toObject();
            monitors.append({m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("name")).toString(),
                             m.value(QStringLiteral("provider")).toString(), QStringLiteral("Default"), true});
        }
    qint64 checks = 0, alerts = 0;
    for (auto _ : state) {
        Metrics::Inputs in;
        in.period = DashboardPeriod::month;
        in.now = now;
        in.calendar = DashboardCalendar::make(QTimeZone("Europe/Berlin"), 2);
        in.monitors = monitors;
        {
            AlertStore store(home + QStringLiteral("/alerts.json"));
            in.alerts = store.all();
            in.alertsTrimmedThrough = store.trimmedThrough();
        }
        CheckLog log(home + QStringLiteral("/checks"));
        const DashboardWindows windows = DashboardWindows::of(in.period, now, in.calendar);
        in.checks = log.records(windows.previous.start);
        const Dashboard d = Metrics::dashboard(in);
        checks = d.checks.total + d.checks.previousTotal;
        alerts = qint64(in.alerts.size());
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        in = {};
        malloc_trim(0);
        state.ResumeTiming();
    }
    // A run that read nothing measured nothing.
    if (checks < 1000000 || alerts == 0) {
        state.SkipWithError("the dashboard counted too few checks or no alerts: the files were not read");
        return;
    }
    state.counters["checks"] = double(checks);
    state.counters["alerts"] = double(alerts);
}

} // namespace

BENCHMARK(Dashboard30Days)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_MAIN();
