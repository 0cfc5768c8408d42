// Linear's filters and pages: the filter text written back from its object
// (against jq -cS . on the same filters), a page of 50 issues decoded into
// rows (against jq projecting the same fields), and a five-page issue run
// over loopback HTTPS (against curl posting the same five bodies).
//
// Inputs come from the environment (bench/compare-linear.sh makes them):
//   QUENLARK_BENCH_LINEAR_FILTERS  a file of filters, one JSON object a line
//   QUENLARK_BENCH_LINEAR_PAGE     one answer of 50 issues
//   QUENLARK_BENCH_LINEAR_PORT     a loopback HTTPS server answering POST /graphql
//   QUENLARK_BENCH_LINEAR_CA       its certificate for api.linear.app

#include "Services/Linear/LinearMonitors.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString linearBenchSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<QByteArray> linearBenchFile(const char *variable)
{
    QFile file(linearBenchSetting(variable));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void LinearFilterText(benchmark::State &state)
{
    const auto bytes = linearBenchFile("QUENLARK_BENCH_LINEAR_FILTERS");
    if (!bytes) {
        state.SkipWithError("set QUENLARK_BENCH_LINEAR_FILTERS (bench/compare-linear.sh does)");
        return;
    }
    qsizetype filters = 0;
    for (auto _ : state) {
        // Read from the file each time, as jq does.
        const auto again = linearBenchFile("QUENLARK_BENCH_LINEAR_FILTERS");
        qsizetype written = 0;
        QByteArray out;
        for (const QByteArray &line : again->split('\n')) {
            if (line.isEmpty())
                continue;
            const QString text = LinearFilter::text(LinearFilter::object(QString::fromUtf8(line)));
            out += text.toUtf8() + '\n';
            written += text.isEmpty() ? 0 : 1;
        }
        if (written == 0) {
            state.SkipWithError("no filter was written back");
            return;
        }
        filters = written;
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows"] = double(filters);
}

void LinearIssuePageRows(benchmark::State &state)
{
    if (!linearBenchFile("QUENLARK_BENCH_LINEAR_PAGE")) {
        state.SkipWithError("set QUENLARK_BENCH_LINEAR_PAGE (bench/compare-linear.sh does)");
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const QByteArray body = *linearBenchFile("QUENLARK_BENCH_LINEAR_PAGE");
        const auto answer = JSONBody::decode<GraphQL::Answer<LinearIssuesAnswer>>(body, QStringLiteral("Linear"),
                                                                                    JSONKeyDecoding::useDefaultKeys);
        qsizetype rows = 0;
        for (const LinearIssue &issue : answer.data.issues.nodes)
            rows += LinearMonitors::issueRow(issue, now).isEmpty() ? 0 : 1;
        if (rows != 50) {
            state.SkipWithError("the page did not decode into 50 rows");
            return;
        }
        benchmark::DoNotOptimize(rows);
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 50;
}

void LinearFivePageRun(benchmark::State &state)
{
    const QString port = linearBenchSetting("QUENLARK_BENCH_LINEAR_PORT");
    const QString ca = linearBenchSetting("QUENLARK_BENCH_LINEAR_CA");
    if (port.isEmpty() || ca.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_LINEAR_PORT and _CA (bench/compare-linear.sh does)");
        return;
    }
    const auto http = std::make_shared<URLSessionFetcher>(
        10, HTTPRouting{ca, {QStringLiteral("api.linear.app:443:127.0.0.1:") + port}});
    const LinearClient client(QStringLiteral("lin_api_bench"), http);
    const JSONObject filter = LinearFilter::object(QStringLiteral("{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"));
    for (auto _ : state) {
        qsizetype issues = 0;
        std::optional<QString> cursor;
        for (int page = 0; page < 5; ++page) {
            JSONObject variables{{QStringLiteral("filter"), JSONValue::fromObject(filter)}};
            if (cursor)
                variables.insert(QStringLiteral("after"), JSONValue::fromString(*cursor));
            const auto reply = client.query<LinearIssuesAnswer>(LinearDocuments::issues(false), variables);
            issues += reply.data.issues.nodes.size();
            cursor = reply.data.issues.pageInfo.endCursor;
        }
        if (issues != 250) {
            state.SkipWithError("the run did not read 250 issues");
            return;
        }
        benchmark::DoNotOptimize(issues);
    }
    state.counters["rows"] = 250;
}

} // namespace

BENCHMARK(LinearFilterText)->Unit(benchmark::kMillisecond);
BENCHMARK(LinearIssuePageRows)->Unit(benchmark::kMillisecond);
BENCHMARK(LinearFivePageRun)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orDefault);
BENCHMARK_MAIN();
