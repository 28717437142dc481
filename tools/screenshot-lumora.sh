#!/usr/bin/env bash
# Screenshots of Lumora's two tabs against the stand-in windows, proxy and objects:
# docs/lumora-windows.png and docs/lumora-objects.png.
# Usage: tools/screenshot-lumora.sh [build folder]   (default: build/, built if needed)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
. "$ROOT/tools/wine-env.sh"

if [ -z "${KV_SHOT_INNER:-}" ]; then
  kv_build Lumora lumora_shot lumora_windows lumora_proxy lumora_objects keepalive
  KV_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD"
fi

kv_fresh_prefix lumora-shot

TESTBIN_UNIX="$BUILD/testbin"
export KV_BIN_DIR="Z:$(echo "$BUILD/bin" | tr / '\\')"
export KV_TESTBIN_DIR="Z:$(echo "$TESTBIN_UNIX" | tr / '\\')"
mkdir -p "$ROOT/docs"

shoot() {   # shoot <scene> <png>
  local out="$PREFIX/scene-$1.txt"
  wine "$TESTBIN_UNIX/lumora_shot.exe" "$1" </dev/null >"$out" 2>/dev/null &
  for _ in $(seq 1 300); do
    grep -q '^ready' "$out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^ready' "$out" || { echo "screenshot-lumora: scene $1 not ready:" >&2; cat "$out" >&2; exit 1; }
  read -r _ x y w h < <(grep '^rect' "$out" | tr -d '\r')
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$2"
  echo "screenshot-lumora: $2 (${w}x${h})"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
}

shoot windows "$ROOT/docs/lumora-windows.png"
shoot objects "$ROOT/docs/lumora-objects.png"
