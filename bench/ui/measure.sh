#!/usr/bin/env bash
# Figures of the running program on an X display: time from process start to the window shown
# (median of N runs), CPU use while idle over a span, and resident memory at idle.
#   bench/ui/measure.sh BUILD_DIR [RUNS] [IDLE_SECONDS]
# Uses DISPLAY when set, else starts an Xvfb of its own. Settings go to a temporary folder.
set -euo pipefail
build=${1:?build folder}
runs=${2:-10}
idle=${3:-60}
quendle=$(realpath "$build/src/cmd/app/quendle")

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
  done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$n
  for _ in $(seq 1 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
fi
export XDG_CONFIG_HOME=$work/config
cd "$work"

start_ms() { date +%s%N; }

times=()
for i in $(seq 1 "$runs"); do
  t0=$(start_ms)
  "$quendle" >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --pid "$pid" --name Quendle >/dev/null
  t1=$(start_ms)
  times+=($(( (t1 - t0) / 1000000 )))
  kill -INT "$pid"; wait "$pid" || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
mid=$(( runs / 2 ))
if (( runs % 2 )); then median=${sorted[$mid]}; else median=$(( (sorted[mid-1] + sorted[mid]) / 2 )); fi
echo "start to window shown, ms: ${times[*]}"
echo "median of $runs: ${median} ms"

"$quendle" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --pid "$pid" --name Quendle >/dev/null
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks "$pid"); sleep "$idle"; c1=$(ticks "$pid")
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
kill -INT "$pid"; wait "$pid" || true
awk -v d=$((c1 - c0)) -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "idle CPU over %d s: %d ticks = %.2f%% of one core\n", s, d, 100 * d / hz / s }'
echo "resident memory at idle: $((rss / 1024)) MiB ($rss kB), threads: $threads"
