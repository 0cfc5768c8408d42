# Our PostgreSQL session against psql on the same server and statement, in
# one run: connect, sign in (SCRAM-SHA-256, no TLS, loopback), read every row
# of SELECT g, md5(g::text) FROM generate_series(1, N) g, disconnect.
# Starts its own server with scripts/lib/servers/postgres.sh (needs root, as
# scripts/test does) and stops it afterwards.
command -v psql >/dev/null || { echo "compare-postgres: psql is missing (scripts/setup installs postgresql)" >&2; exit 1; }

export QUENLARK_TEST_WORK="$BENCH_TMP/postgres-server"
mkdir -p "$QUENLARK_TEST_WORK"
chmod 755 "$BENCH_TMP" "$QUENLARK_TEST_WORK"
# shellcheck source=/dev/null
source "$ROOT/scripts/lib/servers/postgres.sh"
trap 'stop_server_postgres' EXIT

rows="${QUENLARK_BENCH_PG_ROWS:-200000}"
export QUENLARK_BENCH_PG_PORT="$QUENLARK_TEST_PG_PORT" QUENLARK_BENCH_PG_USER="$QUENLARK_TEST_PG_SCRAM_USER" \
       QUENLARK_BENCH_PG_PASSWORD="$QUENLARK_TEST_PG_PASSWORD" QUENLARK_BENCH_PG_DATABASE="$QUENLARK_TEST_PG_DATABASE" \
       QUENLARK_BENCH_PG_ROWS="$rows"
sql="SELECT g, md5(g::text) FROM generate_series(1, $rows) g"

echo "PostgreSQL ($rows rows of $sql)"
# psql is a whole process that formats and prints every row; ours reads the
# rows in-process. compare-sql.sh measures the same work against libpq.
unpaired "connect + SCRAM + read $rows rows" \
  "$(ours_ms PostgresBench QueryRows)" \
  "$(PGPASSWORD="$QUENLARK_TEST_PG_PASSWORD" peer_ms 5 psql -X -q -A -t \
       "host=127.0.0.1 port=$QUENLARK_TEST_PG_PORT user=$QUENLARK_TEST_PG_SCRAM_USER dbname=$QUENLARK_TEST_PG_DATABASE sslmode=disable" \
       -c "$sql")" psql "psql also starts a process and formats every row; see compare-sql for libpq"
