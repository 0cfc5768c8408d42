#!/usr/bin/env python3
"""A fake container engine on a Unix socket for bench/compare-docker.sh,
answering the Engine API's documented shapes: 20 running containers, their
inspections, and one-shot stats that take 40 ms each (an engine samples
before it answers). Also writes the inspections as one JSON array, for the
decoding comparison.  Usage: docker_engine.py SOCKET ARRAY_FILE COUNT"""
import asyncio, json, os, sys

socket_path, array_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])

def inspect(i):
    name = "app-%d" % i
    return {
        "Id": "c%02d" % i + "0" * 60, "Name": "/" + name, "Image": "sha256:" + "ab" * 32,
        "RestartCount": i % 3,
        "State": {"Status": "running", "Running": True, "Restarting": False, "OOMKilled": False, "Dead": False,
                  "Pid": 1000 + i, "ExitCode": 0, "Error": "", "StartedAt": "2026-12-17T10:00:00.123456789Z",
                  "FinishedAt": "0001-01-01T00:00:00Z",
                  "Health": {"Status": "healthy", "FailingStreak": 0,
                             "Log": [{"Start": "2026-12-17T10:00:01Z", "End": "2026-12-17T10:00:02Z",
                                      "ExitCode": 0, "Output": "ok\n"}] * 5}},
        "Config": {"Hostname": name, "Image": "registry.example.com/shop/%s:1.%d" % (name, i), "Tty": False,
                   "Env": ["PATH=/usr/local/bin:/usr/bin", "MODE=production"],
                   "Labels": {"com.docker.compose.project": "shop", "com.docker.compose.service": name,
                              "org.opencontainers.image.version": "1.%d" % i}},
        "HostConfig": {"Memory": 536870912, "PortBindings": {"80/tcp": [{"HostIp": "", "HostPort": str(8000 + i)}]}},
        "NetworkSettings": {"Ports": {"80/tcp": [{"HostIp": "0.0.0.0", "HostPort": str(8000 + i)},
                                                 {"HostIp": "::", "HostPort": str(8000 + i)}]}},
    }

stats = json.dumps({
    "memory_stats": {"usage": 300000000, "limit": 8589934592, "stats": {"inactive_file": 20000000}},
    "cpu_stats": {"cpu_usage": {"total_usage": 2000000000}, "system_cpu_usage": 900000000000, "online_cpus": 4},
    "precpu_stats": {"cpu_usage": {"total_usage": 1000000000}, "system_cpu_usage": 890000000000},
}).encode()
containers = [inspect(i) for i in range(count)]
routes = {"/containers/json?all=1": json.dumps([{"Id": c["Id"], "Names": [c["Name"]]} for c in containers]).encode()}
for c in containers:
    routes["/containers/%s/json" % c["Id"]] = json.dumps(c).encode()
with open(array_path, "w") as f:
    json.dump([inspect(i) for i in range(2000)], f)

async def serve(reader, writer):
    head = await reader.readuntil(b"\r\n\r\n")
    path = head.split(b" ")[1].decode()
    status, body = 200, routes.get(path)
    if path.endswith("/stats?stream=false"):
        await asyncio.sleep(0.04)
        body = stats
    if body is None:
        status, body = 404, b'{"message":"page not found"}'
    writer.write(b"HTTP/1.1 %d OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (status, len(body)) + body)
    await writer.drain()
    writer.close()

async def main():
    if os.path.exists(socket_path):
        os.unlink(socket_path)
    server = await asyncio.start_unix_server(serve, socket_path, backlog=64)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()

asyncio.run(main())
