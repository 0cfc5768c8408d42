#!/usr/bin/python3
"""An oracle for the dashboard's figures, written apart from the C++ code and
with other algorithms: it reads the same files itself, takes percentiles by
integer ranks, draws the backlog by counting the open alerts at every moment
where any alert's state changes, finds windows, hours and weekdays through
zoneinfo, and diffs its record with what dashboard_record prints.

    dashboard_oracle.py --record PATH --fixtures DIR --generator SCRIPT

Each folder under DIR is a fixture; the generator adds a 500-alert one.
Exits 1 with the differences when any case disagrees.
"""
import argparse
import bisect
import datetime as dt
import functools
import json
import os
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

UTC = dt.timezone.utc
ORDER = ("snowflake github jira vercel docker linear sentry pagerduty gmail confluence calendar databricks "
         "stripe asana clickup gitlab todoist cloudflare render dbtcloud posthog supabase notion datadog "
         "newrelic shortcut airtable langfuse http rss statuspage dockbadges reminders applemail postgres "
         "mysql shell localdev clickhouse").split()
CATEGORIES = ["auth", "permission", "not-found", "rate-limited", "timeout", "network", "query",
              "configuration", "server", "other"]
OUTCOMES = ["quiet", "fired", "baseline", "truncated", "failed", "throttled", "transient"]
ERRORS = {"failed", "throttled", "transient"}
BINS = [(300, "< 5m"), (1800, "5\u201330m"), (7200, "30m\u20132h"), (28800, "2\u20138h"),
        (86400, "8\u201324h"), (259200, "1\u20133d")]
SHORT = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]


def when(text):
    return dt.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=UTC)


def iso(t):
    return None if t is None else t.astimezone(UTC).strftime("%Y-%m-%dT%H:%M:%SZ")


# ---- Reading the files ----------------------------------------------------

@functools.lru_cache(maxsize=None)
def read_checks(folder):
    out = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".jsonl"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            for raw in f.read().split(b"\n"):
                try:
                    line = json.loads(raw)
                except ValueError:
                    continue
                if not isinstance(line, dict) or line.get("v") != 1 or line.get("outcome") not in OUTCOMES:
                    continue
                error = line.get("error")
                out.append({"watch": line["watch"], "provider": line["provider"], "connector": line.get("connector"),
                            "start": when(line["start"]), "outcome": line["outcome"],
                            "error": None if error is None else (error if error in CATEGORIES else "other")})
    return out


@functools.lru_cache(maxsize=None)
def read_alerts(path):
    out = []
    for a in json.load(open(path)):
        history = []
        for entry in a["activity"]:
            if "status" in entry["kind"]:
                history.append((when(entry["date"]), entry["kind"]["status"]["_0"]))
        out.append({"watch": a["watchID"], "name": a["watchName"], "detected": when(a["detectedAt"]),
                    "history": history, "stored": a["status"]})
    return out


# ---- History rules ----------------------------------------------------------

def status_at(a, t):
    if a["detected"] > t:
        return None
    counted = [s for d, s in a["history"] if d <= t]
    return counted[-1] if counted else "new"


def is_open(a, t):
    return status_at(a, t) in ("new", "acknowledged")


def first_response(a, t):
    for d, s in a["history"]:
        if d <= t and s in ("acknowledged", "resolved"):
            return d
    return None


def resolution(a, t):
    if status_at(a, t) != "resolved":
        return None
    dates = [d for d, s in a["history"] if d <= t and s == "resolved"]
    return dates[-1] if dates else None


# ---- Statistics -----------------------------------------------------------

