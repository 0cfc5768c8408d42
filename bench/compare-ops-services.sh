# Errors, outages and on-call answers into rows, against jq producing the
# same TSV from the same files: ten pages of 100 Sentry issues into the 17
# issue columns, a ~5 MB status page summary into component rows, and 1,000
# PagerDuty incidents into rows.
command -v jq >/dev/null || { echo "compare-ops-services: jq is missing (scripts/setup installs it)" >&2; exit 1; }

sentry="$BENCH_TMP/sentry-pages"
mkdir -p "$sentry"
python3 - "$sentry" "$BENCH_TMP/summary.json" "$BENCH_TMP/incidents.json" <<'PY'
import json, random, sys
random.seed(5)
words = ["TypeError", "timeout", "délai", "漢字", "null", "quote \"x\"", "tab\there"]
folder, summary_path, incidents_path = sys.argv[1], sys.argv[2], sys.argv[3]
for page in range(10):
    issues = []
    for i in range(100):
        n = page * 100 + i
        issues.append({"id": str(4000000 + n), "shortId": "API-%d" % n,
                       "title": " ".join(random.choice(words) for _ in range(6)), "culprit": "app/x.js in run",
                       "level": random.choice(["error", "warning"]), "status": "unresolved", "substatus": "ongoing",
                       "priority": "high", "issueCategory": "error", "issueType": "error",
                       "project": {"id": "11", "slug": "api"}, "assignedTo": {"type": "team", "name": "backend"},
                       "count": str(random.randrange(1, 9999)), "userCount": random.randrange(100),
                       "firstSeen": "2024-05-09T10:00:00.123Z", "lastSeen": "2024-05-10T11:00:00Z",
                       "permalink": "https://acme.sentry.io/issues/%d/" % (4000000 + n)})
    with open("%s/page-%d.json" % (folder, page), "w", encoding="utf-8") as f:
        json.dump(issues, f)
components, size, i = [], 0, 0
while size < 5_000_000:
    c = {"id": "c%d" % i, "name": "Component %d %s" % (i, random.choice(words)),
         "status": random.choice(["operational", "degraded_performance", "major_outage", "under_maintenance"]),
         "group": False, "group_id": None, "updated_at": "2024-05-10T11:40:00.000Z",
         "description": "A component " * random.randrange(1, 6)}
    size += len(json.dumps(c))
    components.append(c)
    i += 1
with open(summary_path, "w", encoding="utf-8") as f:
    json.dump({"page": {"id": "p", "name": "Big", "url": "https://www.githubstatus.com"}, "components": components,
               "incidents": [], "status": {"indicator": "major", "description": "Outage"}}, f)
incidents = []
for n in range(1000):
    incidents.append({"id": "PINC%d" % n, "incident_number": n, "title": random.choice(words), "status": "triggered",
                      "urgency": "high", "html_url": "https://acme.pagerduty.com/incidents/PINC%d" % n,
                      "created_at": "2024-03-05T10:00:00Z", "last_status_change_at": "2024-03-05T11:00:00Z",
                      "last_status_change_by": {"id": "PUSER2", "summary": "Bob"},
                      "service": {"id": "PSVC1", "summary": "Checkout"}, "escalation_policy": {"summary": "Web"},
                      "priority": {"summary": "P1"},
                      "assignments": [{"at": "2024-03-05T10:01:00Z", "assignee": {"id": "PUSER1", "summary": "Ada"}}],
                      "acknowledgements": [], "teams": [{"summary": "Payments"}]})
with open(incidents_path, "w", encoding="utf-8") as f:
    json.dump({"incidents": incidents, "more": False, "total": 1000}, f)
PY
export QUENLARK_BENCH_SENTRY_PAGES="$sentry" QUENLARK_BENCH_STATUS_SUMMARY="$BENCH_TMP/summary.json" \
       QUENLARK_BENCH_PAGERDUTY_INCIDENTS="$BENCH_TMP/incidents.json"

sentry_jq='.[] | [.shortId, .title, .culprit, .level, .status, .substatus, .priority, .issueCategory, .issueType,
  .project.slug, (if .assignedTo.type == "team" then "#" + .assignedTo.name else .assignedTo.name end), .count,
  (.userCount | tostring), (.firstSeen | sub("\\.[0-9]+Z$"; "Z") | fromdate | tostring),
  (.lastSeen | sub("\\.[0-9]+Z$"; "Z") | fromdate | tostring), .permalink, .id] | @tsv'
status_jq='.page.name as $p | .components[] | select(.group != true and .status != "operational") |
  [$p, "https://www.githubstatus.com", .id, .name, "", .status,
   (.updated_at | sub("\\.[0-9]+Z$"; "Z") | fromdate | tostring), .description, .page_url] | @tsv'
pagerduty_jq='.incidents[] | [(.incident_number | tostring), .title, .status, .urgency, .priority.summary,
  .service.summary, .service.id, .escalation_policy.summary, ([.assignments[].assignee.summary] | join(", ")),
  ([.assignments[] | select(.assignee.id == "PUSER1") | .at | fromdate | tostring] | first // ""),
  ([.acknowledgements[].acknowledger.summary] | join(", ")), (.created_at | fromdate | tostring),
  (.last_status_change_at | fromdate | tostring), .last_status_change_by.summary, .last_status_change_by.id,
  ([.assignments[].assignee.id] | join(",")), ([.teams[].summary] | join(", ")), .html_url, .id, "PUSER1"] | @tsv'

echo "Errors, outages and on-call answers into rows"
jq_in_process "10 x 100 Sentry issues into 17 columns" 5 OpsServicesBench SentryIssueRows rF "$sentry_jq" "$sentry"/page-*.json
jq_in_process "5 MB status summary into component rows" 5 OpsServicesBench StatusPageComponents rF "$status_jq" \
  "$BENCH_TMP/summary.json"
jq_in_process "1,000 PagerDuty incidents into rows" 5 OpsServicesBench PagerDutyIncidents rF "$pagerduty_jq" \
  "$BENCH_TMP/incidents.json"
