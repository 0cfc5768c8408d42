# Deployment services' answers into rows: ten pages of 100 Vercel deployments
# and one Workers analytics answer of 1,000 groups, against jq -c projecting
# the same fields from the same files.
command -v jq >/dev/null || { echo "compare-deployments: jq is missing (scripts/setup installs it)" >&2; exit 1; }

vercel="$BENCH_TMP/vercel"; workers="$BENCH_TMP/workers.json"
python3 - "$vercel" "$workers" <<'PY'
import json, os, random, sys
vercel, workers = sys.argv[1:3]
random.seed(7)
words = ["ship", "fix", "délai", "漢字", "emoji 😀", "quote \"x\"", "build", "plan"]
os.makedirs(vercel)
now = 1715169600000  # 2024-05-08 12:00 UTC
for p in range(10):
    deployments = []
    for i in range(100):
        n = p * 100 + i
        deployments.append({
            "uid": "dpl_%06d" % n, "name": "web", "url": "web-%d.vercel.app" % n,
            "readyState": "ERROR" if n % 2 else "READY", "readySubstate": "PROMOTED", "target": "production",
            "created": now - 3600000 - n * 1000, "buildingAt": now - 3500000 - n * 1000, "ready": now - 3400000,
            "errorCode": "BUILD_FAILED" if n % 2 else None, "checksConclusion": "succeeded",
            "inspectorUrl": "https://vercel.com/acme/web/dpl_%06d" % n, "creator": {"username": "ann"},
            "meta": {"githubCommitRef": "main", "githubCommitSha": "%040x" % n,
                     "githubCommitMessage": " ".join(random.choice(words) for _ in range(6)),
                     "githubCommitAuthorLogin": "ann", "githubRepo": "web"}})
    with open(os.path.join(vercel, "page-%d.json" % p), "w") as f:
        json.dump({"deployments": deployments, "pagination": {"next": p + 1} if p < 9 else None}, f)
groups = [{"sum": {"errors": 1 + n % 7, "requests": 100 + n}, "dimensions": {"scriptName": "worker-%04d" % n}}
          for n in range(1000)]
with open(workers, "w") as f:
    json.dump({"data": {"viewer": {"accounts": [{"workersInvocationsAdaptive": groups}]}}}, f)
PY
export QUENLARK_BENCH_VERCEL_DIR="$vercel" QUENLARK_BENCH_WORKERS_FILE="$workers"

echo "Deployment services' answers"
vercel_jq='.deployments[] | select(.readyState == "ERROR" or .readyState == "READY") | [.name, .target, .readyState, .readySubstate, .meta.githubCommitRef, .meta.githubCommitSha, .meta.githubCommitMessage, .meta.githubCommitAuthorLogin, .errorCode, .checksConclusion, .url, (.created / 1000 | floor), (.ready / 1000 | floor), .inspectorUrl, .uid]'
workers_jq='[.data.viewer.accounts[].workersInvocationsAdaptive[] | select(.dimensions.scriptName != null)] | group_by(.dimensions.scriptName)[] | [.[0].dimensions.scriptName, (map(.sum.errors) | add), (map(.sum.requests) | add)]'
jq_in_process "10 pages of 100 Vercel deployments into rows" 5 DeploymentsBench VercelTenPagesIntoRows F \
  "$vercel_jq" "$vercel"/page-{0..9}.json
jq_in_process "1,000 Workers groups into rows" 5 DeploymentsBench WorkersThousandGroupsIntoRows F "$workers_jq" "$workers"
