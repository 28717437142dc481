#!/usr/bin/env bash
# Sets up the machine, builds the programs and shows the packager at work in a
# throw-away Wine prefix under a virtual display. Everything the demo uses (the German
# locale, the prefix) is made here; a step that fails stops the demo with a message and
# a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
fail() { echo "demo: $*" >&2; exit 1; }
trap 'echo "demo: stopped at line $LINENO (exit $?)" >&2' ERR
tools/setup.sh || fail "setup failed"
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null ||
  fail "configuring the build failed"
cmake --build "$BUILD_DIR" -j"$(nproc)" || fail "the build failed"
BUILD=$(cd "$BUILD_DIR" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_DEMO_IN_XVFB:-}" ]; then
  export KV_DEMO_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

DEMO="$BUILD/demo"
# A fresh demo every time: nothing left from an earlier run is relied on.
if [ -d "$DEMO/wine-template" ]; then WINEPREFIX="$DEMO/wine-template" wineserver -k >/dev/null 2>&1 || true; fi
rm -rf "$DEMO"
mkdir -p "$DEMO"

# The German locale (UTF-8) in the demo's own folder; the system's locales stay as they are.
LOCALE_DIR="$DEMO/locale"
mkdir -p "$LOCALE_DIR"
localedef -i de_DE -f UTF-8 "$LOCALE_DIR/de_DE.UTF-8" >/dev/null 2>&1 || true
[ -f "$LOCALE_DIR/de_DE.UTF-8/LC_CTYPE" ] || fail "cannot build the locale de_DE.UTF-8 in $LOCALE_DIR (localedef)"
[ "$(LOCPATH="$LOCALE_DIR" LC_ALL=de_DE.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] ||
  fail "the locale de_DE.UTF-8 in $LOCALE_DIR is not usable"

tools/wine-template.sh "$DEMO/wine-template" "$LOCALE_DIR" >/dev/null || fail "cannot make the Wine prefix"
export WINEPREFIX="$DEMO/wine-template" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$LOCALE_DIR" LANG=de_DE.UTF-8 TZ=Europe/Berlin
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine makes the user's temporary folder lazily: the packager needs it at once.
TEMP_DIR=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
[ -n "$TEMP_DIR" ] || fail "Wine does not answer in $WINEPREFIX"
mkdir -p "$(winepath -u "$TEMP_DIR" 2>/dev/null)" || fail "cannot make the temporary folder $TEMP_DIR"

win() { echo "Z:${1//\//\\}"; }
PACKAGER=$(win "$BUILD/bin/packager.exe")
[ -f "$BUILD/testbin/runwatch.exe" ] || fail "runwatch.exe was not built"
watch() {
  local out
  out=$(wine "$BUILD/testbin/runwatch.exe" "$PACKAGER" "$@" 2>/dev/null | tr -d '\r') || fail "cannot run packager.exe $*"
  printf '%s\n' "$out"
  WATCHED="$out"
}
# A packaging run must end with exit code 1 (success) and leave its log entry and its package.
expect_package() {   # expect_package PACKAGE-GLOB
  case "$WATCHED" in *"Exit-Code: 1"*) ;; *) fail "the packager did not end with exit code 1 (success)";; esac
  [ -f "$PRJ/Pack.log" ] || fail "the packager wrote no Pack.log"
  compgen -G "$1" >/dev/null || fail "no package $1"
  if grep -q "Fehler #" <<<"$WATCHED"; then fail "the packager reported a failure"; fi
}

PROJECT="$DEMO/Projekte/Anlage Süd"
mkdir -p "$PROJECT"

echo "== packager.exe /run /bogus          (unbekannte Option)"
watch /run /bogus
echo "== packager.exe /project:C:/Daten     (Schrägstrich beendet den Wert)"
watch /project:C:/Daten
echo "== packager.exe /project:...\\ /run   (Projekt ohne Paketeinstellungen)"
watch "/project:$(win "$PROJECT")\\" /run

