# The embedded terminal against cat into /dev/null (the floor: no terminal
# at all) and script -q /dev/null (a pseudo-terminal with nothing drawn), on
# the same 50 MiB of mixed text in the same run.
python3 - "$BENCH_TMP/terminal.txt" <<'PY'
import sys
parts = ["plain line of text number %d with some words in it\n",
         "\033[1;31merror\033[0m: \033[32m%d\033[0m files \033[44mchanged\033[0m\n",
         "\u4e2d\u6587\u5b57\u7b26 wide %d \u00e9\u00e8 \u2713\n"]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    written, i = 0, 0
    while written < 50 * 1024 * 1024:
        line = parts[i % 3] % i
        f.write(line); written += len(line.encode("utf-8")); i += 1
PY
export QUENLARK_BENCH_TERMINAL_TEXT="$BENCH_TMP/terminal.txt"

echo "Terminal (50 MiB of mixed text through the pseudo-terminal into the screen model)"
report "cat through the terminal" "$(ours_ms TerminalBench TerminalThroughput)" \
  "$(peer_ms 3 cat "$QUENLARK_BENCH_TERMINAL_TEXT")" cat
report "cat through the terminal" "$(ours_ms TerminalBench TerminalThroughput)" \
  "$(peer_ms 3 script -q /dev/null -c "cat '$QUENLARK_BENCH_TERMINAL_TEXT'")" script
