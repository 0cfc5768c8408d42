# Task trackers' answers: ten pages of 100 Asana tasks and five of 100 ClickUp
# tasks decoded into rows, against jq -c projecting the same fields from the
# same files; and a ten-page Shortcut search over loopback HTTPS, against curl
# (--connect-to, --cacert) asking for the same ten addresses in one run.
command -v jq >/dev/null || { echo "compare-trackers: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v curl >/dev/null || { echo "compare-trackers: curl is missing" >&2; exit 1; }

asana="$BENCH_TMP/asana"; clickup="$BENCH_TMP/clickup"; www="$BENCH_TMP/www"
python3 - "$asana" "$clickup" "$www" <<'PY'
import json, os, random, sys
asana, clickup, www = sys.argv[1:4]
random.seed(5)
words = ["ship", "fix", "délai", "漢字", "emoji 😀", "quote \"x\"", "review", "plan"]
os.makedirs(asana); os.makedirs(clickup); os.makedirs(os.path.join(www, "api/v3/search"))
for p in range(10):
    tasks = []
    for i in range(100):
        n = p * 100 + i
        tasks.append({
            "gid": str(1200000000000000 + n), "name": " ".join(random.choice(words) for _ in range(6)),
            "completed": False, "due_on": "2024-04-%02d" % (1 + n % 28),
            "due_at": None if n % 2 else "2024-04-%02dT10:30:00.000Z" % (1 + n % 28),
            "assignee": {"gid": "9", "name": "Ada"}, "created_at": "2024-03-01T10:00:00.250Z",
            "modified_at": "2024-03-29T10:00:00.000Z", "permalink_url": "https://app.asana.com/0/1/%d" % n,
            "memberships": [{"project": {"gid": "7", "name": "Web"}, "section": {"gid": "8", "name": "Doing"}}],
            "tags": [{"gid": "t%d" % j, "name": random.choice(words)} for j in range(random.randrange(3))],
            "parent": None, "workspace": {"gid": "77", "name": "Acme"}})
    with open(os.path.join(asana, "page-%d.json" % p), "w") as f:
        json.dump({"data": tasks, "next_page": {"offset": "o%d" % p} if p < 9 else None}, f)
for p in range(5):
    tasks = []
    for i in range(100):
        n = p * 100 + i
        tasks.append({
            "id": "86%06d" % n, "custom_id": None, "name": " ".join(random.choice(words) for _ in range(6)),
            "status": {"status": "in progress", "type": "custom"}, "priority": {"priority": "high"},
            "date_created": str(1700000000000 + n), "date_updated": 1700000100000 + n,
            "due_date": str(1712000000000 + n * 3600000), "due_date_time": n % 2 == 0,
            "assignees": [{"id": 183, "username": "ann"}, {"id": 42, "email": "bo@example.com"}],
            "creator": {"id": 183, "username": "ann"}, "tags": [{"name": random.choice(words)}],
            "url": "https://app.clickup.com/t/86%06d" % n, "list": {"id": "9014", "name": "Sprint"},
            "folder": {"id": "5", "name": "Q3", "hidden": False}, "space": {"id": "90121"}, "team_id": "9012"})
    with open(os.path.join(clickup, "page-%d.json" % p), "w") as f:
        json.dump({"tasks": tasks, "last_page": p == 4}, f)
for p in range(10):
    stories = [{"id": p * 100 + i, "name": "story %d" % (p * 100 + i), "app_url": "https://app.shortcut.com/x/story/%d" % i,
                "workflow_state_id": 500000011, "owner_ids": ["m1"], "updated_at": "2024-03-29T10:00:00Z"}
               for i in range(100)]
    name = "stories" if p == 0 else "stories%d" % p
    with open(os.path.join(www, "api/v3/search", name), "w") as f:
        json.dump({"data": stories, "next": "/api/v3/search/stories%d" % (p + 1)}, f)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=api.app.shortcut.com \
  -addext subjectAltName=DNS:api.app.shortcut.com -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
# The tenth page still names a next one: the search stops at its cap.
cp "$www/api/v3/search/stories9" "$www/api/v3/search/stories10"
port_file="$BENCH_TMP/port"
python3 - "$www" "$BENCH_TMP/cert.pem" "$BENCH_TMP/key.pem" "$port_file" <<'PY' &
import functools, http.server, ssl, sys
www, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def guess_type(self, path): return "application/json"
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=www))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(port_file, "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
port="$(cat "$port_file")"
export QUENLARK_BENCH_ASANA_DIR="$asana" QUENLARK_BENCH_CLICKUP_DIR="$clickup" \
       QUENLARK_BENCH_SHORTCUT_PORT="$port" QUENLARK_BENCH_SHORTCUT_CA="$BENCH_TMP/cert.pem"

asana_jq='.data[] | {gid, name, project: (.memberships[0].project.name), section: (.memberships[0].section.name), assignee: .assignee.name, due_on, due_at, tags: ([.tags[].name] | join(", ")), parent: .parent.name, workspace: .workspace.name, created_at, modified_at, permalink_url}'
clickup_jq='.tasks[] | {id, custom_id, name, status: .status.status, type: .status.type, priority: .priority.priority, list: .list.name, list_id: .list.id, folder: .folder.name, assignees: ([.assignees[] | (.username // .email)] | join(", ")), creator: .creator.username, tags: ([.tags[].name] | join(", ")), due_date, date_created, date_updated, team_id, url}'
targets=("https://api.app.shortcut.com/api/v3/search/stories?query=is%3Astarted&page_size=100&detail=slim")
for p in $(seq 1 9); do targets+=("https://api.app.shortcut.com/api/v3/search/stories$p"); done

echo "Task trackers (10 Asana pages, 5 ClickUp pages, a 10-page Shortcut search)"
jq_in_process "decode 10 pages of 100 Asana tasks into rows" 5 TrackersBench DecodeAsanaTenPages F \
  "$asana_jq" "$asana"/page-{0..9}.json
jq_in_process "decode 5 pages of 100 ClickUp tasks into rows" 5 TrackersBench DecodeClickUpFivePages F \
  "$clickup_jq" "$clickup"/page-{0..4}.json
# Each side a whole process: ours runs the search through the client, curl
# fetches the same ten pages; both count the stories.
whole_process "Shortcut search, 10 pages over loopback TLS" 9 TrackersBench ShortcutTenPageSearch rows curl \
  "$(printf '%q ' curl -sf --connect-to "api.app.shortcut.com:443:127.0.0.1:$port" --cacert "$BENCH_TMP/cert.pem" \
       -H "Shortcut-Token: bench-token" "${targets[@]}")" \
  'count:"workflow_state_id": '
