# A private dovecot IMAP server on loopback for the mail tests: a throwaway
# configuration, one passwd-file user, a Maildir made of the .eml fixtures
# (INBOX, and "All Mail" marked \All as Gmail marks it), imaps only, with a
# certificate for the Gmail host and 127.0.0.1 from a test authority of its own.
#
# Exports QUENLARK_TEST_IMAP_HOST / _PORT / _USER / _PASSWORD / _CA and
# QUENLARK_TEST_IMAP_NAME (the host name the certificate is for).

start_server_dovecot() {
  local dir="$QUENLARK_TEST_WORK/dovecot"
  local port pid i
  if ! [ -x /usr/sbin/dovecot ]; then
    echo "dovecot.sh: dovecot is not installed (scripts/setup installs dovecot-imapd)" >&2
    return 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir/run" "$dir/state" "$dir/certs" "$dir/home"
  chmod 755 "$dir"

  # The certificate: a test authority of its own, a server certificate for
  # the Gmail host and the loopback address.
  openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=Quenlark Test Mail CA" \
    -keyout "$dir/certs/ca.key" -out "$dir/certs/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=imap.gmail.com" \
    -keyout "$dir/certs/server.key" -out "$dir/certs/server.csr" 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:imap.gmail.com,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" > "$dir/certs/server.ext"
  openssl x509 -req -days 3 -in "$dir/certs/server.csr" -CA "$dir/certs/ca.pem" -CAkey "$dir/certs/ca.key" \
    -CAcreateserial -extfile "$dir/certs/server.ext" -out "$dir/certs/server.crt" 2>/dev/null
  chmod 644 "$dir/certs/ca.pem" "$dir/certs/server.crt"
  chmod 600 "$dir/certs/ca.key" "$dir/certs/server.key"

  # One user, its password in the clear in a file only root reads.
  local user=ada@example.com password=quenlark-mail-pw
  printf '%s:{PLAIN}%s\n' "$user" "$password" > "$dir/users"
  chown dovecot: "$dir/users"
  chmod 600 "$dir/users"

  # The Maildir: every fixture in INBOX and in All Mail, unread.
  local mail="$dir/home/ada/Maildir" n=0 f
  mkdir -p "$mail/cur" "$mail/new" "$mail/tmp" "$mail/.All Mail/cur" "$mail/.All Mail/new" "$mail/.All Mail/tmp"
  for f in "$ROOT"/tests/fixtures/mail/*.eml; do
    n=$((n + 1))
    cp "$f" "$mail/cur/$((1749000000 + n)).M${n}P1.quenlark:2,"
    cp "$f" "$mail/.All Mail/cur/$((1749000000 + n)).M${n}P1.quenlark:2,"
  done
  chown -R nobody:nogroup "$dir/home"

  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"
  cat > "$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
listen = 127.0.0.1
protocols = imap
ssl = required
ssl_cert = <$dir/certs/server.crt
ssl_key = <$dir/certs/server.key
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = yes
auth_mechanisms = plain login
default_internal_user = dovecot
default_login_user = dovenull
first_valid_uid = 1
mail_location = maildir:~/Maildir
imap_capability = +X-GM-EXT-1
# Tests sign in from 127.0.0.1 side by side, some with a wrong password on
# purpose: no penalty delay for the address, no delay after a failure.
login_trusted_networks = 127.0.0.1
auth_failure_delay = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$dir/home/%n
}
namespace inbox {
  inbox = yes
  separator = /
  mailbox "All Mail" {
    special_use = \\All
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $port
    ssl = yes
  }
}
service stats {
  unix_listener stats-reader {
    mode = 0600
  }
  unix_listener stats-writer {
    mode = 0600
  }
}
CONF

  /usr/sbin/dovecot -F -c "$dir/dovecot.conf" >"$dir/stdout.log" 2>&1 &
  pid=$!
  QUENLARK_TEST_DOVECOT_PID="$pid"
  for i in $(seq 1 100); do
    if python3 -c "import socket,sys; s=socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$dir/stdout.log" "$dir/dovecot.log" >&2 2>/dev/null
      return 1
    fi
    sleep 0.1
  done

  export QUENLARK_TEST_IMAP_HOST=127.0.0.1
  export QUENLARK_TEST_IMAP_PORT="$port"
  export QUENLARK_TEST_IMAP_USER="$user"
  export QUENLARK_TEST_IMAP_PASSWORD="$password"
  export QUENLARK_TEST_IMAP_CA="$dir/certs/ca.pem"
  export QUENLARK_TEST_IMAP_NAME=imap.gmail.com
}

stop_server_dovecot() {
  local pid="${QUENLARK_TEST_DOVECOT_PID:-}" i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

start_server_dovecot
