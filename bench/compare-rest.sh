# Hosted-service answers: decoding a page of 20,000 issue records into typed
# records, against jq projecting the same fields and against QJsonDocument;
# and ten linked pages over loopback HTTPS with and without connection reuse.
command -v jq >/dev/null || { echo "compare-rest: jq is missing (scripts/setup installs it)" >&2; exit 1; }

issues="$BENCH_TMP/issues-20000.json"
python3 - "$issues" <<'PY'
import json, random, sys
random.seed(11)
words = ["crash", "startup", "délai", "漢字", "emoji 😀", "quote \"x\"", "slow", "build"]
items = []
for i in range(20000):
    items.append({
        "html_url": "https://github.com/acme/api/issues/%d" % i,
        "id": 2000000000 + i, "node_id": "I_kwDO%08d" % i, "number": i,
        "title": " ".join(random.choice(words) for _ in range(7)),
        "user": {"login": "user%d" % (i % 500), "id": i % 500,
                 "type": "User", "site_admin": False},
        "labels": [{"id": j, "name": random.choice(words), "color": "%06x" % random.randrange(1 << 24), "default": False}
                   for j in range(random.randrange(4))],
        "state": random.choice(["open", "closed"]),
        "assignees": [], "comments": random.randrange(50),
        "created_at": "2024-03-%02dT10:00:00Z" % (1 + i % 28), "updated_at": "2024-04-01T10:00:00Z",
        "closed_at": None,
        "body": "line one\nline two " * random.randrange(0, 4), "score": 1.0,
    })
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump({"total_count": 20000, "incomplete_results": False, "items": items}, f)
PY
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=api.github.com \
  -addext subjectAltName=DNS:api.github.com -keyout "$BENCH_TMP/key.pem" -out "$BENCH_TMP/cert.pem" 2>/dev/null
export QUENLARK_BENCH_REST_ISSUES="$issues" QUENLARK_BENCH_REST_CERT="$BENCH_TMP/cert.pem" QUENLARK_BENCH_REST_KEY="$BENCH_TMP/key.pem"

echo "REST answers ($(du -h "$issues" | cut -f1) page of 20,000 issues)"
jq_projection='.items[] | {id, number, title, state, html_url, login: .user.login, labels: [.labels[].name], created_at}'
# Whole process against whole process: each reads the page from its file and
# writes every issue's fields as one JSON line.
versus "decode 20,000 issues into records" 5 \
  "$BENCH_BIN/RESTBench --decode $issues" 'lines:^\{' \
  jq "jq -c '$jq_projection' $issues" 'lines:^\{'
report "declared record / hand-written decoder" \
  "$(ours_ms RESTBench DecodeIssuePageDeclared)" "$(ours_ms RESTBench DecodeIssuePage)" hand-written
report "the same through QJsonDocument" \
  "$(ours_ms RESTBench DecodeIssuePage)" "$(ours_ms RESTBench DecodeIssuePageQJsonDocument)" QJson
report "ten pages, connections reused / new each" \
  "$(ours_ms RESTBench TenPagesReusingConnections)" "$(ours_ms RESTBench TenPagesNewConnectionEach)" fresh
