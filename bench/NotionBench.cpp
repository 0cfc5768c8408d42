// Notion's data source query: ten answers of 100 pages, each page's
// properties reduced to text while decoding, then made into rows with their
// status, summary and people, against jq extracting the same fields from the
// same files (bench/compare-notion.sh).
//
// Inputs come from the environment (bench/compare-notion.sh makes them):
//   QUENLARK_BENCH_NOTION_DIR   page-0.json ... page-9.json

#include "Services/Notion/NotionMonitors.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

std::optional<QByteArray> notionBenchFile(const QString &name)
{
    const char *folder = std::getenv("QUENLARK_BENCH_NOTION_DIR");
    if (!folder)
        return std::nullopt;
    QFile file(QString::fromLocal8Bit(folder) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void NotionThousandPagesIntoRows(benchmark::State &state)
{
    if (!notionBenchFile(QStringLiteral("page-0.json"))) {
        state.SkipWithError("set QUENLARK_BENCH_NOTION_DIR (bench/compare-notion.sh does)");
        return;
    }
    NotionDataSource source;
    source.id = QStringLiteral("1f2e3d4c-5b6a-4798-8796-a5b4c3d2e1f0");
    for (auto _ : state) {
        qsizetype rows = 0;
        for (int page = 0; page < 10; ++page) {
            const auto bytes = notionBenchFile(QStringLiteral("page-%1.json").arg(page));
            if (!bytes) {
                state.SkipWithError("a page file is missing");
                return;
            }
            const JSONValue root = JSONValue::fromData(*bytes);
            const auto list = JsonReader(root).decode<NotionList<NotionPage>>();
            for (const NotionPage &read : list.results) {
                const ResultRow row = NotionRows::row(read, source);
                // A row counts when its status and summary came through.
                rows += row.value(5) && row.value(6) ? 1 : 0;
            }
        }
        if (rows != 1000) {
            state.SkipWithError("the answers did not make 1,000 rows with a status and a summary");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(NotionThousandPagesIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
