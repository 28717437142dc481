#!/usr/bin/env bash
# Rolling one package out to many plant computers, simulated, through the Ansible playbook
# and role that plant IT runs on real Windows computers (deploy/ansible): the packager makes
# one Installation package (a self-extracting EXE) on an origin computer; N fresh Wine
# prefixes stand for the plant computers, each with its own computer name and its own
# registered installation directory, reached with Ansible's local connection. On the last
# computer a stand-in main application holds the project open, so its restore must end with
# exit value 8. Two runs of the playbook: first with that computer as the canary (the rollout
# must stop there, every other computer untouched), then all computers with it last. Printed:
# Ansible's recap of each run and, per computer, the exit value its fetched log entry tells,
# whether every restored file equals the source, and whether "Unpack.log" holds res:ok.
#
#   tools/deploy-sim.sh [N]        N computers (default 6, at least 2); PARALLEL=k set up at a time (default 2)
#
# Everything lives under $BUILD_DIR/deploy-sim and is made new on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
N=${1:-6}
PARALLEL=${PARALLEL:-2}
BUILD_DIR=${BUILD_DIR:-build}
fail() { echo "deploy-sim: $*" >&2; exit 1; }
[[ "$N" =~ ^[1-9][0-9]*$ ]] && [ "$N" -ge 2 ] || fail "N must be a number of at least 2, not '$N'"
[[ "$PARALLEL" =~ ^[1-9][0-9]*$ ]] || fail "PARALLEL must be a positive number, not '$PARALLEL'"

if [ ! -x "$BUILD_DIR/bin/kvunpack.exe" ] || [ ! -x "$BUILD_DIR/bin/packager.exe" ] ||
   [ ! -f "$BUILD_DIR/testbin/kalvor_main.exe" ] || ! command -v ansible-playbook >/dev/null ||
   [ ! -d /usr/lib/python3/dist-packages/ansible_collections/ansible/windows ]; then
  tools/setup.sh rollout
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j2 --target packager kvunpack kalvor_main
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

# ---- the plant computers -------------------------------------------------------------------
# Computer i is named ANLAGE-PC<i> and has its installation registered in one of two places.
# The last one has the main application running with the project open: its restore must end
# with exit value 8 and write nothing.
HELD=$N
computer_setup() {   # computer_setup I: makes the computer; prints nothing when it worked
  local i=$1 prefix="$SIM/pc$(printf %02d "$1")" name winstall
  name=$(printf 'ANLAGE-PC%02d' "$i")
  if ((i % 2)); then winstall='C:\Kalvor'; else winstall='C:\Programme\Kalvor'; fi
  make_computer "$prefix" "$name"
  mkdir -p "$prefix/drive_c/$(echo "${winstall#C:\\}" | tr '\\' /)"
  reg_in "$prefix" 'HKCU\Software\HV-Tarnik\Kalvor-Lab' /v InstallDir /t REG_SZ /d "$winstall" ||
    echo "$name: the installation could not be registered"
  printf '%s\n' "$winstall" >"$prefix/install.txt"
}
for i in $(seq 1 "$N"); do
  computer_setup "$i" >"$SIM/setup.$i" 2>&1 &
  if (( i % PARALLEL == 0 )); then wait; fi
done
wait
for i in $(seq 1 "$N"); do
  if [ -s "$SIM/setup.$i" ]; then cat "$SIM/setup.$i" >&2; fail "computer $i could not be set up"; fi
done
HELD_PREFIX="$SIM/pc$(printf %02d "$HELD")"
STANDIN="$BUILD/testbin/kalvor_main.exe"
[ -f "$STANDIN" ] || fail "the stand-in main application $STANDIN was not built"
WINEPREFIX="$HELD_PREFIX" wine "$STANDIN" "$GUID" 'C:\kalvor_main.txt' </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 200); do
  grep -q ready "$HELD_PREFIX/drive_c/kalvor_main.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$HELD_PREFIX/drive_c/kalvor_main.txt" 2>/dev/null || fail "the stand-in main application did not start"

# ---- the rollout through Ansible -------------------------------------------------------------
# The playbook and role of deploy/ansible, reached with the local connection: each host is a
# Wine prefix, the package is started under Wine. Ansible's own files stay in $SIM.
export ANSIBLE_HOME="$SIM/ansible-home" ANSIBLE_LOCAL_TEMP="$SIM/ansible-tmp" ANSIBLE_NOCOLOR=1
export ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_DEPRECATION_WARNINGS=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
command -v ansible-playbook >/dev/null || fail "ansible-playbook is missing (tools/setup.sh rollout installs ansible-core)"
inventory() {   # inventory FILE I...: the computers in this order
  local file=$1 i
  shift
  {
    echo "[plant]"
    for i in "$@"; do printf 'anlage-pc%02d kalvor_prefix=%s/pc%02d\n' "$i" "$SIM" "$i"; done
    printf '\n[plant:vars]\nansible_connection=local\nkalvor_simulated=true\n'
  } >"$file"
}
rollout() {   # rollout INVENTORY LOGDIR: runs the playbook; its whole output goes to LOGDIR.txt
  local code=0
  python3 -c 'import json, sys; print(json.dumps({"kalvor_package": sys.argv[1], "kalvor_log_dir": sys.argv[2]}))' \
    "$PACKAGE" "$2" >"$2.json"
  ansible-playbook -i "$1" "$ROOT/deploy/ansible/rollout.yml" -e "@$2.json" >"$2.txt" 2>&1 || code=$?
  # Each computer's verdict (the role's last task), then the recap.
  awk '/^ok: \[.*\] => \{/ { host = $2 } /"msg": "exit/ { sub(/^ *"msg": "/, ""); sub(/"$/, ""); print host, $0 }' "$2.txt"
  sed -n '/^PLAY RECAP/,$p' "$2.txt" | sed '/^$/d'
  echo "(ansible-playbook: exit $code)"
}
restored() { [ -d "$SIM/pc$(printf %02d "$1")/drive_c/Kalvor-Rollout" ]; }

