// JSON answers: read a file, parse it and write it back compact with sorted
// keys; and read a file, parse it and pick values by a wildcard path. Each
// iteration does the whole job, file read included, as jq's library does in
// process for `jq -c -S .` and `jq -c '<path>'` when bench/run sets the two
// beside each other on the same files (bench/JqPeer).
//
// Like the peer, an iteration reuses the memory the one before it freed:
// giving it back to the system between iterations (as this benchmark once
// did) made each of ours pay for fresh pages that jq's iterations never paid
// for, and measured the machine's page faults more than the parse.
//
// Inputs come from the environment (bench/run makes them):
//   QUENLARK_BENCH_JSON_LARGE  a large answer (about 20 MB)
//   QUENLARK_BENCH_JSON_PATHS  a smaller answer (about 5 MB)
//   QUENLARK_BENCH_JSON_PATH   the path to query in it (default data.items[*].id)

#include "Support/JSONPath.h"
#include "Support/JSONValue.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString setting(const char *name, const char *fallback = nullptr)
{
    const char *value = std::getenv(name);
    if (value && *value)
        return QString::fromLocal8Bit(value);
    return fallback ? QString::fromLatin1(fallback) : QString();
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void ParseAndWriteCompact(benchmark::State &state)
{
    const QString path = setting("QUENLARK_BENCH_JSON_LARGE");
    if (path.isEmpty() || !readAll(path)) {
        state.SkipWithError("set QUENLARK_BENCH_JSON_LARGE to a JSON file (bench/run does)");
        return;
    }
    qint64 bytes = 0;
    qint64 documents = 0;
    for (auto _ : state) {
        const QByteArray input = *readAll(path);
        const QByteArray output = JSONValue::fromData(input).data(JSONFormat::compact);
        benchmark::DoNotOptimize(output.constData());
        bytes += input.size();
        documents = 1;
    }
    state.SetBytesProcessed(bytes);
    state.counters["rows"] = double(documents);
}

void ParseAndMatchPath(benchmark::State &state)
{
    const QString file = setting("QUENLARK_BENCH_JSON_PATHS");
    if (file.isEmpty() || !readAll(file)) {
        state.SkipWithError("set QUENLARK_BENCH_JSON_PATHS to a JSON file (bench/run does)");
        return;
    }
    const JSONPath path(setting("QUENLARK_BENCH_JSON_PATH", "data.items[*].id"));
    qint64 bytes = 0;
    qsizetype matched = 0;
    for (auto _ : state) {
        const QByteArray input = *readAll(file);
        const auto matches = path.matches(JSONValue::fromData(input));
        QByteArray output;
        for (const auto &match : matches)
            output += match.value.data() + '\n';
        benchmark::DoNotOptimize(output.constData());
        bytes += input.size();
        matched = matches.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["rows"] = double(matched);
}

} // namespace

BENCHMARK(ParseAndWriteCompact)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ParseAndMatchPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
