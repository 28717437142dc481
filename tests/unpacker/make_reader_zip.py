#!/usr/bin/env python3
"""Writes archives for the archive reader's test with Python's zipfile, and what zipfile itself
reads back from them, so the reader is compared with a client we did not write.
  reader.zip     stored and deflated members, UTF-8 names, roots in the member comments,
                 attributes, an empty member, two names that differ only in case
  reader.tsv     one line per member as zipfile lists it: name (UTF-8), comment, file size,
                 compressed size, CRC-32, method, MS-DOS date and time, attributes
  data/<n>.bin   the bytes of member n (from 0), as zipfile reads them
  cut.zip        the same members with the central directory broken at the fourth record
Usage: make_reader_zip.py <output folder>"""
import os
import random
import struct
import sys
import zipfile

OUT = sys.argv[1]
os.makedirs(os.path.join(OUT, "data"), exist_ok=True)

rng = random.Random(7)
noise = bytes(rng.getrandbits(8) for _ in range(70000))   # does not deflate: stored sizes differ little
text = ("Messwert;Zeit;Kanal\r\n" * 4000).encode("ascii")   # deflates well
MEMBERS = [
    # name, comment (the archive root), data, method, date, attributes
    ("Unpack.ini", b"", b"[Backup]\r\nName=Leser\r\n", zipfile.ZIP_DEFLATED, (2024, 3, 1, 8, 30, 0), 0x20),
    ("Anlage1\\messung.csv", b"$PROJECT", text, zipfile.ZIP_DEFLATED, (2023, 11, 5, 17, 4, 58), 0x21),
    ("Anlage1\\rohdaten.bin", b"$PROJECT", noise, zipfile.ZIP_STORED, (1999, 12, 31, 23, 59, 58), 0x20),
    ("Anlage1\\Änderung Größe.txt", b"$PROJECT", "Grüße\r\n".encode("utf-8"), zipfile.ZIP_DEFLATED,
     (2025, 6, 30, 0, 0, 0), 0x22),
    ("Anlage1\\leer.dat", b"$PROJECT", b"", zipfile.ZIP_STORED, (2020, 2, 29, 12, 0, 2), 0x24),
    ("Kalvor\\QDXSrvRT.exe", b"$INSTALL", noise[:5000] + text[:5000], zipfile.ZIP_DEFLATED,
     (2021, 1, 1, 1, 1, 2), 0x01),
    ("Anlage1\\ZWEIMAL.txt", b"$PROJECT", b"erster", zipfile.ZIP_DEFLATED, (2022, 5, 5, 5, 5, 6), 0x20),
    ("Anlage1\\zweimal.TXT", b"$PROJECT", b"zweiter", zipfile.ZIP_DEFLATED, (2022, 5, 5, 5, 5, 8), 0x20),
]


def write(path):
    with zipfile.ZipFile(path, "w") as z:
        for name, comment, data, method, date, attributes in MEMBERS:
            info = zipfile.ZipInfo(name, date)
            info.compress_type = method
            info.comment = comment
            info.external_attr = attributes
            info.create_system = 0
            z.writestr(info, data)


write(os.path.join(OUT, "reader.zip"))
with zipfile.ZipFile(os.path.join(OUT, "reader.zip")) as z, \
        open(os.path.join(OUT, "reader.tsv"), "w", encoding="utf-8", newline="\n") as listing:
    for n, info in enumerate(z.infolist()):
        y, mo, d, h, mi, s = info.date_time
        dos = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)
        listing.write("\t".join([info.filename, info.comment.decode("ascii"), str(info.file_size),
                                 str(info.compress_size), str(info.CRC), str(info.compress_type), str(dos),
                                 str(info.external_attr)]) + "\n")
        with open(os.path.join(OUT, "data", "%d.bin" % n), "wb") as f:
            f.write(z.read(info))

# The fourth central record loses its signature: the directory can be read up to it only.
write(os.path.join(OUT, "cut.zip"))
with open(os.path.join(OUT, "cut.zip"), "r+b") as f:
    whole = f.read()
    end = whole.rindex(b"PK\x05\x06")
    directory = struct.unpack("<I", whole[end + 16:end + 20])[0]
    at = directory
    for _ in range(3):
        name_length, extra_length, comment_length = struct.unpack("<HHH", whole[at + 28:at + 34])
        at += 46 + name_length + extra_length + comment_length
    assert whole[at:at + 4] == b"PK\x01\x02"
    f.seek(at)
    f.write(b"XX\x01\x02")
