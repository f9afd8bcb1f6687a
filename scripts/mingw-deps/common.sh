# shellcheck shell=bash disable=SC2034,SC2154 # sourced by scripts/mingw-deps.sh, which sets here and repo
# Shared steps for scripts/mingw-deps.sh: host packages, Debian sources, the build-once prefixes.
# Each library's recipe (scripts/mingw-deps/<name>.sh) sets dep_version and dep_stamp and defines
# dep_build PREFIX and dep_check PREFIX.

# QUENDLE_MINGW_DEPS moves everything elsewhere, e.g. to time a fresh build without touching the
# cache; scripts/build-windows.sh reads the same variable.
DEPS_ROOT=${QUENDLE_MINGW_DEPS:-/var/cache/quendle-mingw}
DEPS_SRC=$DEPS_ROOT/src
DEPS_WORK=$DEPS_ROOT/build
DEPS_LOGS=$DEPS_ROOT/logs
DEPS_JOBS=${MINGW_DEPS_JOBS:-2}
DEPS_TRIPLET=x86_64-w64-mingw32
DEPS_CC=$DEPS_TRIPLET-gcc-posix
DEPS_CXX=$DEPS_TRIPLET-g++-posix
DEPS_TOOLCHAIN=$repo/cmake/mingw-w64-deps.cmake

deps_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

deps_apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "mingw-deps: installing ${missing[*]}" >&2
  deps_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  deps_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

deps_install_host_packages() {
  deps_apt_install g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev dpkg-dev cmake ninja-build make pkg-config autoconf automake libtool \
    qt6-base-dev-tools qt6-base-dev xz-utils bison
}

deps_install_check_packages() {
  deps_apt_install wine64 wine xvfb openbox x11-utils pocketsphinx-en-us
}

# apt-get source needs deb-src entries; Debian's images ship only binary ones.
deps_enable_debian_sources() {
  local list=/etc/apt/sources.list.d/debian-src.sources
  if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "mingw-deps: adding Debian source entries in $list" >&2
    deps_sudo tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    deps_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
}

# Unpacks Debian source package SRCPKG (with Debian's patches applied) under $DEPS_SRC once and
# prints its directory. The upstream version must be UPSTREAM, so a newer Debian upload that
# changes the library cannot slip into a prefix named after the old one.
deps_source() {
  local srcpkg=$1 upstream=$2 dir
  dir=$(find "$DEPS_SRC" -maxdepth 1 -type d -name "$srcpkg-$upstream*" 2>/dev/null | sort | tail -n 1)
  if [ -z "$dir" ]; then
    deps_enable_debian_sources
    mkdir -p "$DEPS_SRC"
    (cd "$DEPS_SRC" && apt-get source -qq "$srcpkg" >"$DEPS_LOGS/source-$srcpkg.log" 2>&1) || {
      tail -n 20 "$DEPS_LOGS/source-$srcpkg.log" >&2
      echo "mingw-deps: apt-get source $srcpkg failed" >&2
      return 1
    }
    dir=$(find "$DEPS_SRC" -maxdepth 1 -type d -name "$srcpkg-$upstream*" | sort | tail -n 1)
    if [ -z "$dir" ]; then
      echo "mingw-deps: apt-get source $srcpkg did not unpack version $upstream" >&2
      return 1
    fi
  fi
  echo "$dir"
}

deps_empty_prefix() {
  find "$1" -mindepth 1 -delete
}

# Configures SRC in BUILD for Windows: Ninja, Release, the dependency toolchain, then ARGS.
deps_cmake_configure() {
  local src=$1 build=$2
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$DEPS_TOOLCHAIN" "$@"
}

# The usual CMake library: configured with ARGS, built, and installed into PREFIX.
deps_cmake_install() {
  local src=$1 build=$2 prefix=$3
  shift 3
  deps_cmake_configure "$src" "$build" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$build" -j "$DEPS_JOBS"
  deps_empty_prefix "$prefix"
  cmake --install "$build"
}

# The shared build steps, part of every recipe's stamp.
DEPS_BUILD_HELPERS=(deps_source deps_empty_prefix deps_cmake_configure deps_cmake_install)

deps_prefix() { echo "$DEPS_ROOT/$1-$dep_version"; }

