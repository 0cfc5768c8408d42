# JSON answers against jq, on the same generated files in the same run:
# parse + compact sorted output of a ~20 MB answer (jq -c -S .), and parse +
# a wildcard path over a ~5 MB answer (jq -c '.data.items[].id').
command -v jq >/dev/null || { echo "compare-json: jq is missing (scripts/setup installs it)" >&2; exit 1; }

make_answer() { # FILE MEGABYTES
  python3 - "$1" "$2" <<'PY'
import json, random, sys
path, megabytes = sys.argv[1], float(sys.argv[2])
random.seed(7)
words = ["alpha", "beta", "gamma", "délai", "naïve", "漢字", "emoji 😀", "quote \"x\"", "tab\there", "path/to/x"]
items, size, i = [], 0, 0
while size < megabytes * 1_000_000:
    item = {
        "id": 100000 + i,
        "title": " ".join(random.choice(words) for _ in range(6)),
        "state": random.choice(["open", "closed"]),
        "score": round(random.uniform(0, 1000), 3),
        "ratio": random.random(),
        "labels": [{"name": random.choice(words), "color": "%06x" % random.randrange(1 << 24)}
                   for _ in range(random.randrange(4))],
        "assignee": None if i % 3 else {"login": "user%d" % i, "admin": i % 2 == 0},
        "created_at": "2024-03-%02dT10:00:00Z" % (1 + i % 28),
        "zeta": [1, 2, 3], "body": "line one\nline two " * random.randrange(1, 4),
    }
    text = json.dumps(item, ensure_ascii=(i % 2 == 0))
    items.append(text)
    size += len(text.encode()) + 1
    i += 1
with open(path, "w", encoding="utf-8") as f:
    f.write('{"data": {"total": %d, "items": [' % i + ",".join(items) + ']}, "extensions": {"cost": 1}}')
PY
}

large="$BENCH_TMP/answer-20mb.json"
small="$BENCH_TMP/answer-5mb.json"
make_answer "$large" 20
make_answer "$small" 5
export QUENLARK_BENCH_JSON_LARGE="$large" QUENLARK_BENCH_JSON_PATHS="$small" QUENLARK_BENCH_JSON_PATH="data.items[*].id"

echo "JSON ($(du -h "$large" | cut -f1) and $(du -h "$small" | cut -f1) answers)"
jq_in_process "parse + compact sorted output, 20 MB" 5 JSONBench ParseAndWriteCompact SF . "$large"
jq_in_process "parse + path data.items[*].id, 5 MB" 5 JSONBench ParseAndMatchPath F '.data.items[].id' "$small"
