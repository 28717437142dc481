# zlib from Debian's libz-mingw-w64-dev; minizip compiled from zlib's Debian
# source package; GoogleTest from Debian's googletest sources.

find_library(KV_ZLIB_LIB NAMES libz.a z REQUIRED)
find_path(KV_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(zlib_debian STATIC IMPORTED GLOBAL)
set_target_properties(zlib_debian PROPERTIES IMPORTED_LOCATION ${KV_ZLIB_LIB}
                                             INTERFACE_INCLUDE_DIRECTORIES ${KV_ZLIB_INCLUDE})

set(KV_DEPS_DIR ${CMAKE_BINARY_DIR}/_deps)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/fetch-minizip.sh ${KV_DEPS_DIR}
                RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "minizip sources could not be fetched (tools/fetch-minizip.sh)")
endif()

# The same zlib compiled here from that source with optimisation; tools/bench-pack.sh
# compares the two under Wine (deflateprobe), and the build links the faster one.
set(KV_ZLIB_SRC_DIR ${KV_DEPS_DIR}/zlib)
add_library(zlib_src STATIC
  ${KV_ZLIB_SRC_DIR}/adler32.c ${KV_ZLIB_SRC_DIR}/compress.c ${KV_ZLIB_SRC_DIR}/crc32.c
  ${KV_ZLIB_SRC_DIR}/deflate.c ${KV_ZLIB_SRC_DIR}/infback.c ${KV_ZLIB_SRC_DIR}/inffast.c
  ${KV_ZLIB_SRC_DIR}/inflate.c ${KV_ZLIB_SRC_DIR}/inftrees.c ${KV_ZLIB_SRC_DIR}/trees.c
  ${KV_ZLIB_SRC_DIR}/uncompr.c ${KV_ZLIB_SRC_DIR}/zutil.c)
target_compile_options(zlib_src PRIVATE -O3 -w)
target_include_directories(zlib_src PUBLIC ${KV_ZLIB_SRC_DIR})

# Measured faster under Wine (docs/PERFORMANCE.md): 9 % at level 2, 13 % at level 9, same bytes.
option(KV_ZLIB_FROM_SOURCE "link zlib compiled from the pinned source instead of Debian's mingw package" ON)
add_library(zlib INTERFACE)
if(KV_ZLIB_FROM_SOURCE)
  target_link_libraries(zlib INTERFACE zlib_src)
else()
  target_link_libraries(zlib INTERFACE zlib_debian)
endif()
set(KV_MINIZIP_DIR ${KV_DEPS_DIR}/zlib/contrib/minizip)
add_library(minizip STATIC ${KV_MINIZIP_DIR}/ioapi.c ${KV_MINIZIP_DIR}/zip.c ${KV_MINIZIP_DIR}/unzip.c)
# minizip's own include guard for the old-style names; warnings of foreign code stay quiet.
target_compile_options(minizip PRIVATE -w)
target_include_directories(minizip PUBLIC ${KV_MINIZIP_DIR})
target_link_libraries(minizip PUBLIC zlib)

# The tests use GoogleTest's assertions only, no mocks: GoogleMock is not built.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${KV_DEPS_DIR}/googletest EXCLUDE_FROM_ALL)
# The framework itself needs no -O3 (it runs and reports the tests); -O1 compiles it with a
# third less CPU time.
foreach(t gtest gtest_main)
  target_compile_options(${t} PRIVATE -w -O1)
endforeach()
