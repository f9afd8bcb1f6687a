#!/usr/bin/env bash
# A scripted push-to-talk on a virtual desktop with a virtual microphone, all real parts:
# quendle-transcribe, the quendle program, a target window in front, the 8 key held with
# xdotool, festival speaking into the microphone, the key released. Prints what the target
# window received and where the screenshot and logs are.
#   scripts/demo-push-to-talk.sh [--phrase TEXT] [--out DIR] [--check] [--latency N]
# --check exits non-zero unless the target received exactly Enter, TEXT, Enter after the keys
# of the binding itself, and the program printed its progress lines (the end-to-end test).
# --latency N repeats the push-to-talk N times and prints, for each, the time from the
# binding's release to the first typed key as the target window saw them (X server times); the
# service's part: the wait for its answer from the end of the capture (the program's
# "Transcription duration"), and of that the work the service logs after the audio's end (for
# a streamed recording, its last piece, the audio it still held and its final search, the last
# two also on their own; "-" for an upload); the difference:
# the program's own part; and the CPU the service used while the key was held (% of one core).
# Expects the binaries of build/default (scripts/run.sh and scripts/test.sh build them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

phrase="hello world"
out=""
check=0
latency=0
while [ $# -gt 0 ]; do
  case "$1" in
    --phrase) phrase=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --check) check=1; shift ;;
    --latency) latency=$2; shift 2 ;;
    *) echo "usage: $0 [--phrase TEXT] [--out DIR] [--check] [--latency N]" >&2; exit 2 ;;
  esac
done

# Bring up the desktop and the microphone first, then come back here inside them.
if [ -z "${QUENDLE_DEMO_INSIDE:-}" ]; then
  export QUENDLE_DEMO_INSIDE=1
  args=(--phrase "$phrase")
  [ -n "$out" ] && args+=(--out "$out")
  [ "$check" -eq 1 ] && args+=(--check)
  [ "$latency" -gt 0 ] && args+=(--latency "$latency")
  unset DISPLAY
  exec "$root/scripts/with-desktop.sh" "$root/scripts/with-audio.sh" "$0" "${args[@]}"
fi

build=${QUENDLE_BUILD:-$root/build/default}
quendle=$build/src/cmd/app/quendle
service=$build/src/server/quendle-transcribe
target=$build/tests/support/typing_target
for bin in "$quendle" "$service" "$target"; do
  [ -x "$bin" ] || { echo "missing $bin: build first (scripts/run.sh or scripts/test.sh)" >&2; exit 1; }
done

