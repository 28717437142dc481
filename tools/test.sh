#!/usr/bin/env bash
# Sets up the machine, checks the sources' layout, builds everything and runs every test
# under Wine and Xvfb.
# Extra arguments go to ctest (e.g. -R packager). BUILD_DIR overrides build/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's time, wall and CPU of its processes, so that a slow run shows where it went.
step() {
  local TIMEFORMAT="test.sh: $1: %0R s (CPU %0U s user, %0S s system)"
  shift
  time "$@"
}
step setup tools/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
mkdir -p "$BUILD_DIR"
# The download of minizip's sources overlaps CMake's compiler checks (configure waits for it).
tools/fetch-minizip.sh "$BUILD_DIR/_deps" </dev/null >"$BUILD_DIR/fetch-minizip.log" 2>&1 &
# The template Wine prefix needs nothing of the build: it is made while the build runs, and
# the CTest fixture that makes it waits for this one and takes it (tools/wine-template.sh).
export KV_TEMPLATE_RUN="$$.$(date +%s%N)"
tools/wine-template.sh "$BUILD_DIR/wine-template" </dev/null >"$BUILD_DIR/wine-template.log" 2>&1 &
# Ninja schedules the whole build at once (a new build folder only; an existing one keeps its generator).
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
step configure cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
step build cmake --build "$BUILD_DIR" -j"$(nproc)"
# A source that .clang-format would lay out differently fails the run. The check runs beside
# the tests, which leave the cores half idle while Wine starts and waits; its report follows
# theirs.
format_log="$(cd "$BUILD_DIR" && pwd)/format-check.log"
step format tools/format.sh --check >"$format_log" 2>&1 &
format_pid=$!
cd "$BUILD_DIR"
# Test executables run side by side: each has its own Wine prefix and its own X display
# (tools/wine-test.sh). One more than the cores: a test spends much of its time waiting for
# Wine's start and its windows. The X server around the run serves the steps that start Wine
# outside of that. A test without a time limit of its own gets 15 minutes.
tests_rc=0
step tests xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(($(nproc) + 1))" --timeout 900 "$@" ||
  tests_rc=$?
format_rc=0
wait "$format_pid" || format_rc=$?
cat "$format_log"
[ "$format_rc" -eq 0 ] || echo "test.sh: sources laid out otherwise than .clang-format says (above)" >&2
[ "$tests_rc" -eq 0 ] || exit "$tests_rc"
exit "$format_rc"
