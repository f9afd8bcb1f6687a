#!/usr/bin/env bash
# Builds quendle.exe and quendle-transcribe.exe with mingw-w64 (preset "windows-mingw") and
# lays out the portable Windows folder and its zip:
#   build/windows-x64/quendle-windows-x64/      both executables, "Start Quendle.exe", every DLL
#                                               they load, Qt's plugins, the speech model,
#                                               logo.png, README-Windows.txt
#   build/windows-x64/quendle-windows-x64.zip
# The Windows libraries come from scripts/mingw-deps.sh (run by scripts/setup.sh --windows); the
# header-only ones (nlohmann/json, cpp-httplib) are laid out here, once, beside them.
#   QUENDLE_MINGW_DEPS  dependency prefixes (default /var/cache/quendle-mingw)
#   JOBS                parallel build jobs (default 2)
#   --no-setup          skip scripts/setup.sh --windows (the caller has run it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

deps=${QUENDLE_MINGW_DEPS:-/var/cache/quendle-mingw}
jobs=${JOBS:-2}
build=$root/build/windows-mingw
out=$root/build/windows-x64
folder=$out/quendle-windows-x64
triplet=x86_64-w64-mingw32

[ "${1:-}" = "--no-setup" ] || bash scripts/setup.sh --windows
started=$(date +%s)

# nlohmann/json: Debian's headers and CMake package, the same files for any compiler.
install_nlohmann_json() {
  local prefix=$deps/nlohmann-json-3.11.2
  [ -f "$prefix/.complete" ] && return 0
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$prefix/.complete"
}

# cpp-httplib: Debian's package is a compiled Linux library whose header holds declarations
# only; Windows takes the single header from Debian's source package (with its patches).
install_cpp_httplib() {
  local prefix=$deps/cpp-httplib-0.11.4
  [ -f "$prefix/.complete" ] && return 0
  local src=$deps/src/cpp-httplib
  rm -rf "$prefix" "$src"
  mkdir -p "$src" "$prefix/include"
  (cd "$src" && apt-get source -qq cpp-httplib=0.11.4+ds-1+deb12u1 >/dev/null 2>&1 ||
     apt-get source -qq cpp-httplib >/dev/null)
  cp "$src"/cpp-httplib-0.11.4*/httplib.h "$prefix/include/"
  touch "$prefix/.complete"
}

install_nlohmann_json
install_cpp_httplib
for prefix in qtbase-6.4.2 portaudio-19.6.0 curl-7.88.1 soxr-0.1.3 pocketsphinx-5prealpha; do
  if [ ! -f "$deps/$prefix/.complete" ]; then
    echo "$0: $deps/$prefix is missing or incomplete (scripts/mingw-deps.sh builds it)" >&2
    exit 1
  fi
done

echo "== configure and build (mingw-w64): $build"
mkdir -p "$build"
if ! { cmake --preset windows-mingw -DQUENDLE_MINGW_DEPS="$deps" &&
       cmake --build "$build" -j "$jobs" --target quendle quendle-transcribe quendle-start
     } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "$0: the Windows build failed (full log: $build/build.log)" >&2
  exit 1
fi

# --- the portable folder ---------------------------------------------------------------------
rm -rf "$folder" "$out/quendle-windows-x64.zip"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/model"
cp "$build/src/cmd/app/quendle.exe" "$build/src/server/quendle-transcribe.exe" \
   "$build/src/cmd/start/Start Quendle.exe" "$folder/"
cp "$deps/qtbase-6.4.2/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$deps/qtbase-6.4.2/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"

# Every DLL the executables and plugins load, found among the dependency prefixes and the
# compiler's runtime; system DLLs (kernel32, user32, ...) are left to Windows.
dll_dirs=("$deps/qtbase-6.4.2/bin" "$deps/curl-7.88.1/bin" "$deps/portaudio-19.6.0/bin"
          "$deps/soxr-0.1.3/bin" "$deps/pocketsphinx-5prealpha/bin"
          "$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")"
          "/usr/$triplet/lib")
imports() { $triplet-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
find_dll() {
  local dir
  for dir in "${dll_dirs[@]}"; do
    [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
  done
  return 1
}
queue=("$folder"/*.exe "$folder"/platforms/*.dll "$folder"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [ -f "$folder/$dll" ] && continue
    if path=$(find_dll "$dll"); then
      cp "$path" "$folder/$dll"
      queue+=("$folder/$dll")
    fi
  done < <(imports "$file")
done

# Whatever is still missing must be a part of Windows itself: a DLL that Wine stands in for,
# or an API set (api-ms-win-*, ext-ms-win-*), which Windows resolves to its own DLLs.
system_dlls=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows | tr '[:upper:]' '[:lower:]')
missing=0
for file in "$folder"/*.exe "$folder"/*.dll "$folder"/platforms/*.dll "$folder"/styles/*.dll; do
  while read -r dll; do
    [ -f "$folder/$dll" ] && continue
    case ${dll,,} in api-ms-win-*|ext-ms-win-*) continue ;; esac
    if ! grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$system_dlls"; then
      echo "$0: $(basename "$file") needs $dll, which is neither built nor part of Windows" >&2
      missing=1
    fi
  done < <(imports "$file")
done
[ "$missing" -eq 0 ] || exit 1

# Debug information is for the build folder, not for users.
$triplet-strip --strip-unneeded "$folder"/*.exe "$folder"/*.dll "$folder"/platforms/*.dll \
  "$folder"/styles/*.dll

# The speech model from Debian's pocketsphinx-en-us: acoustic model, language model, dictionary.
model=/usr/share/pocketsphinx/model/en-us
cp -r "$model/en-us" "$model/en-us.lm.bin" "$model/cmudict-en-us.dict" "$folder/model/"
cp logo.png "$folder/"
sed 's/$/\r/' scripts/windows/README-Windows.txt >"$folder/README-Windows.txt"

(cd "$out" && zip -qr -9 quendle-windows-x64.zip quendle-windows-x64)
echo "== Windows folder: $folder"
echo "   zip: $out/quendle-windows-x64.zip ($(du -k "$out/quendle-windows-x64.zip" | cut -f1) KiB)"
echo "   built in $(($(date +%s) - started)) s"
