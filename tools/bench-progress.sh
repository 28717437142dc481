#!/usr/bin/env bash
# Benchmark of the progress list: N lines added and marked in a visible progress window,
# as the file collection does it once per packed file.
# Usage: tools/bench-progress.sh [build folder] [N]   (defaults: build/, 50000)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"
LINES=${2:-50000}

if [ -z "${KV_BENCH_INNER:-}" ]; then
  kv_build progress_bench
  KV_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD" "$LINES"
fi

kv_fresh_prefix progress-bench
wine "$BUILD/testbin/progress_bench.exe" "$LINES" </dev/null 2>/dev/null
