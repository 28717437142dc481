#!/usr/bin/env python3
"""Real packages made by packager.exe, checked on the Unix side with unzip programs we did
not write: Python's zipfile, zipinfo -v, unzip -t and 7-Zip.

Each packager run happens in a fresh copy of the test prefix (tools/wine-test.sh) through
packrun.exe, which sets the deflate level and file attributes and returns the packager's exit
code; the fixture projects live in the build folder, reached from Wine through drive Z:.
Usage: check_packages.py <tools/wine-test.sh> [made|kept]   (environment as CTest sets it for the tests)
  made: the packages this script makes itself; kept: the archives other tests kept for it
  (CTest runs the two as two tests, so that the first need not wait for the others); both
  without the word.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

from pe_check import exe_package_problems

WINE_TEST = sys.argv[1]
BUILD = os.environ["KV_BUILD_DIR"]
BIN = os.environ.get("KV_UNIX_BIN_DIR", os.path.join(BUILD, "bin"))
TESTBIN = os.environ.get("KV_UNIX_TESTBIN_DIR", os.path.join(BUILD, "testbin"))
KEEP = os.path.join(BUILD, "archive-keep")
GROUP = sys.argv[2] if len(sys.argv) > 2 else ""
WORK = os.path.join(BUILD, "archive-check" + ("-" + GROUP if GROUP else ""))
GUID = "{7A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"

os.environ["TZ"] = "Europe/Berlin"
time.tzset()

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def win(path):
    return "Z:" + path.replace("/", "\\")


def run(args, timeout=900):
    r = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=timeout)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def packrun(*args, timeout=900):
    return run([WINE_TEST, os.path.join(TESTBIN, "packrun.exe"), *args], timeout)[0]


def packager(packager_exe, project, level, attributes=(), extra=()):
    """Runs packager.exe /project:... /run /quiet; returns its exit code (1 = package made)."""
    attrib = ["/attrib:%x:%s" % (bits, win(path)) for path, bits in attributes]
    return packrun("run", str(level), *attrib, win(packager_exe), "/project:" + win(project), "/run", "/quiet",
                   *extra)


def write_file(path, data=b"x", mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


def sparse_file(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def write_settings(project, name, dest, zip_form, level_flags=None, ext1=None, mask1="*.*", extra=None):
    sections = {
        "Backup": {"Name": name, "SysUID": GUID, "Type": "0", "fZipFile": "1" if zip_form else "0",
                   "fExeFile": "0" if zip_form else "1", "fRegSave": "0"},
        "Dirs": {"Project": win(project), "Install": win(BIN), "Dest": win(dest), "fProject": "1",
                 "fSysdir": "0", "fInstall": "0", "fExtDir1": "1" if ext1 else "0",
                 "Extdir1": win(ext1) if ext1 else "", "Extmask1": mask1},
        "Exclude": {"fMs": "1", "fProt": "1", "fAlarm": "1", "fLog": "1", "fMachine": "1", "fStat": "1",
                    "fCharge": "1", "fWorkstat": "1", "fRestorePoints": "1", "FileTypes": "gid|pdf|"},
        "Restore": {"fOverwrite": "2", "fRegRestore": "0", "fSaveExist": "1", "fAutoRestore": "0"},
    }
    for section, values in (extra or {}).items():
        sections.setdefault(section, {}).update(values)
    text = "".join("[%s]\r\n" % s + "".join("%s=%s\r\n" % kv for kv in values.items())
                   for s, values in sections.items())
    with open(os.path.join(project, "Pack.ini"), "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def dos_time(mtime):
    t = time.localtime(mtime)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)


def has_zip64_records(path):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 4096))
        tail = f.read()
    return b"PK\x06\x06" in tail or b"PK\x06\x07" in tail


def external_tools_pass(path, what):
    """unzip -t and 7z t read every member and check its CRC."""
    code, out = run(["unzip", "-t", path])
    # unzip warns (exit 1) about the backslashes that the package form uses as separators.
    check(code in (0, 1) and "No errors detected in compressed data" in out, what + ": unzip -t\n" + out[-2000:])
    code, out = run(["7z", "t", path])
    check(code == 0 and "Everything is Ok" in out, what + ": 7z t\n" + out[-2000:])


def pack_log_entries(project):
    with open(os.path.join(project, "Pack.log"), "rb") as f:
        data = f.read()
    text = data.decode("utf-16-le").lstrip("\ufeff")
    return [e for e in re.split(r"\r?\n(?=\[#)", text) if e.strip()]


# ------------------------------------------------------------------------ scenarios

WINTER = time.mktime((2021, 1, 15, 11, 20, 30, 0, 0, -1))   # local time, CET
SUMMER = time.mktime((2021, 7, 15, 12, 20, 31, 0, 0, -1))   # local time, CEST


def zip_package():
    """ZIP form: member order, UTF-8 names, header fields, comments, attributes, times, data."""
    root = os.path.join(WORK, "zip")
    project = os.path.join(root, "Projekte", "Anlage Süd")
    ext1 = os.path.join(root, "Rezepte")
    dest = os.path.join(root, "Pakete")
    os.makedirs(dest)
    text = "".join("Messwert %d;%d\r\n" % (i, i * 7 % 1000) for i in range(3000)).encode()
    binary = bytes((i * 2654435761 >> 13) & 0xFF for i in range(300000))
    files = {
        "Anlage.prj": (b"[Projekt]\r\nName=Anlage S\xfcd\r\n", WINTER),
        "Zählerstand_Łódź_Ω.csv": (text, SUMMER),
        "Meßdaten/kanal 1.bin": (binary, WINTER),
        "Meßdaten/Backup_2023/alt.bin": (b"alt", None),
        "Meßdaten/tief/unten.txt": (b"unten", None),
        "protocol/p1.txt": (b"p", None),
        "ltms12": (b"m", None),
        "ltms12345": (b"kein Messwert", None),
        "pump@PC7.ini": (b"maschine", None),
        "pump@.ini": (b"allgemein", None),
        "plan.pdf": (b"%PDF", None),
        "geschützt.cfg": (b"[Anzeige]\r\n", SUMMER),
        "system.dat": (b"sys", None),
        "leer.txt": (b"", None),
    }
    for name, (data, mtime) in files.items():
        write_file(os.path.join(project, name), data, mtime)
    for name in ("a.txt", "b.csv", "c.dat", "sub/d.txt", "sub/e.dat", "sub/f.CSV"):
        write_file(os.path.join(ext1, name), name.encode())
    write_settings(project, "Anlage Süd", dest, True, ext1=ext1, mask1="*.txt; *.csv")
    code = packager(os.path.join(BIN, "packager.exe"), project, 6,
                    [(os.path.join(project, "geschützt.cfg"), 0x03), (os.path.join(project, "system.dat"), 0x04)])
    check(code == 1, "zip: packager exit code %d" % code)
    package = os.path.join(dest, "Anlage Süd.zip")
    if not check(os.listdir(dest) == ["Anlage Süd.zip"], "zip: destination holds %r" % os.listdir(dest)):
        return

    stored = ["Anlage.prj", "Zählerstand_Łódź_Ω.csv", "Meßdaten/kanal 1.bin", "Meßdaten/tief/unten.txt",
              "ltms12345", "pump@.ini", "geschützt.cfg", "system.dat", "leer.txt", "Pack.ini"]
    expected = {"Anlage Süd\\" + n.replace("/", "\\"): "$PROJECT" for n in stored}
    expected.update({"Rezepte\\" + n.replace("/", "\\"): "$EXDIR1" for n in ("a.txt", "b.csv", "sub\\d.txt", "sub\\f.CSV")})
    expected["Unpack.ini"] = "$ROOT"
    with zipfile.ZipFile(package) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(sorted(names) == sorted(expected), "zip: members %r" % names)
        check(names[-1] == "Unpack.ini", "zip: the package description is the last member")
        check(z.comment == b"", "zip: no global comment")
        check(z.testzip() is None, "zip: CRC of every member")
        # Categories in order, and in every directory its files before those of its subfolders.
        categories = [n.split("\\")[0] for n in names]
        check(categories == sorted(categories, key=["Anlage Süd", "Rezepte", "Unpack.ini"].index),
              "zip: category order %r" % categories)
        folders = ["\\".join(n.split("\\")[:-1]) for n in names]
        for i, a in enumerate(folders):
            for b in folders[i + 1:]:
                check(not a.startswith(b + "\\"),
                      "zip: %r comes before a file of its parent %r" % (a, b))
        for info in infos:
            n = info.filename
            check(info.flag_bits == 0x800, "%s: flags %#x (UTF-8 name, level 6)" % (n, info.flag_bits))
            check(info.compress_type == zipfile.ZIP_DEFLATED, "%s: method %d" % (n, info.compress_type))
            check(info.create_system == 0 and info.create_version == 0, "%s: version made by" % n)
            check(info.extract_version == 20, "%s: version needed %d" % (n, info.extract_version))
            check(info.extra == b"", "%s: extra field %r" % (n, info.extra))
            check(info.comment.decode("ascii") == expected.get(n), "%s: comment %r" % (n, info.comment))
            rel = n.split("\\", 1)[1].replace("\\", "/") if "\\" in n else None
            source = os.path.join(project if n.startswith("Anlage") else ext1, rel) if rel else None
            if source and rel != "Pack.ini":
                with open(source, "rb") as f:
                    check(z.read(info) == f.read(), "%s: data" % n)
                check(info.date_time == dos_time(os.stat(source).st_mtime), "%s: time %r" % (n, info.date_time))
        attributes = {i.filename: i.external_attr for i in infos}
        check(attributes["Anlage Süd\\geschützt.cfg"] == 0x23, "read-only hidden file: %#x" %
              attributes["Anlage Süd\\geschützt.cfg"])
        check(attributes["Anlage Süd\\system.dat"] == 0x24, "system file: %#x" % attributes["Anlage Süd\\system.dat"])
        check(attributes["Anlage Süd\\Anlage.prj"] == 0x20, "plain file: %#x" % attributes["Anlage Süd\\Anlage.prj"])
        check(z.getinfo("Anlage Süd\\Zählerstand_Łódź_Ω.csv").date_time == (2021, 7, 15, 12, 20, 30),
              "summer time of the file's own date")
        check(z.getinfo("Anlage Süd\\Anlage.prj").date_time == (2021, 1, 15, 11, 20, 30), "winter time")

    # zipinfo reads the raw header fields.
    code, out = run(["zipinfo", "-v", package])
    check(code == 0, "zipinfo -v exit code %d" % code)
    blocks = out.split("Central directory entry #")[1:]
    check(len(blocks) == len(expected), "zipinfo: %d entries" % len(blocks))
    for block in blocks:
        head = block.splitlines()[2].strip() if len(block.splitlines()) > 2 else "?"
        for needle in ("file system or operating system of origin:      MS-DOS, OS/2 or NT FAT",
                       "version of encoding software:                   0.0",
                       "minimum software version required to extract:   2.0",
                       "compression method:                             deflated",
                       "file security status:                           not encrypted",
                       "extended local header:                          no",
                       "length of extra field:                          0 bytes"):
            check(needle in block, "zipinfo %s: %s" % (head, needle))
        check(re.search(r"------------------------- file comment begins ----------------------------\n\$[A-Z0-9]+\n",
                        block) is not None, "zipinfo %s: member comment" % head)
    external_tools_pass(package, "zip")


def exe_package():
    """EXE form: the unpacker beside the packager wins unless write-protected; else DATA.SFX."""
    root = os.path.join(WORK, "exe")
    project = os.path.join(root, "Projekte", "Anlage1")
    write_file(os.path.join(project, "Anlage.prj"), b"[Projekt]\r\n")
    write_file(os.path.join(project, "Bilder", "foto.bmp"), b"BM" + bytes(500))
    alone = os.path.join(root, "Programm")
    os.makedirs(alone)
    packager_copy = os.path.join(alone, "packager.exe")
    shutil.copy(os.path.join(BIN, "packager.exe"), packager_copy)
    unpacker_text = "Das Paket wird vorbereitet".encode("utf-16-le")   # dialog 118 of the unpacker
    stand_in_text = "usage: packrun".encode("utf-16-le")
    beside = os.path.join(alone, "kvunpack.exe")
    cases = [
        ("own resource", None, unpacker_text, stand_in_text),
        ("beside", 0o644, stand_in_text, unpacker_text),
        ("beside, write-protected", 0o444, unpacker_text, stand_in_text),
    ]
    for number, (what, mode, wanted, unwanted) in enumerate(cases):
        dest = os.path.join(root, "Pakete%d" % number)
        os.makedirs(dest)
        if mode is not None:
            if os.path.exists(beside):
                os.chmod(beside, 0o644)
                os.remove(beside)
            # Any EXE with resources will do as the unpacker beside the packager: it tells which one was used.
            shutil.copy(os.path.join(TESTBIN, "packrun.exe"), beside)
            os.chmod(beside, mode)
        write_settings(project, "Anlage1", dest, False,
                       extra={"Backup": {"fDateAdd": "1", "fTimeAdd": "1", "fPrjVerAdd": "1"}})
        code = packager(packager_copy, project, 9, extra=["/prjver:131077"])
        check(code == 1, "exe %s: exit code %d" % (what, code))
        made = os.listdir(dest)
        if not check(len(made) == 1 and re.fullmatch(r"Anlage1 \d\d\.\d\d\.\d{4} \d\d-\d\d-\d\d V2\.5\.exe", made[0]),
                     "exe %s: package name %r" % (what, made)):
            continue
        package = os.path.join(dest, made[0])
        with open(package, "rb") as f:
            body = f.read()
        check(body[:2] == b"MZ" and wanted in body and unwanted not in body, "exe %s: the unpacker used" % what)
        archive = os.path.join(dest, "DATA.ZIP")
        check(packrun("resource", win(package), "ARCHIVE", "DATA.ZIP", "0", win(archive)) == 0,
              "exe %s: resource ARCHIVE/DATA.ZIP, language 0" % what)
        if os.path.exists(archive):
            with zipfile.ZipFile(archive) as z:
                names = z.namelist()
                check(sorted(names[:2]) == ["Anlage1\\Anlage.prj", "Anlage1\\Pack.ini"] and
                      names[2:] == ["Anlage1\\Bilder\\foto.bmp", "Unpack.ini"],
                      "exe %s: members %r" % (what, names))
                check(all(i.flag_bits == 0x802 for i in z.infolist()), "exe %s: level 9 flags" % what)
                check(z.testzip() is None, "exe %s: CRC" % what)
            external_tools_pass(archive, "exe " + what)
            with open(archive, "rb") as f:
                source = beside if mode == 0o644 else os.path.join(BIN, "kvunpack.exe")
                for problem in exe_package_problems(package, f.read(), source):
                    check(False, "exe %s, pefile: %s" % (what, problem))
        if what == "own resource":
            # The unpacker's own resources stay as they are: its manifest, read from both.
            mine, theirs = os.path.join(dest, "m1"), os.path.join(dest, "m2")
            packrun("resource", win(package), "#24", "#1", "1031", win(mine))
            packrun("resource", win(os.path.join(BIN, "kvunpack.exe")), "#24", "#1", "1031", win(theirs))
            check(os.path.exists(mine) and open(mine, "rb").read() == open(theirs, "rb").read(),
                  "exe: the unpacker's manifest is unchanged")
    os.chmod(beside, 0o644)


def large_package():
    """More than 2 GiB: minizip's own stdio functions on mingw would break such an archive."""
    root = os.path.join(WORK, "large")
    project = os.path.join(root, "Gross")
    dest = os.path.join(root, "Pakete")
    os.makedirs(dest)
    for n in range(3):
        sparse_file(os.path.join(project, "teil%d.bin" % n), 750_000_000)
    write_file(os.path.join(project, "zuletzt.txt"), b"hinter 2 GiB")
    write_settings(project, "Gross", dest, True)
    start = time.time()
    code = packager(os.path.join(BIN, "packager.exe"), project, 0)
    print("large package: %.0f s" % (time.time() - start), flush=True)
    check(code == 1, "large: exit code %d" % code)
    package = os.path.join(dest, "Gross.zip")
    if not check(os.path.exists(package), "large: package made"):
        return
    check(os.path.getsize(package) > 2**31, "large: %d bytes" % os.path.getsize(package))
    check(not has_zip64_records(package), "large: no ZIP64 end records")
    with zipfile.ZipFile(package) as z:
        info = z.getinfo("Gross\\zuletzt.txt")
        check(info.header_offset > 2**31, "large: last file behind 2 GiB")
        check(z.read(info) == b"hinter 2 GiB", "large: last file's data")
        check(all(i.compress_type == zipfile.ZIP_DEFLATED and i.flag_bits == 0x800 for i in z.infolist()),
              "large: method 8 at level 0")
    code, out = run(["unzip", "-tq", package])
    check(code in (0, 1) and "No errors detected" in out, "large: unzip -t\n" + out[-2000:])
    shutil.rmtree(root, ignore_errors=True)


