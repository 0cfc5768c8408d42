#pragma once

// A benchmark that bench/run also times as a whole process beside a peer
// program (its whole_process helper): with QUENLARK_BENCH_ONCE set, the
// benchmark runs its work once, so that the process does what the peer
// does from start to end; otherwise it keeps its own measuring. Registered as
//
//   BENCHMARK(Name)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<2>);
//
// The benchmark reports the work it did as a counter, which bench/run
// compares with the peer's.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace BenchOnce {

inline bool asked()
{
    const char *value = std::getenv("QUENLARK_BENCH_ONCE");
    return value && *value && *value != '0';
}

// Google Benchmark's own choice of iterations, or one.
inline void orDefault(benchmark::internal::Benchmark *benchmark)
{
    if (asked())
        benchmark->Iterations(1);
}

template <int Seconds>
void orMinTime(benchmark::internal::Benchmark *benchmark)
{
    if (asked())
        benchmark->Iterations(1);
    else
        benchmark->MinTime(Seconds);
}

template <int Count>
void orIterations(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Iterations(asked() ? 1 : Count);
}

} // namespace BenchOnce
