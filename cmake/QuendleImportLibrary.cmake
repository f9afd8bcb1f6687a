# quendle_import_library(<target> HEADER <file> LIBRARIES <name>... [PATH_SUFFIXES <dir>...]
#                        [LINK <lib>...])
# An imported target for a library installed as a plain prefix (a header folder and static or
# import libraries, no CMake package of its own), as the Windows dependency builds leave them;
# the prefixes come from CMAKE_PREFIX_PATH. LIBRARIES are linked in the order given (a library
# before the ones it uses); LINK adds system libraries they need. Fails the configure step
# naming what is missing.
function(quendle_import_library target)
  cmake_parse_arguments(L "" "HEADER" "LIBRARIES;PATH_SUFFIXES;LINK" ${ARGN})
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER ${target} id)
  find_path(${id}_INCLUDE_DIR ${L_HEADER} PATH_SUFFIXES ${L_PATH_SUFFIXES})
  if(NOT ${id}_INCLUDE_DIR)
    message(FATAL_ERROR "${target}: header ${L_HEADER} not found in CMAKE_PREFIX_PATH "
                        "(${CMAKE_PREFIX_PATH})")
  endif()
  set(libraries "")
  foreach(name IN LISTS L_LIBRARIES)
    find_library(${id}_${name}_LIBRARY ${name})
    if(NOT ${id}_${name}_LIBRARY)
      message(FATAL_ERROR "${target}: library ${name} not found in CMAKE_PREFIX_PATH "
                          "(${CMAKE_PREFIX_PATH})")
    endif()
    list(APPEND libraries ${${id}_${name}_LIBRARY})
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${${id}_INCLUDE_DIR})
  target_link_libraries(${target} INTERFACE ${libraries} ${L_LINK})
endfunction()
