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
#include "Watch/CheckDigest.h"
#include "Watch/CheckLog.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <malloc.h>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QList<MonitorInfo> monitorsIn(const QString &home)
{
    QList<MonitorInfo> monitors;
    QFile file(home + QStringLiteral("/monitors.json"));
    if (file.open(QIODevice::ReadOnly))
        for (const QJsonValue &value :
             QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("monitors")).toArray()) {
            const QJsonObject m = value.toObject();
            monitors.append({m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("name")).toString(),
                             m.value(QStringLiteral("provider")).toString(), QStringLiteral("Default"), true});
        }
    return monitors;
}

struct Computed {
    qint64 checksRead = 0; // the check-log records the reader took
    qint64 checks = 0;     // those in the two windows
    qint64 alerts = 0;
};

// One whole computation over `log` (as the application's dashboards pane
// computes it: the log's day digests and the alerts). With `held`, the
// alerts are those already in memory, as the open pane takes them from the
// running application, and only the store's trim mark is read; without, the
// alert store is read from its file.
Computed compute(CheckLog &log, const QString &home, const QDateTime &now, const QList<MonitorInfo> &monitors,
                 const QList<WatchAlert> *held = nullptr)
{
    Metrics::Inputs in;
    in.period = DashboardPeriod::month;
    in.now = now;
    in.calendar = DashboardCalendar::make(QTimeZone("Europe/Berlin"), 2);
    in.monitors = monitors;
    if (held) {
        in.alerts = *held;
        in.alertsTrimmedThrough = AlertStore::readTrimmedThrough(home + QStringLiteral("/alerts.json"));
    } else {
        AlertStore store(home + QStringLiteral("/alerts.json"));
        in.alerts = store.all();
        in.alertsTrimmedThrough = store.trimmedThrough();
    }
    const DashboardWindows windows = DashboardWindows::of(in.period, now, in.calendar);
    in.checkDays = log.digests(windows.previous.start);
    in.checkDaysSince = windows.previous.start;
    in.checkLogStart = log.earliest();
    const Dashboard d = Metrics::dashboard(in);
    benchmark::DoNotOptimize(d);
    qint64 read = 0;
    for (const auto &day : in.checkDays)
        read += day->count;
    return {read, d.checks.total + d.checks.previousTotal, qint64(in.alerts.size())};
}

// The first computation, with a fresh log.
Computed computeOnce(const QString &home, const QDateTime &now, const QList<MonitorInfo> &monitors)
{
    CheckLog log(home + QStringLiteral("/checks"));
    return compute(log, home, now, monitors);
}

void Dashboard30Days(benchmark::State &state)
{
    const QString home = setting("QUENLARK_BENCH_DASHBOARD_HOME");
    const QDateTime now = QDateTime::fromString(setting("QUENLARK_BENCH_DASHBOARD_NOW"), Qt::ISODate);
    if (home.isEmpty() || !now.isValid()) {
        state.SkipWithError("set QUENLARK_BENCH_DASHBOARD_HOME and _NOW (bench/compare-dashboards.sh does)");
        return;
    }
    const QList<MonitorInfo> monitors = monitorsIn(home);
    qint64 checks = 0, alerts = 0;
    for (auto _ : state) {
        const Computed computed = computeOnce(home, now, monitors);
        checks = computed.checks;
        alerts = computed.alerts;
        state.PauseTiming();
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

// The open pane's refresh: the log read once before, today's file grown by
// a line since (as it grows between two refreshes), the alerts those the
// application holds.
void Dashboard30DaysRefresh(benchmark::State &state)
{
    const QString home = setting("QUENLARK_BENCH_DASHBOARD_HOME");
    const QDateTime now = QDateTime::fromString(setting("QUENLARK_BENCH_DASHBOARD_NOW"), Qt::ISODate);
    if (home.isEmpty() || !now.isValid()) {
        state.SkipWithError("set QUENLARK_BENCH_DASHBOARD_HOME and _NOW (bench/compare-dashboards.sh does)");
        return;
    }
    const QList<MonitorInfo> monitors = monitorsIn(home);
    CheckLog log(home + QStringLiteral("/checks"));
    compute(log, home, now, monitors);
    const QList<WatchAlert> alerts = AlertStore(home + QStringLiteral("/alerts.json")).all();
    const QDateTime start = now.addSecs(-1);
    qint64 checks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Written as the log writes a line (its day may be past the log's
        // daily limit, which the fixture ignores).
        QFile day(home + QStringLiteral("/checks/") + CheckLog::dayName(start) + QStringLiteral(".jsonl"));
        if (!day.open(QIODevice::Append)) {
            state.SkipWithError("today's check-log file cannot be appended to");
            return;
        }
        day.write(CheckRecord(QStringLiteral("m00.sql"), QStringLiteral("postgres"), QStringLiteral("postgres.custom-sql"),
                              std::nullopt, start, 0.1, CheckRecord::Outcome::quiet, 1, 0, std::nullopt)
                      .jsonLine()
                  + '\n');
        day.close();
        state.ResumeTiming();
        checks = compute(log, home, now, monitors, &alerts).checksRead;
    }
    state.counters["checks"] = double(checks);
    state.counters["alerts"] = double(alerts.size());
}

BENCHMARK(Dashboard30Days)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Dashboard30DaysRefresh)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// `DashboardBench --once` is one first computation as a whole process (the
// files from the same variables), for the comparison with jq's: it prints
// how many check-log records it read.
int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--once") {
        const QString home = setting("QUENLARK_BENCH_DASHBOARD_HOME");
        const QDateTime now = QDateTime::fromString(setting("QUENLARK_BENCH_DASHBOARD_NOW"), Qt::ISODate);
        if (home.isEmpty() || !now.isValid()) {
            std::fprintf(stderr, "DashboardBench: set QUENLARK_BENCH_DASHBOARD_HOME and _NOW\n");
            return 1;
        }
        const Computed computed = computeOnce(home, now, monitorsIn(home));
        std::printf("checks read: %lld, in the windows: %lld, alerts: %lld\n", qlonglong(computed.checksRead),
                    qlonglong(computed.checks), qlonglong(computed.alerts));
        return computed.checksRead > 0 && computed.alerts > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
