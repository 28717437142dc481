# Sourced by the screenshot and benchmark scripts: build what they need, and run Wine
# in a throw-away prefix made the same way as the tests' template.
# Needs ROOT (the repository) and BUILD (the build folder) to be set.

# kv_build TARGET...: set-up, configure when needed, build the targets.
kv_build() {
  "$ROOT/tools/setup.sh"
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$BUILD" -j2 --target "$@" >/dev/null
}

# kv_fresh_prefix NAME: a new Wine prefix with its server running; removed when the script ends.
kv_fresh_prefix() {
  PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$PREFIX"' EXIT
  "$ROOT/tools/wine-template.sh" "$PREFIX" "$BUILD/locale" >/dev/null
  export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
  wineserver -p </dev/null >/dev/null 2>&1
}
