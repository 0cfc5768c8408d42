// The Confluence version diff, timed beside git's word diff by
// bench/compare-confluence.sh on the same pages in the same run:
//   ConfluenceDiffTenPercent  a 10,000-block page against itself with one
//                             block in ten rewritten (peer: git diff
//                             --no-index --word-diff of the same blocks)
//   ConfluenceDiffRewritten   the page against a wholly rewritten one, which
//                             passes the edit cap and must give up quickly
//
// Input from the environment: QUENLARK_BENCH_CONFLUENCE_OLD, _NEW and
// _REWRITTEN (storage HTML, one paragraph per block).

#include "Services/Confluence/ConfluenceVersionDiff.h"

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

} // namespace

BENCHMARK(ConfluenceDiffTenPercent)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ConfluenceDiffRewritten)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
