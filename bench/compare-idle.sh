# The watch center idle: 500 monitor files (shell checks, `every: 24h`), the
# first checks done, then the process's CPU time over a minute of its own
# timers, request channel and folder following, against the goal of 0.1 % of
# one core. QUENLARK_BENCH_IDLE_SECONDS changes the minute.
seconds="${QUENLARK_BENCH_IDLE_SECONDS:-60}"
home="$BENCH_TMP/idle-home"
mkdir -p "$home"
echo "Watch center idle (500 monitors, ${seconds} s)"
QT_LOGGING_RULES="*.info=false" "$BENCH_BIN/WatchCenterRun" idle "$home" "$seconds" | python3 -c '
import sys
v = dict(line.strip().split("=", 1) for line in sys.stdin if "=" in line)
print("%-44s ours %7.1f ms CPU in '"$seconds"' s = %.3f %% of a core   goal 0.100 %%   ours/goal %.2fx"
      % ("idle, 500 monitors", float(v["cpu_ms"]), float(v["core_percent"]), float(v["core_percent"]) / 0.1))'