def over_the_limit():
    """A file the form cannot hold (4 GiB) is that file's error: the package is made with every other file."""
    root = os.path.join(WORK, "over")
    project = os.path.join(root, "Riesig")
    dest = os.path.join(root, "Pakete")
    os.makedirs(dest)
    write_file(os.path.join(project, "a.txt"), b"a")
    sparse_file(os.path.join(project, "riesig.bin"), 2**32)
    write_settings(project, "Riesig", dest, True)
    code = packager(os.path.join(BIN, "packager.exe"), project, 0)
    check(code == 1, "over the limit: exit code %d" % code)
    package = os.path.join(dest, "Riesig.zip")
    if check(os.path.exists(package), "over the limit: package made"):
        with zipfile.ZipFile(package) as z:
            names = z.namelist()
            check("Riesig\\a.txt" in names and not any("riesig.bin" in n for n in names),
                  "over the limit: members %r" % names)
            check(z.testzip() is None, "over the limit: zipfile reads every member")
        external_tools_pass(package, "over the limit")
    entries = pack_log_entries(project)
    last = entries[-1] if entries else ""
    check(last.count("zu groß (4 GB oder mehr)") == 1 and '"riesig.bin"...\tFehler' in last,
          "over the limit: pack log entry\n" + last)
    shutil.rmtree(root, ignore_errors=True)