def median(values):
    if not values:
        return None
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def percentile(p, values):
    if not values:
        return None
    v = sorted(values)
    rank = min(max(-(-p * len(v) // 100), 1), len(v))
    return v[rank - 1]


def ms(seconds):
    return None if seconds is None else float(round(seconds * 1000))


def share(x):
    return None if x is None else round(x * 1e9) / 1e9


# ---- Windows ----------------------------------------------------------------

def windows(period, now, zone):
    z = ZoneInfo(zone)
    n = {"24h": 24, "7d": 7, "30d": 30}[period]
    loc = now.astimezone(z)
    if period == "24h":
        unit = now - dt.timedelta(minutes=loc.minute, seconds=loc.second)
        step = lambda t, k: t + dt.timedelta(hours=k)
    else:
        unit = dt.datetime(loc.year, loc.month, loc.day, tzinfo=z).astimezone(UTC)

        def step(t, k):
            l = t.astimezone(z)
            moved = dt.datetime.combine(l.date() + dt.timedelta(days=k), l.time(), tzinfo=z)
            return moved.astimezone(UTC)
    cur_start = step(unit, 1 - n)
    prev_start = step(cur_start, -n)
    prev_end = max(step(now, -n), prev_start)
    buckets = []
    for i in range(n):
        s = step(cur_start, i)
        e = max(min(step(cur_start, i + 1), now), s)
        buckets.append((s, e))
    return (cur_start, now), (prev_start, prev_end), buckets


def inside(t, w):
    return w[0] <= t < w[1]


# ---- The record -------------------------------------------------------------

def name_key(m):
    return (m["name"].lower(), m["id"])


def compute(home, period, now, zone, first, provider=None, connector=None):
    meta = json.load(open(os.path.join(home, "monitors.json")))
    defaults = meta.get("defaults", {})

    def conn(name, prov):
        return name if name is not None else defaults.get(prov, "Default")

    current, previous, buckets = windows(period, now, zone)
    alerts = read_alerts(os.path.join(home, "alerts.json"))
    all_checks = read_checks(os.path.join(home, "checks"))
    checks = [c for c in all_checks if c["start"] >= previous[0]]
    log_start = min((c["start"] for c in all_checks), default=None)
    mark = None
    mark_path = os.path.join(home, "alerts.json.trimmed")
    if os.path.exists(mark_path):
        mark = when(json.load(open(mark_path))["trimmedThrough"])

    catalog = {}
    for m in meta["monitors"]:
        if m["id"] not in catalog:
            catalog[m["id"]] = {"id": m["id"], "name": m["name"], "provider": m["provider"],
                                "connector": conn(m.get("connection"), m["provider"]), "exists": True}
    configured = set(catalog)
    named = {}
    for a in sorted(alerts, key=lambda a: a["detected"], reverse=True):
        named.setdefault(a["watch"], a["name"])
    for c in sorted(checks, key=lambda c: c["start"]):
        if c["watch"] in configured:
            continue
        base = c["watch"].rsplit("/", 1)
        last = base[-1]
        stem = c["watch"][: len(c["watch"]) - len(last) + last.rfind(".")] if "." in last else c["watch"]
        catalog[c["watch"]] = {"id": c["watch"], "name": named.get(c["watch"], stem), "provider": c["provider"],
                               "connector": conn(c["connector"], c["provider"]), "exists": False}
    for watch, name in named.items():
        catalog.setdefault(watch, {"id": watch, "name": name, "provider": "other", "connector": "", "exists": False})

    def included(m):
        if provider is not None and m["provider"] != provider:
            return False
        return connector is None or m["connector"] == connector

    scope = {k for k, m in catalog.items() if included(m)}
    scoped = [a for a in alerts if a["watch"] in scope]
    cur = [a for a in scoped if inside(a["detected"], current)]
    prev = [a for a in scoped if inside(a["detected"], previous)]
    scoped_checks = [c for c in checks if c["watch"] in scope]
    cur_checks = [c for c in scoped_checks if inside(c["start"], current)]
    prev_checks = [c for c in scoped_checks if inside(c["start"], previous)]

    def durations(group, at):
        ack, res, handled = [], [], 0
        for a in group:
            r = first_response(a, at)
            if r is not None:
                handled += 1
                if r >= a["detected"]:
                    ack.append((r - a["detected"]).total_seconds())
            r = resolution(a, at)
            if r is not None and r >= a["detected"]:
                res.append((r - a["detected"]).total_seconds())
        return ack, res, handled

    ack, res, handled = durations(cur, now)
    p_ack, p_res, p_handled = durations(prev, previous[1])

    def summary(values, before):
        return {"median": ms(median(values)), "p90": ms(percentile(90, values)), "count": len(values),
                "alerts": len(cur), "previousMedian": ms(median(before)), "previousCount": len(before)}

    def rank(p):
        if p == "other":
            return (len(ORDER) + 1, p)
        return (ORDER.index(p), "") if p in ORDER else (len(ORDER), p)

    out = {"period": period}
    out["windows"] = {"current": [iso(current[0]), iso(current[1])], "previous": [iso(previous[0]), iso(previous[1])],
                      "buckets": [[iso(s), iso(e)] for s, e in buckets]}
    out["providers"] = sorted({catalog[a["watch"]]["provider"] for a in cur}, key=rank)
    out["raised"] = [len(cur), len(prev)]
    out["firingMonitors"] = len({a["watch"] for a in cur})
    open_now = [a for a in scoped if is_open(a, now)]
    out["open"] = {"new": sum(1 for a in open_now if status_at(a, now) == "new"),
                   "acknowledged": sum(1 for a in open_now if status_at(a, now) == "acknowledged"),
                   "periodAgo": sum(1 for a in scoped if is_open(a, previous[1])),
                   "oldest": iso(min((a["detected"] for a in open_now), default=None))}
    out["acknowledge"] = summary(ack, p_ack)
    out["resolve"] = summary(res, p_res)

    errors = [c for c in cur_checks if c["outcome"] in ERRORS]
    counts = {}
    for c in errors:
        counts[c["error"] or "other"] = counts.get(c["error"] or "other", 0) + 1
    mix = sorted(counts.items(), key=lambda kv: (-kv[1], CATEGORIES.index(kv[0])))
    per_bucket = [[0, 0] for _ in buckets]
    starts = [s for s, _ in buckets]
    for c in cur_checks:
        i = bisect.bisect_right(starts, c["start"]) - 1
        if i >= 0 and c["start"] < buckets[i][1]:
            per_bucket[i][0] += 1
            per_bucket[i][1] += c["outcome"] not in ERRORS
    rates = [share(ok / n) if n else None for n, ok in per_bucket]
    out["checks"] = {"total": len(cur_checks), "errors": len(errors), "previousTotal": len(prev_checks),
                     "previousErrors": sum(1 for c in prev_checks if c["outcome"] in ERRORS),
                     "mix": [[k, v] for k, v in mix], "rateByBucket": rates}
    out["actionability"] = [handled, len(cur), p_handled, len(prev)]

    timeline = []
    for s, e in buckets:
        tally = {}
        for a in cur:
            if s <= a["detected"] < e:
                p = catalog[a["watch"]]["provider"]
                tally[p] = tally.get(p, 0) + 1
        timeline.append({"start": iso(s), "counts": tally})
    out["timeline"] = timeline

    # The backlog: at every moment where some alert's open state changes,
    # count the open alerts from scratch.
    sec = dt.timedelta(seconds=1)
    moments = set()
    for a in scoped:
        for t in [a["detected"]] + [d for d, _ in a["history"]]:
            if current[0] < t <= current[1] and is_open(a, t) != is_open(a, t - sec):
                moments.add(t)
    count = lambda t: sum(1 for a in scoped if is_open(a, t))
    backlog = [[iso(current[0]), count(current[0])]]
    for t in sorted(moments):
        backlog.append([iso(t), count(t)])
    if backlog[-1][0] != iso(current[1]):
        backlog.append([iso(current[1]), count(current[1])])
    out["backlog"] = backlog

    def bin_of(d):
        for i, (upper, _) in enumerate(BINS):
            if d < upper:
                return i
        return 6
    labels = [label for _, label in BINS] + ["3d +"]
    out["responseTimes"] = [[labels[i], sum(1 for d in ack if bin_of(d) == i), sum(1 for d in res if bin_of(d) == i)]
                            for i in range(7)]

    noisy = []
    for watch in {a["watch"] for a in cur}:
        if watch not in catalog:
            continue
        group = [a for a in cur if a["watch"] == watch]
        # Only resolutions dated at or after their detection: the median and
        # its count are of the same alerts.
        resolved = [(resolution(a, now) - a["detected"]).total_seconds() for a in group if resolution(a, now)]
        resolved = [d for d in resolved if d >= 0]
        noisy.append({"m": catalog[watch], "alerts": len(group), "share": share(len(group) / len(cur)),
                      "medianResolve": ms(median(resolved)), "resolved": len(resolved)})
    noisy.sort(key=lambda n: (-n["alerts"],) + name_key(n["m"]))
    out["noisiest"] = [{"id": n["m"]["id"], "alerts": n["alerts"], "share": n["share"],
                        "medianResolve": n["medianResolve"], "resolved": n["resolved"]} for n in noisy[:6]]

    by_watch = {}
    for c in scoped_checks:
        by_watch.setdefault(c["watch"], []).append(c)
    health = []
    for m in catalog.values():
        if not included(m):
            continue
        mine = sorted([c for c in by_watch.get(m["id"], []) if c["start"] < current[1]], key=lambda c: c["start"])
        win = [c for c in mine if c["start"] >= current[0]]
        if not m["exists"] and not win:
            continue
        errs = sum(1 for c in win if c["outcome"] in ERRORS)
        failed = [c for c in mine if c["outcome"] in ERRORS]
        ratio = (len(win) - errs) / len(win) if win else 2
        if not win:
            state = "idle"
        elif win[-1]["outcome"] in ERRORS:
            state = "failing"
        elif ratio < 0.95:
            state = "degraded"
        else:
            state = "healthy"
        health.append(({"failing": 0, "degraded": 1, "healthy": 2, "idle": 3}[state], ratio, -errs) + name_key(m) + (
            {"id": m["id"], "checks": len(win), "errors": errs, "lastCheck": iso(mine[-1]["start"]) if mine else None,
             "lastError": [failed[-1]["error"] or "other", iso(failed[-1]["start"])] if failed else None,
             "state": state},))
    health.sort(key=lambda row: row[:5])
    out["health"] = [row[5] for row in health]

    z = ZoneInfo(zone)
    cells = [[0] * 24 for _ in range(7)]
    for a in cur:
        l = a["detected"].astimezone(z)
        sunday_first = (l.weekday() + 1) % 7
        cells[(sunday_first - (first - 1)) % 7][l.hour] += 1
    out["heatmap"] = {"weekdays": [SHORT[(first - 1 + i) % 7] for i in range(7)], "counts": cells}

    cutoff = mark
    if cutoff is None and len(alerts) >= 500:
        for status in ("resolved", "acknowledged", "new"):
            dates = [a["detected"] for a in alerts if a["stored"] == status]
            if dates:
                cutoff = min(dates)
                break
    out["alertsCompleteSince"] = iso(cutoff) if cutoff is not None and cutoff > previous[0] else None
    out["checksLoggedSince"] = iso(log_start) if log_start is not None and log_start > previous[0] else None
    out["monitors"] = [[m["id"], m["name"], m["provider"], m["connector"], m["exists"]]
                       for m in sorted(catalog.values(), key=name_key)]
    return out


def diff(expected, actual, path=""):
    if isinstance(expected, dict) and isinstance(actual, dict):
        for k in sorted(set(expected) | set(actual)):
            yield from diff(expected.get(k), actual.get(k), path + "." + k)
    elif isinstance(expected, list) and isinstance(actual, list):
        if len(expected) != len(actual):
            yield "%s: %d items, computed %d" % (path, len(expected), len(actual))
        for i, (e, a) in enumerate(zip(expected, actual)):
            yield from diff(e, a, "%s[%d]" % (path, i))
    elif isinstance(expected, float) or isinstance(actual, float):
        if expected is None or actual is None or abs(expected - actual) > 1e-6:
            yield "%s: oracle %r, computed %r" % (path, expected, actual)
    elif expected != actual:
        yield "%s: oracle %r, computed %r" % (path, expected, actual)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--generator", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        generated = os.path.join(tmp, "generated")
        subprocess.run([sys.executable, args.generator, generated, "--now", "2026-12-16T08:30:00Z", "--every", "90"],
                       check=True)
        homes = [(generated, "2026-12-16T08:30:00Z")]
        for name in sorted(os.listdir(args.fixtures)):
            folder = os.path.join(args.fixtures, name)
            if os.path.isdir(folder):
                homes.append((folder, open(os.path.join(folder, "now.txt")).read().strip()))
        failures = 0
        cases = 0
        for home, now in homes:
            for zone in ("Europe/Berlin", "Asia/Kolkata"):
                for first in (1, 2):
                    for period in ("24h", "7d", "30d"):
                        for filt in ([], ["postgres"], ["-", "Production"]):
                            cases += 1
                            got = json.loads(subprocess.run(
                                [args.record, home, period, now, zone, str(first)] + filt,
                                check=True, capture_output=True).stdout)
                            provider = None if not filt or filt[0] == "-" else filt[0]
                            connector = filt[1] if len(filt) > 1 else None
                            want = compute(home, period, when(now), zone, first, provider, connector)
                            problems = list(diff(want, got))
                            if problems:
                                failures += 1
                                print("%s %s %s first=%d %s:" % (os.path.basename(home), period, zone, first, filt))
                                for p in problems[:20]:
                                    print("   ", p)
        print("%d of %d cases agree" % (cases - failures, cases))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
