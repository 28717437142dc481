#!/usr/bin/env bash
# Rolling one package out to many plant computers, simulated: the packager makes one
# Installation package (a self-extracting EXE) on an origin computer, and kvunpack restores
# it with /quiet into N fresh Wine prefixes, each standing for one plant computer with its
# own computer name and its own registered installation directory. A few computers run at
# the same time. Per computer: the exit value, the time, and whether every restored file
# equals the source.
#
#   tools/deploy-sim.sh [N]        N computers (default 20); PARALLEL=k at a time (default 2)
#
# Everything lives under $BUILD_DIR/deploy-sim and is made new on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
N=${1:-20}
PARALLEL=${PARALLEL:-2}
BUILD_DIR=${BUILD_DIR:-build}
fail() { echo "deploy-sim: $*" >&2; exit 1; }
[[ "$N" =~ ^[1-9][0-9]*$ ]] || fail "N must be a positive number, not '$N'"
[[ "$PARALLEL" =~ ^[1-9][0-9]*$ ]] || fail "PARALLEL must be a positive number, not '$PARALLEL'"

if [ ! -x "$BUILD_DIR/bin/kvunpack.exe" ] || [ ! -x "$BUILD_DIR/bin/packager.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j2 --target packager kvunpack
fi
BUILD=$(cd "$BUILD_DIR" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_SIM_IN_XVFB:-}" ]; then
  export KV_SIM_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

SIM="$BUILD/deploy-sim"
for p in "$SIM"/template "$SIM"/origin "$SIM"/pc*; do
  [ -f "$p/system.reg" ] && WINEPREFIX="$p" wineserver -k >/dev/null 2>&1 || true
done
rm -rf "$SIM"
mkdir -p "$SIM"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
"$ROOT/tools/wine-template.sh" "$SIM/template" "$BUILD/locale" >/dev/null || fail "cannot make the template prefix"

# A computer: a copy of the template (hard links for the large files, real copies of what
# Wine changes), its own name in the registry, its server running and its Temp folder made.
make_computer() {   # make_computer PREFIX NAME
  local prefix=$1 name=$2 f
  mkdir -p "$prefix"
  cp -al "$SIM/template/." "$prefix/"
  while IFS= read -r -d '' f; do
    cp --remove-destination "$f" "$prefix/${f#"$SIM/template/"}"
  done < <(find "$SIM/template" -type f \( -size -200k -o -name '*.reg' -o -path '*/drive_c/users/*' \
                                        -o -path '*/drive_c/ProgramData/*' \) -print0)
  (
    export WINEPREFIX="$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
    local key='HKLM\System\CurrentControlSet\Control\ComputerName'
    wine reg add "$key\\ComputerName" /v ComputerName /t REG_SZ /d "$name" /f </dev/null >/dev/null 2>&1
    wine reg add "$key\\ActiveComputerName" /v ComputerName /t REG_SZ /d "$name" /f </dev/null >/dev/null 2>&1
    local temp
    temp=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
    mkdir -p "$(winepath -u "$temp" 2>/dev/null)"
  )
}
reg_in() {   # reg_in PREFIX ARGS...: reg add in that computer; false when it did not take
  local prefix=$1 try
  shift
  # Setting up a fresh prefix under load, Wine's reg now and then fails once: try again.
  for try in 1 2 3; do
    WINEPREFIX="$prefix" wine reg add "$@" /f </dev/null >/dev/null 2>&1 && return 0
    sleep 1
  done
  echo "deploy-sim: reg add $1 failed three times in $prefix" >&2
  return 1
}
computer_name() {   # computer_name PREFIX: the name the programs see
  WINEPREFIX="$1" wine cmd /c echo %COMPUTERNAME% </dev/null 2>/dev/null | tr -d '\r\n'
}

# ---- the origin computer and its package ---------------------------------------------------
GUID="{6A7B8C9D-0E1F-4A2B-9C3D-4E5F6A7B8C9D}"
ORIGIN="$SIM/origin"
make_computer "$ORIGIN" LEITSTAND
OC="$ORIGIN/drive_c"
INSTALL="$OC/Kalvor"
PRJ="$INSTALL/Projekte/Linie 3"
EXTRA="$OC/Anlagendaten/Linie 3"
mkdir -p "$PRJ/Rezepte" "$PRJ/Bilder" "$EXTRA/Kalibrierung" "$OC/Pakete"
# The packager runs from the installation directory: that is what it packs as "$INSTALL".
cp "$BUILD/bin/packager.exe" "$INSTALL/"
printf '[Projekt]\r\nName=Linie 3\r\n' >"$PRJ/Anlage.prj"
printf 'Temperatur=74\r\nDruck=2,5\r\n' >"$PRJ/Rezepte/Rezept Sommer.rcp"
printf 'Temperatur=68\r\nDruck=2,1\r\n' >"$PRJ/Rezepte/Rezept Winter.rcp"
printf 'Zeit;Zähler;Wert\r\n' >"$PRJ/Zählerstände.csv"
head -c 300000 /dev/urandom >"$PRJ/Bilder/Hauptlinie.pic"
head -c 50000 /dev/urandom >"$PRJ/page1.blk"
printf 'Kanal;Faktor\r\n1;1,0002\r\n' >"$EXTRA/Kalibrierung/Sensoren.csv"
WPRJ='C:\Kalvor\Projekte\Linie 3'
{
  printf '\xff\xfe'
  printf '[Backup]\r\nName=Linie 3 Rollout\r\nSysUID=%s\r\nSysid=0\r\nType=1\r\nfZipFile=0\r\nfExeFile=1\r\nfRegSave=0\r\n' "$GUID" |
    iconv -f UTF-8 -t UTF-16LE
  printf '[Dirs]\r\nProject=%s\r\nInstall=C:\\Kalvor\r\nDest=C:\\Pakete\r\nExtdir1=C:\\Anlagendaten\\Linie 3\r\nExtmask1=*.*\r\nfProject=1\r\nfExtDir1=1\r\n' "$WPRJ" |
    iconv -f UTF-8 -t UTF-16LE
  printf '[Exclude]\r\nFileTypes=\r\n[Restore]\r\nfAutoRestore=1\r\nfOverwrite=0\r\nfSaveExist=0\r\n' | iconv -f UTF-8 -t UTF-16LE
} >"$PRJ/Pack.ini"
reg_in "$ORIGIN" 'HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects' /v "Project$GUID" /t REG_SZ /d "$WPRJ" || fail "cannot register the project"
# The project by its GUID: a path with a blank would reach the packager quoted.
WINEPREFIX="$ORIGIN" wine 'C:\Kalvor\packager.exe' "/id:$GUID" /run /quiet </dev/null >/dev/null 2>&1 || true
PACKAGE=$(ls "$OC/Pakete/"*.exe 2>/dev/null | head -1 || true)
[ -n "$PACKAGE" ] || fail "the packager made no package (see $PRJ/Pack.log)"
# (Read while its server runs: a new session gives a prefix the host's name again.)
ORIGIN_NAME=$(computer_name "$ORIGIN")
WINEPREFIX="$ORIGIN" wineserver -k >/dev/null 2>&1 || true
# What the plant computers must end up with: the project (without the packager's own
# files) and the extra directory, as they are on the origin computer.
SOURCE="$SIM/source"
mkdir -p "$SOURCE"
cp -a "$PRJ" "$SOURCE/project"
rm -f "$SOURCE/project/Pack.ini" "$SOURCE/project/Pack.log"
cp -a "$EXTRA" "$SOURCE/extra"

# ---- one plant computer ----------------------------------------------------------------------
# Computer i is named ANLAGE-PC<i> and has its installation registered in one of two places.
restore_on() {   # restore_on I: prints one result line
  local i=$1 prefix="$SIM/pc$1" name seconds code install winstall same start
  name=$(printf 'ANLAGE-PC%02d' "$i")
  if ((i % 2)); then winstall='C:\Kalvor'; else winstall='C:\Programme\Kalvor'; fi
  make_computer "$prefix" "$name"
  install="$prefix/drive_c/$(echo "${winstall#C:\\}" | tr '\\' /)"
  mkdir -p "$install"
  if ! reg_in "$prefix" 'HKCU\Software\HV-Tarnik\Kalvor-Lab' /v InstallDir /t REG_SZ /d "$winstall"; then
    echo "$name    (the computer could not be set up)"
    return
  fi
  local seen
  seen=$(computer_name "$prefix")
  cp "$PACKAGE" "$prefix/drive_c/Paket.exe"
  start=$(date +%s.%N)
  set +e
  WINEPREFIX="$prefix" wine 'C:\Paket.exe' /quiet </dev/null >/dev/null 2>&1
  code=$?
  set -e
  seconds=$(LC_ALL=C awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  same=yes
  diff -r "$SOURCE/project" "$install/Projekte/Linie 3" >/dev/null 2>&1 || same=no
  diff -r "$SOURCE/extra" "$prefix/drive_c/Anlagendaten/Linie 3" >/dev/null 2>&1 || same=no
  local log=no
  [ -f "$install/Unpack.log" ] && iconv -f UTF-16LE -t UTF-8 "$install/Unpack.log" 2>/dev/null | grep -q 'res:ok' && log=yes
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  LC_ALL=C printf '%-11s %-11s %-20s %4s %8s s   %-5s %s\n' "$name" "$seen" "$winstall" "$code" "$seconds" "$same" "$log"
  rm -rf "$prefix"
}

echo "Paket: $(basename "$PACKAGE") ($(stat -c %s "$PACKAGE") Bytes), gemacht auf $ORIGIN_NAME"
echo "Rechner: $N, gleichzeitig: $PARALLEL"
echo
printf '%-11s %-11s %-20s %4s %10s   %-5s %s\n' Rechner "Name (Wine)" Installation Exit Zeit "gleich" "Unpack.log res:ok"
RESULTS="$SIM/results.txt"
: >"$RESULTS"
running=0
for i in $(seq 1 "$N"); do
  restore_on "$i" >>"$RESULTS.$i" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
for i in $(seq 1 "$N"); do
  if [ -s "$RESULTS.$i" ]; then cat "$RESULTS.$i" >>"$RESULTS"; else printf 'ANLAGE-PC%02d  (no result)\n' "$i" >>"$RESULTS"; fi
  rm -f "$RESULTS.$i"
done
cat "$RESULTS"
ok=$(awk '$4 == 0 && $7 == "yes" && $8 == "yes"' "$RESULTS" | wc -l)
echo
echo "Ergebnis: $ok von $N Rechnern mit Exit 0, allen Dateien gleich und Unpack.log res:ok"
[ "$ok" -eq "$N" ]
