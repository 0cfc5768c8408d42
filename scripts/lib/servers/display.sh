# Sourced by scripts/test (through test-servers.sh): a private X display for
# the view tests, with a window manager (openbox) and a compositor (xcompmgr),
# as a user's desktop has them. Exports DISPLAY and QUENLARK_TEST_DISPLAY.
# Each process is stopped by its own id.
QUENLARK_DISPLAY_PIDS=()

start_display() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      break
    fi
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$QUENLARK_TEST_WORK/xvfb.log" 2>&1 &
  QUENLARK_DISPLAY_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      break
    fi
    sleep 0.05
  done
  if ! DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    echo "test: the X display :$n did not start (see $QUENLARK_TEST_WORK/xvfb.log)" >&2
    return 1
  fi
  export DISPLAY=":$n"
  openbox --sm-disable >"$QUENLARK_TEST_WORK/openbox.log" 2>&1 &
  QUENLARK_DISPLAY_PIDS+=($!)
  xcompmgr >"$QUENLARK_TEST_WORK/xcompmgr.log" 2>&1 &
  QUENLARK_DISPLAY_PIDS+=($!)
  # The window manager is ready once it owns the screen's manager selection.
  for i in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      break
    fi
    sleep 0.05
  done
  export QUENLARK_TEST_DISPLAY="$DISPLAY"
}

stop_server_display() {
  local pid
  for pid in "${QUENLARK_DISPLAY_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${QUENLARK_DISPLAY_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

start_display
