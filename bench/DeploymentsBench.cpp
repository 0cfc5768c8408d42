// The deployment services' answers into rows: ten pages of 100 Vercel
// deployments through the deployments monitor (paging, filters and rows) and
// one Workers analytics answer of 1,000 groups through the Worker-errors
// monitor (sums, ordering and rows), each page read from its file on every
// iteration as jq does when bench/compare-deployments.sh times it projecting
// the same fields from the same files.
//
//   QUENLARK_BENCH_VERCEL_DIR    page-0.json ... page-9.json, 100 deployments each
//   QUENLARK_BENCH_WORKERS_FILE  one analytics answer of 1,000 groups

#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Services/Vercel/VercelMonitors.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtCore/QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString deploymentsSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QByteArray deploymentsFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers from the files: a Vercel page by its "until", or the analytics answer.
class FileFetcher final : public HTTPFetching {
public:
    using HTTPFetching::get;
    HTTPReply get(const QUrl &url, const HTTPHeaders &) override
    {
        const QString until = QUrlQuery(url).queryItemValue(QStringLiteral("until"));
        HTTPReply reply;
        reply.status = 200;
        reply.body = deploymentsFile(deploymentsSetting("QUENLARK_BENCH_VERCEL_DIR") + QStringLiteral("/page-")
                                     + (until.isEmpty() ? QStringLiteral("0") : until) + QStringLiteral(".json"));
        return reply;
    }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override
    {
        HTTPReply reply;
        reply.status = 200;
        reply.body = deploymentsFile(deploymentsSetting("QUENLARK_BENCH_WORKERS_FILE"));
        return reply;
    }
};

QDateTime deploymentsNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc()); }

void VercelTenPagesIntoRows(benchmark::State &state)
{
    if (deploymentsSetting("QUENLARK_BENCH_VERCEL_DIR").isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_VERCEL_DIR (bench/compare-deployments.sh does)");
        return;
    }
    const VercelClient client = VercelAPI::client(QStringLiteral("vcp_bench"), std::make_shared<FileFetcher>());
    const VercelDeployments monitor(VercelFilters(VercelKindIDs::deployments(), QStringLiteral("state:error,ready")),
                                    std::nullopt, deploymentsNow());
    for (auto _ : state) {
        const ResultSet rows = monitor.run(client);
        if (rows.rows.size() != 1000) {
            state.SkipWithError("the ten pages did not give 1,000 rows");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

void WorkersThousandGroupsIntoRows(benchmark::State &state)
{
    if (deploymentsSetting("QUENLARK_BENCH_WORKERS_FILE").isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_WORKERS_FILE (bench/compare-deployments.sh does)");
        return;
    }
    const CloudflareClient client = CloudflareAPI::client(QStringLiteral("cf_bench"), std::make_shared<FileFetcher>());
    const CloudflareWorkers monitor(QStringLiteral("account:0123456789abcdef0123456789abcdef"), deploymentsNow());
    for (auto _ : state) {
        const ResultSet rows = monitor.run(client);
        if (rows.rows.size() != 1000) {
            state.SkipWithError("the answer did not give 1,000 scripts");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(VercelTenPagesIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkersThousandGroupsIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
