#!/usr/bin/env bash
# Runs a command beside a private PulseAudio daemon whose default source is the monitor of a
# null sink, so that PortAudio's ALSA "default" device captures whatever is played into that
# sink (paplay -d "$QUENDLE_SINK" file.wav), promptly. Exports PULSE_SERVER and QUENDLE_SINK, stops the
# daemon afterwards and returns the command's exit status.
#   scripts/with-audio.sh ctest --test-dir build -L audio
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/quendle-pulse.XXXXXX")
sink=quendle_null
pid=""

reader=""
cleanup() {
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null || true; wait "$reader" 2>/dev/null || true; fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

# Everything the daemon keeps (socket, cookie, state) stays in this run's own folder.
export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export PULSE_STATE_PATH="$runtime/state"
export PULSE_CONFIG_PATH="$runtime/config"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$PULSE_CONFIG_PATH"
socket="$PULSE_RUNTIME_PATH/native"

root_flags=()
if [ "$(id -u)" -eq 0 ]; then
  # As root the daemon would otherwise refuse to run in user mode.
  root_flags=(--system=false --disallow-exit)
fi

# Clients connect without a cookie: the socket lies in this run's private folder (mode 0700),
# so only this user reaches it.
pulseaudio "${root_flags[@]}" -n --daemonize=no --exit-idle-time=-1 \
  --disable-shm=yes --log-target=file:"$runtime/pulse.log" \
  --load="module-null-sink sink_name=$sink rate=44100 channels=1" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  >/dev/null 2>&1 &
pid=$!
started=$(date +%s%N)

export PULSE_SERVER="unix:$socket"
export QUENDLE_SINK="$sink"
for _ in $(seq 300); do  # up to 30 s on a busy machine
  if pactl info >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "with-audio: pulseaudio did not start; its log:" >&2
    cat "$runtime/pulse.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-audio: pulseaudio did not answer on $socket" >&2
  exit 1
fi
pactl set-default-sink "$sink" >/dev/null
pactl set-default-source "$sink.monitor" >/dev/null

# A null sink renders in blocks as long as its slowest client allows (up to about 2 s), so a
# new recorder can wait that long for its first data. A reader asking for 10 ms keeps the sink
# rendering in 10 ms blocks, as a real capture device would deliver, from the end of the block
# the sink began with at its start: the command runs once that first 2 s block is over.
parec --latency-msec=10 -d "$sink.monitor" --file-format=raw /dev/null &
reader=$!
settled=$((started + 2500000000))
while [ "$(date +%s%N)" -lt "$settled" ]; do sleep 0.1; done

set +e
"$@"
status=$?
set -e
exit $status
