#!/usr/bin/env bash
# Benchmark of the progress list: N lines added and marked in a visible progress window,
# as the file collection does it once per packed file.
# Usage: tools/bench-progress.sh [build folder] [N]   (defaults: build/, 50000)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
LINES=${2:-50000}

if [ -z "${KV_BENCH_INNER:-}" ]; then
  "$ROOT/tools/setup.sh"
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$BUILD" -j2 --target progress_bench >/dev/null
  KV_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$LINES"
fi

PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/progress-bench.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$PREFIX"' EXIT
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine "$BUILD/testbin/progress_bench.exe" "$LINES" </dev/null 2>/dev/null
