// The embedded terminal's throughput, timed beside its peers by
// bench/compare-terminal.sh on the same bytes in the same run:
//   TerminalThroughput  `cat` of a file of mixed text (plain lines, colours,
//                       wide characters) through the pseudo-terminal into
//                       libvterm's screen, scrollback included
//                       (peers: cat into /dev/null; script -q /dev/null)
//
// Input from the environment: QUENLARK_BENCH_TERMINAL_TEXT, about 50 MiB.

#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void TerminalThroughput(benchmark::State &state)
{
    const char *text = std::getenv("QUENLARK_BENCH_TERMINAL_TEXT");
    if (!text) {
        state.SkipWithError("QUENLARK_BENCH_TERMINAL_TEXT is not set (bench/compare-terminal.sh sets it)");
        return;
    }
    int argc = 1;
    char name[] = "TerminalBench";
    char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    for (auto _ : state) {
        AgentTerminal terminal(AgentTimers::real());
        QEventLoop loop;
        terminal.onExit = [&](std::optional<qint32>) { loop.quit(); };
        if (terminal.start(QStringLiteral("/bin/cat"), {QString::fromLocal8Bit(text)},
                           {QStringLiteral("TERM=xterm-256color")}, QStringLiteral("/"))) {
            state.SkipWithError("cat could not be started");
            return;
        }
        loop.exec();
        benchmark::DoNotOptimize(terminal.scrollback().size());
    }
}
BENCHMARK(TerminalThroughput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
