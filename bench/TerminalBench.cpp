// The embedded terminal's throughput, timed beside its peers by
// bench/compare-terminal.sh on the same bytes in the same run:
//   TerminalThroughput  `cat` of a file of mixed text (plain lines, colours,
//                       wide characters) through the pseudo-terminal into
//                       libvterm's screen, scrollback included
//                       (peers: cat into /dev/null; script -q /dev/null)
//   TerminalFeed        the same bytes fed in process straight into the
//                       terminal's screen model, 16 KiB at a time, as the
//                       terminal reads them; its scrollback kept
//   PlainLibvterm       its peer: libvterm alone on the same bytes in the same
//                       process, same size and settings, its scrollback a ring
//                       of the same 5,000 lines copied cell for cell
//
// Input from the environment: QUENLARK_BENCH_TERMINAL_TEXT, about 50 MiB.

#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <benchmark/benchmark.h>

#include <QtCore/QFile>

#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

constexpr qsizetype terminalFeedChunk = 16384;

// The whole text in memory, or an error on the state.
QByteArray terminalText(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_TERMINAL_TEXT");
    if (!path) {
        state.SkipWithError("QUENLARK_BENCH_TERMINAL_TEXT is not set (bench/compare-terminal.sh sets it)");
        return {};
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the terminal text cannot be read");
        return {};
    }
    QByteArray text = file.readAll();
    if (text.isEmpty())
        state.SkipWithError("the terminal text is empty");
    return text;
}

void TerminalFeed(benchmark::State &state)
{
    const QByteArray text = terminalText(state);
    if (text.isEmpty())
        return;
    for (auto _ : state) {
        AgentTerminal terminal(AgentTimers::real());
        for (qsizetype at = 0; at < text.size(); at += terminalFeedChunk)
            terminal.feed(text.mid(at, terminalFeedChunk));
        if (terminal.scrollback().size() < AgentTerminal::scrollbackLimit) {
            state.SkipWithError("the terminal kept no full scrollback: nothing was processed");
            return;
        }
        benchmark::DoNotOptimize(terminal.scrollback().last().size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(TerminalFeed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct PlainScrollback {
    int columns = 0;
    std::vector<VTermScreenCell> cells; // limit lines of `columns` cells
    qsizetype next = 0;
    qsizetype pushed = 0;
};

int plainPushLine(int columns, const VTermScreenCell *cells, void *user)
{
    auto &scrollback = *static_cast<PlainScrollback *>(user);
    const int kept = std::min(columns, scrollback.columns);
    std::memcpy(&scrollback.cells[size_t(scrollback.next * scrollback.columns)], cells,
                sizeof(VTermScreenCell) * size_t(kept));
    scrollback.next = (scrollback.next + 1) % AgentTerminal::scrollbackLimit;
    ++scrollback.pushed;
    return 1;
}

void PlainLibvterm(benchmark::State &state)
{
    const QByteArray text = terminalText(state);
    if (text.isEmpty())
        return;
    const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, plainPushLine, nullptr};
    for (auto _ : state) {
        PlainScrollback scrollback;
        scrollback.columns = AgentTerminal::defaultColumns;
        scrollback.cells.resize(size_t(AgentTerminal::scrollbackLimit * AgentTerminal::defaultColumns));
        VTerm *vt = vterm_new(AgentTerminal::defaultRows, AgentTerminal::defaultColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen *screen = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        for (qsizetype at = 0; at < text.size(); at += terminalFeedChunk)
            vterm_input_write(vt, text.constData() + at, size_t(std::min(terminalFeedChunk, text.size() - at)));
        vterm_free(vt);
        if (scrollback.pushed < AgentTerminal::scrollbackLimit) {
            state.SkipWithError("libvterm pushed no full scrollback: nothing was processed");
            return;
        }
        benchmark::DoNotOptimize(scrollback.cells.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(PlainLibvterm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
