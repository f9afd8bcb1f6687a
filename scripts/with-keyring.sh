#!/usr/bin/env bash
# Runs a command beside a private Secret Service: its own D-Bus session bus (own config and
# socket) and gnome-keyring-daemon with a login keyring unlocked by a throwaway password, all in
# one temporary folder that is also HOME. The user's own session bus and keyring are never
# touched. Exports DBUS_SESSION_BUS_ADDRESS, HOME, XDG_* and QUENDLE_KEYRING_HOME (the folder),
# stops both daemons afterwards and returns the command's exit status.
#   scripts/with-keyring.sh build/default/tests/app/api_key_test
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/quendle-keyring.XXXXXX")
bus_pid=""
keyring_pid=""
stop() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$keyring_pid"
  stop "$bus_pid"
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/home" "$root/run" "$root/data" "$root/config"
chmod 700 "$root/run"
cat > "$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$root/run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config" QUENDLE_KEYRING_HOME="$root"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/run/bus"
# A non-root daemon may not raise its file limit; it says so and runs on.
dbus-daemon --config-file="$root/bus.conf" --nofork >"$root/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -S "$root/run/bus" ] && break; sleep 0.1; done

# The keyring file is encrypted with this password, so the secret is not readable on disk.
gnome-keyring-daemon --foreground --unlock --components=secrets \
  < <(printf '%s' "throwaway-$RANDOM$RANDOM") >"$root/keyring.log" 2>&1 &
keyring_pid=$!
for _ in $(seq 100); do  # up to 10 s on a busy machine
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done

set +e
"$@"
status=$?
set -e
exit "$status"
