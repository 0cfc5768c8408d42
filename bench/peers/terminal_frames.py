#!/usr/bin/env python3
"""Runs the terminal item's frame benchmark and xterm on the same file, on the
X display in DISPLAY, and prints both: our frame times against a 60 Hz
budget, and for each terminal the wall time from start to exit, its CPU
(with cat's) and the X server's CPU over the same run, each the median of
RUNS runs. An empty file gives each one's start-up, taken off for xterm's net
time of the text alone; ours is timed inside, from starting cat to the frame
drawn after it ended.

    terminal_frames.py BENCH_EXE FILE EMPTY_FILE RUNS COLUMNS ROWS [XSERVER_PID]
"""
import os
import statistics
import subprocess
import sys
import time

bench, text, empty, runs, columns, rows = sys.argv[1:7]
runs = int(runs)
xserver = int(sys.argv[7]) if len(sys.argv) > 7 and sys.argv[7] else None
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")
BUDGET_MS = 1000.0 / 60


def server_ms():
    if xserver is None:
        return 0.0
    with open("/proc/%d/stat" % xserver) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * TICK_MS


def measured(command):
    """Wall ms, CPU ms of the process and its children, X server CPU ms, output."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", QT_LOGGING_RULES="*.info=false")
    x0 = server_ms()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = process.communicate()
    wall = (time.perf_counter() - start) * 1000
    # communicate() reaped it; its CPU and that of what it waited for (cat)
    # are in this process's children's usage.
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], process.returncode, err.decode(errors="replace").strip()))
    return wall, server_ms() - x0, out.decode()


def children_cpu_ms():
    usage = os.times()
    return (usage.children_user + usage.children_system) * 1000


def median_run(command):
    walls, cpus, servers, outputs = [], [], [], []
    for _ in range(runs):
        c0 = children_cpu_ms()
        wall, server, out = measured(command)
        walls.append(wall)
        cpus.append(children_cpu_ms() - c0)
        servers.append(server)
        outputs.append(dict(line.split("=", 1) for line in out.splitlines() if "=" in line))
    return statistics.median(walls), statistics.median(cpus), statistics.median(servers), outputs


def figure(outputs, key):
    return statistics.median(float(o[key]) for o in outputs)


ours = [bench, "%s", columns, rows]
# The item's font: the fixed system font (DejaVu Sans Mono here) at 12 px.
xterm = ["xterm", "-geometry", "%sx%s" % (columns, rows), "-u8", "-fa", "DejaVu Sans Mono:pixelsize=12",
         "-e", "cat", "%s"]


def on(command, path):
    return [path if part == "%s" else part for part in command]


results = {}
for name, command in (("ours", ours), ("xterm", xterm)):
    start_up = median_run(on(command, empty))
    full = median_run(on(command, text))
    results[name] = (start_up, full)

size_mib = os.path.getsize(text) / (1024 * 1024)
outputs = results["ours"][1][3]
first = outputs[0]
print("Terminal frames (%.0f MiB of mixed text, %s x %s cells, %d runs each, medians; "
      "%s render loop, %s, %s x %s px)" % (size_mib, columns, rows, runs, first["render_loop"],
                                           first["graphics_api"], first["width"], first["height"]))
print("%-34s median %6.2f ms   p95 %6.2f ms   max %7.2f ms   %5.0f frames   budget %.1f ms" % (
    "ours: between frames", figure(outputs, "interval_median_ms"), figure(outputs, "interval_p95_ms"),
    figure(outputs, "interval_max_ms"), figure(outputs, "frames"), BUDGET_MS))
print("%-34s median %6.2f ms   p95 %6.2f ms" % (
    "ours: frame work (sync+draw+swap)", figure(outputs, "work_median_ms"), figure(outputs, "work_p95_ms")))
print("%-34s median %6.2f ms   p95 %6.2f ms   %5.0f paints" % (
    "ours: the item's paint()", figure(outputs, "paint_median_ms"), figure(outputs, "paint_p95_ms"),
    figure(outputs, "paints")))
print("%-18s %10s %10s %10s %10s %10s" % ("start to exit", "wall ms", "start-up", "net ms", "CPU ms", "X srv CPU"))
for name, ((s_wall, s_cpu, s_server, _), (wall, cpu, server, _)) in results.items():
    print("%-18s %10.1f %10.1f %10.1f %10.1f %10.1f" % (name, wall, s_wall, wall - s_wall, cpu, server))
# Our own figure for the bytes alone: from starting cat to the frame drawn
# after it ended, timed inside; xterm's is its net time.
ours_text = figure(outputs, "cat_ms")
xterm_net = results["xterm"][1][0] - results["xterm"][0][0]
print("%-34s %9.1f ms   xterm net %9.1f ms   xterm/ours %.2fx" % (
    "ours: cat start to last frame", ours_text, xterm_net, xterm_net / ours_text))
ours_cpu = results["ours"][1][1] + results["ours"][1][2]
xterm_cpu = results["xterm"][1][1] + results["xterm"][1][2]
print("%-34s %9.1f ms   xterm     %9.1f ms   xterm/ours %.2fx" % (
    "CPU, X server's included", ours_cpu, xterm_cpu, xterm_cpu / ours_cpu))
