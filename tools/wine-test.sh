#!/usr/bin/env bash
# Runs one Windows test executable under Wine in its own fresh prefix and on its own X
# display, so that registry, files and windows never leak from one test executable to the
# next, and executables can run side by side (ctest -j).
# Env: KV_TEMPLATE_PREFIX (made by wine-template.sh), KV_BUILD_DIR, KV_KEEP_PREFIX (keep the
# prefix for a look afterwards), KV_SHARED_DISPLAY (use $DISPLAY instead of a display of our own).
set -uo pipefail
EXE=${1:?program}; shift
BUILD_DIR=${KV_BUILD_DIR:-$(cd "$(dirname "$EXE")/.." && pwd)}
TEMPLATE=${KV_TEMPLATE_PREFIX:-$BUILD_DIR/wine-template}
[ -f "$TEMPLATE/system.reg" ] || { echo "wine-test: no template prefix at $TEMPLATE" >&2; exit 1; }

mkdir -p "$BUILD_DIR/wineprefixes"
BASE=$(mktemp -d "$BUILD_DIR/wineprefixes/$(basename "$EXE" .exe).XXXXXX")
PREFIX="$BASE/prefix"
mkdir "$PREFIX"
OVERLAY= FULL_MOUNT= RO_MOUNT= XVFB_PID= SERVER=

cleanup() {
  if [ -n "$SERVER" ]; then
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
  fi
  # The display goes on its own; nothing waits for it.
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "$FULL_MOUNT" ] && umount "$FULL_MOUNT"
  [ -n "$RO_MOUNT" ] && umount "$RO_MOUNT"
  [ -n "$OVERLAY" ] && umount "$PREFIX"
  [ -n "${KV_KEEP_PREFIX:-}" ] || rm -rf "$BASE"
}
# A run stopped from outside (CTest's timeout, Ctrl+C) leaves no server, mount or display behind.
trap 'cleanup; exit 130' INT TERM HUP

# The prefix: copy-on-write over the template (an overlay mount: nothing is copied until a
# test changes it). Without the rights for a mount, or when the prefix is to be kept: hard
# links for the large program files and real copies of everything a test may change, the
# copies made by one cp.
if [ -z "${KV_KEEP_PREFIX:-}" ] && mkdir "$BASE/upper" "$BASE/work" &&
   mount -t overlay overlay -o "lowerdir=$TEMPLATE,upperdir=$BASE/upper,workdir=$BASE/work" "$PREFIX" 2>/dev/null; then
  OVERLAY=1
else
  cp -al "$TEMPLATE/." "$PREFIX/"
  (cd "$TEMPLATE" && find . -type f \( -size -200k -o -name '*.reg' -o -path './drive_c/users/*' \
     -o -path './drive_c/ProgramData/*' \) -print0 | xargs -0 -r cp --remove-destination --parents -t "$PREFIX")
fi

# An X display of our own: windows, focus and the foreground of another executable running at
# the same time cannot reach this one. Xvfb names the display once it accepts connections.
if [ -z "${KV_SHARED_DISPLAY:-}" ]; then
  mkfifo "$BASE/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 3>"$BASE/display" &
  XVFB_PID=$!
  DISPLAY_NUMBER=
  read -r -t 30 DISPLAY_NUMBER <"$BASE/display"
  if [ -z "$DISPLAY_NUMBER" ]; then
    echo "wine-test: Xvfb did not start" >&2
    cleanup
    exit 1
  fi
  export DISPLAY=":$DISPLAY_NUMBER"
fi

export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD_DIR/locale" LANG=de_DE.UTF-8 LC_ALL= TZ=Europe/Berlin

# A small full-able drive X: for tests that need a full disk (KV_FULL_DRIVE_KB): a tmpfs
# of that size linked as the drive. Needs root; without it the drive is missing and the
# test that asks for it fails and says so.
if [ -n "${KV_FULL_DRIVE_KB:-}" ]; then
  FULL_MOUNT="$BASE/full-drive"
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
if [ -n "${KV_READONLY_DRIVE:-}" ]; then
  RO_MOUNT="$BASE/readonly-drive"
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
SERVER=1
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
# One hidden window keeps Wine's desktop process alive for the whole executable.
KEEPALIVE="${KV_UNIX_TESTBIN_DIR:-$BUILD_DIR/testbin}/keepalive.exe"
[ -f "$KEEPALIVE" ] && { wine "$KEEPALIVE" </dev/null >/dev/null 2>&1 & }

wine "$EXE" "$@"
rc=$?

cleanup
exit $rc
