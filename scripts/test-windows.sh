#!/usr/bin/env bash
# Builds the Windows keyboard layer with mingw-w64 (preset "mingw") and runs its tests under
# Wine on a virtual X desktop. Prints GoogleTest's summary lines; exits non-zero on any build
# or test failure.
#   QUENDLE_WINDOWS_BUILD  build folder (default: the preset's build/mingw)
#   JOBS                   parallel build jobs (default 2)
#   QUENDLE_WINDOWS_TIMING=1  also run the hook and typing timing programs and print their figures
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${QUENDLE_WINDOWS_BUILD:-$root/build/mingw}
jobs=${JOBS:-2}
log=$build/test-windows.log

# The inner half runs on the desktop: one Wine session for the prefix and all tests.
if [ "${1:-}" = "--on-desktop" ]; then
  # shellcheck source=scripts/windows/wine-session.sh
  source "$root/scripts/windows/wine-session.sh"
  wine_session "$build/wineprefix"
  status=0
  ctest --test-dir "$build" --timeout 300 -V >"$log" 2>&1 || status=$?
  if [ "${QUENDLE_WINDOWS_TIMING:-0}" = 1 ]; then
    echo "== hook timing under Wine"
    wine "$build/tests/windows/windows_hook_timing.exe" </dev/null || status=1
    echo "== chat typing rate under Wine"
    wine "$build/bench/windows/windows_typing_rate.exe" </dev/null || status=1
  fi
  wineserver -k 2>/dev/null || true
  exit $status
fi

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

mkdir -p "$build"
echo "== configure and build (mingw-w64): $build"
if ! { cmake --preset mingw -B "$build" && cmake --build "$build" -j "$jobs"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "$0: the Windows build failed (full log: $build/build.log)" >&2
  exit 1
fi

if [ -x scripts/with-desktop.sh ]; then
  desktop=(scripts/with-desktop.sh)
else
  desktop=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
fi

echo "== tests under Wine"
start=$(date +%s)
status=0
"${desktop[@]}" "$0" --on-desktop || status=$?
# GoogleTest's summary lines per binary, then CTest's verdict.
grep -E '^[0-9]+: (\[==========\] .* ran\.|\[  PASSED  \]|\[  FAILED  \])' "$log" || true
grep -E 'tests passed|tests failed|^\s+[0-9]+ - ' "$log" || true
echo "== Windows tests finished in $(($(date +%s) - start)) s (full log: $log)"
if [ $status -ne 0 ]; then
  echo "$0: Windows tests failed" >&2
fi
exit $status
