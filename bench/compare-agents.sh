# The agents' readers against jq and ps, on the same generated files in the
# same run.
command -v jq >/dev/null || { echo "compare-agents: jq is missing (scripts/setup installs it)" >&2; exit 1; }

python3 - "$BENCH_TMP" <<'PY'
import json, os, sys
root = sys.argv[1]
# Written compact, as the agents write their logs: the readers look for
# "type":"assistant" without blanks and would skip every spaced-out line.
def dumps(value):
    return json.dumps(value, separators=(",", ":"))
def assistant(i):
    return dumps({"type": "assistant", "sessionId": "s", "timestamp": "2025-03-01T09:30:00Z",
                       "message": {"id": "m%d" % i, "usage": {"input_tokens": 10, "output_tokens": 5},
                                   "content": [{"type": "text", "text": "reply number %d " % i + "x" * 200}]}}) + "\n"
def user(i):
    return dumps({"type": "user", "message": {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "t%d" % i}]}}) + "\n"
def write_log(path, size):
    with open(path, "w") as f:
        written, i = 0, 0
        while written < size:
            line = assistant(i) if i % 2 else user(i)
            f.write(line); written += len(line); i += 1
write_log(os.path.join(root, "large.jsonl"), 100 * 1024 * 1024)
project = os.path.join(root, "claude", "projects", "p")
os.makedirs(project)
write_log(os.path.join(project, "log0.jsonl"), 5 * 1024 * 1024)
for n in range(1, 200):
    os.link(os.path.join(project, "log0.jsonl"), os.path.join(project, "log%d.jsonl" % n))
session = os.path.join(root, "vibe", "logs", "session", "unified", "u1")
os.makedirs(os.path.join(session, "generations", "g1"))
os.makedirs(os.path.join(session, "journal"))
open(os.path.join(session, "meta.json"), "w").write("{}")
open(os.path.join(session, "CURRENT"), "w").write('{"generation":"g1"}')
open(os.path.join(session, "generations", "g1", "manifest.json"), "w").write(
    '{"recovery_journal_segment":{"path":"journal/0.jsonl"}}')
with open(os.path.join(session, "journal", "0.jsonl"), "w") as f:
    for i in range(20000):
        entry = {"id": "e%d" % (i % 5000), "type": "message", "role": "assistant" if i % 2 else "user",
                 "content": [{"type": "text", "text": "words %d" % i}]}
        f.write(dumps({"type": "projection_delta", "payload": {"delta": [{"entry": entry}]}}) + "\n")
PY
export QUENLARK_BENCH_AGENT_LOG="$BENCH_TMP/large.jsonl" QUENLARK_BENCH_AGENT_FOLDER="$BENCH_TMP/claude"
export QUENLARK_BENCH_VIBE_META="$BENCH_TMP/vibe/logs/session/unified/u1/meta.json"

echo "Agents (a 100 MiB log, 200 logs of 5 MiB, a journal of 20,000 lines)"
# Each side a whole process reading the last 256 KiB of the log. The reader
# reads the line the window's start cuts whole, so the peer starts where that
# line does, and keeps the replies, as the conversation does.
window_start="$(python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
print(data.rfind(b"\n", 0, len(data) - 262144) + 2)' "$QUENLARK_BENCH_AGENT_LOG")"
whole_process "first windowed read of a 100 MiB log" 9 AgentsBench TranscriptFirstWindow entries "tail | jq" \
  "$(printf '%q ' sh -c "tail -c +$window_start '$QUENLARK_BENCH_AGENT_LOG' | jq -c 'select(.type == \"assistant\")'")" \
  'lines:"type":"assistant"'
echo "  following 1,000 appended lines: $(ours_ms AgentsBench TranscriptFollow) ms"
echo "  index over 200 logs: first refresh $(ours_ms AgentsBench IndexFirstRefresh) ms, second $(ours_ms AgentsBench IndexSecondRefresh) ms"
unpaired "/proc scan for agent processes" "$(ours_ms AgentsBench ProcessScan)" "$(peer_ms 5 ps -eo pid,ppid,tty,args)" ps \
  "ours in process, ps a whole process"
# Each side a whole process: the journal's deltas folded into one entry per
# id, as the session's conversation keeps them; both count the entries.
whole_process "unified session, 20,000 journal lines" 9 AgentsBench VibeJournal entries jq \
  "$(printf '%q ' jq -n -c 'reduce (inputs | .payload.delta[].entry) as $e ({}; .[$e.id] = $e) | .[]' \
       "$BENCH_TMP/vibe/logs/session/unified/u1/journal/0.jsonl")" 'lines:^\{'
