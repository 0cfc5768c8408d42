# A Jira Data Center search page of 1,000 issues read into rows, against jq
# projecting the same fields from the same file.
command -v jq >/dev/null || { echo "compare-jira: jq is missing (scripts/setup installs it)" >&2; exit 1; }

export QUENLARK_BENCH_JIRA_PAGE="$BENCH_TMP/jira-page.json"
python3 - "$QUENLARK_BENCH_JIRA_PAGE" <<'PY'
import json, sys
issues = []
for i in range(1000):
    issues.append({"id": str(10000 + i), "key": "OPS-%d" % i, "fields": {
        "summary": "Checkout fails for order %d with a \u00e9 in the name" % i,
        "status": {"name": "In Progress", "statusCategory": {"name": "In Progress", "key": "indeterminate"}},
        "issuetype": {"name": "Bug"}, "priority": {"name": "High"},
        "assignee": {"displayName": "Ann Lee", "name": "ann"}, "reporter": {"displayName": "Bo Chan", "name": "bo"},
        "project": {"key": "OPS", "name": "Operations"},
        "created": "2024-05-01T10:00:00.000+0000", "updated": "2024-05-02T11:30:00.000+0000", "duedate": "2024-06-01"}})
json.dump({"startAt": 0, "maxResults": 1000, "total": 1000, "issues": issues}, open(sys.argv[1], "w"))
PY

jira_jq='.issues[] | {key, summary: .fields.summary, status: .fields.status.name, category: .fields.status.statusCategory.name, type: .fields.issuetype.name, priority: .fields.priority.name, assignee: .fields.assignee.displayName, reporter: .fields.reporter.displayName, project: .fields.project.key, created: .fields.created, updated: .fields.updated, due: .fields.duedate, id}'
echo "Jira (a Data Center search page)"
jq_in_process "1,000 issues into rows" 5 JiraBench JiraDataCenterPageToRows "" "$jira_jq" "$QUENLARK_BENCH_JIRA_PAGE"
