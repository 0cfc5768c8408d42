#!/usr/bin/python3
"""Writes a dashboard home: alerts.json in the alert store's own format (with
its mark of trimmed alerts), checks/<day>.jsonl in the check log's format and
monitors.json, all relative to a given moment and the same for a given seed.

    make_dashboard_fixture.py HOME [--now 2026-12-16T09:00:00Z] [--seed 7]
                              [--alerts 500] [--monitors 40] [--days 35]
                              [--every 30] [--no-mark]

Besides ordinary traffic it holds what damaged or unusual files look like:
a resolution dated before its detection, history entries stored out of date
order, reopened alerts, a monitor known only from alerts, a removed monitor
still in the check log, a day file whose last line was cut off, a line of an
unknown version, an unknown error category and an unknown outcome.
"""
import argparse
import datetime as dt
import json
import os
import random
import uuid

PROVIDERS = ["postgres", "github", "mysql", "shell", "sentry", "snowflake", "localdev"]
NAMES = ["Failed payments", "Checkout errors", "Stale deploys", "Slow queries", "Open incidents",
         "New signups", "Refund spikes", "Disk usage", "Queue depth", "Login failures",
         "beta cohort churn", "API latency", "Cron misses", "Security advisories", "Release notes",
         "Unassigned issues", "Dead letters", "Webhook errors", "Trial expiries", "Build breaks"]
CATEGORIES = ["auth", "permission", "not-found", "rate-limited", "timeout", "network", "query",
              "configuration", "server", "other"]


