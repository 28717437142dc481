#!/usr/bin/env bash
# Sets up the machine, checks the sources' layout, builds everything and runs every test
# under Wine and Xvfb.
# Extra arguments go to ctest (e.g. -R packager). BUILD_DIR overrides build/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
# A source that .clang-format would lay out differently fails the run before the build.
tools/format.sh --check
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
# Test executables run side by side: each has its own Wine prefix and its own X display
# (tools/wine-test.sh). The X server around the run serves the steps that start Wine
# outside of that (the template prefix). A test without a time limit of its own gets 15 minutes.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" --timeout 900 "$@"
