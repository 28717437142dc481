#!/usr/bin/env bash
# Benchmark (not a test): times the packager's unattended run on a corpus of measurement-like
# data against `zip -r` at the same deflate level and against raw single-core zlib deflate of
# the same bytes (Python's zlib), and prints the ratios and the peak memory.
#
#   tools/bench-pack.sh            level 6, corpus and prefix under build/bench
#   LEVEL=2 tools/bench-pack.sh    another deflate level
#
# The corpus: 3,000 files of 1 KB to 1 MB (log-uniform sizes; CSV logs and float32 channel
# dumps, both with noise) plus 20,000 files of 10 to 200 bytes. It is made once and kept.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
LEVEL=${LEVEL:-6}
if [ ! -x "$BUILD_DIR/bin/packager.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target packager kvunpack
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
wine reg add 'HKCU\Software\HV-Tarnik\Packager-Lab\Defaults' /v CompressionLevel /t REG_DWORD /d "$LEVEL" /f \
  </dev/null >/dev/null 2>&1
# Keep Wine's desktop process alive between the runs, as the tests do.
[ -f "$BUILD/testbin/keepalive.exe" ] && { wine "$BUILD/testbin/keepalive.exe" </dev/null >/dev/null 2>&1 & }

BENCH="$BENCH" BIN="$BUILD/bin" LEVEL="$LEVEL" python3 - <<'PY'
import math, os, random, resource, shutil, struct, subprocess, sys, time, zlib

bench, bin_dir, level = os.environ["BENCH"], os.environ["BIN"], int(os.environ["LEVEL"])
corpus = os.path.join(bench, "corpus")
project = os.path.join(corpus, "Messanlage")
stamp = os.path.join(corpus, ".complete")

def win(p):
    return "Z:" + p.replace("/", "\\")

def make_corpus():
    shutil.rmtree(corpus, ignore_errors=True)
    rnd = random.Random(4711)
    for i in range(3000):
        size = int(math.exp(rnd.uniform(math.log(1024), math.log(1 << 20))))
        folder = os.path.join(project, "Messungen", "Woche%02d" % (i % 52))
        os.makedirs(folder, exist_ok=True)
        if i % 2 == 0:
            # A measurement log: time stamp, channel, value with noise, status.
            rows, t, v = [], 1_600_000_000 + i * 3600, rnd.uniform(10, 90)
            length = 0
            while length < size:
                v += rnd.gauss(0, 0.3)
                row = "%d;K%02d;%.3f;%s\r\n" % (t, rnd.randrange(16), v, "OK" if rnd.random() > 0.01 else "ALARM")
                rows.append(row)
                length += len(row)
                t += 1
            data = "".join(rows).encode()[:size]
            name = "log_%04d.csv" % i
        else:
            # A channel dump: float32 samples of a slow signal with noise.
            n = size // 4
            f, phase = rnd.uniform(0.001, 0.05), rnd.uniform(0, 6.28)
            data = struct.pack("<%df" % n, *(50 + 20 * math.sin(phase + f * k) + rnd.gauss(0, 0.05) for k in range(n)))
            name = "kanal_%04d.bin" % i
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for i in range(20000):
        folder = os.path.join(project, "Parameter", "Gruppe%03d" % (i % 200))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "p%05d.ini" % i), "wb") as out:
            out.write(("[P]\r\nWert=%d\r\n" % rnd.randrange(100000)).encode() + bytes(rnd.randrange(0, 180)))
    open(stamp, "w").close()

if not os.path.exists(stamp):
    print("making the corpus ...", flush=True)
    make_corpus()

files = []
for top, _, names in os.walk(project):
    files += [os.path.join(top, n) for n in names if n not in ("Pack.ini", "Pack.log")]
total = sum(os.path.getsize(f) for f in files)
print("corpus: %d files, %.1f MB" % (len(files), total / 1e6))

def measured(args):
    """Runs a command in a child Python, returns (seconds, peak RSS in MB of the command)."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.time(); r = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,"
             " stderr=subprocess.DEVNULL); t = time.time() - t\n"
             "print(r.returncode, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *args], capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1]), int(out[2]) / 1024

results = {}
for form, zip_flag in (("ZIP", "1"), ("EXE", "0")):
    dest = os.path.join(bench, "Pakete-" + form)
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    ini = ("[Backup]\r\nName=Messanlage\r\nSysUID={0B1C2D3E-4F50-4162-8374-95A6B7C8D9E0}\r\nType=0\r\n"
           "fZipFile=%s\r\nfExeFile=%s\r\nfRegSave=0\r\n[Dirs]\r\nProject=%s\r\nInstall=%s\r\nDest=%s\r\n"
           "fProject=1\r\nfSysdir=0\r\n[Exclude]\r\nfMs=0\r\nFileTypes=\r\n") % (
        zip_flag, "0" if zip_flag == "1" else "1", win(project), win(bin_dir), win(dest))
    with open(os.path.join(project, "Pack.ini"), "wb") as f:
        f.write(b"\xff\xfe" + ini.encode("utf-16-le"))
    code, seconds, rss = measured(["wine", os.path.join(bin_dir, "packager.exe"), "/project:" + win(project),
                                   "/run", "/quiet"])
    made = [os.path.join(dest, n) for n in os.listdir(dest)]
    size = os.path.getsize(made[0]) if made else 0
    results[form] = (seconds, rss, size)
    print("packager %s form: exit %d, %.1f s, peak memory %.0f MB, package %.1f MB"
          % (form, code, seconds, rss, size / 1e6), flush=True)
    shutil.rmtree(dest, ignore_errors=True)

zip_out = os.path.join(bench, "zip-r.zip")
if os.path.exists(zip_out):
    os.remove(zip_out)
code, zip_seconds, zip_rss = measured(["sh", "-c", 'cd "%s" && exec zip -r -q -%d "%s" Messanlage -x "*/Pack.ini" "*/Pack.log"'
                                       % (corpus, level, zip_out)])
zip_size = os.path.getsize(zip_out)
os.remove(zip_out)
print("zip -r -%d: %.1f s, peak memory %.0f MB, archive %.1f MB" % (level, zip_seconds, zip_rss, zip_size / 1e6))

start, raw = time.time(), 0
for path in files:
    with open(path, "rb") as f:
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
        raw += len(c.compress(f.read())) + len(c.flush())
zlib_seconds = time.time() - start
print("raw zlib deflate level %d (one core): %.1f s, %.1f MB" % (level, zlib_seconds, raw / 1e6))

p = results["ZIP"][0]
print("ratios: packager/zip -r = %.2f, packager/raw zlib = %.2f, size packager/zip -r = %.3f"
      % (p / zip_seconds, p / zlib_seconds, results["ZIP"][2] / zip_size))
os.remove(os.path.join(project, "Pack.ini"))
PY
