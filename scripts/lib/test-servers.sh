# Sourced by scripts/test. Each server the tests need is started here on
# loopback under $QUENLARK_TEST_WORK, and its address is exported in
# QUENLARK_TEST_* variables. stop_test_servers stops what was started.
QUENLARK_TEST_PIDS=()

start_test_servers() {
  local d
  for d in "$ROOT"/scripts/lib/servers/*.sh; do
    [ -e "$d" ] || continue
    # shellcheck source=/dev/null
    source "$d"
  done
}

stop_test_servers() {
  local fn
  for fn in $(declare -F | awk '{print $3}' | grep '^stop_server_' || true); do
    "$fn" || true
  done
  local pid
  for pid in "${QUENLARK_TEST_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
