#!/usr/bin/env bash
# scripts/run --demo: the application on a throwaway home whose monitors, two
# shell commands, raise an alert within seconds of the start and then find a
# new row every 30 seconds. The welcome is taken as done, so the first alert
# does not land on it. Everything is removed when the application quits.
set -euo pipefail
QUENLARK="$1"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "scripts/run --demo: the application needs a display (DISPLAY is not set)." >&2
  exit 1
fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quenlark-demo.XXXXXX")"
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT INT TERM

export QUENLARK_HOME="$WORK/quenlark-home"
# Settings and the link handler's desktop entry go to the throwaway home too.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$QUENLARK_HOME/watches" "$WORK/scripts" "$XDG_CONFIG_HOME"
chmod 700 "$QUENLARK_HOME"
# Onboarding done: the demonstration starts with the monitors, not the welcome
# (Settings › About › Show Welcome still opens it).
printf '[General]\nonboarding.completed=true\n' >"$XDG_CONFIG_HOME/app.quenlark.Quenlark.conf"

# Each run lists one line per half minute since the demo began, so every
# check after the first finds the lines that are new since the last one.
cat >"$WORK/scripts/ticks.sh" <<SH
#!/bin/sh
start=$(date +%s)
now=\$(date +%s)
n=\$(( (now - start) / 30 + 1 ))
i=1
while [ "\$i" -le "\$n" ]; do echo "tick \$i"; i=\$((i + 1)); done
SH
chmod 755 "$WORK/scripts/ticks.sh"

cat >"$QUENLARK_HOME/connectors.json" <<JSON
[
  {
    "isDefault" : true,
    "name" : "demo scripts",
    "provider" : "shell",
    "settings" : { "directory" : "$WORK/scripts" }
  }
]
JSON
chmod 600 "$QUENLARK_HOME/connectors.json"

cat >"$QUENLARK_HOME/watches/ticks.sql" <<'SQL'
-- name: Demo ticks
-- kind: shell.lines
-- every: 30s
./ticks.sh
SQL
# A row-count rule fires at the first check that finds it true, so the first
# alert comes right after the start; the new-rows monitor above only compares
# from its second check on.
cat >"$QUENLARK_HOME/watches/ticking.sql" <<'SQL'
-- name: Demo started ticking
-- kind: shell.lines
-- alert: count > 0
-- every: 30s
./ticks.sh
SQL

echo "Quenlark demo: home $QUENLARK_HOME; the first alert comes within seconds, then a new row every 30 seconds."
echo "Quit from the tray menu (or Ctrl+C here) to end the demo."
"$QUENLARK"
