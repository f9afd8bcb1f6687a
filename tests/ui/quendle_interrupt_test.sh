#!/usr/bin/env bash
# Runs the real program on the X display in DISPLAY, waits for its window, sends SIGINT (what
# Ctrl+C sends) and expects exit status 0 and a written settings file. Exit 77: skipped.
set -uo pipefail
quendle=$(realpath "$1")
if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: skipped"
  exit 77
fi
if ! command -v xdotool >/dev/null; then
  echo "xdotool is missing: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
settings=$XDG_CONFIG_HOME/quendle/app.quendle.desktop/preferences.json

cd "$work"
"$quendle" >"$work/out" 2>"$work/err" &
pid=$!

if ! timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name "Quendle" >/dev/null; then
  echo "no window within 30 s"
  kill -KILL "$pid" 2>/dev/null
  cat "$work/out" "$work/err"
  exit 1
fi

kill -INT "$pid"
status=0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running 10 s after SIGINT"
  kill -KILL "$pid"
  exit 1
fi
wait "$pid"
status=$?

echo "exit status: $status"
echo "stderr:"; cat "$work/err"
if [ "$status" -ne 0 ]; then exit 1; fi
if [ ! -s "$settings" ]; then
  echo "no settings file at $settings"
  exit 1
fi
echo "settings: $(cat "$settings")"
