# The terminal item drawn on an X display while 10 MiB of mixed text scroll
# through it (`cat` in its terminal, 100 × 30 cells), against xterm of the
# same size fed the same bytes: our frame times (the gaps between frames,
# each frame's work and the item's paint) against a 60 Hz budget, and for
# both the time from start to exit, their CPU and the X server's. xterm has
# no frame hook, so it is compared on time and CPU alone. Draws on $DISPLAY
# if set, else on a display of its own (Xvfb, openbox, xcompmgr), where the
# X server's CPU is counted too.
command -v xterm >/dev/null || { echo "compare-terminal-frames: no xterm; run scripts/setup" >&2; exit 1; }
python3 bench/peers/terminal_text.py 10 "$BENCH_TMP/terminal-frames.txt"
: >"$BENCH_TMP/terminal-empty.txt"
xserver=""
if [ -z "${DISPLAY:-}" ]; then
  export QUENLARK_TEST_WORK="$BENCH_TMP"
  # shellcheck source=/dev/null
  source scripts/lib/servers/display.sh
  trap stop_server_display EXIT
  xserver="${QUENLARK_DISPLAY_PIDS[0]}"
fi
python3 bench/peers/terminal_frames.py "$BENCH_BIN/TerminalFrameBench" "$BENCH_TMP/terminal-frames.txt" \
  "$BENCH_TMP/terminal-empty.txt" "${QUENLARK_BENCH_RUNS:-3}" 100 30 "$xserver"
