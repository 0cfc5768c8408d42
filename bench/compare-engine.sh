# The watch engine against its floors, on the same generated inputs in one run:
# row identities + new-row difference over 100,000 rows against a C program
# doing the same (bench/peers/row_keys.c: per-row SHA-256 of the same key
# bytes, the same sets), and a state.json parse and write of 50 monitors x
# 10,000 keys against jq -c -S on the same file.
command -v jq >/dev/null || { echo "compare-engine: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v sha256sum >/dev/null || { echo "compare-engine: sha256sum is missing" >&2; exit 1; }

rows="$BENCH_TMP/engine-rows.tsv"
keybytes="$BENCH_TMP/engine-key-bytes"
state="$BENCH_TMP/engine-state.json"
python3 - "$rows" "$keybytes" "$state" <<'PY'
import hashlib, json, random, sys
rows_path, keys_path, state_path = sys.argv[1:]
random.seed(11)
words = ["alpha", "beta", "gamma", "délai", "naïve", "漢字", "deploy", "build", "failed", "retry"]
with open(rows_path, "w", encoding="utf-8") as rows, open(keys_path, "wb") as keys:
    for i in range(100_000):
        cells = [str(100000 + i), " ".join(random.choice(words) for _ in range(5)),
                 "2026-03-%02d %02d:%02d:%02d" % (1 + i % 28, i % 24, i % 60, (i * 7) % 60)]
        rows.write("\t".join(cells) + "\n")
        # A row key's input: each cell as "S", its UTF-8 length, ":", its bytes, then 0x1F.
        for cell in cells:
            data = cell.encode()
            keys.write(b"S%d:" % len(data) + data + b"\x1f")
monitors = {}
for m in range(50):
    keys = [hashlib.sha256(b"%d/%d" % (m, k)).hexdigest() for k in range(10_000)]
    monitors["monitor-%02d.sql" % m] = {"checkedAt": 794000000.5 + m, "fingerprint": hashlib.sha256(b"%d" % m).hexdigest(),
                                        "keys": keys, "unacknowledged": m}
with open(state_path, "w") as f:
    json.dump(monitors, f, separators=(",", ":"), sort_keys=True)
PY
export QUENLARK_BENCH_ENGINE_ROWS="$rows" QUENLARK_BENCH_ENGINE_STATE="$state" QUENLARK_BENCH_ENGINE_TMP="$BENCH_TMP"

echo "Watch engine ($(du -h "$keybytes" | cut -f1) of key bytes, $(du -h "$state" | cut -f1) state)"
# Each side a whole process reading the rows file: both print the rows that
# entered.
whole_process "row identities + difference, 100,000 rows" 9 EngineBench RowIdentities entering C \
  "$BENCH_BIN/row_keys $rows" '^(\d+)$'
# sha256sum hashes the key bytes as one stream: less work (no per-row
# digests, no sets), shown for scale.
unpaired "the key bytes through sha256sum" \
  "$(ours_ms EngineBench RowIdentities)" "$(peer_ms 9 sha256sum "$keybytes")" sha256sum \
  "one digest of the whole stream, no per-row digests or sets"
jq_in_process "state.json parse + write, 50 x 10,000 keys" 5 EngineBench SaveState S . "$state"
