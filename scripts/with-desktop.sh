#!/bin/sh
# with-desktop.sh CMD...: runs CMD on an X desktop. If DISPLAY is set and answers, CMD runs
# there; otherwise a private Xvfb (24-bit screen, -noreset so keyboard layout changes survive
# the last client) with openbox (for the EWMH active window) is started on a free display
# number, CMD runs with DISPLAY pointing at it, both are stopped afterwards, and CMD's exit
# status is returned. Runs side by side each get a display of their own.
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

for tool in Xvfb openbox xdpyinfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed (run scripts/setup.sh)" >&2
    exit 1
  fi
done

logdir=$(mktemp -d "${TMPDIR:-/tmp}/with-desktop.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$logdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb takes the first free display number itself (claiming its lock file) and writes it to
# descriptor 3 once it accepts connections, so two runs never race for one number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp \
  3>"$logdir/display" >"$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!

# Wait up to 30 s for the server to answer.
tries=0
until [ -s "$logdir/display" ] && DISPLAY=":$(cat "$logdir/display")" xdpyinfo >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "$0: Xvfb did not start" >&2
    cat "$logdir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
num=$(cat "$logdir/display")
export DISPLAY=":$num"

openbox >"$logdir/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has set _NET_SUPPORTING_WM_CHECK on the root window
# (up to 30 s on a busy machine).
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "$0: openbox did not start on :$num" >&2
    cat "$logdir/openbox.log" >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
status=$?
exit "$status"
