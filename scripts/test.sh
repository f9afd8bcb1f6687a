#!/usr/bin/env bash
# Runs every test of the project, in sections that each say how long they took:
#   packages   installs what is missing (scripts/setup.sh)
#   default    the normal build and the whole suite, one CTest entry per test case, spread over
#              the cores; tests that need a desktop or an audio server start private ones of
#              their own (Xvfb, PulseAudio null sink), so they run side by side with the rest
#   asan/tsan  the core tests again under AddressSanitizer+UBSan and under ThreadSanitizer
#   benchmarks compiled, not run, in the normal build tree, so that they keep compiling
#   windows    the Windows part: its libraries cross-built once (scripts/setup.sh --windows),
#              the keyboard layer cross-compiled with mingw-w64 and run under Wine, then the
#              program and service built as the portable folder, one push-to-talk under Wine
# On a fresh machine the Windows libraries are the longest build of all (Qt above all). They are
# built in the background at the lowest priority from the start, so they take only the cores the
# Linux sections leave idle (most tests wait on servers, windows or sound); the windows section
# waits for them. Where they are already built this costs a few seconds.
# Compiles through ccache when it is installed (CCACHE_DISABLE=1 turns it off).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=$(nproc)
# Most tests wait on servers, windows or sound rather than compute: twice the cores keeps them busy.
test_jobs=$((2 * jobs))
status=0
summary=()
started_at=$(date +%s)
section_start=0
section_name=""

begin() {  # begin NAME: starts timing a section
  section_name=$1
  section_start=$(date +%s)
  echo "== $section_name"
}
end() {  # end: records the section's time
  local took=$(($(date +%s) - section_start))
  summary+=("$(printf '%-11s %4d s' "$section_name" "$took")")
}
failed() {  # failed WHAT: notes a failure and goes on with the next section
  echo "test.sh: $1 failed" >&2
  summary+=("$(printf '%-11s FAILED' "$1")")
  status=1
}

begin packages
bash scripts/setup.sh
end

if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

mkdir -p build
windows_libraries_log=$root/build/windows-libraries.log
nice -n 19 bash scripts/setup.sh --windows >"$windows_libraries_log" 2>&1 &
windows_libraries=$!

build() {  # build PRESET: configures and builds the preset's targets
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

# The tests that need a display start their own; none may land on the caller's desktop.
unset DISPLAY

begin default
if build default; then
  ctest --preset default -j "$test_jobs" --timeout 900 || failed "default tests"
else
  failed "default build"
fi
end

for preset in asan tsan; do
  begin "$preset"
  if build "$preset"; then
    ctest --preset "$preset" -j "$test_jobs" --timeout 900 || failed "$preset tests"
  else
    failed "$preset build"
  fi
  end
done

begin benchmarks
cmake --build --preset benchmarks -j "$jobs" || failed "benchmarks build"
end

linux_took=$(($(date +%s) - started_at))

# ---------------------------------------------------------------------------------------------
# Windows: built with mingw-w64 and tested under Wine; counted apart from the Linux suite.
begin windows
# From here the library build is all that is left to wait for: back to normal priority, so that
# nothing else on the machine starves it (lowering the niceness again needs root; as another user
# it simply stays low).
renice_tree() {  # renice_tree PID: the process and everything it started
  local child
  renice -n 0 -p "$1" >/dev/null 2>&1 || true
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do renice_tree "$child"; done
}
renice_tree "$windows_libraries"
windows_libraries_ready=0
wait "$windows_libraries" && windows_libraries_ready=1
cat "$windows_libraries_log"
if [ "$windows_libraries_ready" -eq 1 ]; then
  scripts/test-windows.sh || failed "windows tests"
  { scripts/build-windows.sh --no-setup && scripts/test-windows-e2e.sh; } ||
    failed "windows push-to-talk"
else
  failed "windows libraries"
fi
end

echo "== time per section"
printf '  %s\n' "${summary[@]}"
printf '  %-11s %4d s (without windows: %d s)\n' total "$(($(date +%s) - started_at))" "$linux_took"
exit $status
