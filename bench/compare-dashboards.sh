# The 30-day dashboard against a jq pipeline computing the check summary
# (checks, failures, failures by cause) over the same files: 500 monitors
# checked every 5 minutes for 30 days (about 4.3 million check-log lines) and
# 10,000 alerts. Ours reads the same files and computes every figure, not
# only the check summary; the target is at most half of jq's time.
command -v jq >/dev/null || { echo "compare-dashboards: jq is missing (scripts/setup installs it)" >&2; exit 1; }

home="$BENCH_TMP/dashboard"
now="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
python3 "$ROOT/tests/Metrics/make_dashboard_fixture.py" "$home" --now "$now" \
  --monitors 500 --every 5 --days 30 --alerts 10000
export QUENLARK_BENCH_DASHBOARD_HOME="$home" QUENLARK_BENCH_DASHBOARD_NOW="$now"
lines="$(cat "$home"/checks/*.jsonl | wc -l)"

# The check summary: every line read, failures counted, and counted by cause.
summary='reduce inputs as $c ({total: 0, errors: 0, mix: {}};
  .total += 1
  | if ($c.outcome == "failed" or $c.outcome == "throttled" or $c.outcome == "transient")
    then .errors += 1 | .mix[$c.error // "other"] += 1 else . end)'

echo "Dashboard ($lines check-log lines, $(du -sh "$home/checks" | cut -f1); 10,000 alerts)"
report "30-day dashboard vs check summary" \
  "$(ours_ms DashboardBench Dashboard30Days)" "$(peer_ms 1 jq -n -c "$summary" "$home"/checks/*.jsonl)" jq
