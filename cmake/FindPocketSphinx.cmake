# PocketSphinx::PocketSphinx: pocketsphinx with sphinxbase, its include folders (the headers
# include each other as <pocketsphinx.h> and <sphinxbase/...>). Linux: pkg-config
# (libpocketsphinx-dev); Windows: the headers and libraries of a plain prefix.
include(${CMAKE_CURRENT_LIST_DIR}/QuendleImportLibrary.cmake)
set(PocketSphinx_FOUND TRUE)
if(TARGET PocketSphinx::PocketSphinx)  # found before, in this folder or globally
  return()
endif()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
  # Debian's pocketsphinx.pc names an include folder that does not exist
  # (/usr/include/sphinxbase), which an imported target refuses; keep only the folders that do.
  set(pocketsphinx_includes "")
  foreach(dir IN LISTS POCKETSPHINX_INCLUDE_DIRS)
    if(EXISTS ${dir})
      list(APPEND pocketsphinx_includes ${dir})
    endif()
  endforeach()
  add_library(PocketSphinx::PocketSphinx INTERFACE IMPORTED GLOBAL)
  target_include_directories(PocketSphinx::PocketSphinx SYSTEM INTERFACE ${pocketsphinx_includes})
  target_link_directories(PocketSphinx::PocketSphinx INTERFACE ${POCKETSPHINX_LIBRARY_DIRS})
  target_link_libraries(PocketSphinx::PocketSphinx INTERFACE ${POCKETSPHINX_LIBRARIES})
else()
  quendle_import_library(PocketSphinx::PocketSphinx HEADER pocketsphinx.h
    PATH_SUFFIXES pocketsphinx LIBRARIES pocketsphinx sphinxbase)
  # <sphinxbase/err.h> is included from the folder above sphinxbase/.
  find_path(PocketSphinx_sphinxbase_INCLUDE_DIR sphinxbase/err.h)
  if(NOT PocketSphinx_sphinxbase_INCLUDE_DIR)
    message(FATAL_ERROR "PocketSphinx: sphinxbase/err.h not found in CMAKE_PREFIX_PATH")
  endif()
  target_include_directories(PocketSphinx::PocketSphinx SYSTEM INTERFACE
    ${PocketSphinx_sphinxbase_INCLUDE_DIR} ${PocketSphinx_sphinxbase_INCLUDE_DIR}/sphinxbase)
endif()
