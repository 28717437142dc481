#!/usr/bin/env python3
"""packager.exe started without /run, its wizard gone through by wizard_drive.exe in a fresh
prefix (tools/wine-test.sh): the settings land in "Pack.ini" and the package that follows is
a ZIP archive that Python's zipfile reads whole.
Usage: check_wizard_package.py <tools/wine-test.sh>   (environment as CTest sets it)
"""
import os
import shutil
import subprocess
import sys
import zipfile

WINE_TEST = sys.argv[1]
BUILD = os.environ["KV_BUILD_DIR"]
BIN = os.environ.get("KV_UNIX_BIN_DIR", os.path.join(BUILD, "bin"))
TESTBIN = os.environ.get("KV_UNIX_TESTBIN_DIR", os.path.join(BUILD, "testbin"))
WORK = os.path.join(BUILD, "wizard-check")


def win(path):
    return "Z:" + path.replace("/", "\\")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    project = os.path.join(WORK, "Projekte", "Anlage Süd")
    dest = os.path.join(WORK, "Pakete")
    os.makedirs(os.path.join(project, "Rezepte"))
    os.makedirs(dest)
    files = {"Anlage.prj": b"[Projekt]\r\nName=Anlage\r\n", "Rezepte/Brot.csv": b"Mehl;500\r\n" * 200,
             "Zwischenstand.tmp": b"weg"}
    for name, data in files.items():
        with open(os.path.join(project, name), "wb") as f:
            f.write(data)

    r = subprocess.run([WINE_TEST, os.path.join(TESTBIN, "wizard_drive.exe"), win(os.path.join(BIN, "packager.exe")),
                        win(project), win(dest)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=600)
    out = r.stdout.decode("utf-8", "replace")
    print(out)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL:", what)

    check(r.returncode == 1, "packager exit code 1 after the wizard, got %d" % r.returncode)
    # 1007, or 1009 when the run marked a warning (no main application holds the project open).
    check("message: Das Paket wurde" in out, "closing message of a made package")

    ini_path = os.path.join(project, "Pack.ini")
    check(os.path.exists(ini_path), "Pack.ini written")
    if os.path.exists(ini_path):
        raw = open(ini_path, "rb").read()
        text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("latin-1")
        keys = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        for key, value in {"Name": "Wochensicherung", "SysUID": "{5E6F7A8B-9C0D-4E1F-8A2B-3C4D5E6F7A8B}",
                           "Type": "0", "fZipFile": "1", "fExeFile": "0", "fRegSave": "0", "fSysdir": "0",
                           "fProject": "1", "Dest": win(dest), "Project": win(project),
                           "FileTypes": "gid|fts|bllst|pdlst|polst|pdf|pof|tmp|"}.items():
            check(keys.get(key) == value, "Pack.ini %s=%r, got %r" % (key, value, keys.get(key)))

    packages = [n for n in os.listdir(dest) if n.lower().endswith(".zip")]
    check(len(packages) == 1, "one ZIP package in the destination, got %r" % packages)
    if len(packages) == 1:
        check(packages[0].startswith("Wochensicherung"), "package named after the wizard's name")
        with zipfile.ZipFile(os.path.join(dest, packages[0])) as z:
            check(z.testzip() is None, "every member reads with a correct CRC")
            names = [n.replace("\\", "/") for n in z.namelist()]
            print("members:", names)
            check(any(n.endswith("Anlage.prj") for n in names), "project file packed")
            check(any(n.endswith("Rezepte/Brot.csv") for n in names), "subfolder file packed")
            check(not any(n.endswith(".tmp") for n in names), "the file type added in the wizard stays out")
            check("Unpack.ini" in names, "package description packed")
            brot = [n for n in z.namelist() if n.replace("\\", "/").endswith("Rezepte/Brot.csv")]
            if brot:
                check(z.read(brot[0]) == files["Rezepte/Brot.csv"], "file content kept")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
