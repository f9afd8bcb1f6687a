#!/usr/bin/env bash
# A scripted push-to-talk on a virtual desktop with a virtual microphone, all real parts:
# quendle-transcribe, the quendle program, a target window in front, the 8 key held with
# xdotool, festival speaking into the microphone, the key released. Prints what the target
# window received and where the screenshot and logs are.
#   scripts/demo-push-to-talk.sh [--phrase TEXT] [--out DIR] [--check]
# --check exits non-zero unless the target received exactly Enter, TEXT, Enter after the keys
# of the binding itself, and the program printed its progress lines (the end-to-end test).
# Expects the binaries of build/default (scripts/run.sh and scripts/test.sh build them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

phrase="hello world"
out=""
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --phrase) phrase=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: $0 [--phrase TEXT] [--out DIR] [--check]" >&2; exit 2 ;;
  esac
done

# Bring up the desktop and the microphone first, then come back here inside them.
if [ -z "${QUENDLE_DEMO_INSIDE:-}" ]; then
  export QUENDLE_DEMO_INSIDE=1
  args=(--phrase "$phrase")
  [ -n "$out" ] && args+=(--out "$out")
  [ "$check" -eq 1 ] && args+=(--check)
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
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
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
pids+=($!)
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
"$target" "Chat target" "$out/typed.txt" &
pids+=($!)
wait_for 10 "the target window" xdotool search --name '^Chat target$'
target_window=$(xdotool search --name '^Chat target$' | head -n 1)
xdotool windowactivate --sync "$target_window" 2>/dev/null || xdotool windowfocus --sync "$target_window"

# The words, spoken by festival.
echo "$phrase" | text2wave -o "$work/speech.wav" >/dev/null 2>&1

# Hold the binding (the 8 key), speak, release.
xdotool keydown 8
wait_for 10 "the recording to start" grep -q '^Recording\.\.\.$' "$out/quendle.out"
sleep 0.3
paplay -d "$QUENDLE_SINK" "$work/speech.wav"
sleep 0.4
xdotool keyup 8
wait_for 90 "the recording to finish" grep -q '^Recording finished$' "$out/quendle.out"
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