[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/quendle-demo.XXXXXX")
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/quendle-demo-work.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  # Whatever has not ended after 10 s is killed; the rest is reaped as it ends.
  (sleep 10; for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done) &
  local guard=$!
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  kill "$guard" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # wait_for SECONDS DESCRIPTION COMMAND...
  local limit=$1 what=$2
  shift 2
  for _ in $(seq $((limit * 10))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "timed out after ${limit}s waiting for $what" >&2
  return 1
}

# The service, on a free port of its own.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$service" --port "$port" >"$out/service.log" 2>&1 &
service_pid=$!
pids+=($service_pid)
wait_for 60 "the transcription service" curl -sf "http://127.0.0.1:$port/health"

# The program, with settings of its own that point at that service.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/quendle/app.quendle.desktop"
printf '{"TranscriptionURL":"http://127.0.0.1:%s"}\n' "$port" \
  >"$XDG_CONFIG_HOME/quendle/app.quendle.desktop/preferences.json"
(cd "$root" && exec "$quendle") >"$out/quendle.out" 2>"$out/quendle.err" &
pids+=($!)
wait_for 30 "the Quendle window" xdotool search --name '^Quendle \(alpha-0\.0\.1\)$'

# The window that receives the chat message, in front.
"$target" "Chat target" "$out/typed.txt" "$out/key-times.txt" &
pids+=($!)
wait_for 10 "the target window" xdotool search --name '^Chat target$'
target_window=$(xdotool search --name '^Chat target$' | head -n 1)
xdotool windowactivate --sync "$target_window" 2>/dev/null || xdotool windowfocus --sync "$target_window"

# The words, spoken by festival.
echo "$phrase" | text2wave -o "$work/speech.wav" >/dev/null 2>&1

# The service's user and system CPU time so far, in clock ticks.
service_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$service_pid/stat"; }

count_lines() { grep -c "$1" "$2" 2>/dev/null || true; }
# More progress lines of the kind than $2 so far (checked anew on each call of wait_for).
more_lines() { [ "$(count_lines "$1" "$out/quendle.out")" -gt "$2" ]; }

# Holds the binding (the 8 key), speaks, releases, and waits until the recording has finished.
push_to_talk() {
  local started finished
  started=$(count_lines '^Recording\.\.\.$' "$out/quendle.out")
  finished=$(count_lines '^Recording finished$' "$out/quendle.out")
  xdotool keydown 8
  wait_for 10 "the recording to start" more_lines '^Recording\.\.\.$' "$started"
  held_from=$(date +%s.%N) cpu_from=$(service_cpu_ticks)
  sleep 0.3
  paplay -d "$QUENDLE_SINK" "$work/speech.wav"
  sleep 0.2
  held_cpu=$(awk -v t0="$held_from" -v t1="$(date +%s.%N)" -v c0="$cpu_from" \
    -v c1="$(service_cpu_ticks)" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.0f", 100 * (c1 - c0) / hz / (t1 - t0) }')
  xdotool keyup 8
  wait_for 90 "the recording to finish" more_lines '^Recording finished$' "$finished"
}

if [ "$latency" -gt 0 ]; then
  # A short duration in milliseconds; "-" stays.
  to_ms='{ d = $NF; n = d + 0
    if (d == "-") print d; else if (d ~ /ms$/) print n; else if (d ~ /µs$/) print n / 1000;
    else if (d ~ /ns$/) print n / 1e6; else print n * 1000 }'
  # A figure named NAME in the service's log line for the last streamed request, in ms: "-"
  # for an upload, whose line has none.
  stream_figure() {
    grep -E 'POST /transcribe(/stream)? 200 ' "$out/service.log" | tail -n 1 |
      { grep -oE "$1" || echo "-"; } | awk '{ print $(NF) }' | sed 's/)$//' | awk "$to_ms"
  }
  echo "run  release-to-first-key  service (after the audio: rest fed, final search)  program's part  service CPU while held"
  parts=() totals=() services=() cpus=() tails=() searches=()
  for run in $(seq "$latency"); do
    : >"$out/key-times.txt"
    push_to_talk
    sleep 0.2
    # The binding's last release (held keys repeat as release/press pairs), then the first Enter.
    total_ms=$(awk '$1 == "release" && $2 == "8" { up = $3 }
                    $1 == "press" && $2 == "Return" && up { print $3 - up; exit }' "$out/key-times.txt")
    # Durations are printed short: 495.6ms, 1.2s, 850µs. A streamed request's log line ends
    # with its work after the audio and its parts: "..., 45.2ms after the last audio (last
    # piece 1.1ms, rest fed 12ms, final search 32ms; body ended ...; CPU 1.2s in all)".
    service_ms=$(grep '^Transcription duration: ' "$out/quendle.out" | tail -n 1 | awk "$to_ms")
    tail_ms=$(grep -E 'POST /transcribe(/stream)? 200 ' "$out/service.log" | tail -n 1 |
      grep -oE '[^ ]+ after the last audio' | awk '{ print $1 }' | awk "$to_ms")
    [ -n "$tail_ms" ] || tail_ms="-"
    fed_ms=$(stream_figure 'rest fed [^,]+')
    search_ms=$(stream_figure 'final search [^;]+')
    part=$(awk -v t="$total_ms" -v s="$service_ms" 'BEGIN { printf "%.1f", t - s }')
    parts+=("$part") totals+=("$total_ms") services+=("$service_ms") cpus+=("$held_cpu")
    [ "$tail_ms" != "-" ] && tails+=("$tail_ms") searches+=("$search_ms")
    printf '%3d  %8d ms  %10.1f ms (%8s ms: %8s, %8s ms)  %8s ms  %5s %%\n' "$run" "$total_ms" \
      "$service_ms" "$tail_ms" "$fed_ms" "$search_ms" "$part" "$held_cpu"
  done
  median() {  # median LABEL VALUES...
    local label=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v label="$label" '{ v[NR] = $1 } END { printf "median of %s: %.1f (%.1f to %.1f) over %d runs\n", label, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR], NR }'
  }
  median "release to first key (ms)" "${totals[@]}"
  median "the service's part (ms)" "${services[@]}"
  if [ "${#tails[@]}" -gt 0 ]; then
    median "the service's work after the last audio (ms)" "${tails[@]}"
    median "the service's final search (ms)" "${searches[@]}"
  fi
  median "the program's part (ms)" "${parts[@]}"
  median "the service's CPU while held (% of one core)" "${cpus[@]}"
  exit 0
fi

push_to_talk
sleep 0.5  # let the target window take the last keys

import -window root "$out/screenshot.png" 2>/dev/null || xwd -root -silent >"$out/screenshot.xwd"

echo "Program output:"
sed 's/^/  /' "$out/quendle.out"
echo "The target window received (a line break for each Enter):"
sed 's/^/  | /' "$out/typed.txt"
echo "Screenshot: $out/screenshot.png"
echo "Logs: $out/quendle.out, $out/quendle.err, $out/service.log"

if [ "$check" -eq 1 ]; then
  # The binding's own key reaches the focused window too (the hook only observes), possibly
  # repeated while held; after it comes exactly Enter, the text, Enter.
  typed=$(cat "$out/typed.txt"; echo x)
  typed=${typed%x}
  if ! [[ "$typed" =~ ^8*$'\n'"$phrase"$'\n'$ ]]; then
    echo "FAIL: the target window did not receive Enter, \"$phrase\", Enter" >&2
    exit 1
  fi
  grep -q "^Transcription: $phrase\$" "$out/quendle.out" || { echo "FAIL: no transcription line" >&2; exit 1; }
  grep -q '^Recording duration: ' "$out/quendle.out" || { echo "FAIL: no duration line" >&2; exit 1; }
  echo "PASS: push-to-talk typed \"$phrase\""
fi
