// The Confluence version diff, timed beside git's word diff by
// bench/compare-confluence.sh on the same pages in the same run:
//   ConfluenceDiffTenPercent  a 10,000-block page against itself with one
//                             block in ten rewritten (peer: git diff
//                             --no-index --word-diff of the same blocks)
//   ConfluenceDiffRewritten   the page against a wholly rewritten one, which
//                             passes the edit cap and must give up quickly
//   ConfluenceCloudSearchTenPages
//                             a CQL search followed through ten pages of 25
//                             hits over loopback TLS under the site's own
//                             name, into the content rows (peer: one curl
//                             --connect-to --cacert run of the same ten URLs)
//
// Input from the environment: QUENLARK_BENCH_CONFLUENCE_OLD, _NEW and
// _REWRITTEN (storage HTML, one paragraph per block); QUENLARK_BENCH_CONFLUENCE_PORT
// and _CA (the loopback site's port and its certificate).

#include "Services/Confluence/ConfluenceMonitors.h"
#include "Services/Confluence/ConfluenceVersionDiff.h"
#include "Transports/HTTP.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

std::optional<QString> confluenceBenchPage(const char *variable, benchmark::State &state)
{
    const char *path = std::getenv(variable);
    QFile file(path ? QString::fromLocal8Bit(path) : QString());
    if (!path || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the Confluence pages are not set (bench/compare-confluence.sh writes them)");
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

void ConfluenceDiffTenPercent(benchmark::State &state)
{
    const auto from = confluenceBenchPage("QUENLARK_BENCH_CONFLUENCE_OLD", state);
    const auto to = confluenceBenchPage("QUENLARK_BENCH_CONFLUENCE_NEW", state);
    if (!from || !to)
        return;
    for (auto _ : state) {
        const ConfluenceVersionDiff diff(*from, *to);
        if (!diff.available() || diff.changedCount() + diff.addedCount() + diff.removedCount() == 0) {
            state.SkipWithError("the diff found no changes");
            return;
        }
        benchmark::DoNotOptimize(diff.html(2).size());
    }
}

void ConfluenceDiffRewritten(benchmark::State &state)
{
    const auto from = confluenceBenchPage("QUENLARK_BENCH_CONFLUENCE_OLD", state);
    const auto to = confluenceBenchPage("QUENLARK_BENCH_CONFLUENCE_REWRITTEN", state);
    if (!from || !to)
        return;
    for (auto _ : state) {
        const ConfluenceVersionDiff diff(*from, *to);
        if (diff.available()) {
            state.SkipWithError("a rewritten page was compared in full, past the edit cap");
            return;
        }
        benchmark::DoNotOptimize(diff.counts().size());
    }
}

void ConfluenceCloudSearchTenPages(benchmark::State &state)
{
    const QString port = QString::fromLocal8Bit(std::getenv("QUENLARK_BENCH_CONFLUENCE_PORT"));
    const QString ca = QString::fromLocal8Bit(std::getenv("QUENLARK_BENCH_CONFLUENCE_CA"));
    if (port.isEmpty() || ca.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_CONFLUENCE_PORT and _CA (bench/compare-confluence.sh does)");
        return;
    }
    const HTTPRouting routing{ca, {QStringLiteral("acme.atlassian.net:443:127.0.0.1:") + port}};
    for (auto _ : state) {
        // A new client per search, as one check makes it.
        const ConfluenceClient client(AtlassianClient<ConfluenceError>(
            QUrl(QStringLiteral("https://acme.atlassian.net")),
            AtlassianCredential::cloud(QStringLiteral("ann@acme.test"), QStringLiteral("bench-token")),
            std::make_shared<URLSessionFetcher>(10, routing)));
        const auto found = client.search(QStringLiteral("type = page AND space = ENG"),
                                         ConfluenceMonitor::contentExpansions(), 25, ConfluenceClient::pageCap);
        const ResultSet rows = ConfluenceRows::content(found, client);
        if (rows.rows.size() != 250 || found.isComplete) {
            state.SkipWithError("the search did not read ten pages of 25 hits");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
}

} // namespace

BENCHMARK(ConfluenceCloudSearchTenPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ConfluenceDiffTenPercent)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ConfluenceDiffRewritten)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
