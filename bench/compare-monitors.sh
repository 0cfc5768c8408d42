# The monitor list over 10,000 monitors (the three filter tiles and a search
# typed one letter at a time) against a jq select over the same monitors.
command -v jq >/dev/null || { echo "compare-monitors: jq is missing (scripts/setup installs it)" >&2; exit 1; }

monitors="$BENCH_TMP/monitors.json"
"$BENCH_BIN/MonitorListBench" --write "$monitors"
filter='
  def hit($q): ([.name, .connectionLabel, .database] + .tables) | map(ascii_downcase | contains($q)) | any;
  [length, (map(select(.unacknowledged > 0)) | length), (map(select(.runError != "")) | length),
   (["o","or","ord","orde","order","orders","ordersx"] | map(. as $q | [$monitors[] | select(hit($q))] | length))]'

echo "Monitor list ($(du -h "$monitors" | cut -f1) monitors.json, 10,000 monitors)"
unpaired "filter tiles, in memory" \
  "$(ours_ms MonitorListBench FilterTiles)" "$(peer_ms 5 jq -c --slurpfile m "$monitors" '$m[0] as $monitors | '"$filter" -n)" jq \
  "ours walks the index in memory, jq reads the file; the next line is the search"
unpaired "search, seven keystrokes" \
  "$(ours_ms MonitorListBench SearchKeystrokes)" "$(peer_ms 5 jq -c --slurpfile m "$monitors" '$m[0] as $monitors | '"$filter" -n)" jq \
  "ours in process, jq a whole process"

# A monitor's page with 100,000 rows: "refund" typed into its rows filter,
# one letter at a time, against jq keeping the rows with a matching cell.
rows="$BENCH_TMP/page-rows.json"
"$BENCH_BIN/MonitorListBench" --write-rows "$rows"
rowsFilter='. as $rows | ["r","re","ref","refu","refun","refund"] | map(. as $q | [$rows[] | select(any(.[]; ascii_downcase | contains($q)))] | length)'
echo "Monitor page ($(du -h "$rows" | cut -f1) rows JSON, 100,000 rows)"
unpaired "rows filter, six keystrokes" \
  "$(ours_ms MonitorListBench PageRowsFilterKeystrokes)" "$(peer_ms 3 jq -c "$rowsFilter" "$rows")" jq \
  "ours in process, jq a whole process"

