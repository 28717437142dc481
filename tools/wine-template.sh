#!/usr/bin/env bash
# Makes the template Wine prefix that every test executable gets a fresh copy of,
# and the German locale the tests run in. Called once per test run (CTest fixture).
# KV_TEMPLATE_RUN (set by tools/test.sh, which starts this script while the build runs):
# a template already made for the same run is taken as it is, so the fixture only waits
# for it. Two calls at once are taken in turn.
set -euo pipefail
TEMPLATE=${1:?template prefix folder}
# Wine takes only an absolute prefix path.
mkdir -p "$(dirname "$TEMPLATE")"
TEMPLATE="$(cd "$(dirname "$TEMPLATE")" && pwd)/$(basename "$TEMPLATE")"
LOCALE_DIR=${2:-$(dirname "$TEMPLATE")/locale}
STAMP="$TEMPLATE/.kv-template-run"

exec 9>"$TEMPLATE.lock"
flock 9
if [ -n "${KV_TEMPLATE_RUN:-}" ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$KV_TEMPLATE_RUN" ]; then
  echo "wine template ready (made earlier in this run): $TEMPLATE"
  exit 0
fi

# The first start of a prefix wants a display; without one, a display of our own.
XVFB_PID=
if [ -z "${DISPLAY:-}" ]; then
  DISPLAY_FIFO=$(mktemp -u "${TMPDIR:-/tmp}/kv-template-display.XXXXXX")
  mkfifo "$DISPLAY_FIFO"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 3>"$DISPLAY_FIFO" &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  DISPLAY_NUMBER=
  read -r -t 30 DISPLAY_NUMBER <"$DISPLAY_FIFO" || true
  rm -f "$DISPLAY_FIFO"
  [ -n "$DISPLAY_NUMBER" ] || { echo "wine-template: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$DISPLAY_NUMBER"
fi

# German locale without touching the system's locale settings.
if [ ! -d "$LOCALE_DIR/de_DE.UTF-8" ]; then
  mkdir -p "$LOCALE_DIR"
  localedef -i de_DE -f UTF-8 "$LOCALE_DIR/de_DE.UTF-8" >/dev/null 2>&1 || true
fi
# localedef may warn and still succeed: what counts is a usable locale.
[ -f "$LOCALE_DIR/de_DE.UTF-8/LC_CTYPE" ] || { echo "wine-template: cannot build de_DE.UTF-8 in $LOCALE_DIR" >&2; exit 1; }

export WINEPREFIX="$TEMPLATE" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$LOCALE_DIR" LANG=de_DE.UTF-8 TZ=Europe/Berlin
[ -d "$TEMPLATE" ] && { wineserver -k >/dev/null 2>&1 || true; rm -rf "$TEMPLATE"; }

# Wine's background services must not inherit CTest's output pipe, or CTest waits forever.
wineboot -i </dev/null >/dev/null 2>&1 || { echo "wine-template: wineboot failed in $TEMPLATE" >&2; exit 1; }
# Without a window manager on Xvfb, hiding a managed window stalls for seconds.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
wineserver -w

# Desktop, Documents, Downloads... are links into the host's home: tests must never write there.
for link in "$TEMPLATE"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir -p "$link"
  fi
done
[ -z "${KV_TEMPLATE_RUN:-}" ] || echo "$KV_TEMPLATE_RUN" >"$STAMP"
echo "wine template ready: $TEMPLATE"
