# Checks on time: 500 monitor files `every: 30s` (shell checks running
# /bin/true) under the running watch center for QUENLARK_BENCH_SCHEDULE_SECONDS
# (default 125), against the schedule itself: the checks each monitor should
# have had in the slots that opened during the run (one per 30 s slot), how
# late the slots were served, and the most checks that ran at once (the limit
# is 3).
seconds="${QUENLARK_BENCH_SCHEDULE_SECONDS:-125}"
home="$BENCH_TMP/schedule-home"
mkdir -p "$home"
echo "Checks on time (500 monitors every 30 s, ${seconds} s)"
QT_LOGGING_RULES="*.info=false" "$BENCH_BIN/WatchCenterRun" schedule "$home" "$seconds" | python3 -c '
import sys
v = {k: float(x) for k, x in (line.strip().split("=", 1) for line in sys.stdin if "=" in line)}
print("%-44s checks per monitor: median %.0f, least %.0f; schedule %.0f   ours/schedule %.2fx"
      % ("500 monitors every 30 s", v["median_checks"], v["min_checks"], v["expected_checks"],
         v["min_checks"] / v["expected_checks"]))
print("%-44s slots missed %.0f of %.0f; lateness median %.0f s, most %.0f s; most at once %.0f (limit 3)"
      % ("", v["missed_slots"], v["slots"], v["median_late_s"], v["max_late_s"], v["most_at_once"]))'
