#!/usr/bin/env bash
# Benchmark (not a test): the packager's peak memory for a large EXE package. A project of
# random data (incompressible, so the archive is as large as the data; 300 MB unless SIZE_MB
# says otherwise) is packed by `packager.exe /run /quiet` under Wine once as a ZIP package and
# once as an EXE package; the peak resident size of the packager's process (the largest
# child's, from getrusage) is printed for both, with the ratio to the archive and the goal
# peak <= 1.2 x archive + 64 MB. The EXE package is then read with pefile (the archive
# resource and the checksum).
#
#   tools/bench-exe-memory.sh                       the build in build/
#   BUILD_DIR=other/build tools/bench-exe-memory.sh another build (an older one, to compare)
#   SIZE_MB=1000 tools/bench-exe-memory.sh          another archive size
#   RUNS=1 tools/bench-exe-memory.sh                one run of each form instead of two
#
# The project and the Wine prefix are kept under build/bench-exe (of the checkout the script
# is in, whichever build it measures).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
SIZE_MB=${SIZE_MB:-300}
RUNS=${RUNS:-2}
if [ ! -x "$BUILD_DIR/bin/packager.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target packager kvunpack
fi
BUILD=$(cd "$BUILD_DIR" && pwd)
BENCH="$ROOT/build/bench-exe"
mkdir -p "$BENCH" "$ROOT/build/locale"

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_BENCH_IN_XVFB:-}" ]; then
  export KV_BENCH_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

[ -f "$BENCH/wine-prefix/system.reg" ] || tools/wine-template.sh "$BENCH/wine-prefix" >/dev/null
[ -d "$ROOT/build/locale/de_DE.UTF-8" ] || localedef -i de_DE -f UTF-8 "$ROOT/build/locale/de_DE.UTF-8"
export WINEPREFIX="$BENCH/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$ROOT/build/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
wineserver -p </dev/null >/dev/null 2>&1
# Wine's background services start with the first program and keep its output open: start them
# here, on /dev/null, or every program run below with captured output waits for them.
wine wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

BENCH="$BENCH" BIN="$BUILD/bin" SIZE_MB="$SIZE_MB" RUNS="$RUNS" TOOLS="$ROOT/tests/archive" python3 - <<'PY'
import os, random, shutil, subprocess, sys

bench, bin_dir = os.environ["BENCH"], os.environ["BIN"]
size_mb, runs = int(os.environ["SIZE_MB"]), int(os.environ["RUNS"])
sys.path.insert(0, os.environ["TOOLS"])
from pe_check import exe_package_problems, pefile

project = os.path.join(bench, "Gross-%d" % size_mb)
stamp = os.path.join(project, ".complete")

def win(p):
    return "Z:" + p.replace("/", "\\")

if not os.path.exists(stamp):
    print("making %d MB of random data ..." % size_mb, flush=True)
    shutil.rmtree(project, ignore_errors=True)
    os.makedirs(project)
    rnd = random.Random(4711)
    left, n = size_mb << 20, 0
    while left > 0:
        part = min(left, 10 << 20)
        with open(os.path.join(project, "daten%03d.bin" % n), "wb") as f:
            f.write(rnd.randbytes(part))
        left -= part
        n += 1
    open(stamp, "w").close()

subprocess.run(["timeout", "120", "wine", "reg", "add", r"HKCU\Software\HV-Tarnik\Packager-Lab\Defaults", "/v", "CompressionLevel",
                "/t", "REG_DWORD", "/d", "2", "/f"], stdin=subprocess.DEVNULL, capture_output=True)

def measured(args):
    """Runs a command in a child Python: (exit code, seconds, peak RSS of the largest child in MB)."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.time(); r = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True)\n"
             "print(r.returncode, time.time() - t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *args], capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1]), int(out[2]) / 1024

def pack(exe_form):
    dest = os.path.join(bench, "Pakete")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    ini = ("[Backup]\r\nName=Gross\r\nSysUID={0B1C2D3E-4F50-4162-8374-95A6B7C8D9E1}\r\nType=0\r\n"
           "fZipFile=%d\r\nfExeFile=%d\r\nfRegSave=0\r\n[Dirs]\r\nProject=%s\r\nInstall=%s\r\nDest=%s\r\n"
           "fProject=1\r\nfSysdir=0\r\n[Exclude]\r\nFileTypes=\r\n") % (
        0 if exe_form else 1, 1 if exe_form else 0, win(project), win(bin_dir), win(dest))
    with open(os.path.join(project, "Pack.ini"), "wb") as f:
        f.write(b"\xff\xfe" + ini.encode("utf-16-le"))
    log = os.path.join(project, "Pack.log")
    if os.path.exists(log):
        os.remove(log)
    code, seconds, rss = measured(["wine", os.path.join(bin_dir, "packager.exe"), "/project:" + win(project),
                                   "/run", "/quiet"])
    made = [os.path.join(dest, n) for n in os.listdir(dest)]
    return code, seconds, rss, made[0] if made else None

results = {}
for form in (False, True):
    seconds, peak = [], []
    for _ in range(runs):
        code, t, rss, package = pack(form)
        if code != 1 or not package:
            print("%s package: packager exit code %d, no package" % ("EXE" if form else "ZIP", code))
            sys.exit(1)
        seconds.append(t)
        peak.append(rss)
        size = os.path.getsize(package)
        if form:
            # The archive inside as pefile finds it: a sound ZIP (its description differs from
            # the ZIP package's), and the image around it.
            import io, zipfile
            from pe_check import resources, ARCHIVE_KEY
            archive = resources(pefile.PE(package, fast_load=False)).get(ARCHIVE_KEY, b"")
            with zipfile.ZipFile(io.BytesIO(archive)) as z:
                problems = [] if z.testzip() is None else ["a member of the archive is damaged"]
            problems += exe_package_problems(package, archive, os.path.join(bin_dir, "kvunpack.exe"))
            del archive
            print("  pefile: %s" % ("resource and checksum right" if not problems else "; ".join(problems)), flush=True)
        else:
            keep = os.path.join(bench, "Gross.zip")
            shutil.move(package, keep)
            package = keep
    # The shortest time, the largest peak.
    results[form] = (min(seconds), max(peak), size, package)

archive_mb = os.path.getsize(results[False][3]) / 2**20
zip_s, zip_rss = results[False][0], results[False][1]
exe_s, exe_rss, exe_size = results[True][0], results[True][1], results[True][2]
goal = 1.2 * archive_mb + 64
print("build: %s" % bin_dir)
print("archive: %.1f MB; ZIP package: %.1f s, peak %.0f MB; EXE package (%.1f MB): %.1f s, peak %.0f MB"
      % (archive_mb, zip_s, zip_rss, exe_size / 2**20, exe_s, exe_rss))
print("EXE peak / archive: %.2f; above the ZIP package's peak: %.0f MB; goal peak <= 1.2 x archive + 64 MB = %.0f MB: %s"
      % (exe_rss / archive_mb, exe_rss - zip_rss, goal, "met" if exe_rss <= goal else "NOT met"))
PY
