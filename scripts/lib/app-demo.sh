#!/usr/bin/env bash
# scripts/run --demo: the application on a throwaway home whose one monitor,
# a shell command, finds a new row every 30 seconds. Everything is removed
# when the application quits.
set -euo pipefail
QUENLARK="$1"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "scripts/run --demo: the application needs a display (DISPLAY is not set)." >&2
  exit 1
fi
WORK="$(mktemp -d /tmp/quenlark-demo.XXXXXX)"
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT INT TERM

export QUENLARK_HOME="$WORK/quenlark-home"
# Settings and the link handler's desktop entry go to the throwaway home too.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$QUENLARK_HOME/watches" "$WORK/scripts"
chmod 700 "$QUENLARK_HOME"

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

echo "Quenlark demo: home $QUENLARK_HOME; a new row arrives every 30 seconds."
echo "Quit from the tray menu (or Ctrl+C here) to end the demo."
"$QUENLARK"