def iso(t):
    return t.astimezone(dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_now(text):
    return dt.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=dt.timezone.utc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("--now")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--alerts", type=int, default=500)
    parser.add_argument("--monitors", type=int, default=40)
    parser.add_argument("--days", type=int, default=35)
    parser.add_argument("--every", type=int, default=30, help="minutes between checks")
    parser.add_argument("--no-mark", action="store_true", help="a store from before it kept its mark")
    args = parser.parse_args()
    now = parse_now(args.now) if args.now else dt.datetime.now(dt.timezone.utc).replace(microsecond=0)
    rng = random.Random(args.seed)
    home = args.home
    os.makedirs(os.path.join(home, "checks"), exist_ok=True)

    monitors = []
    for i in range(args.monitors):
        provider = PROVIDERS[i % len(PROVIDERS)]
        name = NAMES[i % len(NAMES)] + ("" if i < len(NAMES) else " (%d)" % (i // len(NAMES) + 1))
        connection = None if i % 3 else ("Production" if i % 2 else "Staging")
        monitors.append({"id": "m%02d.sql" % i, "name": name, "provider": provider, "connection": connection})
    with open(os.path.join(home, "monitors.json"), "w") as f:
        json.dump({"monitors": monitors, "defaults": {"postgres": "shop", "github": "work"}}, f, indent=1)

    # Alerts: the noisy few raise most; detection times weighted to office hours.
    weights = [1.0 / (1 + i) ** 1.1 for i in range(args.monitors)]
    alerts = []
    span = args.days * 86400
    for n in range(args.alerts):
        m = rng.choices(range(args.monitors), weights)[0]
        age = int(rng.random() ** 1.3 * span)
        detected = now - dt.timedelta(seconds=age)
        if rng.random() < 0.6:
            detected = detected.replace(hour=rng.choice([8, 9, 10, 11, 13, 14, 15, 16, 22]))
            if detected >= now:
                detected -= dt.timedelta(days=1)
        activity = [{"date": iso(detected), "kind": {"detected": {}}}]
        status = "new"
        t = detected
        roll = rng.random()
        if roll < 0.7:
            t += dt.timedelta(seconds=int(rng.expovariate(1 / 2400)))
            if t < now:
                activity.append({"date": iso(t), "kind": {"status": {"_0": "acknowledged"}}})
                status = "acknowledged"
                if rng.random() < 0.75:
                    t += dt.timedelta(seconds=int(rng.expovariate(1 / 20000)))
                    if t < now:
                        activity.append({"date": iso(t), "kind": {"status": {"_0": "resolved"}}})
                        status = "resolved"
                        if rng.random() < 0.08:
                            t += dt.timedelta(seconds=600)
                            if t < now:
                                activity.append({"date": iso(t), "kind": {"status": {"_0": "new"}}})
                                status = "new"
        elif roll < 0.85:
            t += dt.timedelta(seconds=int(rng.expovariate(1 / 9000)))
            if t < now:
                activity.append({"date": iso(t), "kind": {"status": {"_0": "resolved"}}})
                status = "resolved"
        if rng.random() < 0.1:
            activity.insert(1, {"date": iso(detected + dt.timedelta(seconds=30)), "kind": {"note": {"_0": "Looking."}}})
        alerts.append({"m": m, "detected": detected, "activity": activity, "status": status})

    # Unusual histories.
    def odd(m, detected, entries):
        activity = [{"date": iso(detected), "kind": {"detected": {}}}]
        status = "new"
        for what, when in entries:
            activity.append({"date": iso(when), "kind": {"status": {"_0": what}}})
            status = what
        alerts.append({"m": m, "detected": detected, "activity": activity, "status": status})

    base = now - dt.timedelta(days=2, hours=3)
    odd(1, base, [("resolved", base - dt.timedelta(minutes=10))])  # resolved before detected
    odd(2, base, [("resolved", base + dt.timedelta(hours=2)), ("acknowledged", base + dt.timedelta(hours=1))])
    odd(3, base - dt.timedelta(days=40), [])  # open since before every window
    odd(None, now - dt.timedelta(hours=5), [("acknowledged", now - dt.timedelta(hours=4))])  # alert-only monitor
    alerts = alerts[-args.alerts:] if len(alerts) > args.alerts else alerts

    records = []
    for a in sorted(alerts, key=lambda a: a["detected"], reverse=True):
        if a["m"] is None:
            watch, name, kind = "retired.sql", "Retired monitor", "postgres.custom-sql"
        else:
            mon = monitors[a["m"]]
            watch, name, kind = mon["id"], mon["name"], mon["provider"] + ".custom-sql"
        records.append({"activity": a["activity"], "detectedAt": iso(a["detected"]), "entered": 1,
                        "id": str(uuid.UUID(int=rng.getrandbits(128))).upper(), "kind": kind, "matching": 1,
                        "rows": [], "rule": "new-rows", "status": a["status"], "watchID": watch,
                        "watchName": name})
    with open(os.path.join(home, "alerts.json"), "w") as f:
        json.dump(records, f, separators=(",", ":"), sort_keys=True)
    if not args.no_mark:
        with open(os.path.join(home, "alerts.json.trimmed"), "w") as f:
            json.dump({"trimmedThrough": iso(now - dt.timedelta(days=args.days - 3, hours=5))}, f)

    # The check log: every monitor, plus one removed since, every few
    # minutes, written day file by day file as it goes.
    start = (now - dt.timedelta(days=args.days)).replace(minute=0, second=0)
    watchers = [(m["id"], m["provider"], m["connection"]) for m in monitors] + [("gone/old.v1.sql", "mysql", None)]
    step = dt.timedelta(minutes=args.every)
    phase = {w[0]: rng.randrange(0, args.every * 60) for w in watchers}
    files = {}
    t = start
    while t < now:
        for i, (watch, provider, connection) in enumerate(watchers):
            if watch.startswith("gone/") and t > now - dt.timedelta(days=3):
                continue
            when = t + dt.timedelta(seconds=phase[watch])
            if when >= now:
                continue
            flaky = 0.02 + (0.3 if i % 11 == 4 else 0) + (0.6 if i == 9 and when > now - dt.timedelta(hours=3) else 0)
            line = {"kind": provider + ".custom-sql", "ms": rng.randrange(20, 4000), "provider": provider,
                    "start": iso(when), "v": 1, "watch": watch}
            if connection:
                line["connector"] = connection
            r = rng.random()
            if r < flaky:
                line["outcome"] = rng.choice(["failed", "failed", "failed", "throttled", "transient"])
                if rng.random() < 0.9:
                    line["error"] = rng.choice(CATEGORIES)
            else:
                line["outcome"] = "fired" if r > 0.97 else ("truncated" if r > 0.965 else "quiet")
                line["matching"] = rng.randrange(0, 40)
                line["entered"] = 1 if line["outcome"] == "fired" else 0
            day = when.strftime("%Y-%m-%d")
            if day not in files:
                files[day] = open(os.path.join(home, "checks", day + ".jsonl"), "w")
            files[day].write(json.dumps(line, sort_keys=True, separators=(",", ":")) + "\n")
        t += step
    for f in files.values():
        f.close()

    # Damage a few day files the way crashes and other versions do.
    names = sorted(files)

    def rewrite(day, change):
        path = os.path.join(home, "checks", day + ".jsonl")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(change(text))

    def unknown_lines(text):
        lines = text.split("\n")
        lines.insert(3, lines[3].replace('"v":1', '"v":2'))  # a version this one cannot read
        lines.insert(5, lines[5].replace('"outcome":"', '"outcome":"mystery').replace("mysteryquiet", "mystery"))
        return "\n".join(lines)

    def unknown_category(text):
        lines = text.split("\n")
        failed = [i for i, l in enumerate(lines) if '"outcome":"failed"' in l]
        if failed:
            i = failed[0]
            lines[i] = lines[i].replace('"kind"', '"error":"teapot","kind"', 1) if '"error"' not in lines[i] \
                else lines[i].replace('"error":"', '"error":"x-', 1)
        return "\n".join(lines)

    if len(names) >= 5:
        rewrite(names[-5], unknown_lines)
        rewrite(names[-4], unknown_category)
        rewrite(names[-3], lambda text: text[: len(text) - 25])  # the last line cut off by a crash


if __name__ == "__main__":
    main()
