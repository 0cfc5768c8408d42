// The Docker connector's reads, timed beside their peers by
// bench/compare-docker.sh on the same fake engine in the same run:
//   DockerListing  list 20 containers, inspect each, and sample the stats of
//                  all 20 (at most 8 at once)  (peer: curl --unix-socket, one
//                  request after another)
//   DockerInspect  decode 2,000 inspect answers into container records
//                  (peer: jq extracting the same fields)
//
// Input from the environment: QUENLARK_BENCH_DOCKER_SOCKET (the fake engine
// of bench/peers/docker_engine.py) and QUENLARK_BENCH_DOCKER_ARRAY.

#include "LocalDev/DockerSource.h"
#include "Support/JSONValue.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void DockerListing(benchmark::State &state)
{
    const char *socket = std::getenv("QUENLARK_BENCH_DOCKER_SOCKET");
    if (!socket) {
        state.SkipWithError("QUENLARK_BENCH_DOCKER_SOCKET is not set (bench/compare-docker.sh sets it)");
        return;
    }
    const DockerEngine engine;
    const QString path = QString::fromLocal8Bit(socket);
    for (auto _ : state) {
        const QList<DockerContainer> containers = engine.containers(path);
        QStringList ids;
        for (const DockerContainer &c : containers)
            ids.append(c.id);
        const QList<DockerSource::Sample> samples = engine.stats(ids, path);
        qsizetype read = 0;
        for (const DockerSource::Sample &sample : samples)
            if (const auto *stats = std::get_if<std::optional<DockerStats>>(&sample); stats && *stats)
                ++read;
        if (containers.size() != 20 || read != 20) {
            state.SkipWithError("the fake engine did not give 20 containers with stats");
            return;
        }
    }
    state.counters["containers"] = 20;
}
BENCHMARK(DockerListing)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orIterations<5>)->UseRealTime();

void DockerInspect(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_DOCKER_ARRAY");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("QUENLARK_BENCH_DOCKER_ARRAY is not readable (bench/compare-docker.sh writes it)");
        return;
    }
    const QByteArray bytes = file.readAll();
    qsizetype containers = 0;
    for (auto _ : state) {
        // The array read once, then each answer decoded from its own bytes,
        // as the client decodes each inspection.
        const JSONValue all = JSONValue::fromData(bytes);
        qsizetype decoded = 0;
        containers = 0;
        for (const JSONValue &one : all.arrayValue()) {
            decoded += DockerContainer::fromInspect(one.data()).ports.size();
            ++containers;
        }
        if (decoded == 0) {
            state.SkipWithError("no container was decoded");
            return;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["rows"] = double(containers);
}
BENCHMARK(DockerInspect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
