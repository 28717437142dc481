#!/usr/bin/env python3
"""Writes hostile packages for the unpacker's tests with Python's zipfile: member names that
climb out of their target, a wrong checksum, sizes that lie, a truncated archive, printf
formats in the stale-file list, and descriptions that are missing or incomplete.
Usage: make_hostile.py <output folder>"""
import os
import struct
import sys
import uuid
import zipfile
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

GUID = "{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}"
DATE = (2025, 4, 12, 12, 0, 0)


def description(guid=GUID, machine="ANYWHERE", extra="", auto=False, registry=False, links=(),
                install="C:\\Kalvor", project_origin=None):
    lines = ["[Backup]", "Name=Feind", "Type=0"]
    if guid:
        lines.append("SysUID=" + guid)
    if registry:
        lines.append("fRegSave=1")
    lines += ["[Dirs]", "fProject=1", "[Restore]", "fOverwrite=3", "fAutoRestore=" + ("1" if auto else "0"),
              "ProjectDir=C:\\kvunpack-nie-geschrieben"]
    if registry:
        lines.append("fRegRestore=1")
    lines += ["[Origin]", "InstallDir=" + install]
    if project_origin:
        lines.append("ProjectDir=" + project_origin)
    if machine:
        lines.append("Machine=" + machine)
    if links:
        lines.append("[Links]")
        lines += ["Link%d=%s" % (n + 1, form) for n, form in enumerate(links)]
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


# Packages crafted to do more than a package of the packager can: registry keys of other
# programs, shortcut members that are no shell links or aim at an Autostart folder, and
# stale-file lists that name the user's own files. Each one also restores the plain member.
def registry_file(*sections):
    text = "REGEDIT4\r\n\r\n"
    for key, values in sections:
        text += "[" + key + "]\r\n" + "".join(line + "\r\n" for line in values) + "\r\n"
    return text.encode("latin-1")


def shell_link(target):
    """A shell link whose LinkInfo names target as its local path."""
    flags = 0x02 | 0x80   # HasLinkInfo, IsUnicode
    header = struct.pack("<I16sII24xIIIH2xII", 0x4C, uuid.UUID("00021401-0000-0000-C000-000000000046").bytes_le,
                         flags, 0x20, 0, 0, 1, 0, 0, 0)
    volume = struct.pack("<IIII", 0x11, 3, 0x4B560001, 0x10) + b"\0"
    base = target.encode("latin-1") + b"\0"
    info_size = 0x1C + len(volume) + len(base) + 1
    info = struct.pack("<IIIIIII", info_size, 0x1C, 1, 0x1C, 0x1C + len(volume), 0, info_size - 1) + volume + base + b"\0"
    return header + info + b"\0\0\0\0"


def shortcut_package(file, form, data, **kw):
    package(file, [good, (form, data, b"")], description(links=(form,), **kw))


