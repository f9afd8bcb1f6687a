# Qt 6 qtbase for Windows: Core, Gui, Widgets, the windows and offscreen platform plugins and the
# windowsvista style, as DLLs. moc, rcc and uic come from Debian's host Qt of the same version.
dep_version=6.4.2

qtbase_args=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  # Modules the program does not use.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  -DFEATURE_windeployqt=OFF
  # Debian's source leaves out wintab.h, which tablet support in the windows plugin includes.
  -DFEATURE_tabletevent=OFF
  # Third-party code built from Qt's own copies: the mingw sysroot has none of them.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF
  # OpenGL stays at its Windows default (dynamic): the windows plugin does not compile without it.
)
dep_stamp="qtbase-$dep_version ${qtbase_args[*]}"

dep_build() {
  local prefix=$1 build=$2 src
  src=$(deps_source qt6-base "$dep_version")
  deps_apply_patches qtbase "$src"
  cmake -S "$src" -B "$build" "${qtbase_args[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$DEPS_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --build "$build" -j "$DEPS_JOBS"
  cmake --install "$build"
}

dep_check() {
  :
}
