#!/usr/bin/env bash
# Checks or fixes the layout of our C and C++ sources against .clang-format.
#   tools/format.sh --check [FILE...]   names every file whose layout differs; exits 1 if any does
#   tools/format.sh --fix [FILE...]     rewrites those files in place
# Without FILEs it takes every C/C++ source the repository holds (tracked, or new and not
# ignored). zlib, minizip and GoogleTest are not among them: the build unpacks them into
# build/_deps or takes them from /usr/src. The .rc files are resource scripts, not C++.
# Always the same clang-format (tools/setup.sh installs it): another version lays out differently.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=clang-format-14

usage() {
  echo "usage: tools/format.sh --check|--fix [FILE...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
mode=$1
shift
case "$mode" in
  --check | --fix) ;;
  *) usage ;;
esac
command -v "$CLANG_FORMAT" >/dev/null || {
  echo "format: $CLANG_FORMAT not found (run tools/setup.sh)" >&2
  exit 2
}

files=()
if [ $# -gt 0 ]; then
  files=("$@")
else
  while IFS= read -r -d '' f; do
    # Listed but deleted in the work tree: nothing to format.
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' \
             ':!:build/**' ':!:build-*/**' ':!:third_party/**')
fi
[ ${#files[@]} -gt 0 ] || {
  echo "format: no sources found" >&2
  exit 2
}

if [ "$mode" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$CLANG_FORMAT" --style=file -i
  echo "format: ${#files[@]} files laid out"
  exit 0
fi

# One clang-format per file, so that each differing file is named once. A failure that is not
# a layout difference (a broken .clang-format, an unreadable file) is shown, not only counted.
differs=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c '
  err=$("$0" --style=file --dry-run -Werror "$1" 2>&1 >/dev/null) && exit 0
  case "$err" in *clang-format-violations*) ;; *) printf "%s\n" "$err" >&2 ;; esac
  printf "%s\n" "$1"' "$CLANG_FORMAT" | sort)
if [ -n "$differs" ]; then
  echo "$differs"
  echo "format: $(echo "$differs" | wc -l) of ${#files[@]} files differ from .clang-format;" \
    "tools/format.sh --fix lays them out (see one: $CLANG_FORMAT FILE | diff FILE -)" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format lays them out"
