# The inbox model's refresh over 10,000 alerts and 20 agent sessions against the one 16 ms frame it
# must fit in, and the inbox detail's rows table filled from 100,000 rows
# (500 drawn) against jq turning the same rows into CSV.
command -v jq >/dev/null || { echo "compare-inbox: jq is missing (scripts/setup installs it)" >&2; exit 1; }

rows="$BENCH_TMP/rows.json"
"$BENCH_BIN/InboxBench" --write-rows "$rows"

echo "Inbox (10,000 alerts, 20 sessions; $(du -h "$rows" | cut -f1) rows.json, 100,000 rows)"
echo "inbox model refresh, 10,000 alerts, 20 sessions: $(ours_ms InboxBench InboxRefresh) ms in process (target: within one frame, 16 ms)"
unpaired "rows table from 100,000 rows, 500 drawn" \
  "$(ours_ms InboxBench RowsTable)" "$(peer_ms 5 jq -r '.[]|@csv' "$rows")" jq \
  "ours lays out 500 rows already in memory; jq parses the file and writes CSV for all 100,000"
