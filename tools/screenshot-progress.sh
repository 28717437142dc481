#!/usr/bin/env bash
# Screenshot of the packager's progress window in the middle of a run: docs/progress-window.png.
# Usage: tools/screenshot-progress.sh [build folder]   (default: build/, built if needed)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"

if [ -z "${KV_SHOT_INNER:-}" ]; then
  kv_build progress_shot
  KV_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD"
fi

kv_fresh_prefix progress-shot

mkdir -p "$ROOT/docs"
STATUS="$PREFIX/drive_c/status.txt"
wine "$BUILD/testbin/progress_shot.exe" 'C:\status.txt' </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 300); do
  grep -q '^ready' "$STATUS" 2>/dev/null && break
  sleep 0.1
done
grep -q '^ready' "$STATUS" || { echo "screenshot-progress: the window did not open" >&2; exit 1; }
read -r _ x y w h < <(grep '^rect' "$STATUS" | tr -d '\r')
xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$ROOT/docs/progress-window.png"
echo "screenshot-progress: docs/progress-window.png (${w}x${h})"
