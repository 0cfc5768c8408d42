# The Confluence version diff against git's word diff on the same 10,000-block
# page (one block in ten rewritten), and the same page wholly rewritten, which
# ours gives up on at its edit cap. Peak memory of both sides is printed too.
command -v git >/dev/null || { echo "compare-confluence: git is missing" >&2; exit 1; }

python3 - "$BENCH_TMP" <<'PY'
import os, random, sys
d = sys.argv[1]
random.seed(7)
words = "the plan ships a release when every check passes and the team agrees on scope".split()
def block(i, salt=""):
    return " ".join(random.choice(words) for _ in range(12)) + " %s%d" % (salt, i)
old = [block(i) for i in range(10000)]
new = [b if i % 10 else block(i, "changed ") for i, b in enumerate(old)]
rewritten = [block(i, "other ") for i in range(10000)]
for name, blocks in (("old", old), ("new", new), ("rewritten", rewritten)):
    open(os.path.join(d, name + ".html"), "w").write("".join("<p>%s</p>" % b for b in blocks))
    open(os.path.join(d, name + ".txt"), "w").write("\n".join(blocks) + "\n")
PY
export QUENLARK_BENCH_CONFLUENCE_OLD="$BENCH_TMP/old.html"
export QUENLARK_BENCH_CONFLUENCE_NEW="$BENCH_TMP/new.html"
export QUENLARK_BENCH_CONFLUENCE_REWRITTEN="$BENCH_TMP/rewritten.html"
cat >"$BENCH_TMP/git-diff.sh" <<'SH'
git diff --no-index --word-diff "$1" "$2" >/dev/null
[ $? -le 1 ]
SH

echo "Confluence version diff (10,000 blocks)"
report "10 % of the blocks rewritten" "$(ours_ms ConfluenceBench ConfluenceDiffTenPercent)" \
  "$(peer_ms 5 bash "$BENCH_TMP/git-diff.sh" "$BENCH_TMP/old.txt" "$BENCH_TMP/new.txt")" git
report "every block rewritten (ours stops at its cap)" "$(ours_ms ConfluenceBench ConfluenceDiffRewritten)" \
  "$(peer_ms 3 bash "$BENCH_TMP/git-diff.sh" "$BENCH_TMP/old.txt" "$BENCH_TMP/rewritten.txt")" git
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory, 10 %: ours $(peak "$BENCH_BIN/ConfluenceBench" --benchmark_filter=ConfluenceDiffTenPercent --benchmark_min_time=0) KiB," \
     "git $(peak bash "$BENCH_TMP/git-diff.sh" "$BENCH_TMP/old.txt" "$BENCH_TMP/new.txt") KiB"
