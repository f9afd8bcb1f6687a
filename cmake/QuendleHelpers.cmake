# quendle_use_desktop(target impl): links one implementation of the keyboard seam into an
# executable. The keyboard library asks its consumer for it (QUENDLE_SYSCALLS), so static
# link order comes out right whichever implementation a binary takes: x11, win32 or fake.
function(quendle_use_desktop target impl)
  set_target_properties(${target} PROPERTIES QUENDLE_SYSCALLS quendle_syscalls_${impl})
endfunction()

set(QUENDLE_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/../scripts)

# quendle_test_command(var NEEDS...): the command prefix that gives a test what NEEDS names:
# "display" a private X desktop (Xvfb, never the user's own display), "audio" a private
# PulseAudio server with a null sink as microphone, "keyring" a private D-Bus session with its own
# Secret Service (gnome-keyring). Each test gets its own, so such tests run
# in parallel with any other.
function(quendle_test_command var)
  set(prefix "")
  if("display" IN_LIST ARGN)
    list(APPEND prefix env -u DISPLAY ${QUENDLE_SCRIPTS}/with-desktop.sh)
  endif()
  if("audio" IN_LIST ARGN)
    list(APPEND prefix ${QUENDLE_SCRIPTS}/with-audio.sh)
  endif()
  if("keyring" IN_LIST ARGN)
    list(APPEND prefix ${QUENDLE_SCRIPTS}/with-keyring.sh)
  endif()
  set(${var} ${prefix} PARENT_SCOPE)
endfunction()

# quendle_add_test(name SOURCES... LIBS... [DESKTOP impl] [LABELS...] [TIMEOUT s]
#                  [NEEDS display|audio|keyring...] [ENVIRONMENT VAR=value...] [WHOLE]):
# one GoogleTest binary. CTest gets one entry per test case, so that `ctest -j` spreads them
# over the cores; TIMEOUT is per entry. The binary is one entry instead when its cases share
# costly set-up in order (WHOLE), when it NEEDS servers (it runs inside its own private ones),
# when it has an ENVIRONMENT of its own (test discovery cannot pass a list of values on), and
# in a cross build, where every run goes through an emulator. Tests labelled "core" also join
# the target quendle_core_tests, which is what the sanitizer builds build.
function(quendle_add_test name)
  cmake_parse_arguments(T "WHOLE" "DESKTOP;TIMEOUT" "SOURCES;LIBS;LABELS;NEEDS;ENVIRONMENT"
    ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Shared test helpers: #include "support/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The code under test keeps the build's optimisation (and sanitizers) in its libraries; the
  # test's own code needs no optimisation, and compiles in less than half the time without it.
  # Not with mingw-w64: its GCC 12 then emits std::type_info::operator== out of line, which
  # clashes with the static libstdc++ at link time.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MINGW)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(T_DESKTOP)
    quendle_use_desktop(${name} ${T_DESKTOP})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_WHOLE OR T_NEEDS OR T_ENVIRONMENT OR CMAKE_CROSSCOMPILING)
    if(T_NEEDS)
      quendle_test_command(prefix ${T_NEEDS})
      add_test(NAME ${name} COMMAND ${prefix} $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})  # the target's name: a cross build's emulator runs it
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    if(T_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
  else()
    gtest_discover_tests(${name}
      TEST_PREFIX "${name}."
      NO_PRETTY_VALUES
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  endif()
  if("core" IN_LIST T_LABELS)
    if(NOT TARGET quendle_core_tests)
      add_custom_target(quendle_core_tests)
    endif()
    add_dependencies(quendle_core_tests ${name})
  endif()
endfunction()

# quendle_add_script_test(name SCRIPT ARGS... [LABELS...] [TIMEOUT s] [NEEDS...]): a test run
# by bash, with the servers it NEEDS as above. Exit status 77 counts as skipped.
function(quendle_add_script_test name)
  cmake_parse_arguments(T "" "SCRIPT;TIMEOUT" "ARGS;LABELS;NEEDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  quendle_test_command(prefix ${T_NEEDS})
  add_test(NAME ${name} COMMAND ${prefix} bash ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77)
endfunction()
