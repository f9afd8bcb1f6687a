# shellcheck shell=bash disable=SC2034,SC2154 # a recipe sourced by scripts/mingw-deps.sh
# PortAudio with only the MME host API (the one the program records through), as a static library.
dep_version=19.6.0

portaudio_args=(
  -DPA_USE_WMME=ON -DPA_USE_WASAPI=OFF -DPA_USE_WDMKS=OFF -DPA_USE_WDMKS_DEVICE_INFO=OFF
  -DPA_USE_DS=OFF -DPA_USE_ASIO=OFF
)
dep_stamp="portaudio-$dep_version ${portaudio_args[*]}"

dep_build() {
  local prefix=$1 build=$2 src
  src=$(deps_source portaudio19 "$dep_version")
  deps_cmake_configure "$src" "$build" "${portaudio_args[@]}"
  # Upstream's CMake installs only the DLL; the static library is installed by hand.
  cmake --build "$build" -j "$DEPS_JOBS" --target portaudio_static
  deps_empty_prefix "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/lib/cmake/portaudio"
  cp "$src"/include/portaudio.h "$src"/include/pa_win_wmme.h "$src"/include/pa_win_waveformat.h \
    "$prefix/include/"
  cp "$build/libportaudio_static.a" "$prefix/lib/libportaudio.a"
  # A static library: its Windows import libraries go in Libs so plain pkg-config links.
  cat >"$prefix/lib/pkgconfig/portaudio-2.0.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: PortAudio
Description: Portable audio I/O (static, MME only)
Version: $dep_version
Libs: -L\${libdir} -lportaudio -lwinmm -lole32 -luuid
Cflags: -I\${includedir}
PC
  cat >"$prefix/lib/cmake/portaudio/portaudioConfig.cmake" <<'CONFIG'
# Static PortAudio (MME only) as the imported target `portaudio`.
get_filename_component(_portaudio_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET portaudio)
  add_library(portaudio STATIC IMPORTED)
  set_target_properties(portaudio PROPERTIES
    IMPORTED_LOCATION "${_portaudio_prefix}/lib/libportaudio.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_portaudio_prefix}/include"
    INTERFACE_LINK_LIBRARIES "winmm;ole32;uuid")
endif()
unset(_portaudio_prefix)
CONFIG
  echo "set(PACKAGE_VERSION $dep_version)" >"$prefix/lib/cmake/portaudio/portaudioConfigVersion.cmake"
}

dep_check() {
  local prefix=$1
  deps_check_program portaudio "$prefix" c portaudio-2.0 <<'C'
#include <stdio.h>
#include <portaudio.h>
int main(void) {
  PaError err = Pa_Initialize();
  printf("%s\n", Pa_GetVersionText());
  if (err != paNoError) { printf("Pa_Initialize: %s\n", Pa_GetErrorText(err)); return 1; }
  int found_mme = 0;
  for (PaHostApiIndex i = 0; i < Pa_GetHostApiCount(); ++i) {
    const PaHostApiInfo *api = Pa_GetHostApiInfo(i);
    printf("host API %d: %s, %d devices\n", i, api->name, api->deviceCount);
    if (api->type == paMME) found_mme = 1;
  }
  Pa_Terminate();
  return found_mme ? 0 : 1;
}
C
}
