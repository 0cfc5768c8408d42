# The alert list over 10,000 alerts (every filter's count, the "new" filter
# with a search, day groups) against a jq select over the same alerts.json.
# Ours is measured once on the alerts in memory (what each keystroke costs)
# and once starting from the file's bytes, as jq does.
command -v jq >/dev/null || { echo "compare-alerts: jq is missing (scripts/setup installs it)" >&2; exit 1; }

alerts="$BENCH_TMP/alerts.json"
"$BENCH_BIN/AlertListBench" --write "$alerts"
filter='
  def isnew: .status == "new" and (.snoozedUntil == null);
  def hit: ((.watchName | ascii_downcase | contains("order"))
            or any(.rows[]; .title | ascii_downcase | contains("order")));
  [length, (map(select(isnew)) | length), (map(select(.status == "acknowledged")) | length),
   (map(select(.snoozedUntil != null)) | length), (map(select(.status == "resolved")) | length),
   (map(select(isnew and hit)) | group_by(.detectedAt[0:10]) | map({day: .[0].detectedAt[0:10], n: length}))]'

echo "Alert list ($(du -h "$alerts" | cut -f1) alerts.json, 10,000 alerts)"
unpaired "search + filters + day groups, in memory" \
  "$(ours_ms AlertListBench SearchFilterAndGroup)" "$(peer_ms 5 jq -c "$filter" "$alerts")" jq \
  "ours starts from alerts in memory, jq from the file; the next line compares like with like"
jq_in_process "the same from the file's bytes" 5 AlertListBench ReadSearchFilterAndGroup "" "$filter" "$alerts"
