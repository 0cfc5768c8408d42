# New Relic, PostHog and Datadog answers: one NerdGraph answer of 10,000 NRQL result
# objects made a typed table, against jq -c projecting the same cells (facet
# first, then the other keys in order) from the same file; 50,000 HogQL rows of 8
# columns into a result set, against jq -c writing each row's cells; and a ten-page
# Datadog monitor search over loopback HTTPS, against curl (--connect-to,
# --cacert) asking for the same ten addresses in one run.
command -v jq >/dev/null || { echo "compare-telemetry: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v curl >/dev/null || { echo "compare-telemetry: curl is missing" >&2; exit 1; }

nrql="$BENCH_TMP/nrql.json"; www="$BENCH_TMP/www"; hogql="$BENCH_TMP/hogql.json"
python3 - "$nrql" "$www" "$hogql" <<'PY'
import json, os, random, sys
nrql, www, hogql = sys.argv[1:4]
random.seed(7)
apps = ["api", "web", "jobs", "délai", "漢字"]
results = [{"facet": [random.choice(apps), "host-%d" % (i % 50)], "appName": random.choice(apps),
            "count": random.randrange(1000), "average": random.random() * 100,
            "timestamp": 1700000000000 + i * 1000, "error": None if i % 3 else "timeout"}
           for i in range(10000)]
with open(nrql, "w") as f:
    json.dump({"data": {"actor": {"nrql": {"results": results}}}}, f)
rows = [["$pageview", "user-%d" % (i % 977), i, i * 0.5, None, True, {"path": "/p/%d" % (i % 40)}, "2024-03-0%dT10:00:00Z" % (1 + i % 9)]
        for i in range(50000)]
with open(hogql, "w") as f:
    json.dump({"columns": ["event", "distinct_id", "n", "half", "gone", "flag", "props", "at"], "results": rows,
               "hasMore": False}, f)
os.makedirs(os.path.join(www, "api/v1/monitor"))
for p in range(10):
    monitors = [{"id": p * 100 + i + 1, "name": "monitor %d" % (p * 100 + i), "status": "Alert", "type": "metric alert",
                 "query": "avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80", "tags": ["env:prod", "team:a"],
                 "scopes": ["env:prod"], "last_triggered_ts": 1700000000123, "creator": {"name": "Ada", "handle": "ada"}}
                for i in range(100)]
    with open(os.path.join(www, "api/v1/monitor", "page%d" % p), "w") as f:
        json.dump({"monitors": monitors, "metadata": {"page_count": 11}}, f)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=api.datadoghq.com \
  -addext subjectAltName=DNS:api.datadoghq.com -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
port_file="$BENCH_TMP/port"
# The search's page parameter picks the file; the last page still says more remain.
python3 - "$www" "$BENCH_TMP/cert.pem" "$BENCH_TMP/key.pem" "$port_file" <<'PY' &
import http.server, os, ssl, sys, urllib.parse
www, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        page = urllib.parse.parse_qs(url.query).get("page", ["0"])[0]
        with open(os.path.join(www, "api/v1/monitor", "page" + page), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file, "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
port="$(cat "$port_file")"
export QUENLARK_BENCH_HOGQL_FILE="$hogql" QUENLARK_BENCH_NRQL_FILE="$nrql" QUENLARK_BENCH_DATADOG_PORT="$port" QUENLARK_BENCH_DATADOG_CA="$BENCH_TMP/cert.pem"

nrql_jq='.data.actor.nrql.results[] | [(.facet | tojson), .appName, .average, .count, .error, (.timestamp / 1000 | floor)]'
hogql_jq='.results[] | map(if type == "object" or type == "array" then tojson else . end)'
targets=()
for p in $(seq 0 9); do
  targets+=("https://api.datadoghq.com/api/v1/monitor/search?query=status%3Aalert&page=$p&per_page=100")
done

echo "New Relic, PostHog and Datadog (10,000 NRQL objects, 50,000 HogQL rows, a 10-page Datadog monitor search)"
jq_in_process "10,000 NRQL result objects into the typed table" 5 TelemetryBench NRQLTenThousandObjects F \
  "$nrql_jq" "$nrql"
jq_in_process "50,000 HogQL rows of 8 columns into a result set" 5 TelemetryBench HogQLFiftyThousandRows F \
  "$hogql_jq" "$hogql"
# Each side a whole process: ours runs the search through the client, curl
# fetches the same ten pages; both count the monitors.
whole_process "Datadog monitor search, 10 pages over loopback TLS" 9 TelemetryBench DatadogTenPageSearch rows curl \
  "$(printf '%q ' curl -sf --connect-to "api.datadoghq.com:443:127.0.0.1:$port" --cacert "$BENCH_TMP/cert.pem" \
       -H "DD-API-KEY: benchapi" -H "DD-APPLICATION-KEY: benchapp" "${targets[@]}")" \
  'count:"type": "metric alert"'