def one_bad_file():
    """Archives with one failing file left out (made by packager_archive_members): every reader takes them."""
    for what in ("read-fails", "locked-range", "locked-file", "4gib-sparse"):
        path = os.path.join(KEEP, "one-bad-file-%s.zip" % what)
        if not check(os.path.exists(path), "one bad file: %s archive from packager_archive_members" % what):
            continue
        with zipfile.ZipFile(path) as z:
            expected = ["Anlage1\\a.txt", "Anlage1\\z.ini"] + ["Anlage1\\Daten\\d%d.csv" % i for i in range(6)]
            check(sorted(z.namelist()) == sorted(expected), "one bad file %s: %r" % (what, z.namelist()))
            check(z.testzip() is None, "one bad file %s: zipfile CRCs" % what)
        external_tools_pass(path, "one bad file " + what)
        os.remove(path)


def pipeline_cancel():
    """An archive whose collection was cancelled while workers were ahead (packager_archive_members)."""
    path = os.path.join(KEEP, "pipeline-cancel.zip")
    if not check(os.path.exists(path), "pipeline cancel: archive from packager_archive_members"):
        return
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        check(not any("mitte.bin" in n or "Daten" in n for n in names), "pipeline cancel: members %r" % names)
        check(z.testzip() is None, "pipeline cancel: zipfile CRCs")
    external_tools_pass(path, "pipeline cancel")
    os.remove(path)