# ---------------------------------------------------------------------------------------------
# A real package of a demo project inside the demo prefix: a few files of every data kind, the
# project registered in the product's project registry, its QDX server directory registered at
# the server, and the package settings in Pack.ini. Made twice from the command line, without
# the wizard: as a backup ZIP and as a transfer EXE.
C="$WINEPREFIX/drive_c"
GUID="{4F3A2B1C-5D6E-4F70-8A9B-0C1D2E3F4A5B}"
KALVOR="$C/Kalvor"
PRJ="$KALVOR/Projekte/Anlage Süd"
QDX="$KALVOR/QDX/Anlage Süd.qdx"
DEST="$KALVOR/Pakete"
WPRJ='C:\Kalvor\Projekte\Anlage Süd'
rm -rf "$KALVOR"
mkdir -p "$DEST"
put() {   # put FILE TEXT: a small file with some content
  mkdir -p "$(dirname "$1")"
  printf '%s\r\n' "$2" >"$1"
}
put "$PRJ/Anlage.prj" "[Projekt] Name=Anlage Süd"
put "$PRJ/Schema Hauptlinie.pic" "Anlagenbild"
put "$PRJ/Rezepte/Rezept_Sommer.rcp" "Temperatur=74"
put "$PRJ/Zählerstände_Ω.csv" "Zeit;Zähler;Wert"
put "$PRJ/ltms1" "Messwerte Kanal 1"            # measurements
put "$PRJ/ltms12" "Messwerte Kanal 12"
put "$PRJ/protocol/Schicht_0800.prt" "Protokoll"   # protocols
put "$PRJ/alarmlst" "Alarmliste"                  # alarm list
put "$PRJ/logdata" "Logbuch"                       # log book and log files
put "$PRJ/Betrieb.log" "Start"
put "$PRJ/charglst" "Chargenliste"                 # batch lists
put "$PRJ/wksdef" "Arbeitsplätze"                  # workstation definitions
put "$PRJ/Respo0001.bin" "Wiederherstellungspunkt"  # restore points
put "$PRJ/Respo_pv.def" "Wiederherstellungspunkt"
put "$PRJ/cntlist_user1.sts" "Behälterstatistik"   # container statistics
put "$PRJ/Pumpe@LEITSTAND7.ini" "rechnerabhängig"  # machine-dependent
put "$PRJ/Handbuch.pdf" "%PDF"                     # excluded file type
put "$PRJ/Backup_2023/Anlage.prj" "alte Sicherung"  # backup folders never go in
put "$QDX/sys1.qdx" "Server-Projekt"
put "$QDX/qdxstat.bin" "Statistik"
put "$QDX/qdxalist.bin" "Alarme"
put "$QDX/ms_0001.qdx" "Messreihe"
# Pack.ini (UTF-16) as the wizard would have saved it.
settings() {  # settings TYPE ZIP(1/0) NAME
  printf '[Backup]\r\nName=%s\r\nSysUID=%s\r\nSysid=0\r\nType=%s\r\nfZipFile=%s\r\nfExeFile=%s\r\nfRegSave=1\r\nfDateAdd=%s\r\n' \
    "$3" "$GUID" "$1" "$2" "$((1 - $2))" "$((1 - $2))"
  printf '[Dirs]\r\nProject=%s\r\nInstall=C:\\Kalvor\r\nDest=C:\\Kalvor\\Pakete\r\nfProject=1\r\nfSysdir=1\r\n' "$WPRJ"
  if [ "$1" = 0 ]; then   # backup: measurements out, everything else in
    printf '[Exclude]\r\nfMs=1\r\nfProt=0\r\nfAlarm=0\r\nfLog=0\r\nfMachine=0\r\nfStat=0\r\nfCharge=0\r\nfWorkstat=0\r\nfRestorePoints=0\r\nFileTypes=\r\n'
  else                    # transfer to another computer: the data kinds stay behind
    printf '[Exclude]\r\nfMs=1\r\nfProt=1\r\nfAlarm=1\r\nfLog=1\r\nfMachine=1\r\nfStat=1\r\nfCharge=1\r\nfWorkstat=1\r\nfRestorePoints=0\r\nFileTypes=gid|fts|bllst|pdlst|polst|pdf|pof|\r\n'
  fi
  printf '[Restore]\r\nfOverwrite=%s\r\nfRegRestore=1\r\nfSaveExist=1\r\n' "$((2 + $1 / 3))"
}
write_settings() { { printf '\xff\xfe'; settings "$@" | iconv -f UTF-8 -t UTF-16LE; } >"$PRJ/Pack.ini"; }
reg() { wine reg add "$@" /f </dev/null >/dev/null 2>&1 || fail "reg add $1 failed"; }
reg 'HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects' /v "Project$GUID" /t REG_SZ /d "$WPRJ"
reg 'HKCU\Software\HV-Tarnik\QDXServ-Lab\Base Directories' /v "Project$GUID" /t REG_SZ /d 'C:\Kalvor\QDX\'
reg "HKCU\\Software\\HV-Tarnik\\QDXServ-Lab\\Project$GUID" /v Name /t REG_SZ /d 'Anlage Süd'
reg 'HKCU\Software\HV-Tarnik\Packager-Lab\Defaults' /v CompressionLevel /t REG_DWORD /d 6
# The umlaut must arrive whole: a wrong locale registers the project under another name.
# (Exported as a UTF-16 file: console output would pass through another code page.)
wine reg export 'HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects' 'C:\projects.reg' /y </dev/null >/dev/null 2>&1 ||
  fail "cannot read back the project registry"
