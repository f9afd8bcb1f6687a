# Soxr::Soxr, the resampler of the transcription service. Linux: pkg-config (libsoxr-dev);
# Windows: the header and library of a plain prefix (no CMake package exists for it).
include(${CMAKE_CURRENT_LIST_DIR}/QuendleImportLibrary.cmake)
set(Soxr_FOUND TRUE)
if(TARGET Soxr::Soxr)  # found before, in this folder or globally
  return()
endif()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET GLOBAL soxr)
  add_library(Soxr::Soxr ALIAS PkgConfig::SOXR)
else()
  quendle_import_library(Soxr::Soxr HEADER soxr.h LIBRARIES soxr)
endif()
