#!/usr/bin/env bash
# Sets up the machine, builds the programs and shows the packager at work in a
# throw-away Wine prefix under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
tools/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
BUILD=$(cd "$BUILD_DIR" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_DEMO_IN_XVFB:-}" ]; then
  export KV_DEMO_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

DEMO="$BUILD/demo"
[ -f "$DEMO/wine-template/system.reg" ] || tools/wine-template.sh "$DEMO/wine-template" >/dev/null
export WINEPREFIX="$DEMO/wine-template" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

win() { echo "Z:${1//\//\\}"; }
PACKAGER=$(win "$BUILD/bin/packager.exe")
watch() { wine "$BUILD/testbin/runwatch.exe" "$PACKAGER" "$@" 2>/dev/null | tr -d '\r'; }

PROJECT="$DEMO/Projekte/Anlage Süd"
mkdir -p "$PROJECT"

echo "== packager.exe /run /bogus          (unbekannte Option)"
watch /run /bogus
echo "== packager.exe /project:C:/Daten     (Schrägstrich beendet den Wert)"
watch /project:C:/Daten
echo "== packager.exe /project:...\\ /run   (Projekt ohne Paketeinstellungen)"
watch "/project:$(win "$PROJECT")\\" /run
echo "== packager.exe /project:... /run /quiet  (unbeaufsichtigt, ohne Meldungen)"
watch "/project:$(win "$PROJECT")" /run /quiet
