#!/usr/bin/env bash
# How long CI takes: a fresh clone of HEAD runs .ci/run (the README's test
# command: setup, a clean build and every test) on two cores, as CI's smallest
# machine has, and the CPU and wall time of the whole run are printed.
#
#   bench/ci-time.sh            pinned to cores 0 and 1
#   QUENLARK_CI_CORES=2-3 bench/ci-time.sh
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
# started (children's rusage once they are waited for).
CCACHE_DISABLE=1 python3 - "$CORES" "$WORK/log" <<'PY' || status=$?
import os, resource, subprocess, sys, time
cores, log = sys.argv[1], sys.argv[2]
start = time.monotonic()
with open(log, "wb") as out:
    status = subprocess.call(["taskset", "-c", cores, ".ci/run"], stdout=out, stderr=subprocess.STDOUT)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
summary = "no test summary"
for line in open(log, encoding="utf-8", errors="replace"):
    if "% tests passed" in line:
        summary = line.strip()
print(f"ci-time: exit {status}; wall {wall / 60:.1f} min; CPU {(usage.ru_utime + usage.ru_stime) / 60:.1f} min "
      f"(user {usage.ru_utime:.0f} s, system {usage.ru_stime:.0f} s); {summary}")
sys.exit(status)
PY
if [ "$status" -ne 0 ]; then
  tail -40 "$WORK/log" >&2
fi
exit "$status"
