#!/usr/bin/env bash
# Benchmark (not a test): times the packager's unattended run on a corpus of measurement-like
# data against `zip -r` at the same deflate level, against raw single-core zlib deflate of
# the same bytes (Python's zlib) and against Wine's floor (a program that only walks, opens
# and reads the same files), on one core (taskset) and on both; prints per-file figures (each
# program's own start-up, timed on an empty folder or project, taken off), per-byte figures,
# peak memory and the cost of the package check after writing; and zlib's deflate alone under
# Wine, Debian's build against the one compiled here from the same source.
#
#   tools/bench-pack.sh                 levels 2 and 9, corpus and prefix under build/bench
#   LEVELS="6" tools/bench-pack.sh      other deflate levels
#   LARGE=3000 tools/bench-pack.sh      another number of measurement files
#   RUNS=1 tools/bench-pack.sh          one run of each figure instead of the minimum of three
#   TINY_ONLY=1 tools/bench-pack.sh     only the per-file figures (floor, packager and zip -r on
#                                       the tiny files, the packager on an empty project), runs
#                                       alternating; floor and packager on one core and on both
#
# The corpus: LARGE (2,000) files of 1 KB to 1 MB (log-uniform sizes; CSV logs and float32
# channel dumps, both with noise) plus 20,000 files of 10 to 200 bytes. Made once and kept.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
LEVELS=${LEVELS:-2 9}
LARGE=${LARGE:-2000}
RUNS=${RUNS:-3}
TINY_ONLY=${TINY_ONLY:-}
if [ ! -x "$BUILD_DIR/bin/packager.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target packager kvunpack benchprobe deflateprobe deflateprobe-src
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
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Keep Wine's desktop process alive between the runs, as the tests do.
[ -f "$BUILD/testbin/keepalive.exe" ] && { wine "$BUILD/testbin/keepalive.exe" </dev/null >/dev/null 2>&1 & }

BENCH="$BENCH" BIN="$BUILD/bin" TESTBIN="$BUILD/testbin" LEVELS="$LEVELS" LARGE="$LARGE" RUNS="$RUNS" TINY_ONLY="$TINY_ONLY" python3 - <<'PY'
import math, os, random, shutil, struct, subprocess, sys, time, zlib

sys.path.insert(0, "tools")
import bench_corpus

bench, bin_dir, testbin = os.environ["BENCH"], os.environ["BIN"], os.environ["TESTBIN"]
levels = [int(x) for x in os.environ["LEVELS"].split()]
large = int(os.environ["LARGE"])
corpus = os.path.join(bench, "corpus-%d" % large)
project = os.path.join(corpus, "Messanlage")
tiny_project = os.path.join(project, "Parameter")
stamp = os.path.join(corpus, ".complete")
ONE_CORE = ["taskset", "-c", "0"]

def win(p):
    return "Z:" + p.replace("/", "\\")

def make_corpus():
    shutil.rmtree(corpus, ignore_errors=True)
    bench_corpus.make_corpus(project, large, 20000)
    open(stamp, "w").close()

if not os.path.exists(stamp):
    print("making the corpus ...", flush=True)
    make_corpus()

def listing(top_dir):
    out = []
    for top, _, names in os.walk(top_dir):
        out += [os.path.join(top, n) for n in names if n not in ("Pack.ini", "Pack.log")]
    return out

files, tiny_files = listing(project), listing(tiny_project)
total = sum(os.path.getsize(f) for f in files)
print("corpus: %d files, %.1f MB (%d tiny files)" % (len(files), total / 1e6, len(tiny_files)))

runs = int(os.environ["RUNS"])

def best(run, *args, **options):
    """The minimum time of several runs (runs alternate with the other figures' runs only
    within one level); the largest peak memory; the other results of the last run."""
    results = [run(*args, **options) for _ in range(runs)]
    seconds = min(r[0] for r in results)
    return (seconds,) + tuple(max(r[1] for r in results) if i == 1 else results[-1][i] for i in range(1, len(results[0])))

def load():
    return open("/proc/loadavg").read().split()[0]

def measured(args):
    """Runs a command in a child Python: (exit code, seconds, peak RSS in MB, stdout)."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.time(); r = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True,"
             " text=True); t = time.time() - t\n"
             "print(r.returncode, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, r.stdout.strip())\n")
    out = subprocess.run([sys.executable, "-c", probe, *args], capture_output=True, text=True).stdout.split(None, 3)
    return int(out[0]), float(out[1]), int(out[2]) / 1024, out[3] if len(out) > 3 else ""

def set_level(level):
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\HV-Tarnik\Packager-Lab\Defaults", "/v", "CompressionLevel",
                    "/t", "REG_DWORD", "/d", str(level), "/f"], stdin=subprocess.DEVNULL, capture_output=True)

def packager(proj, exe_form, cores, keep=None):
    dest = os.path.join(bench, "Pakete")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    ini = ("[Backup]\r\nName=Messanlage\r\nSysUID={0B1C2D3E-4F50-4162-8374-95A6B7C8D9E0}\r\nType=0\r\n"
           "fZipFile=%d\r\nfExeFile=%d\r\nfRegSave=0\r\n[Dirs]\r\nProject=%s\r\nInstall=%s\r\nDest=%s\r\n"
           "fProject=1\r\nfSysdir=0\r\n[Exclude]\r\nfMs=0\r\nFileTypes=\r\n") % (
        0 if exe_form else 1, 1 if exe_form else 0, win(proj), win(bin_dir), win(dest))
    with open(os.path.join(proj, "Pack.ini"), "wb") as f:
        f.write(b"\xff\xfe" + ini.encode("utf-16-le"))
    # Every run starts without a log: it is read whole on every run, and one that grows from
    # run to run would make the later runs slower than the earlier ones.
    log = os.path.join(proj, "Pack.log")
    if os.path.exists(log):
        os.remove(log)
    prefix = ONE_CORE if cores == 1 else []
    code, seconds, rss, _ = measured(prefix + ["wine", os.path.join(bin_dir, "packager.exe"), "/project:" + win(proj),
                                               "/run", "/quiet"])
    made = [os.path.join(dest, n) for n in os.listdir(dest)]
    size = os.path.getsize(made[0]) if made else 0
    if keep and made:
        shutil.move(made[0], keep)
    os.remove(os.path.join(proj, "Pack.ini"))
    shutil.rmtree(dest, ignore_errors=True)
    return seconds, rss, size

def zip_r(folder, level):
    out = os.path.join(bench, "zip-r.zip")
    if os.path.exists(out):
        os.remove(out)
    parent, name = os.path.split(folder)
    code, seconds, rss, _ = measured(ONE_CORE + ["sh", "-c", 'cd "%s" && exec zip -r -q -%d "%s" "%s" -x "*/Pack.ini" "*/Pack.log"'
                                                 % (parent, level, out, name)])
    size = os.path.getsize(out)
    os.remove(out)
    return seconds, rss, size

def zlib_speed(program, level):
    """zlib's deflate alone under Wine (files read into memory first): (seconds, compressed bytes)."""
    code, seconds, rss, out = measured(ONE_CORE + ["wine", os.path.join(testbin, program), str(level), win(project)])
    f = out.split()
    return (float(f[3]) / 1000, int(f[2])) if len(f) == 4 else (float("nan"), 0)

def probe(*args, cores=1):
    prefix = ONE_CORE if cores == 1 else []
    code, seconds, rss, out = measured(prefix + ["wine", os.path.join(testbin, "benchprobe.exe"), *args])
    return seconds, 0

print("load average before: %s" % load(), flush=True)
empty = os.path.join(bench, "leer")
os.makedirs(empty, exist_ok=True)
print("runs of each figure: %d (minimum of the times, maximum of the peak memory)" % runs)
startup, _ = best(probe, "floor", win(empty))
# On both cores Wine's server runs beside the program, for the floor as for the packager.
startup_both, _ = best(probe, "floor", win(empty), cores=2)
floor_all, _ = best(probe, "floor", win(project))
floor_tiny, _ = best(probe, "floor", win(tiny_project))
walk_tiny, _ = best(probe, "walk", win(tiny_project))
print("Wine start-up (empty walk): %.2f s; read floor: all %.1f s, tiny %.1f s (%.0f us per tiny file,"
      " of which the directory search %.0f us)"
      % (startup, floor_all, floor_tiny, (floor_tiny - startup) / len(tiny_files) * 1e6,
         (walk_tiny - startup) / len(tiny_files) * 1e6), flush=True)

# The packager's own fixed cost (window, settings, temporary folder, package check, log) is
# not a cost per file: a run on an empty project measures it, at the level set last.
empty_project = os.path.join(bench, "leer-projekt")
os.makedirs(empty_project, exist_ok=True)

def per_file(pack_seconds, pack_startup, floor_seconds, floor_startup, n):
    """Per tiny file: the packager with its own start-up taken off, the floor with its own; and
    the ratio both ways (each its own start-up, the floor's start-up off both)."""
    p, f = (pack_seconds - pack_startup) / n, (floor_seconds - floor_startup) / n
    return (p * 1e6, f * 1e6, p / max(f, 1e-12),
            (pack_seconds - floor_startup) / max(floor_seconds - floor_startup, 1e-9))

def tiny_figures(level):
    """The per-file figures at the level set: the floor, the packager and the packager on an
    empty project, on one core and on both, and zip -r, alternating run by run, so that each
    packager run has a floor run of the same minute next to it. Returns the packager's best
    time on the tiny files on one core and zip -r's."""
    zips = []
    runs_of = {1: ([], [], []), 2: ([], [], [])}
    for _ in range(runs):
        for cores, (floors, packs, empties) in runs_of.items():
            floors.append(probe("floor", win(tiny_project), cores=cores)[0])
            packs.append(packager(tiny_project, False, cores)[0])
            empties.append(packager(empty_project, False, cores)[0])
        zips.append(zip_r(tiny_project, level)[0])
    n = len(tiny_files)
    for cores, (floors, packs, empties) in runs_of.items():
        floor_startup = startup if cores == 1 else startup_both
        f, p, e = min(floors), min(packs), min(empties)
        us, floor_us, ratio, ratio_common = per_file(p, e, f, floor_startup, n)
        # Each packager run against the floor run and the empty run next to it: a slow minute
        # of the machine then weighs on both sides of the ratio.
        pairs = sorted(per_file(pi, ei, fi, floor_startup, n)[2] for fi, pi, ei in zip(floors, packs, empties))
        print("  per tiny file, %s (load %s): packager %.0f us (its start-up of %.2f s taken off), read floor"
              " %.0f us (start-up %.2f s off), zip -r %.0f us (one core); packager/floor %.2f (minimum of each),"
              " %.2f (median of the runs' own ratios; all: %s), %.2f with the floor's start-up taken off both"
              % ("one core" if cores == 1 else "both cores", load(), us, e, floor_us, floor_startup,
                 min(zips) / n * 1e6, ratio, pairs[len(pairs) // 2], " ".join("%.2f" % r for r in pairs),
                 ratio_common), flush=True)
    return min(runs_of[1][1]), min(zips)

if os.environ["TINY_ONLY"]:
    for level in levels:
        set_level(level)
        print("level %d:" % level)
        tiny_figures(level)
    sys.exit(0)

for level in levels:
    set_level(level)
    keep = os.path.join(bench, "package-%d.zip" % level)
    p1, rss1, size1 = best(packager, project, False, 1, keep)
    p2, rss2, _ = best(packager, project, False, 2)
    z, zrss, zsize = best(zip_r, project, level)

    def raw_zlib():
        start, raw = time.time(), 0
        for path in files:
            with open(path, "rb") as f:
                c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
                raw += len(c.compress(f.read())) + len(c.flush())
        return time.time() - start, 0

    zl, _ = best(raw_zlib)
    zd, zd_size = best(zlib_speed, "deflateprobe.exe", level)
    zs, zs_size = best(zlib_speed, "deflateprobe-src.exe", level)
    verify, _ = best(probe, "verify", win(keep))
    os.remove(keep)
    n = len(tiny_files)
    print("level %d (load %s):" % (level, load()))
    print("  packager ZIP, one core: %.1f s, peak %.0f MB, package %.1f MB; both cores: %.1f s, peak %.0f MB"
          % (p1, rss1, size1 / 1e6, p2, rss2))
    print("  zip -r -%d (one core): %.1f s, peak %.0f MB, %.1f MB; raw zlib: %.1f s" % (level, z, zrss, zsize / 1e6, zl))
    print("  ratios: packager/zip -r one core %.2f, both cores %.2f; packager/raw zlib %.2f; size %.3f"
          % (p1 / z, p2 / z, p1 / zl, size1 / zsize))
    pt, zt = tiny_figures(level)
    big = total - sum(os.path.getsize(f) for f in tiny_files)
    print("  per byte of the large files: packager %.1f ns, zip -r %.1f ns"
          % ((p1 - pt) / big * 1e9, (z - zt) / big * 1e9))
    print("  package check after writing (alone, under Wine): %.2f s" % verify)
    print("  zlib deflate alone under Wine, one core: Debian's build %.2f s (%.1f ns/byte), built here %.2f s"
          " (%.1f ns/byte), same output: %s" % (zd, zd / total * 1e9, zs, zs / total * 1e9, zd_size == zs_size),
          flush=True)

set_level(levels[0])
e, erss, esize = best(packager, project, True, 2)
print("packager EXE form, level %d: %.1f s, peak memory %.0f MB, package %.1f MB" % (levels[0], e, erss, esize / 1e6))
print("load average after: %s" % load())
PY