iconv -f UTF-16LE -t UTF-8 "$WINEPREFIX/drive_c/projects.reg" | tr -d '\r' |
  grep -qF "\"Project$GUID\"=\"${WPRJ//\\/\\\\}\"" || fail "the demo project was not registered as $WPRJ (locale?)"
rm -f "$WINEPREFIX/drive_c/projects.reg"

# The members of a package: name, archive root (the member comment) and size.
members() {
  python3 - "$1" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print("    %-10s %7d  %s" % (i.comment.decode(), i.file_size, i.filename))
PY
}
last_log_entry() {
  iconv -f UTF-16LE -t UTF-8 "$PRJ/Pack.log" | tr -d '\r' | sed 's/^\xef\xbb\xbf//' |
    awk '/^\[#/ { entry = "" } { entry = entry "    " $0 "\n" } END { printf "%s", entry }'
}

echo
echo "== Demo-Projekt: $WPRJ, registriert als Project$GUID"
echo "== packager.exe /id:$GUID /run /quiet   (Sicherung als ZIP-Paket)"
write_settings 0 1 "Anlage Süd Sicherung"
watch "/id:$GUID" /run /quiet
ZIP="$DEST/Anlage Süd Sicherung.zip"
expect_package "$ZIP"
echo "  Pack.log, letzter Eintrag:"
last_log_entry
echo "  7z l:"
7z l "$ZIP" | sed -n '/^   Date/,$p' | sed 's/^/    /'
echo "  Archivwurzeln (Kommentare der Einträge):"
members "$ZIP"
unzip -tq "$ZIP" | sed 's/^/  unzip -t: /'
unzip -tq "$ZIP" >/dev/null || fail "unzip -t finds faults in $ZIP"

echo
echo "== packager.exe /project:$WPRJ /run /quiet   (Transfer als selbstentpackendes EXE-Paket mit Datum)"
write_settings 3 0 "Anlage Süd Transfer"
watch "/project:$WPRJ" /run /quiet
expect_package "$DEST/Anlage Süd Transfer *.exe"
EXE=$(ls "$DEST"/"Anlage Süd Transfer "*.exe)
echo "  Paket: C:\\Kalvor\\Pakete\\$(basename "$EXE") ($(stat -c %s "$EXE") Bytes)"
echo "  Archiv im Ressourcenteil ARCHIVE/DATA.ZIP:"
members "$EXE"
echo
echo "Dateien der Demo: $KALVOR"
