#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine and Xvfb.
# Extra arguments go to ctest (e.g. -R packager). BUILD_DIR overrides build/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
# One X server for the whole run: a Wine desktop first started without a display stays broken.
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
