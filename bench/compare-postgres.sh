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
# Each side a whole process: ours reads the rows into a result, psql also
# formats and prints every row (compare-sql.sh measures the same work against
# libpq); both count the rows.
PGPASSWORD="$QUENLARK_TEST_PG_PASSWORD" whole_process "connect + SCRAM + read $rows rows" 5 PostgresBench QueryRows \
  rows psql "$(printf '%q ' psql -X -q -A -t \
       "host=127.0.0.1 port=$QUENLARK_TEST_PG_PORT user=$QUENLARK_TEST_PG_SCRAM_USER dbname=$QUENLARK_TEST_PG_DATABASE sslmode=disable" \
       -c "$sql")" 'lines:\|'
