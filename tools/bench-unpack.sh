#!/usr/bin/env bash
# Benchmark (not a test): times kvunpack's unattended restore (/quiet) against Wine's floor
# and against `unzip`, in rounds whose runs alternate, so that every kvunpack run has the
# floor and `unzip` of the same minute next to it:
#
#   empty      into an empty project folder; floor: `benchprobe create` (inflates every member
#              with the same reader and zlib, creates, writes and closes the file, nothing
#              else), and `unzip -q` into an empty folder
#   always     every file already there with the same bytes, mode "always"; floor: `benchprobe
#              floor` (every file opened, read and closed), and `unzip -o`
#   changed    every file already there, one byte longer than the member, mode "always"
#              (every file is replaced); floor: `benchprobe create ... replace` (each file
#              written under a new name beside the one there and renamed over it on its own
#              handle), and `unzip -o`
#   older      every file already there and as new as its member, mode "only older" (all
#              skipped); `unzip -u`
#
# Prints each run, then per figure the minimum of each and the median of the rounds' own
# ratios (each kvunpack run against the floor or unzip run of its round). Each round also
# times one request to Wine's server (`benchprobe requests`): a file opened, or created,
# and closed costs three of them.
#
#   tools/bench-unpack.sh                2,000 measurement files + 20,000 tiny files, 3 rounds
#   SCALE=small tools/bench-unpack.sh    200 + 2,000 files, for a quick run
#   LARGE=.. TINY=.. RUNS=.. tools/bench-unpack.sh
#   ONE_CORE=1 tools/bench-unpack.sh     everything on one core (taskset -c 0)
#   KVUNPACK=path/kvunpack.exe ...       another build of kvunpack (an A/B against an earlier one)
#   FLOORS=1 tools/bench-unpack.sh       also the floor through a temporary name and a rename,
#                                        and the floor that sets the member's time on the handle
#
# The corpus is made like tools/bench-pack.sh's (same generator) under build/bench/unpack-L-T
# and kept; its two packages (level 2, modes "always" and "only older") are made by
# packager.exe once and kept beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ "${SCALE:-}" = small ]; then LARGE=${LARGE:-200}; TINY=${TINY:-2000}; fi
LARGE=${LARGE:-2000}
TINY=${TINY:-20000}
RUNS=${RUNS:-3}
if [ ! -x "$BUILD_DIR/bin/kvunpack.exe" ] || [ ! -f "$BUILD_DIR/testbin/benchprobe.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j2 --target packager kvunpack benchprobe keepalive
fi
BUILD=$(cd "$BUILD_DIR" && pwd)
BENCH="$BUILD/bench"
mkdir -p "$BENCH"

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_BENCH_IN_XVFB:-}" ]; then
  export KV_BENCH_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

[ -f "$BENCH/wine-prefix/system.reg" ] || tools/wine-template.sh "$BENCH/wine-prefix" >/dev/null
export WINEPREFIX="$BENCH/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
# One core means one core for Wine's server too: every request is a round trip to it.
if [ -n "${ONE_CORE:-}" ]; then taskset -c 0 wineserver -p </dev/null >/dev/null 2>&1
else wineserver -p </dev/null >/dev/null 2>&1; fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine reg add 'HKCU\Software\HV-Tarnik\Packager-Lab\Defaults' /v CompressionLevel /t REG_DWORD /d 2 /f \
  </dev/null >/dev/null 2>&1
[ -f "$BUILD/testbin/keepalive.exe" ] && { wine "$BUILD/testbin/keepalive.exe" </dev/null >/dev/null 2>&1 & }

BENCH="$BENCH" BIN="$BUILD/bin" TESTBIN="$BUILD/testbin" LARGE="$LARGE" TINY="$TINY" RUNS="$RUNS" \
  KVUNPACK="$(realpath "${KVUNPACK:-$BUILD/bin/kvunpack.exe}")" ONE_CORE="${ONE_CORE:-}" FLOORS="${FLOORS:-}" python3 - <<'PY'
import filecmp, math, os, random, shutil, struct, subprocess, sys, time

sys.path.insert(0, "tools")
import bench_corpus

bench, bin_dir, testbin = os.environ["BENCH"], os.environ["BIN"], os.environ["TESTBIN"]
large, tiny, runs = int(os.environ["LARGE"]), int(os.environ["TINY"]), int(os.environ["RUNS"])
prefix = ["taskset", "-c", "0"] if os.environ["ONE_CORE"] else []
home = os.path.join(bench, "unpack-%d-%d" % (large, tiny))
source = os.path.join(home, "Quelle")        # the corpus, packed from here as "Messanlage"
project = os.path.join(home, "Messanlage")   # kvunpack's target (the package's project folder)
install = os.path.join(home, "Programm")
floor_out = os.path.join(home, "floor-out")
unzip_out = os.path.join(home, "unzip-out")

