#!/usr/bin/env bash
# Installs everything that build, tests and demo need on a Debian bookworm machine.
# Idempotent: a second run installs nothing new and returns quickly.
#   tools/setup.sh            what build, tests and demo need
#   tools/setup.sh rollout    that, and Ansible for tools/deploy-sim.sh
set -euo pipefail

PACKAGES=(
  cmake make ninja-build python3 unzip zip p7zip-full dpkg-dev locales
  # pefile reads the EXE packages in the tests: a PE reader we did not write.
  python3-pefile
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest
  wine wine64 xvfb xauth x11-apps imagemagick
  # The layout check (tools/format.sh) calls this version by name: another lays out differently.
  clang-format-14
  # Arial's metrics for the dialogs ("Arial" 8) in Wine, so screenshots show real text widths.
  fonts-liberation
)
# The rollout on plant computers (deploy/ansible), only for tools/deploy-sim.sh, which asks
# for it with "tools/setup.sh rollout": ansible-core runs the playbook, ansible brings the
# Windows modules (ansible.windows: win_copy, win_command, ...). About 20,000 files that the
# build, the tests and the demo never read.
if [ "${1:-}" = rollout ]; then
  PACKAGES+=(ansible-core ansible)
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# minizip is built from zlib's Debian source package, which needs a deb-src entry.
SRC_LIST=/etc/apt/sources.list.d/kalvor-deb-src.sources
need_update=0
if [ ! -f "$SRC_LIST" ]; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | $SUDO tee "$SRC_LIST" >/dev/null
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