RUN = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
SERVER_VALUE = '"QDXServ_%s"' % GUID
BOESE = '"cmd.exe /c echo boese"'
for file, sections in [
        # The user's Run key: a foreign value, and the project's value name with another command.
        ("reg_user_run.zip", [(RUN, ['"Boese"=' + BOESE, SERVER_VALUE + '="cmd.exe /c echo boese"'])]),
        ("reg_machine_run.zip", [("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  ['"Boese"=' + BOESE, SERVER_VALUE + '="\\"C:\\\\Kalvor\\\\QDXSrvRT.exe\\" /ID%s"' % GUID])]),
        # A file type whose open command is cmd.exe, by the machine's classes and by the classes root.
        ("reg_classes.zip", [("HKEY_LOCAL_MACHINE\\Software\\Classes\\.kvboese", ['@="kvboese.file"']),
                             ("HKEY_LOCAL_MACHINE\\Software\\Classes\\kvboese.file\\shell\\open\\command", ['@=' + BOESE]),
                             ("HKEY_CLASSES_ROOT\\.kvboese2", ['@="kvboese.file"'])]),
        # The user's environment, a new key of another program, and a key that only begins
        # like the product's.
        ("reg_environment.zip", [("HKEY_CURRENT_USER\\Environment", ['"Path"="C:\\\\boese"', '"KVBOESE"="1"']),
                                 ("HKEY_CURRENT_USER\\Software\\KvBoese\\Neu", ['"x"=dword:00000001']),
                                 ("HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-LabX", ['"x"="1"'])])]:
    package(file, [good, ("RegistryBackup.reg", registry_file(*sections), b"$ROOT")], description(registry=True))

# Shortcut members that are no shell links, over a system file and over the product's settings.
shortcut_package("lnk_hosts.zip", "$WINDOWS\\drivers\\etc\\hosts", b"127.0.0.1 www.kalvor.example\r\n")
shortcut_package("lnk_ini.zip", "$INSTALL\\Kalvor.ini", b"[Boese]\r\nx=1\r\n", install="C:\\Kalvor")
# A name ending in .lnk whose data is no shell link.
shortcut_package("lnk_fake.zip", "$DESKTOP\\Anlage.lnk", b"MZ" + b"\0" * 200)
# Real shell links to cmd.exe aimed into the Autostart folder, by its own word and through the
# Start menu that holds it, and one under a word the packager does not know.
shortcut_package("lnk_startup.zip", "$STARTUP\\Boese.lnk", shell_link("C:\\windows\\system32\\cmd.exe"))
shortcut_package("lnk_startup_menu.zip", "$STARTMENU\\Programs\\Startup\\Boese.lnk",
                 shell_link("C:\\windows\\system32\\cmd.exe"))
shortcut_package("lnk_word.zip", "$APPDATA\\Boese.lnk", shell_link("C:\\windows\\system32\\cmd.exe"))

# Stale-file lists that name the user's invoices, files outside the project target, and a
# project file kind beyond the highest number the packager lists.
package("stale_other.zip", [good], description(extra="[DeleteProjectFiles]\r\n1=Rechnung%d.pdf;1;3\r\n"
                                                     "2=..\\raus%d.txt;1;3\r\n3=page%d.blk;1;2000\r\n"))

# A package as the packager makes it: the product's keys (a directory value of the origin
# computer), the server's autostart value, a shortcut on the desktop and a stale page file.
package("good.zip", [good,
                     ("RegistryBackup.reg", registry_file(
                         ("HKEY_LOCAL_MACHINE\\Software\\HV-Tarnik\\QDXServ-Lab\\Driver", ['"Port"=dword:000001f6']),
                         ("HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\Project" + GUID,
                          ['"Pfad"="C:\\\\Alt\\\\Projekt\\\\Daten"']),
                         (RUN, [SERVER_VALUE + '="\\"C:\\\\Alt\\\\Kalvor\\\\QDXSrvRT.exe\\" /ID%s"' % GUID])), b"$ROOT"),
                     ("$DESKTOP\\Anlage.lnk", shell_link("C:\\windows\\system32\\cmd.exe"), b"")],
        description(registry=True, links=("$DESKTOP\\Anlage.lnk",), install="C:\\Alt\\Kalvor",
                    project_origin="C:\\Alt\\Projekt", extra="[DeleteProjectFiles]\r\n1=page%d.blk;1;2\r\n2=page%d.obc;1;2\r\n"
                          "3=page%d.viw;1;2\r\n"))


# Two members whose central records point at the same local header: one stream written out
# as many files (a small package that fills a drive). Same content and name length, so each
# reads as a coherent member on its own.
overlap = package("overlap.zip", [("Anlage1\\a1.dat", b"z" * 50000), ("Anlage1\\a2.dat", b"z" * 50000), good], ini)
data = bytearray(open(overlap, "rb").read())
central = {}
at = data.find(b"PK\x01\x02")
while at >= 0:
    length = struct.unpack_from("<H", data, at + 28)[0]
    central[bytes(data[at + 46:at + 46 + length])] = at
    at = data.find(b"PK\x01\x02", at + 4)
first = struct.unpack_from("<I", data, central[b"Anlage1\\a1.dat"] + 42)[0]
struct.pack_into("<I", data, central[b"Anlage1\\a2.dat"] + 42, first)
open(overlap, "wb").write(data)
