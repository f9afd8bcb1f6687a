#!/usr/bin/env bash
# Runs every test of the project: installs what is missing, builds the normal, the
# AddressSanitizer+UBSan and the ThreadSanitizer configurations, runs the whole suite on a
# virtual desktop (Xvfb) with a virtual microphone (PulseAudio null sink), the core tests again
# under both sanitizers, the Windows keyboard layer under Wine, and the Windows program and
# service built as the portable folder with one push-to-talk under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

jobs=$(nproc)
status=0

build() {  # build PRESET
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# The sanitizer configurations build only the binaries of the core tests that they run.
build_core_tests() {  # build_core_tests PRESET
  cmake --preset "$1" >/dev/null
  local targets
  targets=$(ctest --test-dir "build/$1" -N -L core | sed -n 's/^ *Test *#[0-9]*: //p')
  # shellcheck disable=SC2086
  cmake --build --preset "$1" -j "$jobs" --target $targets || cmake --build --preset "$1" -j "$jobs"
}

# Desktop and audio for the tests that need them; each wrapper runs its command and cleans up.
wrap=()
[ -x scripts/with-desktop.sh ] && wrap+=(scripts/with-desktop.sh)
[ -x scripts/with-audio.sh ] && wrap+=(scripts/with-audio.sh)

run_ctest() {  # run_ctest PRESET [ctest args...]
  local preset=$1
  shift
  echo "== tests: $preset $*"
  if ! "${wrap[@]}" ctest --test-dir "build/$preset" --output-on-failure --timeout 600 "$@"; then
    status=1
  fi
}

build default
run_ctest default

export ASAN_OPTIONS=detect_leaks=0
export TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"
for preset in asan tsan; do
  build_core_tests "$preset"
  run_ctest "$preset" -L core
done

if [ -x scripts/test-windows.sh ]; then
  echo "== tests: Windows keyboard layer under Wine"
  scripts/test-windows.sh || status=1
fi

echo "== tests: the Windows program and service (mingw-w64), one push-to-talk under Wine"
{ scripts/build-windows.sh --no-setup && scripts/test-windows-e2e.sh; } || status=1

echo "== tests: the program itself, one scripted push-to-talk"
QUENDLE_BUILD=$root/build/default scripts/demo-push-to-talk.sh --check --out "$root/build/default/demo" \
  || status=1

exit $status