def kept_exe_packages():
    """EXE packages made by the other tests (the writer alone, the package file, the run, and
    packager.exe in the round trips), each beside the archive it must hold: read by pefile."""
    names = ["exe-writer-appended", "exe-writer-rebuilt", "exe-package-file", "exe-package-description",
             "exe-package-edited", "exe-roundtrip-Einrichtung", "exe-choices-Einrichtung"]
    for name in names:
        path = os.path.join(KEEP, name + ".exe")
        if not check(os.path.exists(path), "kept EXE package %s" % name):
            continue
        with open(os.path.join(KEEP, name + ".zip"), "rb") as f:
            archive = f.read()
        for problem in exe_package_problems(path, archive, os.path.join(BIN, "kvunpack.exe")):
            check(False, "%s, pefile: %s" % (name, problem))
        if name != "exe-writer-appended" and name != "exe-writer-rebuilt":
            with zipfile.ZipFile(os.path.join(KEEP, name + ".zip")) as z:
                check(z.testzip() is None, "%s: zipfile reads the archive" % name)
        os.remove(path)
        os.remove(os.path.join(KEEP, name + ".zip"))


def full_archive():
    """Exactly 65,535 members (made by the packager_archive_limits test): a plain archive every reader takes."""
    path = os.path.join(KEEP, "members-65535.zip")
    if not check(os.path.exists(path), "65,535 members: archive from packager_archive_limits"):
        return
    check(not has_zip64_records(path), "65,535 members: no ZIP64 end records")
    with zipfile.ZipFile(path) as z:
        check(len(z.infolist()) == 65535, "65,535 members: zipfile reads %d" % len(z.infolist()))
    external_tools_pass(path, "65,535 members")
    os.remove(path)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    made = [zip_package, exe_package, over_the_limit, large_package]
    kept = [kept_exe_packages, one_bad_file, pipeline_cancel, full_archive]
    groups = {"made": made, "kept": kept, "": made + kept}
    if GROUP not in groups:
        print("check_packages.py: unknown group %r (made or kept)" % GROUP)
        return 2
    scenarios = groups[GROUP]
    only = os.environ.get("KV_ARCHIVE_CHECKS")
    for scenario in scenarios:
        if only and scenario.__name__ not in only.split(","):
            continue
        print("==", scenario.__name__, flush=True)
        scenario()
    if not failures and not os.environ.get("KV_ARCHIVE_KEEP_WORK"):
        shutil.rmtree(WORK, ignore_errors=True)
    print("%d failed checks" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
