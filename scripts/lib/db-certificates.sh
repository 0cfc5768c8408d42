# Sourced by the database test servers (scripts/lib/servers/*.sh): one CA and
# server certificate per run for every database, and a free loopback port.

# Makes (once per run) the CA and a server certificate for localhost,
# 127.0.0.1 and 127.0.0.2 in $QUENLARK_TEST_WORK/db-certs.
quenlark_db_certificates() {
  local dir="$QUENLARK_TEST_WORK/db-certs"
  if [ -s "$dir/server.crt" ] && [ -s "$dir/ca.pem" ]; then
    return 0
  fi
  mkdir -p "$dir"
  chmod 755 "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=Quenlark Test Database CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" > "$dir/server.ext"
  openssl x509 -req -days 3 -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
  chmod 644 "$dir/ca.pem" "$dir/server.crt"
  chmod 600 "$dir/ca.key" "$dir/server.key"
}

# A TCP port nobody listens on now.
quenlark_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
