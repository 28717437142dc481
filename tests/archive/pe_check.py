"""An EXE package read by pefile, a PE reader we did not write: the archive resource, every
resource of the unpacker it was made from, the section table, the image size and the checksum."""
import sys

try:
    import pefile
except ImportError:
    # Debian's python3-pefile (tools/setup.sh) lies in the system's dist-packages, which a
    # Python of its own (pyenv) does not search.
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

ARCHIVE_KEY = ("ARCHIVE", "DATA.ZIP", 0)


def _key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def resources(pe):
    """(type, name, language) -> bytes of every resource; names as text, numbers as ints."""
    out = {}
    for t in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None) and pe.DIRECTORY_ENTRY_RESOURCE.entries or []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                data = lang.data.struct
                out[(_key(t), _key(n), lang.id)] = pe.get_data(data.OffsetToData, data.Size)
    return out


def _align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def _initialized(pe):
    return sum(s.SizeOfRawData for s in pe.sections
               if s.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_INITIALIZED_DATA"])


def exe_package_problems(package, archive, unpacker):
    """What is wrong with the EXE package at path package, made from the unpacker at path
    unpacker, holding archive (bytes); an empty list when nothing is."""
    problems = []
    with open(package, "rb") as f:
        size = len(f.read())
    pe, base = pefile.PE(package), pefile.PE(unpacker)
    made, expected = resources(pe), resources(base)
    if made.get(ARCHIVE_KEY) != archive:
        problems.append("resource ARCHIVE/DATA.ZIP, language 0: %s" %
                        ("missing" if ARCHIVE_KEY not in made else "%d bytes, not the archive's %d"
                         % (len(made[ARCHIVE_KEY]), len(archive))))
    expected[ARCHIVE_KEY] = archive
    if sorted(made, key=str) != sorted(expected, key=str):
        problems.append("resources %r, expected %r" % (sorted(made, key=str), sorted(expected, key=str)))
    problems += ["resource %r differs from the unpacker's" % (k,) for k in expected
                 if k != ARCHIVE_KEY and k in made and made[k] != expected[k]]

    opt = pe.OPTIONAL_HEADER
    if opt.CheckSum != pe.generate_checksum():
        problems.append("checksum %#x, pefile computes %#x" % (opt.CheckSum, pe.generate_checksum()))
    sections = sorted(pe.sections, key=lambda s: s.VirtualAddress)
    for a, b in zip(sections, sections[1:]):
        if b.VirtualAddress != _align(a.VirtualAddress + max(a.Misc_VirtualSize, 1), opt.SectionAlignment):
            problems.append("section %r does not follow %r in memory" % (b.Name, a.Name))
    last = sections[-1]
    if opt.SizeOfImage != _align(last.VirtualAddress + last.Misc_VirtualSize, opt.SectionAlignment):
        problems.append("SizeOfImage %#x" % opt.SizeOfImage)
    for s in pe.sections:
        if s.PointerToRawData % opt.FileAlignment or s.SizeOfRawData % opt.FileAlignment:
            problems.append("section %r not on the file alignment" % s.Name)
    if max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections) != size:
        problems.append("the file does not end with the last section's data")
    rsrc = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    if not (rsrc.VirtualAddress == last.VirtualAddress and rsrc.Size <= last.Misc_VirtualSize):
        problems.append("the resource directory is not the last section")
    if opt.SizeOfInitializedData - base.OPTIONAL_HEADER.SizeOfInitializedData != _initialized(pe) - _initialized(base):
        problems.append("SizeOfInitializedData %#x" % opt.SizeOfInitializedData)
    # pefile calls any section above 256 MiB suspicious: a large archive makes one by design.
    new_warnings = {w for w in set(pe.get_warnings()) - set(base.get_warnings())
                    if "VirtualSize is extremely large" not in w}
    if new_warnings:
        problems.append("pefile warns: %r" % sorted(new_warnings))
    pe.close()
    base.close()
    return problems


if __name__ == "__main__":
    # pe_check.py PACKAGE ARCHIVE UNPACKER: prints what is wrong; exit code 1 if anything.
    with open(sys.argv[2], "rb") as f:
        found = exe_package_problems(sys.argv[1], f.read(), sys.argv[3])
    for p in found:
        print(p)
    sys.exit(1 if found else 0)
