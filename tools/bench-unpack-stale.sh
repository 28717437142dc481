#!/usr/bin/env bash
# Benchmark of the unpacker's stale-file list: 40 keys of [DeleteProjectFiles] (each with
# the range 1 to 99,999, then each with the highest number its kind allows) against a
# project target with F files of its own and ten stale ones; prints how long counting and
# moving them take.
# Usage: tools/bench-unpack-stale.sh [build folder] [F]   (defaults: build/, 2000)
# Runs in a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"
FILES=${2:-2000}

if [ -z "${KV_BENCH_INNER:-}" ]; then
  kv_build unpack_stale_bench
  KV_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$FILES"
fi

kv_fresh_prefix unpack-stale-bench
wine "$BUILD/testbin/unpack_stale_bench.exe" "$FILES" </dev/null 2>/dev/null
