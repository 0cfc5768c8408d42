# A MariaDB 10.11 server on loopback for the MySQL wire-client tests, with TLS
# from the certificate authority made for this run.
#
# Exports QUENLARK_TEST_MARIADB_HOST / _PORT / _DATABASE / _PASSWORD, the user
# names QUENLARK_TEST_MARIADB_{NATIVE,ED25519,LIMITED}_USER and the CA,
# QUENLARK_TEST_DB_CA. The ed25519 user makes the server switch to a sign-in
# the client does not speak; the limited user may hold one connection.

# The run's database certificates, shared with postgres.sh.
# shellcheck source=../db-certificates.sh
source "$(dirname "${BASH_SOURCE[0]}")/../db-certificates.sh"

start_server_mariadb() {
  local dir="$QUENLARK_TEST_WORK/mariadb"
  local port pid i
  if ! command -v mariadbd >/dev/null || ! command -v mariadb-install-db >/dev/null; then
    echo "mariadb.sh: MariaDB is not installed (scripts/setup installs it)" >&2
    return 1
  fi
  # Started twice in one work folder: stop the earlier server and start afresh.
  if [ -f "$dir/mariadbd.pid" ]; then
    pid="$(cat "$dir/mariadbd.pid")"
    kill "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$dir"
  mkdir -p "$dir/data"
  quenlark_db_certificates
  cp "$QUENLARK_TEST_WORK/db-certs/server.crt" "$QUENLARK_TEST_WORK/db-certs/server.key" \
     "$QUENLARK_TEST_WORK/db-certs/ca.pem" "$dir/"
  chown -R mysql: "$dir"
  chmod 700 "$dir"

  mariadb-install-db --no-defaults --datadir="$dir/data" --user=mysql \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
    cat "$dir/install.log" >&2
    return 1
  }

  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
  mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --port="$port" \
    --bind-address=127.0.0.1 --user=mysql --pid-file="$dir/mariadbd.pid" \
    --ssl-cert="$dir/server.crt" --ssl-key="$dir/server.key" --ssl-ca="$dir/ca.pem" \
    --plugin-load-add=auth_ed25519 --skip-log-bin --skip-name-resolve \
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --log-error="$dir/server.log" \
    >/dev/null 2>&1 &
  pid=$!
  QUENLARK_TEST_MARIADB_PID="$pid"
  for i in $(seq 1 300); do
    if mariadb-admin --no-defaults -uroot --socket="$dir/mysqld.sock" ping >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$dir/server.log" >&2
      return 1
    fi
    sleep 0.1
  done

  local password=quenlark-test-pw
  mariadb --no-defaults -uroot --socket="$dir/mysqld.sock" <<SQL || { cat "$dir/server.log" >&2; return 1; }
DELETE FROM mysql.global_priv WHERE User = '' OR (User = 'root' AND Host <> 'localhost');
FLUSH PRIVILEGES;
CREATE DATABASE quenlark_test;
CREATE TABLE quenlark_test.orders (id INT PRIMARY KEY, customer VARCHAR(40), total DECIMAL(10,2),
  weight DOUBLE, placed TIMESTAMP NULL, note VARCHAR(40), handler INT);
INSERT INTO quenlark_test.orders VALUES
  (1, 'Ada', 12.50, 1.5, '2024-03-01 10:00:00', NULL, 1),
  (2, 'Grace', 0.99, 0.25, '2024-03-02 11:30:00', '', 2),
  (3, 'Käthe', 100.00, 3, '2024-03-03 12:45:00', 'fragile', 3);
CREATE TABLE quenlark_test.secrets (word VARCHAR(10));
CREATE USER quenlark_native@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD('$password');
CREATE USER quenlark_ed25519@'%' IDENTIFIED VIA ed25519 USING PASSWORD('$password');
CREATE USER quenlark_limited@'%' IDENTIFIED BY '$password' WITH MAX_USER_CONNECTIONS 1;
GRANT SELECT, INSERT ON quenlark_test.orders TO quenlark_native@'%', quenlark_ed25519@'%', quenlark_limited@'%';
FLUSH PRIVILEGES;
SQL

  export QUENLARK_TEST_MARIADB_HOST=127.0.0.1
  export QUENLARK_TEST_MARIADB_PORT="$port"
  export QUENLARK_TEST_MARIADB_DATABASE=quenlark_test
  export QUENLARK_TEST_MARIADB_PASSWORD="$password"
  export QUENLARK_TEST_MARIADB_NATIVE_USER=quenlark_native
  export QUENLARK_TEST_MARIADB_ED25519_USER=quenlark_ed25519
  export QUENLARK_TEST_MARIADB_LIMITED_USER=quenlark_limited
  export QUENLARK_TEST_DB_CA="$QUENLARK_TEST_WORK/db-certs/ca.pem"
}

stop_server_mariadb() {
  local pid="${QUENLARK_TEST_MARIADB_PID:-}" i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

start_server_mariadb
