// New Relic and Datadog answers: 10,000 NRQL result objects made a typed
// table, and a Datadog monitor search of ten pages over loopback HTTPS. The
// NRQL answer is read from its file each iteration, as jq reads it when
// bench/compare-telemetry.sh times it projecting the same cells; the search
// is timed against curl asking for the same ten addresses in one run.
//
// Inputs come from the environment (bench/compare-telemetry.sh makes them):
//   QUENLARK_BENCH_NRQL_FILE     one NerdGraph answer of 10,000 result objects
//   QUENLARK_BENCH_DATADOG_PORT  a loopback HTTPS server of the ten search pages
//   QUENLARK_BENCH_DATADOG_CA    its certificate for api.datadoghq.com
//   QUENLARK_BENCH_HOGQL_FILE    one HogQL answer of 50,000 rows of 8 columns

#include "Services/Datadog/DatadogMonitors.h"
#include "Services/NewRelic/NewRelicNRQL.h"
#include "Services/PostHog/PostHogMonitors.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString telemetryBenchSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

struct TelemetryBenchResults : Wire::Record<TelemetryBenchResults> {
    std::optional<JSONValue> results;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"data", u"actor", u"nrql", u"results"}, &TelemetryBenchResults::results));
    }
};

void NRQLTenThousandObjects(benchmark::State &state)
{
    const QString path = telemetryBenchSetting("QUENLARK_BENCH_NRQL_FILE");
    if (path.isEmpty() || !QFile::exists(path)) {
        state.SkipWithError("set QUENLARK_BENCH_NRQL_FILE (bench/compare-telemetry.sh does)");
        return;
    }
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the NRQL answer cannot be read");
            return;
        }
        const auto answer = JSONBody::decode<TelemetryBenchResults>(file.readAll(), QStringLiteral("New Relic"),
                                                                    JSONKeyDecoding::useDefaultKeys);
        QList<JSONObject> objects;
        if (answer.results && answer.results->isArray()) {
            for (const JSONValue &each : answer.results->arrayValue()) {
                if (each.isObject())
                    objects.append(each.objectValue());
            }
        }
        const ResultSet table = NewRelicNRQL::rows(objects);
        if (table.rows.size() != 10000 || table.columns.size() != 6) {
            state.SkipWithError("the answer did not make 10,000 rows of 6 columns");
            return;
        }
        benchmark::DoNotOptimize(table.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 10000;
}

void DatadogTenPageSearch(benchmark::State &state)
{
    const QString port = telemetryBenchSetting("QUENLARK_BENCH_DATADOG_PORT");
    const QString ca = telemetryBenchSetting("QUENLARK_BENCH_DATADOG_CA");
    if (port.isEmpty() || ca.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_DATADOG_PORT and _CA (bench/compare-telemetry.sh does)");
        return;
    }
    const HTTPRouting routing{ca, {QStringLiteral("api.datadoghq.com:443:127.0.0.1:") + port}};
    const DatadogMonitors search(DatadogFilters(QStringLiteral("datadog.monitors"), QStringLiteral("state:alert")));
    for (auto _ : state) {
        // A new client per search, as one check makes it.
        const DatadogClient client = DatadogAPI::client(DatadogSite::us1, DatadogKeys{QStringLiteral("benchapi"),
                                                                                     QStringLiteral("benchapp")},
                                                        std::make_shared<URLSessionFetcher>(10, routing));
        const ResultSet found = search.run(client);
        if (found.rows.size() != 1000 || !found.isTruncated) {
            state.SkipWithError("the search did not read ten pages of 100 monitors");
            return;
        }
        benchmark::DoNotOptimize(found.rows.size());
    }
    state.counters["rows"] = 1000;
}

struct TelemetryBenchHogQL : Wire::Record<TelemetryBenchHogQL> {
    QStringList columns;
    QList<QList<JSONValue>> results;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"columns", &TelemetryBenchHogQL::columns),
                            Wire::field(u"results", &TelemetryBenchHogQL::results));
    }
};

void HogQLFiftyThousandRows(benchmark::State &state)
{
    const QString path = telemetryBenchSetting("QUENLARK_BENCH_HOGQL_FILE");
    if (path.isEmpty() || !QFile::exists(path)) {
        state.SkipWithError("set QUENLARK_BENCH_HOGQL_FILE (bench/compare-telemetry.sh does)");
        return;
    }
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the HogQL answer cannot be read");
            return;
        }
        const auto answer = JSONBody::decode<TelemetryBenchHogQL>(file.readAll(), QStringLiteral("PostHog"),
                                                                  JSONKeyDecoding::useDefaultKeys);
        const ResultSet table = PostHogHogQL::rows(answer.columns, answer.results, false);
        if (table.rows.size() != 50000 || table.columns.size() != 8) {
            state.SkipWithError("the answer did not make 50,000 rows of 8 columns");
            return;
        }
        benchmark::DoNotOptimize(table.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 50000;
}

} // namespace

BENCHMARK(HogQLFiftyThousandRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NRQLTenThousandObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DatadogTenPageSearch)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<2>);

BENCHMARK_MAIN();
