#!/usr/bin/env bash
# Benchmark of the unpacker's files page: a package of N members listed and sorted by each
# column on the real page, then C of them (all by default) chosen and written with
# "Wiederherstellen", while the sheet is asked every 100 ms whether it still answers.
# Usage: tools/bench-unpack-list.sh [build folder] [N] [C]   (defaults: build/, 20000, N)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"
LINES=${2:-20000}
CHOSEN=${3:-$LINES}

if [ -z "${KV_BENCH_INNER:-}" ]; then
  kv_build unpack_list_bench
  KV_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$LINES" "$CHOSEN"
fi

kv_fresh_prefix unpack-list-bench
wine "$BUILD/testbin/unpack_list_bench.exe" "$LINES" "$CHOSEN" </dev/null 2>/dev/null
