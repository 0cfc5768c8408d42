# The Docker connector against curl and jq on the same fake engine
# (bench/peers/docker_engine.py) in the same run: listing 20 containers with
# their inspections and stats, and decoding 2,000 inspect answers.
command -v jq >/dev/null || { echo "compare-docker: jq is missing (scripts/setup installs it)" >&2; exit 1; }
command -v curl >/dev/null || { echo "compare-docker: curl is missing" >&2; exit 1; }

export QUENLARK_BENCH_DOCKER_SOCKET="$BENCH_TMP/engine.sock"
export QUENLARK_BENCH_DOCKER_ARRAY="$BENCH_TMP/inspections.json"
python3 bench/peers/docker_engine.py "$QUENLARK_BENCH_DOCKER_SOCKET" "$QUENLARK_BENCH_DOCKER_ARRAY" 20 >"$BENCH_TMP/engine.out" &
engine_pid=$!
trap 'kill $engine_pid 2>/dev/null' RETURN EXIT
for _ in $(seq 100); do grep -q ready "$BENCH_TMP/engine.out" 2>/dev/null && break; sleep 0.1; done

cat >"$BENCH_TMP/curl-loop.sh" <<'SH'
s="$QUENLARK_BENCH_DOCKER_SOCKET"
ids=$(curl -sf --unix-socket "$s" "http://localhost/containers/json?all=1" | jq -r '.[].Id')
for id in $ids; do curl -sf --unix-socket "$s" "http://localhost/containers/$id/json" >/dev/null; done
n=0
for id in $ids; do curl -sf --unix-socket "$s" "http://localhost/containers/$id/stats?stream=false" >/dev/null && n=$((n+1)); done
[ "$n" -eq 20 ] && echo "containers: $n"
SH

echo "Docker (a fake engine on a Unix socket; stats answers take 40 ms each)"
# Each side a whole process (curl a process a request, under one bash): both
# count the containers whose stats they read.
whole_process "20 containers: list, inspect, stats" 5 DockerBench DockerListing containers \
  curl "bash $BENCH_TMP/curl-loop.sh" 'containers: (\d+)'
jq_in_process "decode 2,000 inspect answers" 5 DockerBench DockerInspect "" \
  '.[] | {Id, Name, image: .Config.Image, project: .Config.Labels["com.docker.compose.project"], status: .State.Status, exit: .State.ExitCode, health: .State.Health.Status, output: .State.Health.Log[-1].Output, restarts: .RestartCount, memory: .HostConfig.Memory, ports: .HostConfig.PortBindings, given: .NetworkSettings.Ports}' "$QUENLARK_BENCH_DOCKER_ARRAY"
