// Stripe, dbt Cloud and Supabase answers into rows: a 50,000-row read-only
// SQL answer through the Supabase table reader (columns in written order,
// numbers as written), a sources.json of 5,000 sources through the freshness
// rows, and ten pages of Stripe disputes over loopback TLS through the
// client's list paging. bench/compare-payments.sh times jq on the same files
// and a curl --connect-to --cacert loop on the same ten URLs.
//
//   QUENLARK_BENCH_SUPABASE_FILE  a JSON array of 50,000 row objects
//   QUENLARK_BENCH_SOURCES_FILE   a sources.json of 5,000 sources
//   QUENLARK_BENCH_STRIPE_PORT, QUENLARK_BENCH_STRIPE_CA  the loopback server

#include "Services/DbtCloud/DbtCloudMonitors.h"
#include "Services/Stripe/StripeMonitors.h"
#include "Services/Supabase/SupabaseClient.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString paymentsSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QByteArray paymentsFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SupabaseSQLAnswerIntoRows(benchmark::State &state)
{
    const QString path = paymentsSetting("QUENLARK_BENCH_SUPABASE_FILE");
    if (path.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_SUPABASE_FILE (bench/compare-payments.sh does)");
        return;
    }
    for (auto _ : state) {
        // Read from the file each time, as jq does.
        const ResultSet table = SupabaseClient::table(paymentsFile(path), 1000000);
        if (table.rows.size() != 50000 || table.columns.size() != 8) {
            state.SkipWithError("the answer did not give 50,000 rows of 8 columns");
            return;
        }
        benchmark::DoNotOptimize(table.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 50000;
}

void DbtSourcesIntoRows(benchmark::State &state)
{
    const QString path = paymentsSetting("QUENLARK_BENCH_SOURCES_FILE");
    if (path.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_SOURCES_FILE (bench/compare-payments.sh does)");
        return;
    }
    DbtCloudRun run;
    run.id = 77;
    run.jobDefinitionID = 42;
    run.job = DbtCloudRun::Named{};
    run.job->name = QStringLiteral("nightly");
    const DbtCloudPlace place = DbtCloudPlace::read(QStringLiteral("https://cloud.getdbt.com"), QStringLiteral("1"));
    const QStringList watched{QStringLiteral("error"), QStringLiteral("warn"), QStringLiteral("runtime error")};
    for (auto _ : state) {
        const auto artifact = JSONBody::decode<DbtCloudArtifact>(paymentsFile(path), QStringLiteral("dbt"),
                                                                 JSONKeyDecoding::useDefaultKeys);
        QList<ResultRow> rows;
        for (const DbtCloudSource &source : artifact.results) {
            if (source.status && watched.contains(*source.status))
                rows.append(DbtCloudFreshness::row(source, run, place));
        }
        if (rows.size() != 3750) {
            state.SkipWithError("the artifact did not give 3,750 stale sources");
            return;
        }
        benchmark::DoNotOptimize(rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 3750;
}

void StripeTenPagesOverTLS(benchmark::State &state)
{
    const QString port = paymentsSetting("QUENLARK_BENCH_STRIPE_PORT");
    const QString ca = paymentsSetting("QUENLARK_BENCH_STRIPE_CA");
    if (port.isEmpty() || ca.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_STRIPE_PORT and _CA (bench/compare-payments.sh does)");
        return;
    }
    const HTTPRouting routing{ca, {QStringLiteral("api.stripe.com:443:127.0.0.1:") + port}};
    for (auto _ : state) {
        // A new client per list, as one check makes it.
        const StripeClient client(QStringLiteral("rk_live_bench"), std::make_shared<URLSessionFetcher>(10, routing));
        const auto listed = client.list<StripeDispute>(QStringLiteral("v1/disputes"), {}, QStringLiteral("Disputes"));
        if (listed.items.size() != 1000 || listed.complete) {
            state.SkipWithError("the list did not read ten pages of 100 disputes");
            return;
        }
        benchmark::DoNotOptimize(listed.items.size());
    }
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(SupabaseSQLAnswerIntoRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DbtSourcesIntoRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StripeTenPagesOverTLS)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<2>);

BENCHMARK_MAIN();
