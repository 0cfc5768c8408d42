# Stripe, dbt Cloud and Supabase answers: a 50,000-row Supabase SQL answer into
# rows against jq reading the first row's keys in written order and against a
# full jq projection of the same body; a sources.json of 5,000 sources into the
# freshness rows against jq; ten Stripe list pages over loopback TLS against
# one curl --connect-to --cacert run of the same ten URLs.
command -v jq >/dev/null || { echo "compare-payments: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v curl >/dev/null || { echo "compare-payments: curl is missing" >&2; exit 1; }

supabase="$BENCH_TMP/sql.json"; sources="$BENCH_TMP/sources.json"; www="$BENCH_TMP/www"
python3 - "$supabase" "$sources" "$www" <<'PY'
import json, os, sys
supabase, sources, www = sys.argv[1:4]
rows = [{"id": n, "email": "user%d@example.com" % n, "amount": "%d.%02d" % (n, n % 100), "big": 12345678901234567890 + n,
         "active": n % 2 == 0, "meta": {"z": n, "a": [True, None]}, "note": None if n % 3 else "héllo \"x\"",
         "created_at": "2024-05-08T12:00:%02d+00:00" % (n % 60)} for n in range(50000)]
with open(supabase, "w") as f:
    json.dump(rows, f)
statuses = ["error", "warn", "runtime error", "pass"]
results = [{"unique_id": "source.shop.raw.t%05d" % n, "status": statuses[n % 4],
            "max_loaded_at": "2024-05-07T10:00:00.123456+00:00", "snapshotted_at": "2024-05-08T10:00:00+00:00",
            "max_loaded_at_time_ago_in_s": 86400.5 + n,
            "criteria": {"warn_after": {"count": 12, "period": "hour"}, "error_after": {"count": 1, "period": "day"}},
            "error": "relation missing" if n % 4 == 2 else None, "adapter_response": {}, "timing": []}
           for n in range(5000)]
with open(sources, "w") as f:
    json.dump({"metadata": {"dbt_version": "1.8.0"}, "results": results, "elapsed_time": 1.5}, f)
os.makedirs(os.path.join(www, "v1"))
# Ten pages of 100 disputes each, every page with more after it: the list's
# paging stops at a cursor or an object seen before, so each page holds its own.
for page in range(10):
    disputes = [{"id": "dp_%04d" % n, "object": "dispute", "amount": 1005 + n, "currency": "usd",
                 "reason": "fraudulent", "status": "needs_response", "charge": "ch_%04d" % n,
                 "created": 1715160000 + n,
                 "evidence_details": {"due_by": 1715500000, "has_evidence": False, "past_due": False,
                                      "submission_count": 0}} for n in range(page * 100, page * 100 + 100)]
    with open(os.path.join(www, "v1", "disputes-%d" % page), "w") as f:
        json.dump({"object": "list", "data": disputes, "has_more": True, "url": "/v1/disputes"}, f)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=api.stripe.com \
  -addext subjectAltName=DNS:api.stripe.com -keyout "$BENCH_TMP/stripe-key.pem" -out "$BENCH_TMP/stripe-cert.pem" \
  2>/dev/null
port_file="$BENCH_TMP/stripe-port"
python3 - "$www" "$BENCH_TMP/stripe-cert.pem" "$BENCH_TMP/stripe-key.pem" "$port_file" <<'PY' &
import functools, http.server, ssl, sys, urllib.parse
www, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def guess_type(self, path): return "application/json"
    def do_GET(self):
        # The page after dp_NNNN (none: the first).
        url = urllib.parse.urlsplit(self.path)
        after = urllib.parse.parse_qs(url.query).get("starting_after", ["dp_-001"])[0]
        self.path = "%s-%d" % (url.path, (int(after[3:]) + 1) // 100)
        super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=www))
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
export QUENLARK_BENCH_SUPABASE_FILE="$supabase" QUENLARK_BENCH_SOURCES_FILE="$sources" \
       QUENLARK_BENCH_STRIPE_PORT="$port" QUENLARK_BENCH_STRIPE_CA="$BENCH_TMP/stripe-cert.pem"

sql_jq='(.[0] | keys_unsorted) as $k | .[] | [.[$k[]] | if type == "object" or type == "array" then tojson elif . == null then null else tostring end]'
sources_jq='.results[] | select(.status == "error" or .status == "warn" or .status == "runtime error") | [.unique_id, .status, .max_loaded_at, .snapshotted_at, (.max_loaded_at_time_ago_in_s | floor), "\(.criteria.warn_after.count) \(.criteria.warn_after.period)s", "\(.criteria.error_after.count) \(.criteria.error_after.period)", .error]'
targets=("https://api.stripe.com/v1/disputes?limit=100")
for n in $(seq 1 9); do targets+=("https://api.stripe.com/v1/disputes?limit=100&starting_after=dp_$(printf %04d $((n * 100 - 1)))"); done

echo "Payments and data services (Supabase SQL, dbt sources.json, Stripe pages)"
jq_in_process "50,000-row SQL answer into rows" 5 PaymentsBench SupabaseSQLAnswerIntoRows F "$sql_jq" "$supabase"
jq_in_process "sources.json of 5,000 sources into rows" 5 PaymentsBench DbtSourcesIntoRows F "$sources_jq" "$sources"
# Each side a whole process: ours reads the ten pages through the client's
# list paging, curl fetches the same ten URLs; both count the disputes.
whole_process "Stripe list, 10 pages over loopback TLS" 9 PaymentsBench StripeTenPagesOverTLS rows curl \
  "$(printf '%q ' curl -sf --connect-to "api.stripe.com:443:127.0.0.1:$port" --cacert "$BENCH_TMP/stripe-cert.pem" \
       -H "Authorization: Bearer rk_live_bench" -H "Stripe-Version: 2026-08-26.dahlia" "${targets[@]}")" \
  'count:"object": "dispute"'