def win(p):
    return "Z:" + p.replace("/", "\\")

def make_package(mode, name):
    """A Backup ZIP of the corpus whose restore mode is mode (2 only older, 3 always)."""
    dest = os.path.join(home, "Pakete")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    ini = ("[Backup]\r\nName=Messanlage\r\nSysUID={0B1C2D3E-4F50-4162-8374-95A6B7C8D9E0}\r\nType=0\r\n"
           "fZipFile=1\r\nfExeFile=0\r\nfRegSave=0\r\n[Restore]\r\nfAutoRestore=1\r\nfOverwrite=%d\r\n"
           "[Dirs]\r\nProject=%s\r\nInstall=%s\r\nDest=%s\r\nfProject=1\r\nfSysdir=0\r\n[Exclude]\r\nfMs=0\r\n"
           "FileTypes=\r\n") % (mode, win(project), win(install), win(dest))
    with open(os.path.join(project, "Pack.ini"), "wb") as f:
        f.write(b"\xff\xfe" + ini.encode("utf-16-le"))
    subprocess.run(["wine", os.path.join(bin_dir, "packager.exe"), "/project:" + win(project), "/run", "/quiet"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for n in ("Pack.ini", "Pack.log"):
        if os.path.exists(os.path.join(project, n)):
            os.remove(os.path.join(project, n))
    made = [os.path.join(dest, n) for n in os.listdir(dest) if n.endswith(".zip")]
    if not made:
        sys.exit("bench-unpack: the packager made no package")
    shutil.move(made[0], os.path.join(home, name))
    shutil.rmtree(dest)

stamp = os.path.join(home, ".complete")
if not os.path.exists(stamp):
    print("making the corpus and its packages ...", flush=True)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(install)
    # Packed from the project's own place, so the package restores there; kept aside after.
    bench_corpus.make_corpus(project, large, tiny)
    make_package(3, "immer.zip")
    make_package(2, "aelter.zip")
    os.rename(project, source)
    open(stamp, "w").close()
always_pkg, older_pkg = os.path.join(home, "immer.zip"), os.path.join(home, "aelter.zip")

def unpack_log():
    """Where a restore writes "Unpack.log": the installation folder the package names (the
    packager's own folder when no installation is registered)."""
    import zipfile
    with zipfile.ZipFile(always_pkg) as z:
        ini = z.read("Unpack.ini").decode("utf-16")
    for line in ini.splitlines():
        if line.startswith("InstallDir=") and line[11:13].upper() == "Z:":
            return os.path.join(line[13:].replace("\\", "/"), "Unpack.log")
    sys.exit("bench-unpack: the package names no installation folder on Z:")
log = unpack_log()

def listing(top_dir):
    out = []
    for top, _, names in os.walk(top_dir):
        out += [os.path.join(top, n) for n in names]
    return out

files = listing(source)
print("corpus: %d files, %.1f MB; package %.1f MB; %s" % (
    len(files), sum(os.path.getsize(f) for f in files) / 1e6, os.path.getsize(always_pkg) / 1e6,
    "one core" if prefix else "both cores"))

def measured(args):
    """Runs a command in a child Python: (exit code, seconds, peak RSS in MB)."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.time(); r = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True);"
             " t = time.time() - t\n"
             "print(r.returncode, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *prefix, *args], capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1]), int(out[2]) / 1024

def kvunpack(package):
    # Every run starts without "Unpack.log": one that grows from run to run would make the
    # later runs slower than the earlier ones.
    if os.path.exists(log):
        os.remove(log)
    code, seconds, rss = measured(["wine", os.environ["KVUNPACK"], "/quiet", win(package)])
    if code != 0:
        print("  kvunpack ended with %d" % code, flush=True)
    if not os.path.exists(log):
        sys.exit("bench-unpack: the restore wrote no %s" % log)
    return seconds

def floor_check():
    """Wine's floor for a look at every file's bytes: each file opened, read and closed."""
    code, seconds, _ = measured(["wine", os.path.join(testbin, "benchprobe.exe"), "floor", win(project)])
    if code != 0:
        print("  floor check ended with %d" % code, flush=True)
    return seconds

def round_trip_us(count=20000):
    """Microseconds of one request to Wine's server, timed inside the probe."""
    out = subprocess.run([*prefix, "wine", os.path.join(testbin, "benchprobe.exe"), "requests", str(count)],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout.split()
    return float(out[2]) * 1000 / count if len(out) == 3 else float("nan")

def floor(how=None):
    # "replace" works on the files the round's first floor made (and lengthened).
    if how != "replace":
        shutil.rmtree(floor_out, ignore_errors=True)
        os.makedirs(floor_out)
    code, seconds, _ = measured(["wine", os.path.join(testbin, "benchprobe.exe"), "create", win(always_pkg),
                                 win(floor_out)] + ([how] if how else []))
    if code != 0:
        print("  floor ended with %d" % code, flush=True)
    return seconds

def unzip(*options, empty=False):
    if empty:
        shutil.rmtree(unzip_out, ignore_errors=True)
        os.makedirs(unzip_out)
    return measured(["unzip", "-q", *options, always_pkg, "-d", unzip_out])[1]

def same_tree(a, b):
    for path in listing(a):
        other = os.path.join(b, os.path.relpath(path, a))
        if not os.path.exists(other) or not filecmp.cmp(path, other, shallow=False):
            print("differs:", os.path.relpath(path, a))
            return False
    return True

def lengthen(top):
    """Every file one byte longer: each one then differs from its member."""
    for path in listing(top):
        with open(path, "ab") as f:
            f.write(b"\0")

figures = {k: [] for k in ("floor", "kv empty", "unzip", "kv always", "unzip -o", "floor check", "floor replace",
                           "kv changed",
                           "unzip -o changed",
                           "kv older", "unzip -u", "floor rename", "floor times")}
print("load average before: %s" % open("/proc/loadavg").read().split()[0], flush=True)
for round_ in range(runs):
    shutil.rmtree(project, ignore_errors=True)
    # The floor and kvunpack take turns at going first: the one that follows the other's
    # writes (and the deletes before them) pays for their write-back.
    row = {}
    for k in (("floor", "kv empty") if round_ % 2 == 0 else ("kv empty", "floor")):
        row[k] = floor() if k == "floor" else kvunpack(always_pkg)
    row["unzip"] = unzip(empty=True)
    if round_ == 0:
        print("restored files equal to the corpus: %s" % same_tree(source, project), flush=True)
    row["kv always"] = kvunpack(always_pkg)
    row["unzip -o"] = unzip("-o")
    row["floor check"] = floor_check()
    lengthen(project)
    lengthen(unzip_out)
    lengthen(floor_out)
    row["floor replace"] = floor("replace")
    row["kv changed"] = kvunpack(always_pkg)
    row["unzip -o changed"] = unzip("-o")
    if round_ == 0:
        print("replaced files equal to the corpus: %s" % same_tree(source, project), flush=True)
    row["kv older"] = kvunpack(older_pkg)
    row["unzip -u"] = unzip("-u")
    if os.environ["FLOORS"]:
        row["floor rename"] = floor("rename")
        row["floor times"] = floor("times")
    for k, v in row.items():
        figures[k].append(v)
    print("round %d (load %s, one server round trip %.1f us): %s" % (
        round_ + 1, open("/proc/loadavg").read().split()[0], round_trip_us(),
        ", ".join("%s %.2f s" % kv for kv in row.items())), flush=True)
shutil.rmtree(floor_out, ignore_errors=True)
shutil.rmtree(unzip_out, ignore_errors=True)

def ratio(a, b, goal):
    pairs = sorted(x / y for x, y in zip(figures[a], figures[b]))
    r = min(figures[a]) / min(figures[b])
    print("  %-32s %6.2f  median %5.2f  (rounds: %s)  goal <= %s" % (
        "%s / %s" % (a, b), r, pairs[len(pairs) // 2], " ".join("%.2f" % p for p in pairs), goal))

print("minimum of each: " + ", ".join("%s %.2f s" % (k, min(v)) for k, v in figures.items() if v))
print("ratios (minimum of each, median of the rounds' own ratios):")
ratio("kv empty", "floor", "1.3")
ratio("kv empty", "unzip", "2.5")
ratio("kv always", "unzip -o", "1.3")
ratio("kv always", "floor check", "-")
ratio("kv changed", "unzip -o changed", "1.3")
ratio("kv changed", "floor replace", "-")
ratio("kv older", "unzip -u", "2.0")
if figures["floor rename"]:
    ratio("floor rename", "floor", "-")
    ratio("floor times", "floor", "-")
print("load average after: %s" % open("/proc/loadavg").read().split()[0])
PY
