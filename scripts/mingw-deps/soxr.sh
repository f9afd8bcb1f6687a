# shellcheck shell=bash disable=SC2034,SC2154 # a recipe sourced by scripts/mingw-deps.sh
# The SoX resampler, static, without OpenMP (no libgomp to ship) or the libsamplerate-like API.
dep_version=0.1.3

soxr_args=(
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_AVFFT=OFF -DWITH_DEV_TRACE=OFF
)
dep_stamp="soxr-$dep_version ${soxr_args[*]}"

dep_build() {
  local prefix=$1 build=$2 src
  src=$(deps_source libsoxr "$dep_version")
  deps_cmake_install "$src" "$build" "$prefix" "${soxr_args[@]}"
  # Upstream writes soxr.pc only off Windows.
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library (static)
Version: $dep_version
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
PC
}

dep_check() {
  local prefix=$1
  deps_check_program soxr "$prefix" c soxr <<'C'
#include <math.h>
#include <stdio.h>
#include <soxr.h>
int main(void) {
  /* 48 kHz to 16 kHz, the conversion the service makes: a 1 kHz tone keeps its amplitude. */
  float in[4800], out[1600];
  for (int i = 0; i < 4800; ++i) in[i] = (float)sin(2 * 3.14159265 * 1000 * i / 48000.0);
  size_t done = 0;
  soxr_error_t err = soxr_oneshot(48000, 16000, 1, in, 4800, NULL, out, 1600, &done, NULL, NULL, NULL);
  float peak = 0;
  for (size_t i = 100; i < done; ++i) peak = fabsf(out[i]) > peak ? fabsf(out[i]) : peak;
  printf("%s: 4800 samples at 48 kHz -> %u at 16 kHz, peak %.3f%s%s\n", soxr_version(),
         (unsigned)done, peak, err ? ", error: " : "", err ? err : "");
  return !err && done > 1500 && peak > 0.9f && peak < 1.1f ? 0 : 1;
}
C
}
