# Notion: ten data source answers of 100 pages decoded into rows (status,
# summary, people, times), against jq extracting the same fields from the
# same files (jq writes no summary, so it does less work than we do).
command -v jq >/dev/null || { echo "compare-notion: jq is missing (scripts/setup installs it)" >&2; exit 1; }

notion="$BENCH_TMP/notion"
python3 - "$notion" <<'PY'
import json, os, random, sys
out = sys.argv[1]
random.seed(13)
os.makedirs(out)
words = ["ship", "fix", "délai", "漢字", "emoji 😀", "quote \"x\"", "review", "plan"]
statuses = ["Not started", "In progress", "Done", "Blocked"]
for p in range(10):
    results = []
    for i in range(100):
        n = p * 100 + i
        results.append({"object": "page", "id": "p%031d" % n,
            "url": "https://www.notion.so/p%031d" % n,
            "created_time": "2026-12-01T10:00:00.000Z", "last_edited_time": "2026-12-17T10:00:00.000Z",
            "last_edited_by": {"object": "user", "id": "u%d" % (n % 7)},
            "properties": {
                "Name": {"id": "title", "type": "title", "title": [{"plain_text": " ".join(random.choice(words) for _ in range(4))}]},
                "Status": {"id": "s", "type": "status", "status": {"name": random.choice(statuses)}},
                "Owner": {"id": "o", "type": "people", "people": [{"object": "user", "id": "u1", "name": "Ada"}]},
                "Area": {"id": "a", "type": "select", "select": {"name": random.choice(words)}},
                "Points": {"id": "n", "type": "number", "number": n % 13},
                "Due": {"id": "d", "type": "date", "date": {"start": "2026-12-%02d" % (1 + n % 28)}},
                "ID": {"id": "i", "type": "unique_id", "unique_id": {"prefix": "TASK", "number": n}},
                "Done": {"id": "c", "type": "checkbox", "checkbox": n % 2 == 0}}})
    with open(os.path.join(out, "page-%d.json" % p), "w") as f:
        json.dump({"object": "list", "results": results, "has_more": p < 9, "next_cursor": "c%d" % (p + 1) if p < 9 else None}, f)
PY
export QUENLARK_BENCH_NOTION_DIR="$notion"
notion_jq='.results[] | {id, title: ([.properties[] | select(.type == "title") | .title[].plain_text] | join("")), status: ([.properties[] | select(.type == "status") | .status.name] | first), area: .properties.Area.select.name, points: .properties.Points.number, due: .properties.Due.date.start, key: ("\(.properties.ID.unique_id.prefix)-\(.properties.ID.unique_id.number)"), people: ([.properties[] | select(.type == "people") | .people[].name] | join(", ")), created_time, last_edited_time, editor: .last_edited_by.id, url}'

echo "Notion (10 answers of 100 pages)"
jq_in_process "1,000 pages into rows with status and summary" 5 NotionBench NotionThousandPagesIntoRows F \
  "$notion_jq" "$notion"/page-{0..9}.json
