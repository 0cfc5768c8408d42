// Calendar feeds: read a large iCalendar file, parse it and expand it over a
// window, as recurring-ical-events does when bench/run times it on the same
// file; the instants of one repeat rule over a window, as dateutil's
// rrule.between does; and a hostile feed (a COUNT of 2^63-1, every second of
// every day) that must end within a second and 100 MB.
//
// Inputs come from the environment (bench/compare-calendar.sh makes them):
//   QUENLARK_BENCH_ICS_FEED     the large feed
//   QUENLARK_BENCH_ICS_FROM/TO  the window, seconds since 1970
//   QUENLARK_BENCH_ICS_HOSTILE  the hostile feed
//   QUENLARK_BENCH_RULE, QUENLARK_BENCH_RULE_START  a rule and its first instant (yyyyMMddTHHmmss)

#include "Calendar/ICSParser.h"
#include "Calendar/ICSRecurrence.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>

namespace {

QString setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

qint64 expand(const QByteArray &bytes, qint64 from, qint64 to, int *unreadable = nullptr)
{
    const ICSExpansion expansion{std::make_shared<const ICSCalendar>(ICSCalendar::read(QString::fromUtf8(bytes))),
                                 QTimeZone("America/New_York"), QStringLiteral("bench"), QStringLiteral("Bench"),
                                 QStringLiteral("Feed · bench")};
    const ICSExpansion::Result result = expansion.occurrences(from, to);
    if (unreadable)
        *unreadable = result.unreadable;
    return result.events.size();
}

void ExpandFeed(benchmark::State &state)
{
    const QString path = setting("QUENLARK_BENCH_ICS_FEED");
    const qint64 from = setting("QUENLARK_BENCH_ICS_FROM").toLongLong();
    const qint64 to = setting("QUENLARK_BENCH_ICS_TO").toLongLong();
    if (!readAll(path) || to <= from) {
        state.SkipWithError("set QUENLARK_BENCH_ICS_FEED, _FROM and _TO (bench/compare-calendar.sh does)");
        return;
    }
    qint64 occurrences = 0;
    for (auto _ : state) {
        const QByteArray bytes = *readAll(path);
        occurrences = expand(bytes, from, to);
        benchmark::DoNotOptimize(occurrences);
    }
    if (occurrences == 0)
        state.SkipWithError("the feed expanded to nothing");
    state.counters["occurrences"] = double(occurrences);
}

void RuleBetween(benchmark::State &state)
{
    const QString text = setting("QUENLARK_BENCH_RULE");
    const std::optional<ICSDateTime> start = ICSDateTime::read(setting("QUENLARK_BENCH_RULE_START"));
    const qint64 from = setting("QUENLARK_BENCH_ICS_FROM").toLongLong();
    const qint64 to = setting("QUENLARK_BENCH_ICS_TO").toLongLong();
    if (text.isEmpty() || !start || to <= from) {
        state.SkipWithError("set QUENLARK_BENCH_RULE, _RULE_START, _ICS_FROM and _ICS_TO (bench/compare-calendar.sh does)");
        return;
    }
    qint64 count = 0;
    for (auto _ : state) {
        const ICSRule rule = ICSRule::read(text, [](const ICSDateTime &until) { return until.wall(); });
        count = 0;
        rule.visit(start->wall(), to, from, [&](qint64 wall) {
            count += wall >= from;
            return true;
        });
        benchmark::DoNotOptimize(count);
    }
    if (count == 0)
        state.SkipWithError("the rule gave no instant in the window");
    state.counters["instants"] = double(count);
}

void HostileFeed(benchmark::State &state)
{
    const std::optional<QByteArray> bytes = readAll(setting("QUENLARK_BENCH_ICS_HOSTILE"));
    if (!bytes) {
        state.SkipWithError("set QUENLARK_BENCH_ICS_HOSTILE (bench/compare-calendar.sh does)");
        return;
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    double slowest = 0;
    int unreadable = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Far from the rules' start, so COUNT has to be walked.
        benchmark::DoNotOptimize(expand(*bytes, 1717200000, 1717286400, &unreadable));
        slowest = std::max(slowest, double(timer.nsecsElapsed()) / 1e9);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double grownMB = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    state.counters["slowest_s"] = slowest;
    state.counters["peak_growth_MB"] = grownMB;
    if (unreadable == 0)
        state.SkipWithError("the hostile rule was expanded as if it were harmless");
    else if (slowest > 1.0 || grownMB > 100)
        state.SkipWithError("the hostile feed took more than a second or 100 MB");
}

} // namespace

BENCHMARK(ExpandFeed)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<1>);
BENCHMARK(RuleBetween)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<1>);
BENCHMARK(HostileFeed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
