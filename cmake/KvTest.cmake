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

set_property(GLOBAL PROPERTY KV_STANDINS "")
set_property(GLOBAL PROPERTY KV_GTESTS "")

# kv_add_gtest(NAME n SOURCES ... [LIBS ...] [TIMEOUT s])
function(kv_add_gtest)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} kvtestsupport gmock gtest_main)
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${A_NAME} PROPERTIES FIXTURES_REQUIRED wine
                       TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${KV_TEST_ENV}")
  set_property(GLOBAL APPEND PROPERTY KV_GTESTS ${A_NAME})
endfunction()

# kv_add_standin(NAME n SOURCES ... [LIBS ...] [GUI])
function(kv_add_standin)
  cmake_parse_arguments(A "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  if(A_GUI)
    target_link_options(${A_NAME} PRIVATE -mwindows -municode)
  endif()
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TESTBIN_DIR})
  set_property(GLOBAL APPEND PROPERTY KV_STANDINS ${A_NAME})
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
