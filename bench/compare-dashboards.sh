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

# The check summary, read as the check log's reader reads the files: a line
# that is not JSON (the fixture cuts one short, as a crash would), or not a
# record of this version with a known outcome, is skipped; every other line
# is counted, its failures counted, and counted by cause.
summary='reduce (inputs | fromjson? | select(type == "object" and .v == 1
    and (.outcome | IN("quiet", "fired", "baseline", "truncated", "failed", "throttled", "transient")))) as $c
  ({total: 0, errors: 0, mix: {}};
  .total += 1
  | if ($c.outcome == "failed" or $c.outcome == "throttled" or $c.outcome == "transient")
    then .errors += 1 | .mix[$c.error // "other"] += 1 else . end)'

# jq given several files reads them as one stream of lines: a day file whose
# last line a crash cut short (the fixture has one) would join the next day's
# first line, and both would be lost, where the log's reader reads each day
# file apart. So jq reads each day file on its own, and one more jq adds the
# days' summaries up.
cat >"$BENCH_TMP/jq-summary.sh" <<SH
for day in "\$@"; do
  jq -n -R -c '$summary' "\$day" || exit 1
done | jq -s -c '{total: (map(.total) | add), errors: (map(.errors) | add),
  mix: (reduce (.[].mix | to_entries[]) as \$e ({}; .[\$e.key] += \$e.value))}'
SH

echo "Dashboard ($lines check-log lines, $(du -sh "$home/checks" | cut -f1); 10,000 alerts)"
# Whole process against whole process, both reading every day file: ours the
# first computation of the 30-day dashboard (every figure), jq the check
# summary alone. The records each took must agree.
versus "30-day dashboard vs check summary" 3 \
  "$BENCH_BIN/DashboardBench --once" 'checks read: (\d+)' \
  jq "bash -o pipefail $BENCH_TMP/jq-summary.sh $(printf '%s ' "$home"/checks/*.jsonl)" '"total":(\d+)'
# The open pane's refresh, in process: the files read once before, today's
# grown by a line (target: under 100 ms).
echo "refresh of the open 30-day dashboard: $(ours_ms DashboardBench Dashboard30DaysRefresh) ms (target under 100 ms)"
