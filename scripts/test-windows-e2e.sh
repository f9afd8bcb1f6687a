#!/usr/bin/env bash
# Push-to-talk end to end with the Windows build under Wine, every part real: Xvfb, the
# PulseAudio null sink as the microphone (Wine's winepulse driver under MME), the portable
# folder of scripts/build-windows.sh started through "Start Quendle.exe" (which starts
# quendle-transcribe.exe), a Win32 window in front that records what it receives, the 8 key
# held with xdotool, festival speaking, the key released. Checks:
#   - the service answers /health and the Quendle window shows (a screenshot is kept);
#   - the window receives the 8 key itself, then Enter, "hello world", Enter;
#   - the settings file is in the Wine user's AppData\Roaming\quendle\app.quendle.desktop;
#   - closing the window ends the program with status 0 and the service with it;
#   - bad input gives the same clear errors as on Linux: a broken settings file, no service,
#     no microphone.
# Prints the start-to-window time and the peak memory of both executables under Wine.
#   scripts/test-windows-e2e.sh [--out DIR]
# Expects build/windows-x64/quendle-windows-x64 (scripts/build-windows.sh) and the Win32 test
# window of the mingw build (scripts/test-windows.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--out DIR]" >&2; exit 2 ;;
  esac
done

if [ -z "${QUENDLE_E2E_INSIDE:-}" ]; then
  folder=$root/build/windows-x64/quendle-windows-x64
  target=$root/build/mingw/tests/windows/typing_target_win32.exe
  [ -f "$folder/Start Quendle.exe" ] || { echo "$0: missing $folder (run scripts/build-windows.sh)" >&2; exit 1; }
  [ -f "$target" ] || { echo "$0: missing $target (run scripts/test-windows.sh)" >&2; exit 1; }
  export QUENDLE_E2E_INSIDE=1
  unset DISPLAY
  exec "$root/scripts/with-desktop.sh" "$root/scripts/with-audio.sh" "$0" "$@"
fi

built=$root/build/windows-x64/quendle-windows-x64
target=$root/build/mingw/tests/windows/typing_target_win32.exe
[ -n "$out" ] || out=$root/build/windows-x64/e2e
rm -rf "$out"
mkdir -p "$out"
# The folder runs from a place whose name is outside the ANSI code page, as a user's may be.
folder="$out/Zoë 文字/quendle-windows-x64"
mkdir -p "$(dirname "$folder")"
cp -al "$built" "$folder" 2>/dev/null || cp -r "$built" "$folder"
phrase="hello world"
service_url=http://127.0.0.1:7870

# shellcheck source=scripts/windows/wine-session.sh
source "$root/scripts/windows/wine-session.sh"
wine_session "$root/build/windows-x64/wineprefix"

appdata=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming
settings=$appdata/quendle/app.quendle.desktop/preferences.json
temp=$(wine cmd.exe /c 'echo %TEMP%' 2>/dev/null </dev/null | tr -d '\r')
service_log=$(winepath -u "$temp" 2>/dev/null)/quendle-transcribe.log
rm -rf "$appdata/quendle" "$service_log"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$out"/*.out "$out"/*.err "${service_log:-}"; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

