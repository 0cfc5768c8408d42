// Airtable's records: ten pages of 100 records decoded into rows with the
// version of their editable cells (SHA-256), each iteration reading its files
// as jq does when bench/compare-airtable.sh times it extracting the same fields.
//
// Inputs come from the environment (bench/compare-airtable.sh makes them):
//   QUENLARK_BENCH_AIRTABLE_DIR   schema.json and page-0.json ... page-9.json

#include "Services/Airtable/AirtableMonitors.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

std::optional<QByteArray> airtableBenchFile(const QString &name)
{
    const char *folder = std::getenv("QUENLARK_BENCH_AIRTABLE_DIR");
    if (!folder)
        return std::nullopt;
    QFile file(QString::fromLocal8Bit(folder) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

HTTPReply airtableBenchReply(const QByteArray &body)
{
    HTTPReply reply;
    reply.status = 200;
    reply.body = body;
    return reply;
}

void AirtableThousandRecordsIntoRows(benchmark::State &state)
{
    const auto schemaBytes = airtableBenchFile(QStringLiteral("schema.json"));
    if (!schemaBytes) {
        state.SkipWithError("set QUENLARK_BENCH_AIRTABLE_DIR (bench/compare-airtable.sh does)");
        return;
    }
    const AirtableTable table = AirtableAPI::decode<AirtableSchema>(airtableBenchReply(*schemaBytes)).tables.first();
    AirtableQuery query;
    query.base = QStringLiteral("appAAAAAAAAAAAAAA");
    query.table = table.id;
    for (auto _ : state) {
        qsizetype rows = 0;
        for (int page = 0; page < 10; ++page) {
            const auto bytes = airtableBenchFile(QStringLiteral("page-%1.json").arg(page));
            const auto read = AirtableAPI::decode<AirtableRecordPage>(airtableBenchReply(*bytes));
            for (const AirtableRecord &record : read.records) {
                const ResultRow row = AirtableRows::row(record, query, table);
                rows += row.value(7).value_or(QString()).size() == 16 ? 1 : 0;
            }
        }
        if (rows != 1000) {
            state.SkipWithError("the pages did not decode into 1,000 rows with a version");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(AirtableThousandRecordsIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
