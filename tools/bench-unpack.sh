#!/usr/bin/env bash
# Benchmark (not a test): times kvunpack restoring the corpus package of tools/bench-pack.sh
# into an empty project directory, against `unzip -q` and `7z x` of the same ZIP, and prints
# the ratios and the peak memory.
#
#   tools/bench-unpack.sh          corpus, prefix and package under build/bench
#
# The corpus is made by tools/bench-pack.sh (run it first, or this script runs it once).
# kvunpack restores automatically on the computer that made the package; runwatch.exe
# answers its confirmation and closing messages with OK, as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bin/kvunpack.exe" ] || [ ! -f "$BUILD_DIR/testbin/runwatch.exe" ]; then
  tools/setup.sh
  cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target packager kvunpack runwatch keepalive
fi
BUILD=$(cd "$BUILD_DIR" && pwd)
BENCH="$BUILD/bench"
[ -f "$BENCH/corpus/.complete" ] || LEVEL=2 tools/bench-pack.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${KV_BENCH_IN_XVFB:-}" ]; then
  export KV_BENCH_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

export WINEPREFIX="$BENCH/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$BUILD/locale" LANG=de_DE.UTF-8 TZ=Europe/Berlin
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine reg add 'HKCU\Software\HV-Tarnik\Packager-Lab\Defaults' /v CompressionLevel /t REG_DWORD /d 2 /f \
  </dev/null >/dev/null 2>&1
[ -f "$BUILD/testbin/keepalive.exe" ] && { wine "$BUILD/testbin/keepalive.exe" </dev/null >/dev/null 2>&1 & }

BENCH="$BENCH" BIN="$BUILD/bin" TESTBIN="$BUILD/testbin" python3 - <<'PY'
import filecmp, os, shutil, subprocess, sys

bench, bin_dir, testbin = os.environ["BENCH"], os.environ["BIN"], os.environ["TESTBIN"]
corpus = os.path.join(bench, "corpus")
project = os.path.join(corpus, "Messanlage")
kept = project + ".quelle"

def win(p):
    return "Z:" + p.replace("/", "\\")

def measured(args, cwd=None):
    """Runs a command in a child Python, returns (exit code, seconds, peak RSS in MB). For
    runwatch the exit code is the watched program's, as runwatch prints it."""
    probe = ("import resource, subprocess, sys, time\n"
             "t = time.time(); r = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True,"
             " text=True, errors='replace'); t = time.time() - t\n"
             "code = r.returncode\n"
             "for line in r.stdout.splitlines():\n"
             "    if 'Exit-Code:' in line: code = int(line.split(':')[1])\n"
             "print(code, t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *args], capture_output=True, text=True, cwd=cwd).stdout.split()
    return int(out[0]), float(out[1]), int(out[2]) / 1024

def same_tree(a, b):
    """True when every file below a is below b with the same bytes (Pack.ini and logs aside)."""
    for top, _, names in os.walk(a):
        for n in names:
            if n in ("Pack.ini", "Pack.log", "Unpack.log"):
                continue
            rel = os.path.relpath(os.path.join(top, n), a)
            other = os.path.join(b, rel)
            if not os.path.exists(other) or not filecmp.cmp(os.path.join(top, n), other, shallow=False):
                print("differs:", rel)
                return False
    return True

if os.path.exists(kept):
    sys.exit("bench-unpack: %s is left from an earlier run; move it back to %s first" % (kept, project))

# The package: a Backup ZIP that restores itself on this computer.
dest = os.path.join(bench, "Pakete-Unpack")
shutil.rmtree(dest, ignore_errors=True)
os.makedirs(dest)
ini = ("[Backup]\r\nName=Messanlage\r\nSysUID={0B1C2D3E-4F50-4162-8374-95A6B7C8D9E0}\r\nType=0\r\n"
       "fZipFile=1\r\nfExeFile=0\r\nfRegSave=0\r\n[Restore]\r\nfAutoRestore=1\r\nfOverwrite=3\r\n"
       "[Dirs]\r\nProject=%s\r\nInstall=%s\r\nDest=%s\r\nfProject=1\r\nfSysdir=0\r\n[Exclude]\r\nfMs=0\r\n"
       "FileTypes=\r\n") % (win(project), win(bin_dir), win(dest))
with open(os.path.join(project, "Pack.ini"), "wb") as f:
    f.write(b"\xff\xfe" + ini.encode("utf-16-le"))
print("making the package ...", flush=True)
subprocess.run(["wine", os.path.join(bin_dir, "packager.exe"), "/project:" + win(project), "/run", "/quiet"],
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.remove(os.path.join(project, "Pack.ini"))
made = [os.path.join(dest, n) for n in os.listdir(dest) if n.endswith(".zip")]
if not made:
    sys.exit("bench-unpack: the packager made no package")
package = made[0]
print("package: %.1f MB" % (os.path.getsize(package) / 1e6))

# kvunpack into the project's own place, emptied: the corpus waits aside meanwhile.
os.rename(project, kept)
try:
    code, seconds, rss = measured(["wine", os.path.join(testbin, "runwatch.exe"),
                                   win(os.path.join(bin_dir, "kvunpack.exe")), '"%s"' % win(package)])
    ok = same_tree(kept, project)
    print("kvunpack: exit %d, %.1f s, peak memory %.0f MB, restored files equal: %s" % (code, seconds, rss, ok))
finally:
    shutil.rmtree(project, ignore_errors=True)
    os.rename(kept, project)

out = os.path.join(bench, "unzip-out")
results = {}
for name, cmd in (("unzip -q", ["unzip", "-q", "-o", package, "-d", out]),
                  ("7z x", ["7z", "x", "-y", "-o" + out, package])):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    code, t, r = measured(cmd)
    results[name] = t
    print("%s: exit %d, %.1f s, peak memory %.0f MB" % (name, code, t, r))
shutil.rmtree(out, ignore_errors=True)
print("ratios: kvunpack/unzip = %.2f, kvunpack/7z = %.2f" % (seconds / results["unzip -q"], seconds / results["7z x"]))
PY
