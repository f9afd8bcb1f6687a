#!/usr/bin/env bash
# The real program with no audio server at all: start-up succeeds (the ALSA host API exists
# with no devices), and the first push-to-talk logs the capture's error, prints the duration
# line and nothing more; the program goes on and exits 0 on SIGINT. Exit 77: skipped.
set -uo pipefail
quendle=$(realpath "$1")
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "needs DISPLAY and xdotool: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
export PULSE_SERVER=unix:/nonexistent/quendle-no-audio-server

cd "$work"
"$quendle" >"$work/out" 2>"$work/err" &
pid=$!
fail() {
  echo "$1"
  kill -KILL "$pid" 2>/dev/null
  echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"
  exit 1
}

timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name "Quendle" >/dev/null \
  || fail "no window within 30 s"

xdotool keydown 8
sleep 0.7
xdotool keyup 8
for _ in $(seq 100); do grep -q '^Recording duration: ' "$work/out" && break; sleep 0.1; done
sleep 0.5

grep -qx 'Recording\.\.\.' "$work/out" || fail "no Recording... line"
grep -q '^Recording duration: ' "$work/out" || fail "no duration line"
grep -q '^Transcription' "$work/out" && fail "a failed capture must not be sent"
grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} no default input device$' \
  "$work/err" || fail "no log line with the capture's error"
kill -0 "$pid" 2>/dev/null || fail "the program ended"

kill -INT "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after SIGINT"
wait "$pid"
status=$?
echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"
[ "$status" -eq 0 ] || fail "exit status $status"
