#!/usr/bin/env bash
# Runs one Windows test executable under Wine in its own fresh prefix, so that
# registry and files never leak from one test executable to the next.
# Env: KV_TEMPLATE_PREFIX (made by wine-template.sh), KV_BUILD_DIR.
set -uo pipefail
EXE=${1:?program}; shift
BUILD_DIR=${KV_BUILD_DIR:-$(cd "$(dirname "$EXE")/.." && pwd)}
TEMPLATE=${KV_TEMPLATE_PREFIX:-$BUILD_DIR/wine-template}
[ -f "$TEMPLATE/system.reg" ] || { echo "wine-test: no template prefix at $TEMPLATE" >&2; exit 1; }

mkdir -p "$BUILD_DIR/wineprefixes"
PREFIX=$(mktemp -d "$BUILD_DIR/wineprefixes/$(basename "$EXE" .exe).XXXXXX")
# Hard links for the large program files, real copies of everything a test may change.
cp -al "$TEMPLATE/." "$PREFIX/"
while IFS= read -r -d '' f; do
  cp --remove-destination "$f" "$PREFIX/${f#$TEMPLATE/}"
done < <(find "$TEMPLATE" -type f \( -size -200k -o -name '*.reg' -o -path '*/drive_c/users/*' -o -path '*/drive_c/ProgramData/*' \) -print0)

export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD_DIR/locale" LANG=de_DE.UTF-8 LC_ALL= TZ=Europe/Berlin

# A small full-able drive X: for tests that need a full disk (KV_FULL_DRIVE_KB): a tmpfs
# of that size linked as the drive. Needs root; without it the drive is missing and the
# test that asks for it fails and says so.
FULL_MOUNT=
if [ -n "${KV_FULL_DRIVE_KB:-}" ]; then
  FULL_MOUNT="$PREFIX/full-drive"
  mkdir -p "$FULL_MOUNT"
  if mount -t tmpfs -o "size=${KV_FULL_DRIVE_KB}k" tmpfs "$FULL_MOUNT" 2>/dev/null; then
    ln -sfn "$FULL_MOUNT" "$PREFIX/dosdevices/x:"
    export KV_FULL_DRIVE='X:'
  else
    echo "wine-test: cannot mount a tmpfs for the full drive (root needed)" >&2
    rmdir "$FULL_MOUNT"; FULL_MOUNT=
  fi
fi

# A read-only drive R: for tests of a target without write rights (KV_READONLY_DRIVE=1): a
# tmpfs with the folder "Kalvor", mounted again read-only and linked as the drive. Needs root.
RO_MOUNT=
if [ -n "${KV_READONLY_DRIVE:-}" ]; then
  RO_MOUNT="$PREFIX/readonly-drive"
  mkdir -p "$RO_MOUNT"
  if mount -t tmpfs -o size=64k tmpfs "$RO_MOUNT" 2>/dev/null; then
    mkdir -p "$RO_MOUNT/Kalvor"
    mount -o remount,ro "$RO_MOUNT"
    ln -sfn "$RO_MOUNT" "$PREFIX/dosdevices/r:"
    export KV_READONLY_DRIVE='R:'
  else
    echo "wine-test: cannot mount a tmpfs for the read-only drive (root needed)" >&2
    rmdir "$RO_MOUNT"; RO_MOUNT=; unset KV_READONLY_DRIVE
  fi
fi

# Start the server and the background services detached from our output pipes.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
# One hidden window keeps Wine's desktop process alive for the whole executable.
KEEPALIVE="${KV_UNIX_TESTBIN_DIR:-$BUILD_DIR/testbin}/keepalive.exe"
[ -f "$KEEPALIVE" ] && { wine "$KEEPALIVE" </dev/null >/dev/null 2>&1 & }

wine "$EXE" "$@"
rc=$?

wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
[ -n "$FULL_MOUNT" ] && umount "$FULL_MOUNT"
[ -n "$RO_MOUNT" ] && umount "$RO_MOUNT"
[ -n "${KV_KEEP_PREFIX:-}" ] || rm -rf "$PREFIX"
exit $rc
