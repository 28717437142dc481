#!/usr/bin/env bash
# Benchmark of the unpacker's files page: a package of N members listed and sorted by each
# column on the real page.
# Usage: tools/bench-unpack-list.sh [build folder] [N]   (defaults: build/, 20000)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"
LINES=${2:-20000}

if [ -z "${KV_BENCH_INNER:-}" ]; then
  kv_build unpack_list_bench
  KV_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$LINES"
fi

kv_fresh_prefix unpack-list-bench
wine "$BUILD/testbin/unpack_list_bench.exe" "$LINES" </dev/null 2>/dev/null
