# The engine at scale: 500 shell monitors (`/bin/true`) every 30 s under the
# running watch center for QUENLARK_BENCH_SCALE_SECONDS (default 120), once
# the first checks are done, against a shell loop starting the same 500
# commands every 30 s over the same time. CPU is the process's and its
# children's; "written" is every byte the engine handed to write calls (state
# journal and file, check log, alerts). Fails when the engine did not run
# its checks, when it took more than twice the loop's CPU or when it wrote
# 2 MB a minute or more.
seconds="${QUENLARK_BENCH_SCALE_SECONDS:-120}"
home="$BENCH_TMP/scale-home"
mkdir -p "$home"
echo "The engine at scale (500 shell monitors every 30 s, ${seconds} s)"
ours="$(QT_LOGGING_RULES="*.info=false" "$BENCH_BIN/WatchCenterRun" scale "$home" "$seconds")"
peer="$(python3 - "$seconds" <<'PY'
import resource, subprocess, sys, time
seconds = int(sys.argv[1])
# A slot every 30 s, as the schedule asks; each starts the 500 commands.
loop = ('end=$((SECONDS+%d)); while [ $SECONDS -lt $end ]; do start=$SECONDS; '
        'for i in $(seq 500); do /bin/true; done; '
        'left=$((30-(SECONDS-start))); [ $left -gt 0 ] && sleep $left; done' % seconds)
before = resource.getrusage(resource.RUSAGE_CHILDREN)
subprocess.run(["bash", "-c", loop], check=True)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)))
PY
)"
OURS="$ours" PEER="$peer" python3 - <<'PY'
import os, sys
v = {k: float(x) for k, x in (line.split("=", 1) for line in os.environ["OURS"].splitlines() if "=" in line)}
peer = float(os.environ["PEER"])
ratio = v["cpu_s"] / peer if peer > 0 else float("inf")
print("%-44s ours %8.2f s CPU   shell loop %8.2f s   ours/loop %.2fx" % ("CPU, checks and commands", v["cpu_s"], peer, ratio))
print("%-44s %.2f MB written a minute (target under 2); %d checks (at least %d scheduled)"
      % ("", v["written_mb_per_minute"], v["checks"], v["expected_checks"]))
failed = []
if v["checks"] < 0.9 * v["expected_checks"]:
    failed.append("the engine ran %d of %d checks" % (v["checks"], v["expected_checks"]))
if ratio > 2:
    failed.append("CPU %.2fx the shell loop's" % ratio)
if v["written_mb_per_minute"] >= 2:
    failed.append("%.2f MB written a minute" % v["written_mb_per_minute"])
if failed:
    sys.exit("compare-engine-scale: " + "; ".join(failed))
PY
