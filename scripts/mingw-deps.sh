#!/usr/bin/env bash
# Cross-builds the Windows (x86_64-w64-mingw32) libraries that quendle.exe and
# quendle-transcribe.exe link against, from Debian's own source packages.
#
#   scripts/mingw-deps.sh [--check] [NAME...]
#
# NAME is one of: qtbase portaudio curl soxr pocketsphinx (default: all of them).
# Each library goes into its own prefix /var/cache/quendle-mingw/<name>-<version>/ and is built
# only when that prefix lacks a .complete marker written by the same recipe, so a second run
# costs seconds. --check also compiles a tiny program against each library and runs it under Wine.
# Set MINGW_DEPS_JOBS to change the build parallelism (default 2).
#
# Using the prefixes from a CMake cross build (cmake/mingw-w64.cmake links with -static):
#   - add all five prefixes to CMAKE_FIND_ROOT_PATH (the toolchain searches only inside its roots);
#   - Qt: find_package(Qt6 COMPONENTS Widgets) with -DQT_HOST_PATH=/usr
#     -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake; the DLLs are in qtbase-*/bin, the
#     windows platform and windowsvista style plugins in qtbase-*/plugins;
#   - PortAudio, curl, soxr, PocketSphinx: static libraries with pkg-config files named as on
#     Linux (portaudio-2.0, libcurl, soxr, pocketsphinx) whose Libs are complete for a static link
#     (PKG_CONFIG_LIBDIR=<prefix>/lib/pkgconfig:...); PortAudio also has a CMake config (target
#     `portaudio`), curl its own (CURL::libcurl, which wants -DZLIB_LIBRARY=.../libz.a to stay static).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=scripts/mingw-deps/common.sh
source "$here/mingw-deps/common.sh"

run_checks=0
names=()
for arg in "$@"; do
  case "$arg" in
    --check) run_checks=1 ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    qtbase|portaudio|curl|soxr|pocketsphinx) names+=("$arg") ;;
    *) echo "mingw-deps: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#names[@]} -gt 0 ] || names=(portaudio soxr curl pocketsphinx qtbase)

deps_install_host_packages
if [ "$run_checks" -eq 1 ]; then
  deps_install_check_packages
  # Qt's windows platform plugin needs an X display under Wine: run everything on one.
  if [ -z "${MINGW_DEPS_ON_DESKTOP:-}" ]; then
    MINGW_DEPS_ON_DESKTOP=1 exec "$repo/scripts/with-desktop.sh" "$0" "$@"
  fi
fi

if ! mkdir -p "$DEPS_ROOT" 2>/dev/null || [ ! -w "$DEPS_ROOT" ]; then
  deps_sudo mkdir -p "$DEPS_ROOT"
  deps_sudo chown "$(id -u):$(id -g)" "$DEPS_ROOT"
fi

for name in "${names[@]}"; do
  # shellcheck source=/dev/null
  source "$here/mingw-deps/$name.sh"
  deps_build "$name"
done

if [ "$run_checks" -eq 1 ]; then
  for name in "${names[@]}"; do
    deps_check "$name"
  done
  echo "mingw-deps: all checks passed"
fi
