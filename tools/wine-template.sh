#!/usr/bin/env bash
# Makes the template Wine prefix that every test executable gets a fresh copy of,
# and the German locale the tests run in. Called once per test run (CTest fixture).
set -euo pipefail
TEMPLATE=${1:?template prefix folder}
LOCALE_DIR=${2:-$(dirname "$TEMPLATE")/locale}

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
wineboot -i </dev/null >/dev/null 2>&1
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
echo "wine template ready: $TEMPLATE"