echo "Paket: $(basename "$PACKAGE") ($(stat -c %s "$PACKAGE") Bytes), gemacht auf $ORIGIN_NAME"
echo "Rechner: $N; Stapel: 1 (Kanarienvogel), 2, dann 50 %; max_fail_percentage 0;"
echo "auf ANLAGE-PC$(printf %02d "$HELD") hält die Hauptanwendung das Projekt offen"
echo

# 1. The computer that cannot take the package is the canary: the rollout stops after it.
echo "== 1. Probe: der blockierte Rechner als erster Stapel"
others=$(seq 1 "$N" | grep -vx "$HELD" | tr '\n' ' ')
# shellcheck disable=SC2086
inventory "$SIM/canary.ini" "$HELD" $others
rollout "$SIM/canary.ini" "$SIM/logs-canary"
touched=0
for i in $others; do restored "$i" && touched=$((touched + 1)); done
echo "Rechner außer dem Kanarienvogel, die das Paket bekommen haben: $touched"
[ "$touched" -eq 0 ] || fail "the rollout went on after the canary failed"
grep -q 'Rückgabewert 8' <(iconv -f UTF-16LE -t UTF-8 "$SIM/logs-canary/anlage-pc$(printf %02d "$HELD").log" 2>/dev/null) ||
  fail "the canary's log does not tell exit value 8"
echo

# 2. The rollout as planned: the blocked computer comes last.
echo "== 2. Rollout: alle Rechner, der blockierte zuletzt"
# shellcheck disable=SC2086
inventory "$SIM/plant.ini" $others "$HELD"
rollout "$SIM/plant.ini" "$SIM/logs"

# Per computer: the exit value its fetched log entry tells, whether every restored file equals
# the source, and whether "Unpack.log" in its installation holds an entry with res:ok.
echo
printf '%-11s %-11s %-20s %4s   %-6s %s\n' Rechner "Name (Wine)" Installation Exit "gleich" "Unpack.log res:ok"
RESULTS="$SIM/results.txt"
: >"$RESULTS"
for i in $(seq 1 "$N"); do
  prefix="$SIM/pc$(printf %02d "$i")"
  name=$(printf 'ANLAGE-PC%02d' "$i")
  winstall=$(cat "$prefix/install.txt")
  install="$prefix/drive_c/$(echo "${winstall#C:\\}" | tr '\\' /)"
  seen=$(computer_name "$prefix")
  code=$(iconv -f UTF-16LE -t UTF-8 "$SIM/logs/anlage-pc$(printf %02d "$i").log" 2>/dev/null |
         grep -o 'Rückgabewert [0-9]*' | tail -1 | grep -o '[0-9]*$' || true)
  same=yes
  diff -r "$SOURCE/project" "$install/Projekte/Linie 3" >/dev/null 2>&1 || same=no
  diff -r "$SOURCE/extra" "$prefix/drive_c/Anlagendaten/Linie 3" >/dev/null 2>&1 || same=no
  log=no
  [ -f "$install/Unpack.log" ] && iconv -f UTF-16LE -t UTF-8 "$install/Unpack.log" 2>/dev/null | grep -q 'res:ok' && log=yes
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  LC_ALL=C printf '%-11s %-11s %-20s %4s   %-6s %s\n' "$name" "$seen" "$winstall" "${code:--}" "$same" "$log" | tee -a "$RESULTS"
done
ok=$(awk '$4 == 0 && $5 == "yes" && $6 == "yes"' "$RESULTS" | wc -l)
held_ok=$(awk -v n="$(printf 'ANLAGE-PC%02d' "$HELD")" '$1 == n && $4 == 8 && $5 == "no" && $6 == "no"' "$RESULTS" | wc -l)
held_files=$(find "$HELD_PREFIX/drive_c" -path '*/Projekte/Linie 3' -o -path '*/Anlagendaten/Linie 3' | wc -l)
echo
echo "Ergebnis: $ok von $((N - 1)) freien Rechnern mit Exit 0, allen Dateien gleich und Unpack.log res:ok;"
echo "          ANLAGE-PC$(printf %02d "$HELD") (Hauptanwendung läuft): Exit 8, Projektordner geschrieben: $held_files"
[ "$ok" -eq $((N - 1)) ] && [ "$held_ok" -eq 1 ] && [ "$held_files" -eq 0 ]
