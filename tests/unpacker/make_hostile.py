#!/usr/bin/env python3
"""Writes hostile packages for the unpacker's tests with Python's zipfile: member names that
climb out of their target, a wrong checksum, sizes that lie, a truncated archive, printf
formats in the stale-file list, and descriptions that are missing or incomplete.
Usage: make_hostile.py <output folder>"""
import os
import struct
import sys
import zipfile
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

GUID = "{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}"
DATE = (2025, 4, 12, 12, 0, 0)


def description(guid=GUID, machine="ANYWHERE", extra="", auto=False):
    lines = ["[Backup]", "Name=Feind", "Type=0"]
    if guid:
        lines.append("SysUID=" + guid)
    lines += ["[Dirs]", "fProject=1", "[Restore]", "fOverwrite=3", "fAutoRestore=" + ("1" if auto else "0"),
              "ProjectDir=C:\\kvunpack-nie-geschrieben", "[Origin]", "InstallDir=C:\\Kalvor"]
    if machine:
        lines.append("Machine=" + machine)
    return ("\r\n".join(lines) + "\r\n" + extra).encode("latin-1")


def member(z, name, data, comment=b"$PROJECT", method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = method
    info.comment = comment
    info.external_attr = 0x20
    z.writestr(info, data)


def package(file, members, ini=None):
    path = os.path.join(OUT, file)
    with zipfile.ZipFile(path, "w") as z:
        for name, data, *rest in members:
            member(z, name, data, *rest)
        if ini is not None:
            member(z, "Unpack.ini", ini, b"$ROOT")
    return path


def patch(path, name, **fields):
    """Changes crc, csize or usize of a member in its local and its central header."""
    data = bytearray(open(path, "rb").read())
    offsets = {b"PK\x03\x04": {"crc": 14, "csize": 18, "usize": 22, "name": 30, "length": 26},
               b"PK\x01\x02": {"crc": 16, "csize": 20, "usize": 24, "name": 46, "length": 28}}
    for signature, o in offsets.items():
        start = 0
        while True:
            at = data.find(signature, start)
            if at < 0:
                break
            start = at + 4
            length = struct.unpack_from("<H", data, at + o["length"])[0]
            if bytes(data[at + o["name"]:at + o["name"] + length]) != name.encode():
                continue
            for field, value in fields.items():
                struct.pack_into("<I", data, at + o[field], value)
    open(path, "wb").write(data)


good = ("Anlage1\\gut.txt", b"gut")
ini = description()

package("names.zip", [("..\\x", b"boese 1"), ("C:\\x", b"boese 2"), ("\\\\server\\share\\x", b"boese 3"),
                      ("\\x", b"boese 4"), ("a\\..\\..\\x", b"boese 5"), ("Anlage1\\..\\..\\x", b"boese 6"),
                      ("Anlage1\\sub\\..\\..\\..\\x", b"boese 7"), ("Anlage1\\a/../../x", b"boese 8"),
                      ("Anlage1\\nul", b"boese 9"), ("Anlage1\\x:strom", b"boese 10"),
                      ("Anlage1\\steuer\x01zeichen", b"boese 11"), good], ini)

crc = package("crc.zip", [("Anlage1\\alt.txt", b"neuer Inhalt, falsche Pruefsumme" * 100), good], ini)
patch(crc, "Anlage1\\alt.txt", crc=zlib.crc32(b"etwas anderes"))

data = b"Groesse" * 300
big = package("size_big.zip", [("Anlage1\\alt.txt", data), good], ini)
patch(big, "Anlage1\\alt.txt", usize=len(data) + 1000)
small = package("size_small.zip", [("Anlage1\\alt.txt", data, b"$PROJECT", zipfile.ZIP_STORED), good], ini)
patch(small, "Anlage1\\alt.txt", usize=len(data) // 2)

whole = package("whole.zip", [good, ("Anlage1\\gross.bin", os.urandom(200000))], ini)
truncated = open(whole, "rb").read()
open(os.path.join(OUT, "truncated.zip"), "wb").write(truncated[:len(truncated) // 2])
os.remove(whole)

package("patterns.zip", [good], description(extra="[DeleteProjectFiles]\r\n1=%s%s%n;1;3\r\n2=%d%d;1;3\r\n"
                                                  "3=..\\..\\raus%d.txt;1;3\r\n4=%n;1;1\r\n5=page%d.blk;1;2\r\n"
                                                  "6=viel%d.x;1;2000000000\r\n"))
# 70,000 members (more than the 16-bit count of the end record holds): the members of a
# category that is not chosen are passed over, and the last member is still reached.
package("many.zip", [("Bilder\\b%05d.bmp" % i, b"", b"$BITMAP", zipfile.ZIP_STORED) for i in range(70000)] + [good], ini)
# Nothing but names that climb out or carry a drive: nothing of it may be restored.
package("unsafe_only.zip", [("..\\x", b"boese 1"), ("C:\\x", b"boese 2"), ("Anlage1\\..\\..\\x", b"boese 3")], ini)
package("no_ini.zip", [good])
package("no_guid.zip", [good], description(guid=None))
package("bad_guid.zip", [good], description(guid="{kein-GUID}"))
package("no_machine.zip", [good], description(machine=None))
open(os.path.join(OUT, "not_a_zip.zip"), "wb").write(b"Dies ist kein ZIP-Archiv.\r\n" * 10)

# Well-formed packages for the program's own decisions: an automatic restore asked for on
# another computer, and a package for a manual restore.
package("elsewhere.zip", [good], description(auto=True))
package("manual.zip", [good], description())
