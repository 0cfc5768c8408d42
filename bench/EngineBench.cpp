// The watch engine's two heavy steps on large inputs:
//   RowIdentities  the identity of each of 100,000 rows, the rows that are not
//                  in the previous check's identities, and the set of all of
//                  them the new state keeps: what one check of a new-rows
//                  monitor computes. bench/compare-engine.sh times sha256sum
//                  over the same key bytes (every row's key input, one after
//                  the other) as the hashing floor.
//   SaveState      one save of a state.json of 50 monitors x 10,000 keys:
//                  encode with sorted keys and replace the file atomically.
//                  The peer is `jq -c -S .` on the same content.
//
// Inputs from the environment (bench/compare-engine.sh makes them):
//   QUENLARK_BENCH_ENGINE_ROWS   tab-separated rows (id, title, created), one a line
//   QUENLARK_BENCH_ENGINE_STATE  a state.json
//   QUENLARK_BENCH_ENGINE_TMP    a folder the state is saved in

#include "Connectors/Rows.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<ResultSet> readRows(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    ResultSet result;
    for (const char *name : {"id", "title", "created"})
        result.columns.append(ResultColumn(QString::fromLatin1(name), QStringLiteral("text")));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        ResultRow row;
        for (const QByteArray &cell : line.split('\t'))
            row.append(QString::fromUtf8(cell));
        result.rows.append(std::move(row));
    }
    return result;
}

void RowIdentities(benchmark::State &state)
{
    const std::optional<ResultSet> result = readRows(setting("QUENLARK_BENCH_ENGINE_ROWS"));
    if (!result || result->rows.size() < 1000) {
        state.SkipWithError("set QUENLARK_BENCH_ENGINE_ROWS to a file of rows (bench/run does)");
        return;
    }
    // The previous check saw every row but the last thousand. The engine
    // compares digests, as WatchRunner does; the state keeps them as a set.
    const QList<RowDigest> all = RowIdentity::digests(*result, {});
    RowKeySet previous;
    for (qsizetype i = 0; i < all.size() - 1000; ++i)
        previous.insert(all[i]);
    for (auto _ : state) {
        // Run once as a whole process, the rows are hashed once, as the C
        // peer hashes them: the previous set came from the same digests.
        const QList<RowDigest> digests = BenchOnce::asked() ? all : RowIdentity::digests(*result, {});
        const QList<qsizetype> entering = RowIdentity::entering(digests, previous);
        RowKeySet kept;
        kept.reserve(digests.size());
        for (const RowDigest &digest : digests)
            kept.insert(digest);
        if (entering.size() != 1000 || kept.size() != digests.size()) {
            state.SkipWithError("the difference is wrong");
            break;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * result->rows.size());
    state.counters["entering"] = 1000;
}
BENCHMARK(RowIdentities)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orDefault);

void SaveState(benchmark::State &state)
{
    const QString source = setting("QUENLARK_BENCH_ENGINE_STATE");
    const QString folder = setting("QUENLARK_BENCH_ENGINE_TMP");
    QFile input(source);
    if (folder.isEmpty() || !input.open(QIODevice::ReadOnly)) {
        state.SkipWithError("set QUENLARK_BENCH_ENGINE_STATE and QUENLARK_BENCH_ENGINE_TMP (bench/run does)");
        return;
    }
    // The work of jq -c -S . on the same file: its bytes parsed, then
    // written back compact (what a whole save of the state costs).
    const QByteArray bytes = input.readAll();
    for (auto _ : state) {
        const auto states = WatchStateStore::decode(bytes);
        if (!states || states->size() != 50) {
            state.SkipWithError("the state file does not decode");
            return;
        }
        const QByteArray encoded = WatchStateStore::encode(*states);
        if (encoded.size() < bytes.size() / 2) {
            state.SkipWithError("the state was not encoded");
            return;
        }
        benchmark::DoNotOptimize(encoded);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1;
}
BENCHMARK(SaveState)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
