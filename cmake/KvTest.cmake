# Test helpers. Every test executable runs under Wine through tools/wine-test.sh
# in a fresh copy of a template prefix that the fixture test "wine_template"
# makes once per test run.

function(kv_winpath out unixpath)
  string(REPLACE "/" "\\" p "Z:${unixpath}")
  set(${out} "${p}" PARENT_SCOPE)
endfunction()

kv_winpath(KV_BIN_DIR_WIN ${KV_BIN_DIR})
kv_winpath(KV_TESTBIN_DIR_WIN ${KV_TESTBIN_DIR})
kv_winpath(KV_SOURCE_DIR_WIN ${CMAKE_SOURCE_DIR})

set(KV_TEST_ENV
  "KV_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "KV_TEMPLATE_PREFIX=${CMAKE_BINARY_DIR}/wine-template"
  "KV_BIN_DIR=${KV_BIN_DIR_WIN}"
  "KV_TESTBIN_DIR=${KV_TESTBIN_DIR_WIN}"
  "KV_SOURCE_DIR=${KV_SOURCE_DIR_WIN}"
  "KV_UNIX_BIN_DIR=${KV_BIN_DIR}"
  "KV_UNIX_TESTBIN_DIR=${KV_TESTBIN_DIR}")

# Every test source begins with the same heavy headers (windows.h and GoogleTest's): they
# are compiled once, into a header that all test executables reuse. Test sources define
# nothing before their includes, so reading these first changes nothing in them.
# The test executables' own sources are compiled with -O1: at -O3 the many assertions of
# a test source take nearly twice the CPU time to compile, and the code under test (the
# programs' libraries, linked as they are) keeps its -O3.
set(KV_TEST_CXX_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-O1>)
add_library(kv_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/kv_test_pch.cpp)
target_link_libraries(kv_test_pch PRIVATE gtest)
target_compile_options(kv_test_pch PRIVATE ${KV_TEST_CXX_OPTIONS})
target_precompile_headers(kv_test_pch PRIVATE
  <windows.h> <commctrl.h> <shlobj.h> <gtest/gtest.h>
  <string> <vector> <map> <algorithm> <functional> <thread> <cstdio> <cstdlib> <cstring> <cwchar>)

set_property(GLOBAL PROPERTY KV_STANDINS "")
set_property(GLOBAL PROPERTY KV_GTESTS "")

# kv_add_gtest(NAME n SOURCES ... [LIBS ...] [TIMEOUT s])
function(kv_add_gtest)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} kvtestsupport gtest_main)
  target_precompile_headers(${A_NAME} REUSE_FROM kv_test_pch)
  target_compile_options(${A_NAME} PRIVATE ${KV_TEST_CXX_OPTIONS})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${A_NAME} PROPERTIES FIXTURES_REQUIRED wine
                       TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${KV_TEST_ENV}")
  set_property(GLOBAL APPEND PROPERTY KV_GTESTS ${A_NAME})
endfunction()

# kv_add_standin(NAME n SOURCES ... [LIBS ...] [GUI] [TOOL])
# TOOL: a helper of a benchmark or screenshot script, which builds it by name; the test
# run neither needs nor builds it.
function(kv_add_standin)
  cmake_parse_arguments(A "GUI;TOOL" "NAME" "SOURCES;LIBS" ${ARGN})
  if(A_TOOL)
    add_executable(${A_NAME} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(${A_NAME} ${A_SOURCES})
  endif()
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  if(A_GUI)
    target_link_options(${A_NAME} PRIVATE -mwindows -municode)
  endif()
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  if(NOT A_TOOL)
    set_property(GLOBAL APPEND PROPERTY KV_STANDINS ${A_NAME})
  endif()
endfunction()

# Called once at the end of tests/CMakeLists.txt: every test executable waits
# for the programs and stand-ins it may start.
function(kv_finish_tests)
  get_property(standins GLOBAL PROPERTY KV_STANDINS)
  get_property(gtests GLOBAL PROPERTY KV_GTESTS)
  set(programs)
  foreach(p packager kvunpack Lumora)
    if(TARGET ${p})
      list(APPEND programs ${p})
    endif()
  endforeach()
  foreach(t ${gtests})
    if(standins OR programs)
      add_dependencies(${t} ${standins} ${programs})
    endif()
  endforeach()
endfunction()
