#!/usr/bin/env bash
# Sets up the machine, builds the programs and shows the move of an installation from one
# computer to another, each a throw-away Wine prefix with its own computer name, under a
# virtual display: the packager makes the demo project's packages on the control room
# computer, kvunpack restores the EXE package on a plant computer (once with /quiet, once
# through its wizard, driven as a person would), and the result is compared with the
# origin. Everything the demo uses (the German locale, the prefixes) is made here; a step
# that fails stops the demo with a message and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
fail() { echo "demo: $*" >&2; exit 1; }
trap 'echo "demo: stopped at line $LINENO (exit $?)" >&2' ERR
tools/setup.sh || fail "setup failed"
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null ||
  fail "configuring the build failed"
# Only what the demo runs: the three programs, the packager's run watcher and the driver of
# the restore wizard (the test suite is tools/test.sh's).
cmake --build "$BUILD_DIR" -j"$(nproc)" --target packager kvunpack Lumora runwatch demo_drive ||
  fail "the build failed"
BUILD=$(cd "$BUILD_DIR" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_DEMO_IN_XVFB:-}" ]; then
  export KV_DEMO_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

DEMO="$BUILD/demo"
# A fresh demo every time: nothing left from an earlier run is relied on.
for p in "$DEMO"/*/; do
  if [ -f "$p/system.reg" ]; then WINEPREFIX="$p" wineserver -k >/dev/null 2>&1 || true; fi
done
rm -rf "$DEMO"
mkdir -p "$DEMO"

# The German locale (UTF-8) in the demo's own folder; the system's locales stay as they are.
LOCALE_DIR="$DEMO/locale"
mkdir -p "$LOCALE_DIR"
localedef -i de_DE -f UTF-8 "$LOCALE_DIR/de_DE.UTF-8" >/dev/null 2>&1 || true
[ -f "$LOCALE_DIR/de_DE.UTF-8/LC_CTYPE" ] || fail "cannot build the locale de_DE.UTF-8 in $LOCALE_DIR (localedef)"
[ "$(LOCPATH="$LOCALE_DIR" LC_ALL=de_DE.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] ||
  fail "the locale de_DE.UTF-8 in $LOCALE_DIR is not usable"

tools/wine-template.sh "$DEMO/template" "$LOCALE_DIR" >/dev/null || fail "cannot make the Wine prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$LOCALE_DIR" LANG=de_DE.UTF-8 TZ=Europe/Berlin
ORIGIN_PREFIX="$DEMO/leitstand"     # the control room computer that makes the packages
TARGET_PREFIX="$DEMO/anlage-pc7"    # the plant computer the installation moves to
trap 'for p in "$ORIGIN_PREFIX" "$TARGET_PREFIX"; do WINEPREFIX="$p" wineserver -k >/dev/null 2>&1 || true; done' EXIT

# A computer: a copy of the template (hard links for the large files, real copies of what
# Wine changes), its own computer name, its server running and its Temp folder made (Wine
# makes the user's temporary folder lazily: the programs need it at once).
make_computer() {   # make_computer PREFIX NAME
  local prefix=$1 name=$2 f key='HKLM\System\CurrentControlSet\Control\ComputerName' temp seen
  mkdir -p "$prefix"
  cp -al "$DEMO/template/." "$prefix/"
  while IFS= read -r -d '' f; do
    cp --remove-destination "$f" "$prefix/${f#"$DEMO/template/"}"
  done < <(find "$DEMO/template" -type f \( -size -200k -o -name '*.reg' -o -path '*/drive_c/users/*' \
                                        -o -path '*/drive_c/ProgramData/*' \) -print0)
  WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1
  for k in ComputerName ActiveComputerName; do
    WINEPREFIX="$prefix" wine reg add "$key\\$k" /v ComputerName /t REG_SZ /d "$name" /f </dev/null >/dev/null 2>&1 ||
      fail "cannot name the computer $name"
  done
  temp=$(WINEPREFIX="$prefix" wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
  [ -n "$temp" ] || fail "Wine does not answer in $prefix"
  mkdir -p "$(WINEPREFIX="$prefix" winepath -u "$temp" 2>/dev/null)" || fail "cannot make the temporary folder $temp"
  seen=$(WINEPREFIX="$prefix" wine cmd /c echo %COMPUTERNAME% </dev/null 2>/dev/null | tr -d '\r\n')
  [ "$seen" = "$name" ] || fail "the computer in $prefix calls itself '$seen', not $name"
}
make_computer "$ORIGIN_PREFIX" LEITSTAND-SUED
make_computer "$TARGET_PREFIX" ANLAGE-PC7
export WINEPREFIX="$ORIGIN_PREFIX"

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
  if [ "$1" = 3 ]; then printf '[Links]\r\nLink1=%s\r\n' "$LINK"; fi
}
write_settings() { { printf '\xff\xfe'; settings "$@" | iconv -f UTF-8 -t UTF-16LE; } >"$PRJ/Pack.ini"; }
reg() { wine reg add "$@" /f </dev/null >/dev/null 2>&1 || fail "reg add $1 failed"; }
reg 'HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects' /v "Project$GUID" /t REG_SZ /d "$WPRJ"
reg 'HKCU\Software\HV-Tarnik\QDXServ-Lab\Base Directories' /v "Project$GUID" /t REG_SZ /d 'C:\Kalvor\QDX\'
reg "HKCU\\Software\\HV-Tarnik\\QDXServ-Lab\\Project$GUID" /v Name /t REG_SZ /d 'Anlage Süd'
reg 'HKCU\Software\HV-Tarnik\Packager-Lab\Defaults' /v CompressionLevel /t REG_DWORD /d 6
# A value that names a file of the project: on the other computer it must name the project's new place.
reg "HKCU\\Software\\HV-Tarnik\\Kalvor-Lab\\Project$GUID" /v Startbild /t REG_SZ /d "$WPRJ\\Schema Hauptlinie.pic"
# The operators' shortcut to the plant picture, on the desktop; the transfer package carries it.
USER_PROFILE=$(wine cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')
[ -n "$USER_PROFILE" ] || fail "Wine does not tell the user's profile folder"
LINK="$USER_PROFILE\\Desktop\\Anlage Süd.lnk"
DRIVE="$BUILD/testbin/demo_drive.exe"
[ -f "$DRIVE" ] || fail "demo_drive.exe was not built"
wine "$DRIVE" link "$LINK" "$WPRJ\\Schema Hauptlinie.pic" </dev/null >/dev/null 2>&1 || fail "cannot make the shortcut $LINK"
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
echo "  kvunpack /verify (liest das ganze Paket, schreibt nichts):"
wine "$EXE" /verify /quiet "/log:C:\\Kalvor\\Pakete\\Prüfung.log" </dev/null >/dev/null 2>&1 && code=0 || code=$?
iconv -f UTF-16LE -t UTF-8 "$DEST/Prüfung.log" | tr -d '\r' | sed 's/^\xef\xbb\xbf//' | grep -v '^$' | sed 's/^/    /'
[ "$code" = 0 ] || fail "kvunpack /verify finds the package unusable (exit $code)"
echo "    Exit-Wert: $code"
WINEPREFIX="$ORIGIN_PREFIX" wineserver -k >/dev/null 2>&1 || true

# ---------------------------------------------------------------------------------------------
# The plant computer: the product installed in another folder, the project registered in
# another place. The EXE package is restored there, first without anyone at the screen, then
# through the wizard as a person would.
export WINEPREFIX="$TARGET_PREFIX"
TC="$TARGET_PREFIX/drive_c"
T_INSTALL='C:\Programme\Kalvor'
T_PRJ='C:\Anlagen\Anlage Süd'
T_QDX='C:\Anlagen\QDX\'
unix() { WINEPREFIX="$TARGET_PREFIX" winepath -u "$1" 2>/dev/null; }
mkdir -p "$(unix "$T_INSTALL")" "$(unix "$T_PRJ")" "$(unix "$T_QDX")"
reg 'HKCU\Software\HV-Tarnik\Kalvor-Lab' /v InstallDir /t REG_SZ /d "$T_INSTALL"
reg 'HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects' /v "Project$GUID" /t REG_SZ /d "$T_PRJ"
reg 'HKCU\Software\HV-Tarnik\QDXServ-Lab\Base Directories' /v "Project$GUID" /t REG_SZ /d "$T_QDX"
T_PROFILE=$(wine cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | tr -d '\r')
T_LINK="$T_PROFILE\\Desktop\\Anlage Süd.lnk"
cp "$EXE" "$TC/Paket.exe"
SHOTS="$DEMO"   # the screenshots of the wizard's road

# What must have arrived: every project file of the origin that the transfer package takes
# (the data kinds of a transfer stay behind), equal in content and time.
compare_project() {   # compare_project: prints the comparison, fails on any difference
  python3 - "$PRJ" "$(unix "$T_PRJ")" <<'PY' || fail "the restored project differs from the origin"
import os, sys, time
src, dst = sys.argv[1], sys.argv[2]
moved = ["Anlage.prj", "Schema Hauptlinie.pic", os.path.join("Rezepte", "Rezept_Sommer.rcp"), "Zählerstände_Ω.csv",
         "Respo0001.bin", "Respo_pv.def"]
stayed = ["ltms1", "Betrieb.log", "alarmlst", "Handbuch.pdf", "Pumpe@LEITSTAND7.ini"]
bad = 0
for rel in moved:
    a, b = os.path.join(src, rel), os.path.join(dst, rel)
    if not os.path.exists(b):
        print("    fehlt       %s" % rel); bad += 1; continue
    same = open(a, "rb").read() == open(b, "rb").read()
    # ZIP keeps times to two seconds.
    same_time = abs(os.stat(a).st_mtime - os.stat(b).st_mtime) <= 2
    stamp = time.strftime("%d.%m.%Y %H:%M:%S", time.localtime(os.stat(b).st_mtime))
    print("    %-11s %-28s %6d Bytes  %s" % ("gleich" if same and same_time else "VERSCHIEDEN", rel, os.path.getsize(b), stamp))
    bad += not (same and same_time)
for rel in stayed:
    if os.path.exists(os.path.join(dst, rel)):
        print("    mitgekommen %s (bleibt bei einem Transfer zurück)" % rel); bad += 1
print("    %d Dateien gleich mit Inhalt und Zeit; Messwerte, Protokolle, Logbücher, pdf und rechnerabhängige Dateien blieben zurück" % len(moved) if not bad else "")
sys.exit(1 if bad else 0)
PY
}
unpack_log_entry() {
  iconv -f UTF-16LE -t UTF-8 "$(unix "$T_INSTALL")/Unpack.log" | tr -d '\r' | sed 's/^\xef\xbb\xbf//' |
    awk '/^\[#/ { entry = "" } { entry = entry "    " $0 "\n" } END { printf "%s", entry }' | grep -v '^    $'
}

echo
echo "== Rechner ANLAGE-PC7: Kalvor in $T_INSTALL, Projekt registriert als $T_PRJ"
echo "== Paket.exe /quiet   (ohne Fenster und Rückfragen)"
wine 'C:\Paket.exe' /quiet </dev/null >/dev/null 2>&1 && code=0 || code=$?
echo "  Exit-Wert: $code (0 = ohne Fehler und Warnungen wiederhergestellt)"
[ "$code" = 0 ] || { unpack_log_entry >&2 || true; fail "Paket.exe /quiet ended with exit value $code"; }
echo "  Projektdateien gegen den Ursprung ($WPRJ):"
compare_project
echo "  Unpack.log, letzter Eintrag:"
unpack_log_entry

echo
echo "== Paket.exe   (der Assistent, bedient wie von einer Person: Weiter, Weiter, ..., Fertig stellen, OK)"
rm -rf "$(unix "$T_PRJ")"
mkdir -p "$(unix "$T_PRJ")"
STATUS="$TC/drive-status.txt"
: >"$STATUS"
wine "$DRIVE" wizard 'C:\Paket.exe' 'C:\drive-status.txt' </dev/null >/dev/null 2>&1 &
DRIVER=$!
shot() {   # shot NAME PNG: waits for the driver's window and takes its picture
  local line x y w h
  for _ in $(seq 1 1200); do
    line=$(grep "^shot $1 " "$STATUS" 2>/dev/null | tr -d '\r' || true)
    [ -n "$line" ] && break
    kill -0 "$DRIVER" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$line" ] || fail "the wizard did not reach '$1' (driver: $(tr -d '\r' <"$STATUS" | tail -1))"
  read -r _ _ x y w h <<<"$line"
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$2" || fail "cannot take the screenshot $2"
  touch "$STATUS.$1"
  # Wine under Xvfb does not always draw a message box into its X window: say so rather than
  # pass an empty picture off as a screenshot (the box's text is printed below).
  if [ "$(convert "$2" -format %k info: 2>/dev/null)" = 1 ]; then
    echo "  Bildschirmfoto: ${2#"$ROOT/"} (leer: das Fenster wurde unter Xvfb nicht gezeichnet)"
  else
    echo "  Bildschirmfoto: ${2#"$ROOT/"}"
  fi
}
shot confirm "$SHOTS/restore-confirm.png"
shot result "$SHOTS/restore-result.png"
wait "$DRIVER" && code=0 || code=$?
echo "  Meldung: $(grep '^message ' "$STATUS" | tr -d '\r' | sed 's/^message //' | tr '\n' ' ')"
echo "  Exit-Wert: $code (1 = Wiederherstellung ausgeführt)"
[ "$code" = 1 ] || fail "the wizard's restore ended with exit value $code"
echo "  Projektdateien gegen den Ursprung:"
compare_project
echo "  Registrierungswert mit verschobenem Pfad:"
wine reg export "HKCU\\Software\\HV-Tarnik\\Kalvor-Lab\\Project$GUID" 'C:\restored.reg' /y </dev/null >/dev/null 2>&1 ||
  fail "the project's registry key was not restored"
VALUE=$(iconv -f UTF-16LE -t UTF-8 "$TC/restored.reg" | tr -d '\r' | grep '^"Startbild"=' || true)
echo "    Ursprung: \"Startbild\"=\"$WPRJ\\Schema Hauptlinie.pic\""
echo "    hier:     ${VALUE//\\\\/\\}"
[ "${VALUE//\\\\/\\}" = "\"Startbild\"=\"$T_PRJ\\Schema Hauptlinie.pic\"" ] || fail "the registry value was not moved to $T_PRJ"
echo "  Verknüpfung auf dem Desktop:"
TARGET=$(wine "$DRIVE" target "$T_LINK" </dev/null 2>/dev/null | tr -d '\r') || fail "no shortcut $T_LINK"
echo "    $T_LINK -> $TARGET"
[ "$TARGET" = "$T_PRJ\\Schema Hauptlinie.pic" ] || fail "the shortcut was not pointed at $T_PRJ"
echo "  Unpack.log in $T_INSTALL, letzter Eintrag:"
unpack_log_entry
echo
echo "Dateien der Demo: $DEMO (Leitstand: $ORIGIN_PREFIX, Anlage: $TARGET_PREFIX)"
