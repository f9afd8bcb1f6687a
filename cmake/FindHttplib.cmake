# Httplib::Httplib, cpp-httplib for the transcription service and the tests' local servers.
# Linux: Debian's compiled library through pkg-config, whose flags switch on the TLS, zlib
# and brotli parts of the header to match how it was built. Windows: the single header,
# from cpp-httplib's own CMake package (vcpkg) or a plain prefix; Winsock comes with it.
include(${CMAKE_CURRENT_LIST_DIR}/QuendleImportLibrary.cmake)
set(Httplib_FOUND TRUE)
if(TARGET Httplib::Httplib)  # found before, in this folder or globally
  return()
endif()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(Httplib::Httplib ALIAS PkgConfig::CPP_HTTPLIB)
else()
  find_package(httplib CONFIG QUIET)
  if(TARGET httplib::httplib)
    add_library(Httplib::Httplib ALIAS httplib::httplib)
  else()
    quendle_import_library(Httplib::Httplib HEADER httplib.h LINK ws2_32)
  endif()
endif()
