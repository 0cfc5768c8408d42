# A command's start-up: `quenlark --alerts --json` on a home of 500 alerts
# against `jq .` of that alerts.json, and on a home without alerts against
# `jq .` of "{}" (start-up alone). Paired runs, one of each in turn; the
# median CPU time (user + system) of each, and of wall time.
command -v jq >/dev/null || { echo "compare-startup: jq is missing (scripts/setup installs it)" >&2; exit 1; }

home="$BENCH_TMP/startup-home"
empty="$BENCH_TMP/startup-empty"
# With QUENLARK_HOME set, the state folder is that folder itself.
mkdir -p "$home" "$empty"
"$BENCH_BIN/WatchCenterRun" alerts "$home/alerts.json" 500
echo '{}' > "$BENCH_TMP/empty.json"

paired() { # WHAT HOME JSONFILE [WHY-NOT-THE-SAME-WORK]
  python3 - "$1" "$2" "$3" "$BENCH_QUENLARK" "${4:-}" <<'PY'
import os, statistics, subprocess, sys, time
what, home, data, quenlark, unlike = sys.argv[1:]
ours_cmd = [quenlark, "--alerts", "--json"]
peer_cmd = ["jq", ".", data]
env = dict(os.environ, QUENLARK_HOME=home)

def once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed with %d" % (command[0], status))
    return (usage.ru_utime + usage.ru_stime) * 1000, wall * 1000

for _ in range(5):  # warm the page cache
    once(ours_cmd); once(peer_cmd)
ours, peer = [], []
for _ in range(41):
    ours.append(once(ours_cmd)); peer.append(once(peer_cmd))
oc = statistics.median(c for c, _ in ours); pc = statistics.median(c for c, _ in peer)
ow = statistics.median(w for _, w in ours); pw = statistics.median(w for _, w in peer)
if unlike:
    # Figures for scale only: no ratio between different work.
    print("%-34s CPU ours %6.2f ms  jq %6.2f ms   wall ours %6.2f ms  jq %6.2f ms   (not the same work: %s)"
          % (what, oc, pc, ow, pw, unlike))
else:
    print("%-34s CPU ours %6.2f ms  jq %6.2f ms  ours/jq %.2fx   wall ours %6.2f ms  jq %6.2f ms  ours/jq %.2fx"
          % (what, oc, pc, oc / pc, ow, pw, ow / pw))
PY
}

echo "Start-up ($(du -h "$home/alerts.json" | cut -f1) alerts.json, $(ldd "$BENCH_QUENLARK" | wc -l) shared objects linked)"
paired "--alerts --json, 500 alerts" "$home" "$home/alerts.json"
paired "--alerts --json, no alerts" "$empty" "$BENCH_TMP/empty.json" \
  "ours looks through a home and its stores, jq only prints {}"
