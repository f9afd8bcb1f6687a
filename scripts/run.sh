#!/usr/bin/env bash
# Installs what is missing, builds Quendle and the local transcription service, and starts the
# program. The service is started first unless one already answers on its port, and stopped
# again when the program ends. On a machine without a display the same program runs on a
# virtual desktop with a virtual microphone and plays one scripted push-to-talk instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quendle quendle-transcribe typing_target

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "No display here: running a scripted push-to-talk on a virtual desktop instead."
  exec scripts/demo-push-to-talk.sh --out "$root/build/demo"
fi

service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill -INT "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT

if ! curl -sf http://127.0.0.1:7870/health >/dev/null 2>&1; then
  build/default/src/server/quendle-transcribe >build/default/quendle-transcribe.log 2>&1 &
  service_pid=$!
  echo "Started the local transcription service (log: build/default/quendle-transcribe.log)."
fi

# The icon is read from the working folder.
build/default/src/cmd/app/quendle
