# quendle_use_desktop(target impl): links one implementation of the keyboard seam into an
# executable. The keyboard library asks its consumer for it (QUENDLE_SYSCALLS), so static
# link order comes out right whichever implementation a binary takes: x11, win32 or fake.
function(quendle_use_desktop target impl)
  set_target_properties(${target} PROPERTIES QUENDLE_SYSCALLS quendle_syscalls_${impl})
endfunction()

# quendle_add_test(name SOURCES... LIBS...): one GoogleTest binary registered with CTest.
function(quendle_add_test name)
  cmake_parse_arguments(T "" "DESKTOP;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_DESKTOP)
    quendle_use_desktop(${name} ${T_DESKTOP})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
