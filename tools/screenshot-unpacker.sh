#!/usr/bin/env bash
# Screenshots of the six pages of the unpacker wizard and its dialogs: docs/unpacker-<id>.png.
# Usage: tools/screenshot-unpacker.sh [build folder]   (default: build/, built if needed)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"

if [ -z "${KV_SHOT_INNER:-}" ]; then
  kv_build unpack_wizard_shot
  KV_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD"
fi

kv_fresh_prefix unpack-shot

mkdir -p "$ROOT/docs"
STATUS="$PREFIX/drive_c/status.txt"
for id in 103 109 110 111 112 113 116 117 119; do
  rm -f "$STATUS"
  wine "$BUILD/testbin/unpack_wizard_shot.exe" 'C:\status.txt' "$id" </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q '^ready' "$STATUS" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^ready' "$STATUS" || { echo "screenshot-unpacker: window $id did not open" >&2; exit 1; }
  read -r _ x y w h < <(grep '^rect' "$STATUS" | tr -d '\r')
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$ROOT/docs/unpacker-$id.png"
  echo "screenshot-unpacker: docs/unpacker-$id.png (${w}x${h})"
  kill "$pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
done
