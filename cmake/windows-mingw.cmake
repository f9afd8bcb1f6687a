# Cross build of the whole program and the transcription service for 64-bit Windows with
# mingw-w64, against the Windows libraries that scripts/mingw-deps.sh builds into plain
# prefixes under QUENDLE_MINGW_DEPS (default /var/cache/quendle-mingw), and the header-only
# ones that scripts/build-windows.sh lays out there.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

set(QUENDLE_MINGW_DEPS /var/cache/quendle-mingw CACHE PATH "Windows dependency prefixes")
set(quendle_mingw_prefixes
  qtbase-6.4.2 portaudio-19.6.0 curl-7.88.1 soxr-0.1.3 pocketsphinx-5prealpha
  nlohmann-json-3.11.2 cpp-httplib-0.11.4)
foreach(prefix IN LISTS quendle_mingw_prefixes)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUENDLE_MINGW_DEPS}/${prefix})
endforeach()

# Qt's build tools (moc, uic, rcc) run on this machine: Debian's qt6-base-dev-tools, the same
# version as the Windows Qt.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Qt's DLLs use the compiler's runtime DLLs, so the executables do too: one C++ runtime per
# process. The portable folder carries those DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
