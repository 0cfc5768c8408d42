#!/usr/bin/env bash
# How long CI takes: a fresh clone of HEAD runs .ci/run (the README's test
# command: setup, a clean build and every test) on two cores, as CI's smallest
# machine has, and the CPU and wall time of the whole run are printed.
#
#   bench/ci-time.sh            pinned to cores 0 and 1
#   QUENLARK_CI_CORES=2-3 bench/ci-time.sh
#   QUENLARK_CI_LOG=/tmp/ci.log bench/ci-time.sh   keeps the run's output
#
# ccache is turned off for the run: CI starts with an empty cache.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CORES="${QUENLARK_CI_CORES:-0,1}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quenlark-ci-time.XXXXXX")"
# CI checks out where every user can read; some tests run the build as
# another user.
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT INT TERM

git clone -q "$ROOT" "$WORK/clone"
cd "$WORK/clone"
echo "ci-time: $(git rev-parse --short HEAD) on cores $CORES ($(taskset -c "$CORES" nproc) jobs)" >&2
status=0
# Python measures the run: wall time, and the CPU time of every process it
# started (children's rusage once they are waited for). When ctest starts,
# the CPU the run's own processes have waited for so far is what setup,
# configure and the build took: the two phases are printed apart.
CCACHE_DISABLE=1 python3 - "$CORES" "$WORK/log" <<'PY' || status=$?
import os, resource, subprocess, sys, time
cores, log = sys.argv[1], sys.argv[2]
ticks = os.sysconf("SC_CLK_TCK")
start = time.monotonic()
build = None
with open(log, "wb") as out:
    run = subprocess.Popen(["taskset", "-c", cores, ".ci/run"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in run.stdout:
        out.write(line)
        if build is None and line.startswith(b"Test project "):
            try:
                # taskset execs .ci/run, which execs scripts/test: this pid is
                # the test script, and its reaped children are setup and build.
                fields = open(f"/proc/{run.pid}/stat").read().rsplit(")", 1)[1].split()
                build = ((int(fields[13]) + int(fields[14])) / ticks, time.monotonic() - start)
            except (OSError, IndexError, ValueError):
                build = (None, time.monotonic() - start)
    status = run.wait()
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = usage.ru_utime + usage.ru_stime
summary = "no test summary"
for line in open(log, encoding="utf-8", errors="replace"):
    if "% tests passed" in line:
        summary = line.strip()
print(f"ci-time: exit {status}; wall {wall / 60:.1f} min; CPU {cpu / 60:.1f} min "
      f"(user {usage.ru_utime:.0f} s, system {usage.ru_stime:.0f} s); {summary}")
if build is not None and build[0] is not None:
    print(f"ci-time: setup and build: CPU {build[0] / 60:.1f} min, wall {build[1] / 60:.1f} min; "
          f"tests: CPU {(cpu - build[0]) / 60:.1f} min, wall {(wall - build[1]) / 60:.1f} min")
sys.exit(status)
PY
if [ "$status" -ne 0 ]; then
  tail -40 "$WORK/log" >&2
fi
# QUENLARK_CI_LOG=FILE keeps the run's whole output.
if [ -n "${QUENLARK_CI_LOG:-}" ]; then
  cp "$WORK/log" "$QUENLARK_CI_LOG"
fi
exit "$status"
