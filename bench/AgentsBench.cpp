// The agents' readers on large inputs, timed beside their peer tools by
// bench/compare-agents.sh on the same files in the same run:
//   TranscriptFirstWindow  the first windowed read (256 KiB) of a large log
//                          (peer: tail -c 262144 | jq -c .)
//   TranscriptFollow       reading 1,000 freshly appended lines of that log:
//                          the cost follows the appended bytes, not the file
//   IndexFirstRefresh / IndexSecondRefresh  the conversation index over many
//                          large logs; the second refresh opens nothing
//   ProcessScan            the /proc scan for agent processes (peer: ps)
//   VibeJournal            a unified session with a long journal (peer: jq)
//
// Inputs come from the environment (bench/compare-agents.sh makes them):
//   QUENLARK_BENCH_AGENT_LOG      a Claude Code log of about 100 MiB
//   QUENLARK_BENCH_AGENT_FOLDER   a Claude Code data folder of many logs
//   QUENLARK_BENCH_VIBE_META      a unified session's meta.json

#include "Agents/AgentConversationIndex.h"
#include "Agents/AgentProcess.h"
#include "Agents/AgentTelemetry.h"
#include "Agents/AgentTranscript.h"
#include "Agents/VibeStore.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

void TranscriptFirstWindow(benchmark::State &state)
{
    const QString log = setting("QUENLARK_BENCH_AGENT_LOG");
    qsizetype entries = 0;
    for (auto _ : state) {
        AgentTranscript transcript(AgentKind::claude, 262144);
        benchmark::DoNotOptimize(transcript.read(log));
        // A window of about 1,000 lines holds hundreds of replies; none means
        // the reader skipped the lines and measured nothing.
        entries = transcript.conversation().entries.size();
        if (entries < 100) {
            state.SkipWithError("the window's replies were not read");
            return;
        }
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(TranscriptFirstWindow)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orDefault);

void TranscriptFollow(benchmark::State &state)
{
    const QString log = setting("QUENLARK_BENCH_AGENT_LOG") + QStringLiteral(".follow");
    QFile::remove(log);
    QFile::copy(setting("QUENLARK_BENCH_AGENT_LOG"), log);
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"line " + QByteArray::number(i) + "\"}]}}\n";
    AgentTranscript transcript(AgentKind::claude);
    transcript.read(log);
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(log);
        file.open(QIODevice::Append);
        file.write(lines);
        file.close();
        const qsizetype before = transcript.conversation().entries.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(transcript.read(log));
        if (transcript.conversation().entries.size() <= before) {
            state.SkipWithError("the appended lines were not read");
            break;
        }
    }
    QFile::remove(log);
}
BENCHMARK(TranscriptFollow)->Unit(benchmark::kMillisecond);

// The logs are found and their replies' token counts are summed.
bool readsEveryLog(const QList<AgentConversationSummary> &summaries)
{
    return !summaries.isEmpty()
        && std::all_of(summaries.cbegin(), summaries.cend(),
                       [](const AgentConversationSummary &s) { return s.usage && s.usage->total() > 0; });
}

AgentTelemetry benchTelemetry()
{
    return AgentTelemetry({{AgentKind::claude, setting("QUENLARK_BENCH_AGENT_FOLDER")}});
}

void IndexFirstRefresh(benchmark::State &state)
{
    const AgentTelemetry telemetry = benchTelemetry();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        AgentConversationIndex index;
        const auto summaries = index.refresh(telemetry, AgentFiles::distantPast(), now, {});
        if (!readsEveryLog(summaries)) {
            state.SkipWithError("the 200 logs were not read");
            return;
        }
    }
}
BENCHMARK(IndexFirstRefresh)->Unit(benchmark::kMillisecond);

void IndexSecondRefresh(benchmark::State &state)
{
    const AgentTelemetry telemetry = benchTelemetry();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentConversationIndex index;
    index.refresh(telemetry, AgentFiles::distantPast(), now, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(index.refresh(telemetry, AgentFiles::distantPast(), now, {}));
}
BENCHMARK(IndexSecondRefresh)->Unit(benchmark::kMillisecond);

void ProcessScan(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AgentProcess::running());
}
BENCHMARK(ProcessScan)->Unit(benchmark::kMillisecond);

void VibeJournal(benchmark::State &state)
{
    const QString meta = setting("QUENLARK_BENCH_VIBE_META");
    qsizetype entries = 0;
    for (auto _ : state) {
        const auto store = VibeStore::holding(meta);
        if (!store || store->conversation().entries.size() < 1000) {
            state.SkipWithError("the journal's entries were not read");
            return;
        }
        entries = store->conversation().entries.size();
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(VibeJournal)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orDefault);

} // namespace

BENCHMARK_MAIN();