# What decides a library's build: the recipe's flags, its build steps (dep_build, the recipe's
# own NAME_* helpers and the shared ones) and the toolchain file. A change to any of them
# rebuilds it; a change to its smoke check does not.
deps_recipe_stamp() {
  local name=$1 helper
  {
    echo "$dep_stamp"
    declare -f dep_build "${DEPS_BUILD_HELPERS[@]}"
    for helper in $(declare -F | awk '{print $3}' | grep "^${name}_" || true); do
      declare -f "$helper"
    done
    cat "$DEPS_TOOLCHAIN"
  } | sha256sum | cut -c1-16
}

# Builds library NAME (its recipe already sourced) unless its prefix is complete for this recipe.
# One build of a library at a time: a second run (another checkout's setup) waits for the first
# and then finds its prefix complete.
deps_build() {
  local name=$1 prefix stamp lock
  prefix=$(deps_prefix "$name")
  stamp="$name-$dep_version recipe $(deps_recipe_stamp "$name")"
  exec {lock}>"$DEPS_ROOT/.lock-$name"
  if ! flock -n "$lock"; then
    echo "mingw-deps: another run is building $name; waiting for it" >&2
    flock "$lock"
  fi
  deps_build_locked "$name" "$prefix" "$stamp"
  exec {lock}>&-
}

deps_build_locked() {
  local name=$1 prefix=$2 stamp=$3 start log
  if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp" ]; then
    echo "mingw-deps: $name-$dep_version cached"
    return 0
  fi
  mkdir -p "$DEPS_LOGS"
  log=$DEPS_LOGS/$name.log
  echo "mingw-deps: building $name-$dep_version into $prefix (log: $log)"
  start=$(date +%s)
  # The build folder of a run that failed or was stopped is kept, so the next run resumes it.
  # The old prefix stays usable while the new build runs; the recipe empties it just before
  # installing (deps_empty_prefix).
  rm -f "$prefix/.complete"
  mkdir -p "$prefix" "$DEPS_WORK/$name"
  # Not inside `if`: errexit must stay on in the subshell so the first failing step stops it.
  local status=0
  set +e
  (set -euo pipefail; dep_build "$prefix" "$DEPS_WORK/$name") >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "mingw-deps: building $name-$dep_version failed; the full log is $log" >&2
    return 1
  fi
  rm -rf "${DEPS_WORK:?}/$name"
  echo "$stamp" >"$prefix/.complete"
  echo "mingw-deps: $name-$dep_version built in $(($(date +%s) - start)) s"
}

# Smoke check: compiles the program on stdin (LANG c or c++) against the pkg-config modules
# PCNAMES of PREFIX with the -posix compiler, links it statically and runs it under Wine.
deps_check_program() {
  local name=$1 prefix=$2 lang=$3 flags
  shift 3
  flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs "$@")
  # shellcheck disable=SC2086 # pkg-config output is a list of flags
  deps_check_compile "$name" "$lang" $flags
  deps_check_run "$name" "$DEPS_WORK/check-$name/check.exe"
}

# Compiles the program on stdin into $DEPS_WORK/check-NAME/check.exe with the given flags.
deps_check_compile() {
  local name=$1 lang=$2 dir compiler
  shift 2
  dir=$DEPS_WORK/check-$name
  rm -rf "$dir" && mkdir -p "$dir"
  if [ "$lang" = c ]; then compiler=$DEPS_CC; else compiler=$DEPS_CXX; fi
  cat >"$dir/check.$lang"
  "$compiler" -x "$lang" "$dir/check.$lang" -x none -o "$dir/check.exe" -static "$@"
}

# Runs a check program under Wine with ARGS,
# printing its output indented; its failure fails the check.
deps_check_run() {
  local name=$1 exe=$2 log
  shift 2
  log=$(dirname "$exe")/wine.log
  echo "mingw-deps: --check $name${*:+ ($*)}:"
  # Wine's own chatter (prefix creation, no sound card) goes to a log shown only on failure.
  if ! deps_wine "$exe" "$@" 2>"$log" | sed 's/\r$//; s/^/  /'; then
    sed 's/^/  wine: /' "$log" >&2
    echo "mingw-deps: --check $name failed" >&2
    return 1
  fi
}

deps_wine() {
  WINEPREFIX=${WINEPREFIX:-/tmp/quendle-mingw-deps-wine} WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@" </dev/null
}

deps_check() {
  local name=$1
  # shellcheck source=/dev/null
  source "$here/mingw-deps/$name.sh"
  dep_check "$(deps_prefix "$name")"
}
