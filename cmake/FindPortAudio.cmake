# PortAudio::PortAudio. Linux: pkg-config (portaudio19-dev). Windows: PortAudio's own CMake
# package (vcpkg), else the header and library of a plain prefix (the mingw-w64 build; MME
# needs winmm, the COM set-up ole32).
include(${CMAKE_CURRENT_LIST_DIR}/QuendleImportLibrary.cmake)
set(PortAudio_FOUND TRUE)
if(TARGET PortAudio::PortAudio)  # found before, in this folder or globally
  return()
endif()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET GLOBAL portaudio-2.0)
  add_library(PortAudio::PortAudio ALIAS PkgConfig::PORTAUDIO)
else()
  find_package(portaudio CONFIG QUIET)
  if(TARGET portaudio)
    add_library(PortAudio::PortAudio ALIAS portaudio)
  elseif(TARGET portaudio_static)
    add_library(PortAudio::PortAudio ALIAS portaudio_static)
  else()
    quendle_import_library(PortAudio::PortAudio HEADER portaudio.h
      LIBRARIES portaudio LINK winmm ole32 uuid setupapi)
  endif()
endif()
