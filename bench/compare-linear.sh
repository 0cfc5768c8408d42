# Linear: filters written back as text against jq -cS . (integer numbers
# only, since jq would rewrite 2.0), a 50-issue answer decoded into rows
# against jq projecting the same fields, and a five-page issue run over
# loopback HTTPS against curl posting the same five bodies (--connect-to, --cacert).
command -v jq >/dev/null || { echo "compare-linear: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v curl >/dev/null || { echo "compare-linear: curl is missing" >&2; exit 1; }

filters="$BENCH_TMP/filters.jsonl"; page="$BENCH_TMP/page.json"; bodies="$BENCH_TMP/bodies"
python3 - "$filters" "$page" "$bodies" <<'PY'
import json, os, random, sys
filters, page, bodies = sys.argv[1:4]
random.seed(7)
words = ["ENG", "OPS", "Design", "régression", "漢字", "a/b", "quote \"x\""]
with open(filters, "w") as f:
    for i in range(5000):
        filt = {"team": {"key": {"in": random.sample(words, 2)}},
                "state": {"type": {"nin": ["completed", "canceled"]}, "name": {"in": [random.choice(words)]}},
                "priority": {"in": sorted(random.sample([0, 1, 2, 3, 4], 2))},
                "assignee": {"isMe": {"eq": True}}, "labels": {"some": {"name": {"in": [random.choice(words)]}}},
                "createdAt": {"gt": "-P2W"}}
        f.write(json.dumps(filt, ensure_ascii=False) + "\n")
nodes = []
for n in range(50):
    nodes.append({"id": "id-%d" % n, "identifier": "ENG-%d" % n, "title": " ".join(random.sample(words, 4)),
                  "url": "https://linear.app/acme/issue/ENG-%d" % n, "priority": n % 5, "priorityLabel": "High",
                  "createdAt": "2026-12-01T10:00:00.000Z", "updatedAt": "2026-12-02T10:00:00.000Z",
                  "dueDate": "2026-12-24", "slaBreachesAt": None, "customerTicketCount": n % 3,
                  "state": {"id": "s1", "name": "Todo", "type": "unstarted"},
                  "assignee": {"displayName": "ada", "avatarUrl": None}, "creator": {"displayName": "bo"},
                  "team": {"key": "ENG", "name": "Engineering"}, "project": {"name": "Web"},
                  "cycle": {"number": 12, "name": None, "endsAt": None},
                  "labels": {"nodes": [{"name": w, "color": "#fff"} for w in random.sample(words, 2)]}})
with open(page, "w") as f:
    json.dump({"data": {"issues": {"nodes": nodes, "pageInfo": {"hasNextPage": True, "endCursor": "c1"}}}}, f)
os.makedirs(bodies)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=api.linear.app \
  -addext subjectAltName=DNS:api.linear.app -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
port_file="$BENCH_TMP/port"
python3 - "$page" "$BENCH_TMP/cert.pem" "$BENCH_TMP/key.pem" "$port_file" <<'PY' &
import http.server, json, ssl, sys
page, cert, key, port_file = sys.argv[1:5]
answer = json.load(open(page))
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        after = body.get("variables", {}).get("after")
        n = int(after[1:]) if after else 1
        answer["data"]["issues"]["pageInfo"]["endCursor"] = "c%d" % (n + 1)
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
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
export QUENLARK_BENCH_LINEAR_FILTERS="$filters" QUENLARK_BENCH_LINEAR_PAGE="$page" \
       QUENLARK_BENCH_LINEAR_PORT="$port" QUENLARK_BENCH_LINEAR_CA="$BENCH_TMP/cert.pem"

# The same five bodies our run posts: the issue document and its variables,
# compact with sorted keys.
python3 - "$bodies" <<'PY'
import json, sys
row = "\n".join(["fragment IssueRow on Issue {",
    "  id identifier title url priority priorityLabel createdAt updatedAt dueDate",
    "  slaBreachesAt slaHighRiskAt slaMediumRiskAt customerTicketCount",
    "  state { id name type } assignee { displayName avatarUrl } creator { displayName avatarUrl }",
    "  team { key name } project { name } cycle { number name endsAt }",
    "  labels(first: 20) { nodes { name color } }", "}"])
document = ("query QuenlarkIssues($filter: IssueFilter, $after: String) {\n"
            "  issues(filter: $filter, first: 50, after: $after, orderBy: createdAt) {\n"
            "    nodes { ...IssueRow }\n    pageInfo { hasNextPage endCursor }\n  }\n}\n" + row)
assert len(document) == 584
for n in range(1, 6):
    variables = {"filter": {"team": {"key": {"eq": "ENG"}}}}
    if n > 1:
        variables["after"] = "c%d" % n
    with open("%s/%d.json" % (sys.argv[1], n), "w") as f:
        f.write(json.dumps({"query": document, "variables": variables}, sort_keys=True, separators=(",", ":"),
                           ensure_ascii=False))
PY
curl_args=()
for n in 1 2 3 4 5; do
  [ "$n" -gt 1 ] && curl_args+=(--next)
  curl_args+=(-sf --connect-to "api.linear.app:443:127.0.0.1:$port" --cacert "$BENCH_TMP/cert.pem"
              -H "Authorization: lin_api_bench" -H "Content-Type: application/json" -H "User-Agent: Quenlark"
              --data-binary "@$bodies/$n.json" https://api.linear.app/graphql)
done
issue_jq='.data.issues.nodes[] | {identifier, title, state: .state.name, type: .state.type, priority: .priorityLabel, assignee: .assignee.displayName, creator: .creator.displayName, team: .team.key, project: .project.name, cycle: .cycle.number, labels: ([.labels.nodes[].name] | join(", ")), createdAt, updatedAt, dueDate, customers: .customerTicketCount, url, id}'

echo "Linear (5,000 filters, a 50-issue answer, a 5-page run)"
jq_in_process "5,000 filters written back as text" 5 LinearBench LinearFilterText SF . "$filters"
jq_in_process "a 50-issue answer into rows" 5 LinearBench LinearIssuePageRows F "$issue_jq" "$page"
# Each side a whole process: ours runs the five queries through the client,
# curl posts the same five bodies; both count the issues.
whole_process "5-page issue run over loopback TLS" 9 LinearBench LinearFivePageRun rows curl \
  "$(printf '%q ' curl "${curl_args[@]}")" 'count:"identifier": "ENG-'
