// SQL answers over HTTPS into result sets: a Databricks statement answer of
// 10,000 rows inline through the statement client (state, manifest, rows,
// count check) and a ClickHouse JSONCompactStrings answer of 10,000 rows
// through the ClickHouse client's reading (types, date-times as epoch
// seconds, the printed NULL), each read from its file on every iteration as
// jq does when bench/compare-sql-over-http.sh times it printing the same rows.
// Then one statement over loopback TLS: the submission answered with its
// first chunk, and four more chunks fetched by their links, with a new
// client as one check makes it (curl --connect-to --cacert fetches the same
// five answers in one run).
//
//   QUENLARK_BENCH_DATABRICKS_FILE  a succeeded statement answer of 10,000 rows
//   QUENLARK_BENCH_CLICKHOUSE_FILE  a JSONCompactStrings answer of 10,000 rows
//   QUENLARK_BENCH_WORKSPACE_PORT   the loopback port of dbc-bench.cloud.databricks.com
//   QUENLARK_BENCH_WORKSPACE_CA     its certificate, also its own CA
//   QUENLARK_BENCH_CHUNK_ROWS       the rows of each of the five chunks

#include "Services/ClickHouse/ClickHouseClient.h"
#include "Services/Databricks/DatabricksStatementClient.h"

#include "Transports/HTTP.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString sqlOverHTTPSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QByteArray sqlOverHTTPFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The statement answer from its file, for the submission.
class StatementFileFetcher final : public HTTPFetching {
public:
    using HTTPFetching::get;
    using HTTPFetching::post;
    HTTPReply get(const QUrl &, const HTTPHeaders &) override { return HTTPReply{404, {}, {}}; }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override
    {
        return HTTPReply{200, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                         sqlOverHTTPFile(sqlOverHTTPSetting("QUENLARK_BENCH_DATABRICKS_FILE"))};
    }
};

void DatabricksStatementIntoRows(benchmark::State &state)
{
    if (sqlOverHTTPSetting("QUENLARK_BENCH_DATABRICKS_FILE").isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_DATABRICKS_FILE (bench/compare-sql-over-http.sh does)");
        return;
    }
    const DatabricksClient client = DatabricksAPI::client(
        DatabricksWorkspace{QStringLiteral("dbc-bench.cloud.databricks.com")}, QStringLiteral("dapi_bench"),
        std::make_shared<StatementFileFetcher>());
    DatabricksStatementClient::Statement statement;
    statement.statement = QStringLiteral("SELECT * FROM orders");
    statement.warehouseId = QStringLiteral("w1");
    statement.queryTag = QStringLiteral("bench.sql");
    const DatabricksStatementClient statements(client, [](double) {}, [] { return QDateTime::currentDateTimeUtc(); });
    for (auto _ : state) {
        const ResultSet rows = statements.execute(statement);
        if (rows.rows.size() != 10000) {
            state.SkipWithError("the statement answer did not give 10,000 rows");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 10000;
}

void ClickHouseAnswerIntoRows(benchmark::State &state)
{
    const QString path = sqlOverHTTPSetting("QUENLARK_BENCH_CLICKHOUSE_FILE");
    if (path.isEmpty()) {
        state.SkipWithError("set QUENLARK_BENCH_CLICKHOUSE_FILE (bench/compare-sql-over-http.sh does)");
        return;
    }
    for (auto _ : state) {
        HTTPReply reply{200, {{QStringLiteral("X-ClickHouse-Timezone"), QStringLiteral("UTC")}}, sqlOverHTTPFile(path)};
        const ResultSet rows = ClickHouseAPI::result(reply, 10000);
        if (rows.rows.size() != 10000) {
            state.SkipWithError("the ClickHouse answer did not give 10,000 rows");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 10000;
}

void DatabricksSubmitAndFourChunksOverTLS(benchmark::State &state)
{
    const QString port = sqlOverHTTPSetting("QUENLARK_BENCH_WORKSPACE_PORT");
    const QString ca = sqlOverHTTPSetting("QUENLARK_BENCH_WORKSPACE_CA");
    const qsizetype perChunk = sqlOverHTTPSetting("QUENLARK_BENCH_CHUNK_ROWS").toLongLong();
    if (port.isEmpty() || ca.isEmpty() || perChunk <= 0) {
        state.SkipWithError("set QUENLARK_BENCH_WORKSPACE_PORT, _CA and QUENLARK_BENCH_CHUNK_ROWS "
                            "(bench/compare-sql-over-http.sh does)");
        return;
    }
    const HTTPRouting routing{ca, {QStringLiteral("dbc-bench.cloud.databricks.com:443:127.0.0.1:") + port}};
    DatabricksStatementClient::Statement statement;
    statement.statement = QStringLiteral("SELECT * FROM orders");
    statement.warehouseId = QStringLiteral("w1");
    statement.queryTag = QStringLiteral("bench.sql");
    for (auto _ : state) {
        const DatabricksClient client =
            DatabricksAPI::client(DatabricksWorkspace{QStringLiteral("dbc-bench.cloud.databricks.com")},
                                  QStringLiteral("dapi_bench"), std::make_shared<URLSessionFetcher>(10, routing));
        const DatabricksStatementClient statements(client, [](double) {},
                                                   [] { return QDateTime::currentDateTimeUtc(); });
        ResultSet rows;
        try {
            rows = statements.execute(statement);
        } catch (const QuenlarkError &error) {
            state.SkipWithError(error.message().toStdString().c_str());
            return;
        }
        if (rows.rows.size() != 5 * perChunk || rows.isTruncated) {
            state.SkipWithError("the statement did not give the rows of its five chunks");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    state.counters["rows"] = double(5 * perChunk);
}

} // namespace

BENCHMARK(DatabricksSubmitAndFourChunksOverTLS)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<2>);
BENCHMARK(DatabricksStatementIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ClickHouseAnswerIntoRows)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
