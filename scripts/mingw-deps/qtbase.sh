# shellcheck shell=bash disable=SC2034,SC2154 # a recipe sourced by scripts/mingw-deps.sh
# Qt 6 qtbase for Windows: Core, Gui, Widgets, the windows and offscreen platform plugins and the
# windowsvista style, as DLLs. moc, rcc and uic come from Debian's host Qt of the same version.
dep_version=6.4.2

qtbase_args=(
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  # Modules the program does not use.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  -DFEATURE_windeployqt=OFF
  # No direct2d platform plugin. The direct2d feature itself stays: Gui's DirectWrite font
  # database, which the windows plugin uses, is compiled only with it.
  -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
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
  # Most of Qt compiles with a precompiled header, which ccache caches only with these.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  deps_cmake_install "$src" "$build" "$prefix" "${qtbase_args[@]}"
}

dep_check() {
  local prefix=$1 exe=$DEPS_WORK/check-qtbase/check.exe
  deps_check_compile qtbase c++ -std=c++17 -Wno-attributes -I"$prefix/include" -I"$prefix/include/QtCore" \
    -I"$prefix/include/QtGui" -I"$prefix/include/QtWidgets" -L"$prefix/lib" \
    -lQt6Widgets -lQt6Gui -lQt6Core <<'CPP'
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <cstdio>
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  auto *label = new QLabel(QStringLiteral("Quendle"));
  label->show();
  QTimer::singleShot(200, &app, &QApplication::quit);
  int status = app.exec();
  std::printf("Qt %s, platform %s, style %s, widget %dx%d\n", qVersion(),
              qPrintable(QApplication::platformName()), qPrintable(app.style()->name()),
              label->width(), label->height());
  delete label;
  return status;
}
CPP
  # The DLLs and plugins are found next to Qt6Core.dll through WINEPATH.
  WINEPATH="Z:$prefix/bin" deps_check_run qtbase "$exe" -platform offscreen
  WINEPATH="Z:$prefix/bin" deps_check_run qtbase "$exe" -platform windows -style windowsvista
}
