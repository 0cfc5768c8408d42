// The task trackers' answers: ten pages of 100 Asana tasks and five pages of
// 100 ClickUp tasks decoded into rows, each iteration reading its files as
// jq does when bench/compare-trackers.sh times it projecting the same fields;
// and a Shortcut search of ten linked pages over loopback HTTPS, against curl
// asking for the same ten addresses in one run.
//
// Inputs come from the environment (bench/compare-trackers.sh makes them):
//   QUENLARK_BENCH_ASANA_DIR      page-0.json ... page-9.json, 100 tasks each
//   QUENLARK_BENCH_CLICKUP_DIR    page-0.json ... page-4.json, 100 tasks each
//   QUENLARK_BENCH_SHORTCUT_PORT  a loopback HTTPS server of the ten search pages
//   QUENLARK_BENCH_SHORTCUT_CA    its certificate for api.app.shortcut.com

#include "Services/Asana/AsanaMonitors.h"
#include "Services/ClickUp/ClickUpMonitors.h"
#include "Services/Shortcut/ShortcutClient.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString benchSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<QList<QByteArray>> benchPages(const char *variable, int count)
{
    const QString folder = benchSetting(variable);
    if (folder.isEmpty())
        return std::nullopt;
    QList<QByteArray> pages;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/page-") + QString::number(i) + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        pages.append(file.readAll());
    }
    return pages;
}

QList<QByteArray> benchRead(const char *variable, int count)
{
    return *benchPages(variable, count);
}

struct BenchClickUpPage : Wire::Record<BenchClickUpPage> {
    QList<ClickUpTask> tasks;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"tasks", &BenchClickUpPage::tasks)); }
};

void DecodeAsanaTenPages(benchmark::State &state)
{
    if (!benchPages("QUENLARK_BENCH_ASANA_DIR", 10)) {
        state.SkipWithError("set QUENLARK_BENCH_ASANA_DIR (bench/compare-trackers.sh does)");
        return;
    }
    const QTimeZone zone("Europe/Berlin");
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray &bytes : benchRead("QUENLARK_BENCH_ASANA_DIR", 10)) {
            HTTPReply reply;
            reply.status = 200;
            reply.body = bytes;
            const auto page = AsanaClient::decode<AsanaEnvelope<QList<AsanaTask>>>(reply);
            for (const AsanaTask &task : page.data) {
                const ResultRow row = AsanaRows::task(task, zone);
                rows += row.isEmpty() ? 0 : 1;
            }
        }
        if (rows != 1000) {
            state.SkipWithError("the pages did not decode into 1,000 rows");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

void DecodeClickUpFivePages(benchmark::State &state)
{
    if (!benchPages("QUENLARK_BENCH_CLICKUP_DIR", 5)) {
        state.SkipWithError("set QUENLARK_BENCH_CLICKUP_DIR (bench/compare-trackers.sh does)");
        return;
    }
    const QTimeZone zone("Europe/Berlin");
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray &bytes : benchRead("QUENLARK_BENCH_CLICKUP_DIR", 5)) {
            HTTPReply reply;
            reply.status = 200;
            reply.body = bytes;
            const auto page = ClickUpClient::decode<BenchClickUpPage>(reply);
            for (const ClickUpTask &task : page.tasks) {
                const ResultRow row = ClickUpRows::task(task, zone);
                rows += row.isEmpty() ? 0 : 1;
            }
        }
        if (rows != 500) {
            state.SkipWithError("the pages did not decode into 500 rows");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 500;
}

void ShortcutTenPageSearch(benchmark::State &state)
{
    const QString port = benchSetting("QUENLARK_BENCH_SHORTCUT_PORT");
    const QString ca = benchSetting("QUENLARK_BENCH_SHORTCUT_CA");
    if (port.isEmpty() || ca.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_SHORTCUT_PORT and _CA (bench/compare-trackers.sh does)");
        return;
    }
    const HTTPRouting routing{ca, {ShortcutNames::apiHost() + QStringLiteral(":443:127.0.0.1:") + port}};
    for (auto _ : state) {
        // A new client per search, as one check makes it.
        const ShortcutClient client = ShortcutAPI::client(QStringLiteral("bench-token"),
                                                          std::make_shared<URLSessionFetcher>(10, routing));
        const auto found = ShortcutAPI::search(client, QStringLiteral("is:started"));
        if (found.items.size() != 1000 || found.complete) {
            state.SkipWithError("the search did not read ten pages of 100 stories");
            return;
        }
        benchmark::DoNotOptimize(found.items.size());
    }
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(DecodeAsanaTenPages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeClickUpFivePages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ShortcutTenPageSearch)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<2>);

BENCHMARK_MAIN();
