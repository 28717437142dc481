#!/usr/bin/env bash
# Unpacks zlib's Debian source package (pinned version) into DEST, so that the
# build can compile minizip from contrib/minizip. apt-get verifies the files
# against the signed package index; dpkg-source checks them against the .dsc.
set -euo pipefail
DEST=${1:?destination folder}
VERSION=1:1.2.13.dfsg-1
mkdir -p "$DEST/download"
DEST=$(cd "$DEST" && pwd)
# tools/test.sh starts a fetch while CMake starts up: the configure step's fetch waits for it.
exec 9>"$DEST/fetch.lock"
flock 9
[ -f "$DEST/zlib/contrib/minizip/zip.c" ] && exit 0
cd "$DEST/download"
apt-get source --download-only "zlib=$VERSION" >/dev/null 2>&1 || {
  echo "fetch-minizip: apt-get source zlib=$VERSION failed (is a deb-src entry present? run tools/setup.sh)" >&2
  exit 1
}
rm -rf "$DEST/zlib.tmp"
dpkg-source -x zlib_1.2.13.dfsg-1.dsc "$DEST/zlib.tmp" >/dev/null
mv "$DEST/zlib.tmp" "$DEST/zlib"
