# SQL answers over HTTPS into result sets: a Databricks statement answer and a
# ClickHouse JSONCompactStrings answer of 10,000 rows each, against jq -c
# printing the same rows from the same files; then a statement submitted and
# its four further chunks fetched over loopback TLS, against one
# curl --connect-to --cacert run of the same five requests.
command -v curl >/dev/null || { echo "compare-sql-over-http: curl is missing" >&2; exit 1; }
command -v jq >/dev/null || { echo "compare-sql-over-http: jq is missing (scripts/setup installs it)" >&2; exit 1; }

databricks="$BENCH_TMP/databricks.json"; clickhouse="$BENCH_TMP/clickhouse.json"
python3 - "$databricks" "$clickhouse" <<'PY'
import json, random, sys
databricks, clickhouse = sys.argv[1:3]
random.seed(11)
words = ["Ann", "Bo", "délai", "漢字", "emoji 😀", "quote \"x\"", "Zoë"]
rows = [[str(n), "2024-03-09T10:%02d:%02dZ" % (n // 60 % 60, n % 60), random.choice(words), None if n % 5 == 0 else "%d.25" % n]
        for n in range(10000)]
with open(databricks, "w") as f:
    json.dump({"statement_id": "01ef-bench", "status": {"state": "SUCCEEDED"},
               "manifest": {"schema": {"columns": [{"name": "ORDER_ID", "type_name": "LONG"},
                                                    {"name": "AT", "type_name": "TIMESTAMP"},
                                                    {"name": "CUSTOMER", "type_name": "STRING"},
                                                    {"name": "TOTAL", "type_name": "DECIMAL"}]},
                            "total_row_count": 10000},
               "result": {"data_array": rows}}, f, ensure_ascii=False)
ch = [[str(n), "2024-03-09 10:%02d:%02d.%03d" % (n // 60 % 60, n % 60, n % 1000), random.choice(words),
       "ᴺᵁᴸᴸ" if n % 5 == 0 else "%d.25" % n] for n in range(10000)]
with open(clickhouse, "w") as f:
    json.dump({"meta": [{"name": "ORDER_ID", "type": "UInt64"}, {"name": "AT", "type": "DateTime64(3, 'UTC')"},
                        {"name": "CUSTOMER", "type": "LowCardinality(String)"},
                        {"name": "TOTAL", "type": "Nullable(Decimal(18, 2))"}],
               "data": ch, "rows": 10000}, f, ensure_ascii=False)
PY
export QUENLARK_BENCH_DATABRICKS_FILE="$databricks" QUENLARK_BENCH_CLICKHOUSE_FILE="$clickhouse"

echo "SQL answers over HTTPS"
jq_in_process "a 10,000-row Databricks statement answer into a result set" 5 SQLOverHTTPBench \
  DatabricksStatementIntoRows F '.result.data_array[]' "$databricks"
jq_in_process "a 10,000-row ClickHouse answer into a result set" 5 SQLOverHTTPBench ClickHouseAnswerIntoRows F \
  '.data[]' "$clickhouse"

# The workspace on loopback: the submission answers with chunk 0 and the link
# to chunk 1; chunks 1 to 4 each link the next, the last none.
www="$BENCH_TMP/workspace"; chunk_rows=2000
python3 - "$www" "$chunk_rows" <<'PY'
import json, os, sys
www, per = sys.argv[1], int(sys.argv[2])
base = "/api/2.0/sql/statements/01ef-bench"
os.makedirs(os.path.join(www, "chunks"))
def rows(chunk):
    return [[str(chunk * per + n), "2024-03-09T10:00:%02dZ" % (n % 60), "customer %d" % n, "%d.25" % n]
            for n in range(per)]
def link(chunk):
    return "%s/result/chunks/%d?row_offset=%d" % (base, chunk, chunk * per)
with open(os.path.join(www, "submit.json"), "w") as f:
    json.dump({"statement_id": "01ef-bench", "status": {"state": "SUCCEEDED"},
               "manifest": {"schema": {"columns": [{"name": "ORDER_ID", "type_name": "LONG"},
                                                    {"name": "AT", "type_name": "TIMESTAMP"},
                                                    {"name": "CUSTOMER", "type_name": "STRING"},
                                                    {"name": "TOTAL", "type_name": "DECIMAL"}]},
                            "total_chunk_count": 5, "total_row_count": 5 * per},
               "result": {"chunk_index": 0, "data_array": rows(0), "next_chunk_internal_link": link(1)}}, f)
for chunk in range(1, 5):
    answer = {"chunk_index": chunk, "row_offset": chunk * per, "data_array": rows(chunk)}
    if chunk < 4:
        answer["next_chunk_internal_link"] = link(chunk + 1)
    with open(os.path.join(www, "chunks", str(chunk)), "w") as f:
        json.dump(answer, f)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=dbc-bench.cloud.databricks.com \
  -addext subjectAltName=DNS:dbc-bench.cloud.databricks.com -keyout "$BENCH_TMP/workspace-key.pem" \
  -out "$BENCH_TMP/workspace-cert.pem" 2>/dev/null
port_file="$BENCH_TMP/workspace-port"
python3 - "$www" "$BENCH_TMP/workspace-cert.pem" "$BENCH_TMP/workspace-key.pem" "$port_file" <<'PY' &
import http.server, os, re, ssl, sys
www, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def answer(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.answer(os.path.join(www, "submit.json"))
    def do_GET(self):
        found = re.match(r"^/api/2\.0/sql/statements/01ef-bench/result/chunks/([1-4])(\?.*)?$", self.path)
        if not found:
            self.send_error(404)
            return
        self.answer(os.path.join(www, "chunks", found.group(1)))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file, "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
port="$(cat "$port_file")"
export QUENLARK_BENCH_WORKSPACE_PORT="$port" QUENLARK_BENCH_WORKSPACE_CA="$BENCH_TMP/workspace-cert.pem" \
       QUENLARK_BENCH_CHUNK_ROWS="$chunk_rows"
host="dbc-bench.cloud.databricks.com"
curl_tls=(-sf --connect-to "$host:443:127.0.0.1:$port" --cacert "$BENCH_TMP/workspace-cert.pem"
          -H "Authorization: Bearer dapi_bench")
chunks=()
for n in 1 2 3 4; do
  chunks+=("https://$host/api/2.0/sql/statements/01ef-bench/result/chunks/$n?row_offset=$((n * chunk_rows))")
done
# Each side a whole process: ours submits and reads the chunks through the
# statement client, curl posts the same statement and fetches the same four
# chunks; both count the rows.
whole_process "a statement: submit plus four chunks over TLS" 9 SQLOverHTTPBench \
  DatabricksSubmitAndFourChunksOverTLS rows curl \
  "$(printf '%q ' curl "${curl_tls[@]}" -H "Content-Type: application/json" \
       -d '{"statement":"SELECT * FROM orders","warehouse_id":"w1","wait_timeout":"20s"}' \
       "https://$host/api/2.0/sql/statements" --next "${curl_tls[@]}" "${chunks[@]}")" \
  'count:"customer [0-9]+"'
