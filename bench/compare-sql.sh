# Our wire clients against C programs on libpq and libmariadb, on the same
# servers and statements in one run: connect, sign in, read every row of a
# result of mixed types (integers, text, decimals, booleans, timestamps,
# floating point, NULLs), read every cell, close. Each side is a process of
# its own; runs alternate (ours, peer, ours, ...) and the medians of CPU time
# (user + system) and peak resident memory are compared.
# Starts its own servers with scripts/lib/servers/*.sh (needs root, as
# scripts/test does) and stops them afterwards.
#
#   QUENLARK_BENCH_SQL_ROWS   row counts (default "200000 1000000")
#   QUENLARK_BENCH_SQL_RUNS   paired runs per case (default 7)

export QUENLARK_TEST_WORK="$BENCH_TMP/sql-servers"
mkdir -p "$QUENLARK_TEST_WORK"
chmod 755 "$BENCH_TMP" "$QUENLARK_TEST_WORK"
# shellcheck source=/dev/null
source "$ROOT/scripts/lib/servers/postgres.sh"
# shellcheck source=/dev/null
source "$ROOT/scripts/lib/servers/mariadb.sh"
trap 'stop_server_postgres; stop_server_mariadb' EXIT

# The test roles may read only the test tables; the benchmark reads generated rows.
mariadb --no-defaults -uroot --socket="$QUENLARK_TEST_WORK/mariadb/mysqld.sock" <<SQL
CREATE USER quenlark_bench@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD('$QUENLARK_TEST_MARIADB_PASSWORD');
GRANT SELECT ON quenlark_test.* TO quenlark_bench@'%';
SQL

compare_sql() {
  local label="$1"
  shift
  python3 - "$label" "${QUENLARK_BENCH_SQL_RUNS:-7}" "$@" <<'PY'
import os, statistics, subprocess, sys
label, runs = sys.argv[1], int(sys.argv[2])
ours, peer = sys.argv[3:sys.argv.index("--")], sys.argv[sys.argv.index("--") + 1:]

def measure(command):
    process = subprocess.Popen(command, stdout=subprocess.PIPE)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit("%s failed" % command[0])
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, output.decode().strip()

samples = {"ours": [], "peer": []}
for i in range(runs):
    for side, command in (("ours", ours), ("peer", peer)) if i % 2 == 0 else (("peer", peer), ("ours", ours)):
        samples[side].append(measure(command))
# Both must have read the same rows, bytes and NULLs.
if samples["ours"][0][2] != samples["peer"][0][2]:
    sys.exit("the answers differ: ours %r, peer %r" % (samples["ours"][0][2], samples["peer"][0][2]))
cpu = {side: statistics.median(s[0] for s in samples[side]) * 1000 for side in samples}
rss = {side: statistics.median(s[1] for s in samples[side]) for side in samples}
print("%-34s CPU ours %7.1f ms  peer %7.1f ms  ours/peer %.2fx   peak ours %6.1f MiB  peer %6.1f MiB  ours/peer %.2fx"
      % (label, cpu["ours"], cpu["peer"], cpu["ours"] / cpu["peer"], rss["ours"], rss["peer"], rss["ours"] / rss["peer"]))
print("%-34s (%s)" % ("", samples["ours"][0][2]))
PY
}

pg_sql() {
  echo "SELECT g AS id, md5(g::text) AS name, g * 1.25 AS amount, g % 3 = 0 AS flag,
    timestamptz '2026-01-01 00:00:00+00' + g * interval '1 second' AS at,
    CASE WHEN g % 5 = 0 THEN NULL ELSE 'note ' || g END AS note, g / 7.0::float8 AS ratio
    FROM generate_series(1, $1) g"
}
my_sql() {
  echo "SELECT seq AS id, md5(seq) AS name, seq * 1.25 AS amount, seq % 3 = 0 AS flag,
    TIMESTAMP '2026-01-01 00:00:00' + INTERVAL seq SECOND AS at,
    IF(seq % 5 = 0, NULL, CONCAT('note ', seq)) AS note, seq / 7e0 AS ratio
    FROM seq_1_to_$1"
}

echo "SQL results (median of ${QUENLARK_BENCH_SQL_RUNS:-7} paired runs; CPU = user + system)"
for rows in ${QUENLARK_BENCH_SQL_ROWS:-200000 1000000}; do
  sql="$(pg_sql "$rows")"
  QUENLARK_BENCH_SQL_PORT="$QUENLARK_TEST_PG_PORT" QUENLARK_BENCH_SQL_USER="$QUENLARK_TEST_PG_SCRAM_USER" \
  QUENLARK_BENCH_SQL_PASSWORD="$QUENLARK_TEST_PG_PASSWORD" QUENLARK_BENCH_SQL_DATABASE="$QUENLARK_TEST_PG_DATABASE" \
    compare_sql "PostgreSQL, $rows rows, vs libpq" "$BENCH_BIN/SQLRead" postgres "$sql" "$rows" -- \
      "$BENCH_BIN/pg_read" "host=127.0.0.1 port=$QUENLARK_TEST_PG_PORT user=$QUENLARK_TEST_PG_SCRAM_USER password=$QUENLARK_TEST_PG_PASSWORD dbname=$QUENLARK_TEST_PG_DATABASE sslmode=disable" "$sql"
  sql="$(my_sql "$rows")"
  QUENLARK_BENCH_SQL_PORT="$QUENLARK_TEST_MARIADB_PORT" QUENLARK_BENCH_SQL_USER=quenlark_bench \
  QUENLARK_BENCH_SQL_PASSWORD="$QUENLARK_TEST_MARIADB_PASSWORD" QUENLARK_BENCH_SQL_DATABASE="$QUENLARK_TEST_MARIADB_DATABASE" \
    compare_sql "MariaDB, $rows rows, vs libmariadb" "$BENCH_BIN/SQLRead" mysql "$sql" "$rows" -- \
      "$BENCH_BIN/mariadb_read" 127.0.0.1 "$QUENLARK_TEST_MARIADB_PORT" quenlark_bench "$QUENLARK_TEST_MARIADB_PASSWORD" "$QUENLARK_TEST_MARIADB_DATABASE" "$sql"
done
