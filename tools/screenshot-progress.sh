#!/usr/bin/env bash
# Screenshot of the packager's progress window in the middle of a run: docs/progress-window.png.
# Usage: tools/screenshot-progress.sh [build folder]   (default: build/, built if needed)
# Runs under its own Xvfb and a fresh Wine prefix; nothing of the host is touched.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")

if [ -z "${KV_SHOT_INNER:-}" ]; then
  "$ROOT/tools/setup.sh"
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$BUILD" -j2 --target progress_shot >/dev/null
  KV_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD"
fi

PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/progress-shot.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$PREFIX"' EXIT
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# German locale for the window's texts and number formats, when it can be made.
mkdir -p "$BUILD/locale"
[ -d "$BUILD/locale/de_DE.UTF-8" ] || localedef -i de_DE -f UTF-8 "$BUILD/locale/de_DE.UTF-8" 2>/dev/null || true
export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
# Wine's services must not hold our output open.
wineboot -i </dev/null >/dev/null 2>&1
# Without a window manager, hiding a managed window stalls: let Wine place windows itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1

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
