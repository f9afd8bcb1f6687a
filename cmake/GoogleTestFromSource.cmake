# GoogleTest and GoogleMock built from Debian's sources (/usr/src/googletest) with the cross
# compiler, since no prebuilt GoogleTest exists for it. Provides the same targets that
# find_package(GTest) gives a native build.
set(QUENDLE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${QUENDLE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${QUENDLE_GOOGLETEST_SOURCE} "
                      "(Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)

add_subdirectory(${QUENDLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)

foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib} AND NOT TARGET GTest::${lib})
    # Third-party code: our own warning options are not its business.
    set_property(TARGET ${lib} PROPERTY COMPILE_OPTIONS "")
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