wait_for() {  # wait_for SECONDS DESCRIPTION COMMAND...
  local limit=$1 what=$2
  shift 2
  local deadline=$(($(date +%s) + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "timed out after ${limit}s waiting for $what"
    sleep 0.2
  done
}

count_lines() { grep -c "$1" "$2" 2>/dev/null || true; }
more_lines() { [ "$(count_lines "$1" "$3")" -gt "$2" ]; }
window_of() { xdotool search --name "$1" | head -n 1; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
linux_pid() { pgrep -x "$1" | head -n 1; }

# Holds 8, lets festival speak, releases, and waits until the recording has finished.
push_to_talk() {  # push_to_talk PROGRAM-OUTPUT
  local started finished
  started=$(count_lines '^Recording\.\.\.' "$1")
  finished=$(count_lines '^Recording finished' "$1")
  xdotool keydown 8
  wait_for 20 "the recording to start" more_lines '^Recording\.\.\.' "$started" "$1"
  sleep 0.3
  paplay -d "$QUENDLE_SINK" "$out/speech.wav"
  sleep 0.3
  xdotool keyup 8
  wait_for 120 "the recording to finish" more_lines '^Recording finished' "$finished" "$1"
}

# The chat window in front, holding the X focus so that Wine sees the 8 key.
open_target() {  # open_target NAME
  wine "$target" "Chat target $1" "$(winepath -w "$out/typed-$1.txt")" \
    >"$out/target-$1.out" 2>&1 </dev/null &
  pids+=($!)
  wait_for 60 "the chat window" window_of "^Chat target $1\$"
  xdotool windowactivate --sync "$(window_of "^Chat target $1\$")" 2>/dev/null || true
  wait_for 10 "the chat window's file" test -f "$out/typed-$1.txt"
}

close_quendle() {
  wine taskkill /im quendle.exe >/dev/null 2>&1 </dev/null || true
}

echo "$phrase" | text2wave -o "$out/speech.wav" >/dev/null 2>&1
curl -sf "$service_url/health" >/dev/null 2>&1 &&
  fail "something already answers on $service_url; the starter check needs that port free"

# --- 1. a double-click: the starter, the service, the window, one push-to-talk ----------------
echo "== Start Quendle.exe under Wine"
start_ns=$(date +%s%N)
(cd "$folder" && exec wine "Start Quendle.exe") >"$out/quendle.out" 2>"$out/quendle.err" </dev/null &
starter=$!
pids+=($starter)
wait_for 90 "the Quendle window" window_of '^Quendle \(alpha-0\.0\.1\)$'
window_ms=$((($(date +%s%N) - start_ns) / 1000000))
wait_for 180 "the service's /health" curl -sf "$service_url/health"
health=$(curl -sf "$service_url/health")
echo "service: $health"
grep -q "from .*Zoë 文字.quendle-windows-x64.model" "$service_log" ||
  fail "the service did not load the model beside it: $(cat "$service_log")"
sleep 1
import -window root "$out/window.png"

open_target 1
push_to_talk "$out/quendle.out"
wait_for 10 "the typed message" grep -q "$phrase" "$out/typed-1.txt"
sleep 0.5
typed=$(cat "$out/typed-1.txt"; echo x)
typed=${typed%x}
[[ "$typed" =~ ^8*$'\n'"$phrase"$'\n'$ ]] ||
  fail "the chat window received $(printf %q "$typed"), not Enter, \"$phrase\", Enter"
# Windows ends console lines with a carriage return.
tr -d '\r' <"$out/quendle.out" | grep -qx "Transcription: $phrase" || fail "no transcription line"
echo "PASS: push-to-talk typed Enter, \"$phrase\", Enter into a Win32 window"

program_kib=$(peak_kib "$(linux_pid quendle.exe)")
service_kib=$(peak_kib "$(linux_pid quendle-transcr)")
close_quendle
wait_for 30 "the starter to end" bash -c "! kill -0 $starter"
status=0
wait "$starter" || status=$?
[ "$status" -eq 0 ] || fail "Start Quendle.exe ended with status $status"
curl -sf "$service_url/health" >/dev/null 2>&1 && fail "the service still answers after the program ended"
[ -f "$settings" ] || fail "no settings file at $settings"
# The store writes what the program set: the MME device it chose at start.
grep -q '"SelectedDeviceName"' "$settings" || fail "the settings file lacks the device: $(cat "$settings")"
echo "PASS: the window closed, exit status 0, the service stopped, settings in ${settings#"$WINEPREFIX"/}"
echo "settings: $(cat "$settings")"
echo "start to window: $window_ms ms; peak memory under Wine (VmHWM): quendle.exe $program_kib KiB, quendle-transcribe.exe $service_kib KiB"

# --- 2. bad input: a broken settings file and no service ---------------------------------------
echo "== quendle.exe with a broken settings file and no service"
printf '{"RecordBind": [56], broken' >"$settings"
(cd "$folder" && exec wine quendle.exe) >"$out/bad.out" 2>"$out/bad.err" </dev/null &
pids+=($!)
wait_for 90 "the Quendle window" window_of '^Quendle \(alpha-0\.0\.1\)$'
grep -q "failed to load preferences from .*preferences.json" "$out/bad.err" ||
  fail "no clear error for the broken settings file"
open_target 2
push_to_talk "$out/bad.out"
wait_for 10 "the transcription error" grep -q 'failed to transcribe audio: ' "$out/bad.err"
echo "PASS: $(grep -m1 -o 'failed to load preferences.*' "$out/bad.err")"
echo "PASS: $(grep -m1 -o 'failed to transcribe audio: .*' "$out/bad.err")"
close_quendle
wait_for 30 "quendle.exe to end" bash -c "! pgrep -x quendle.exe"

# --- 3. no microphone: no audio server for Wine ----------------------------------------------
echo "== quendle.exe without any audio server"
(cd "$folder" && PULSE_SERVER=unix:/nonexistent/quendle-no-audio-server exec wine quendle.exe) \
  >"$out/nomic.out" 2>"$out/nomic.err" </dev/null &
pids+=($!)
wait_for 90 "the Quendle window" window_of '^Quendle \(alpha-0\.0\.1\)$'
open_target 3
xdotool keydown 8
sleep 0.7
xdotool keyup 8
wait_for 30 "the duration line" grep -q '^Recording duration: ' "$out/nomic.out"
grep -q '^Transcription' "$out/nomic.out" && fail "a failed capture must not be sent"
grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .+' "$out/nomic.err" ||
  fail "no log line with the capture's error"
echo "PASS: $(tail -n 1 "$out/nomic.err")"
close_quendle
wait_for 30 "quendle.exe to end" bash -c "! pgrep -x quendle.exe"

echo "PASS: Windows push-to-talk under Wine (screenshot: $out/window.png)"
