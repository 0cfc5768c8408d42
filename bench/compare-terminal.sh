# The embedded terminal against cat into /dev/null (the floor: no terminal
# at all) and script -q /dev/null (a pseudo-terminal with nothing drawn), on
# the same 50 MiB of mixed text in the same run.
python3 bench/peers/terminal_text.py 50 "$BENCH_TMP/terminal.txt"
export QUENLARK_BENCH_TERMINAL_TEXT="$BENCH_TMP/terminal.txt"

echo "Terminal (50 MiB of mixed text through the pseudo-terminal into the screen model)"
unpaired "cat through the terminal" "$(ours_ms TerminalBench TerminalThroughput)" \
  "$(peer_ms 3 cat "$QUENLARK_BENCH_TERMINAL_TEXT")" cat \
  "ours in process, cat a whole process"
unpaired "cat through the terminal" "$(ours_ms TerminalBench TerminalThroughput)" \
  "$(peer_ms 3 script -q /dev/null -c "cat '$QUENLARK_BENCH_TERMINAL_TEXT'")" script \
  "ours in process, script a whole process"

# The screen model itself against libvterm alone, in the same process on the
# same bytes, both keeping 5,000 lines of scrollback.
echo "Terminal screen model (the same 50 MiB fed in process, 16 KiB at a time)"
report "screen model against plain libvterm" "$(ours_ms TerminalBench TerminalFeed)" \
  "$(ours_ms TerminalBench PlainLibvterm)" libvterm
