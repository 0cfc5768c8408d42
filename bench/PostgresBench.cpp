// One PostgreSQL check from start to end, as psql does it for the same
// statement: connect, sign in with SCRAM-SHA-256, run the statement and read
// every row, close. bench/compare-postgres.sh starts the server and times
// `psql` on the same statement in the same run.
//
// From the environment (compare-postgres.sh sets them):
//   QUENLARK_BENCH_PG_PORT, QUENLARK_BENCH_PG_USER, QUENLARK_BENCH_PG_PASSWORD,
//   QUENLARK_BENCH_PG_DATABASE, QUENLARK_BENCH_PG_ROWS (default 200000)

#include "SQL/PostgresWire.h"

#include "BenchOnce.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString setting(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return QString::fromLocal8Bit(value && *value ? value : fallback);
}

void QueryRows(benchmark::State &state)
{
    SQLServerLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = setting("QUENLARK_BENCH_PG_PORT").toInt();
    login.user = setting("QUENLARK_BENCH_PG_USER");
    login.password = setting("QUENLARK_BENCH_PG_PASSWORD");
    login.database = setting("QUENLARK_BENCH_PG_DATABASE");
    login.tls = WireTLS::disable;
    const qint64 rows = setting("QUENLARK_BENCH_PG_ROWS", "200000").toLongLong();
    const QString sql = QStringLiteral("SELECT g, md5(g::text) FROM generate_series(1, ") + QString::number(rows)
        + QStringLiteral(") g");
    URLSessionWire wire;
    // One untimed run first, as psql's runs come after it: the server's
    // caches are then warm for both. (Run once as a whole process, the
    // comparison's own first pair warms them.)
    if (!BenchOnce::asked()) {
        try {
            auto session = PostgresSession::open(login, wire, PostgresSession::freshNonce());
            session->query(sql, rows);
            session->close();
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (auto _ : state) {
        try {
            auto session = PostgresSession::open(login, wire, PostgresSession::freshNonce());
            const ResultSet result = session->query(sql, rows);
            session->close();
            if (result.rows.size() != rows) {
                state.SkipWithError("the answer lost rows");
                break;
            }
            benchmark::DoNotOptimize(result);
            state.counters["rows"] = double(result.rows.size());
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(QueryRows)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orDefault);

} // namespace

BENCHMARK_MAIN();
