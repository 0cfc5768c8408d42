# A PostgreSQL 15 server on loopback for the wire-client tests, with TLS from a
# certificate authority made for this run and one role per sign-in method.
#
# Exports QUENLARK_TEST_PG_HOST / _OTHER_HOST / _PORT / _DATABASE / _PASSWORD,
# the role names QUENLARK_TEST_PG_{SCRAM,MD5,CLEAR,REJECTED,FULL}_USER and the
# CA that signed the server certificate, QUENLARK_TEST_DB_CA.
# 127.0.0.2 is loopback but not one of the hosts the clients call local, so the
# rules about sending a password in the clear meet a real server there.

# The run's database certificates and free ports, shared with mariadb.sh.
# shellcheck source=../db-certificates.sh
source "$(dirname "${BASH_SOURCE[0]}")/../db-certificates.sh"

# PostgreSQL refuses to run as root: as root the server runs as the postgres
# user; anyone else runs it as themselves in the same temporary folder.
pg_as() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start_server_postgres() {
  local bin=/usr/lib/postgresql/15/bin
  local dir="$QUENLARK_TEST_WORK/postgres"
  local data="$dir/data"
  local port
  if [ ! -x "$bin/postgres" ]; then
    echo "postgres.sh: PostgreSQL 15 is not installed (scripts/setup installs it)" >&2
    return 1
  fi
  # Started twice in one work folder: stop the earlier server and start afresh.
  if [ -f "$data/postmaster.pid" ]; then
    pg_as "$bin/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  quenlark_db_certificates
  cp "$QUENLARK_TEST_WORK/db-certs/server.crt" "$QUENLARK_TEST_WORK/db-certs/server.key" "$dir/"
  [ "$(id -u)" -ne 0 ] || chown -R postgres: "$dir"
  chmod 700 "$dir"
  chmod 600 "$dir/server.key"

  local password=quenlark-test-pw
  printf '%s\n' "$password" > "$dir/pwfile"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/pwfile"
  pg_as "$bin/initdb" -D "$data" -U postgres --pwfile="$dir/pwfile" \
    --no-sync --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    return 1
  }

  port="$(quenlark_free_port)"
  cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1,127.0.0.2'
port = $port
unix_socket_directories = '$dir'
ssl = on
ssl_cert_file = '$dir/server.crt'
ssl_key_file = '$dir/server.key'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
CONF
  cat >"$data/pg_hba.conf" <<HBA
local all postgres trust
host all quenlark_rejected 0.0.0.0/0 reject
host all quenlark_md5 0.0.0.0/0 md5
host all quenlark_clear 0.0.0.0/0 password
host all all 0.0.0.0/0 scram-sha-256
HBA

  pg_as "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    cat "$dir/server.log" >&2
    return 1
  }

  pg_as "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres >/dev/null <<SQL
SET password_encryption = 'scram-sha-256';
CREATE ROLE quenlark_scram LOGIN PASSWORD '$password';
CREATE ROLE quenlark_clear LOGIN PASSWORD '$password';
CREATE ROLE quenlark_rejected LOGIN PASSWORD '$password';
CREATE ROLE quenlark_full LOGIN PASSWORD '$password' CONNECTION LIMIT 0;
SET password_encryption = 'md5';
CREATE ROLE quenlark_md5 LOGIN PASSWORD '$password';
CREATE DATABASE quenlark_test OWNER quenlark_scram;
\connect quenlark_test
SET ROLE quenlark_scram;
CREATE SCHEMA "Sales ""EU""";
CREATE TABLE orders (id integer PRIMARY KEY, customer text, total numeric(10,2), paid boolean,
                     weight real, placed timestamptz, note text);
INSERT INTO orders VALUES
  (1, 'Ada', 12.50, true, 1.5, '2024-03-01 10:00:00+00', NULL),
  (2, 'Grace', 0.99, false, 0.25, '2024-03-02 11:30:00+00', ''),
  (3, 'Käthe', 100.00, true, 3, '2024-03-03 12:45:00+00', 'fragile');
CREATE TABLE "Sales ""EU""".regions (name text);
INSERT INTO "Sales ""EU""".regions VALUES ('north'), ('south');
CREATE FUNCTION write_something() RETURNS integer LANGUAGE sql AS 'INSERT INTO orders VALUES (99) RETURNING 1';
GRANT CONNECT ON DATABASE quenlark_test TO quenlark_md5, quenlark_clear, quenlark_full;
GRANT USAGE ON SCHEMA public TO quenlark_md5, quenlark_clear;
GRANT SELECT ON orders TO quenlark_md5, quenlark_clear;
SQL

  export QUENLARK_TEST_PG_HOST=127.0.0.1
  export QUENLARK_TEST_PG_OTHER_HOST=127.0.0.2
  export QUENLARK_TEST_PG_PORT="$port"
  export QUENLARK_TEST_PG_DATABASE=quenlark_test
  export QUENLARK_TEST_PG_PASSWORD="$password"
  export QUENLARK_TEST_PG_SCRAM_USER=quenlark_scram
  export QUENLARK_TEST_PG_MD5_USER=quenlark_md5
  export QUENLARK_TEST_PG_CLEAR_USER=quenlark_clear
  export QUENLARK_TEST_PG_REJECTED_USER=quenlark_rejected
  export QUENLARK_TEST_PG_FULL_USER=quenlark_full
  export QUENLARK_TEST_DB_CA="$QUENLARK_TEST_WORK/db-certs/ca.pem"
  QUENLARK_TEST_PG_DATA="$data"
}

stop_server_postgres() {
  if [ -n "${QUENLARK_TEST_PG_DATA:-}" ] && [ -f "$QUENLARK_TEST_PG_DATA/postmaster.pid" ]; then
    pg_as /usr/lib/postgresql/15/bin/pg_ctl -D "$QUENLARK_TEST_PG_DATA" -m immediate stop \
      >/dev/null 2>&1 || true
  fi
}

start_server_postgres
