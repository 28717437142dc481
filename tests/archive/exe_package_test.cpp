// The EXE package writer alone: the archive as resource "ARCHIVE"/"DATA.ZIP" beside every
// resource of the unpacker, read back through the system's resource functions, with the
// checksum that the system's own CheckSumMappedFile computes. Host-side, tests/archive's
// check_packages.py reads the packages made here once more with pefile.
#include "packager/archive.h"
#include "packager/exe_package.h"
#include "packager/package_verify.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <imagehlp.h>

#include <map>
#include <random>
#include <string>

namespace {

std::string Random(size_t size, unsigned seed)
{
    std::mt19937 rnd(seed);
    std::string s(size, '\0');
    for (char& c : s) c = (char)(rnd() & 0xFF);
    return s;
}

std::wstring KeyText(LPCWSTR key)
{
    return IS_INTRESOURCE(key) ? L"#" + std::to_wstring((ULONG_PTR)key) : std::wstring(key);
}

// Every resource of the module as "type/name/language" -> bytes, read with the system's
// enumeration and resource functions.
using Resources = std::map<std::wstring, std::string>;
Resources ResourcesOf(const std::wstring& path)
{
    Resources all;
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return all;
    struct Walk {
        HMODULE m;
        Resources* all;
    } walk{m, &all};
    EnumResourceTypesW(
        m,
        [](HMODULE m, LPWSTR type, LONG_PTR p) -> BOOL {
            return EnumResourceNamesW(
                m, type,
                [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR p) -> BOOL {
                    return EnumResourceLanguagesW(
                        m, type, name,
                        [](HMODULE m, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR p) -> BOOL {
                            HRSRC r = FindResourceExW(m, type, name, language);
                            HGLOBAL g = r ? LoadResource(m, r) : nullptr;
                            const char* bytes = g ? static_cast<const char*>(LockResource(g)) : nullptr;
                            std::wstring key = KeyText(type) + L"/" + KeyText(name) + L"/" + std::to_wstring(language);
                            (*reinterpret_cast<Walk*>(p)->all)[key] = bytes ? std::string(bytes, SizeofResource(m, r))
                                                                            : std::string("<unreadable>");
                            return TRUE;
                        },
                        p);
                },
                p);
        },
        (LONG_PTR)&walk);
    FreeLibrary(m);
    return all;
}

struct Checksums {
    DWORD header = 0, computed = 0;
};
Checksums ChecksumOf(const std::wstring& path)
{
    Checksums c;
    std::wstring copy = path;
    MapFileAndCheckSumW(&copy[0], &c.header, &c.computed);
    return c;
}

WORD SectionCount(const std::string& image)
{
    LONG at;
    memcpy(&at, image.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), 4);
    WORD n;
    memcpy(&n, image.data() + at + 4 + offsetof(IMAGE_FILE_HEADER, NumberOfSections), 2);
    return n;
}

int Write(const std::string& image, const std::wstring& archive, const std::wstring& out)
{
    return WriteExePackage(image.data(), image.size(), archive.c_str(), out.c_str());
}

// The unpacker as built (its .rsrc followed by .reloc: a section is appended) and a package
// given as the unpacker (its resource section is the last one: it is rebuilt in place, and
// the archive it held is replaced). The archive crosses several copy blocks and has an odd size.
TEST(ExePackage, ArchiveBesideEveryResourceOfTheUnpacker)
{
    TempDir work;
    const std::wstring unpackerPath = ProgramPath(L"kvunpack.exe");
    const std::string unpacker = ReadBytes(unpackerPath);
    ASSERT_GT(unpacker.size(), 4096u);
    const Resources own = ResourcesOf(unpackerPath);
    ASSERT_GT(own.size(), 5u);
    ASSERT_EQ(own.count(L"ARCHIVE/DATA.ZIP/0"), 0u);

    const std::string first = Random(2 * 1024 * 1024 + 12345, 1), second = Random(777777, 2);
    ASSERT_TRUE(WriteBytes(work / L"eins.zip", first));
    ASSERT_TRUE(WriteBytes(work / L"zwei.zip", second));

    ASSERT_EQ(Write(unpacker, work / L"eins.zip", work / L"eins.exe"), kExeOk);
    const std::string package = ReadBytes(work / L"eins.exe");
    ASSERT_EQ(Write(package, work / L"zwei.zip", work / L"zwei.exe"), kExeOk);

    const struct {
        const wchar_t* name;
        const std::string& archive;
        WORD sections;
    } cases[] = {
        {L"eins", first, (WORD)(SectionCount(unpacker) + 1)},
        {L"zwei", second, SectionCount(package)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const std::wstring path = work / (std::wstring(c.name) + L".exe");
        Resources made = ResourcesOf(path);
        Resources expected = own;
        expected[L"ARCHIVE/DATA.ZIP/0"] = c.archive;
        ASSERT_EQ(made.size(), expected.size());
        for (const auto& r : expected) EXPECT_TRUE(made[r.first] == r.second) << ToUtf8(r.first);
        const std::string image = ReadBytes(path);
        EXPECT_EQ(SectionCount(image), c.sections);
        // Nothing of an earlier archive is carried along.
        EXPECT_LT(image.size(), unpacker.size() + c.archive.size() + 64 * 1024);
        Checksums sums = ChecksumOf(path);
        EXPECT_NE(sums.header, 0u);
        EXPECT_EQ(sums.header, sums.computed);
        EXPECT_TRUE(KeepExePackage(
            path, c.name == std::wstring(L"eins") ? L"exe-writer-appended" : L"exe-writer-rebuilt", &c.archive));
    }
}

// The checksum fed in pieces of any size, as the writer feeds it, is the system's.
TEST(ExePackage, ChecksumInPiecesIsTheSystemsChecksum)
{
    TempDir work;
    std::string image = ReadBytes(ProgramPath(L"kvunpack.exe"));
    image += Random(1001, 3);   // an odd length
    LONG at;
    memcpy(&at, image.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), 4);
    const size_t field = at + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum);
    memset(&image[field], 0, 4);
    ASSERT_TRUE(WriteBytes(work / L"bild.exe", image));
    for (size_t piece : {1u, 3u, 4u, 4099u}) {
        ImageChecksum sum;
        for (size_t i = 0; i < image.size(); i += piece) sum.Add(image.data() + i, std::min(piece, image.size() - i));
        EXPECT_EQ(sum.Value(), ChecksumOf(work / L"bild.exe").computed) << piece;
    }
}

// The check after writing: the system finds the resource where the writer put it, and every
// member is read back from the file, also in the middle, away from the stretches compared.
TEST(ExePackage, CheckAfterWritingReadsThePackageFile)
{
    TempDir work;
    ASSERT_TRUE(WriteBytes(work / L"messung.bin", Random(400 * 1024, 4)));
    void* zip = OpenArchive((work / L"DATA.ZIP").c_str());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(AddFileToZip(zip, (work / L"messung.bin").c_str(), work.path().c_str(), L"$PROJECT", 0), 0);
    ASSERT_EQ(CloseArchive(zip), 0);
    const std::string unpacker = ReadBytes(ProgramPath(L"kvunpack.exe"));
    ExeArchivePlace place;
    ASSERT_EQ(WriteExePackage(unpacker.data(), unpacker.size(), (work / L"DATA.ZIP").c_str(), (work / L"p.exe").c_str(),
                              &place),
              kExeOk);
    EXPECT_EQ(place.size, ReadBytes(work / L"DATA.ZIP").size());
    EXPECT_TRUE(VerifyArchiveResource((work / L"p.exe").c_str(), place.offset, place.size));
    EXPECT_FALSE(VerifyArchiveResource((work / L"p.exe").c_str(), place.offset + 8, place.size));
    EXPECT_FALSE(VerifyArchiveResource((work / L"p.exe").c_str(), place.offset, place.size - 8));

    std::string image = ReadBytes(work / L"p.exe");
    image[place.offset + place.size / 2] ^= 0x10;
    ASSERT_TRUE(WriteBytes(work / L"p.exe", image));
    EXPECT_FALSE(VerifyArchiveResource((work / L"p.exe").c_str(), place.offset, place.size));
}

TEST(ExePackage, Failures)
{
    TempDir work;
    const std::string unpacker = ReadBytes(ProgramPath(L"kvunpack.exe"));
    ASSERT_TRUE(WriteBytes(work / L"a.zip", "PK archive"));
    ASSERT_TRUE(WriteBytes(work / L"leer.zip", ""));
    // Headers that end right behind the section table: no room for one more section header.
    std::string full = unpacker;
    LONG at;
    memcpy(&at, full.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), 4);
    IMAGE_FILE_HEADER header;
    memcpy(&header, full.data() + at + 4, sizeof header);
    const DWORD tableEnd = at + 4 + sizeof header + header.SizeOfOptionalHeader + header.NumberOfSections * 40;
    memcpy(&full[at + 4 + sizeof header + offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders)], &tableEnd, 4);
    std::string cut = unpacker.substr(0, 0x300);

    const struct {
        const char* what;
        std::string image;
        std::wstring archive, out;
        int result;
    } cases[] = {
        {"not an image", "MZ" + std::string(500, 'x'), work / L"a.zip", work / L"1.exe", kExeBadImage},
        {"image cut short", cut, work / L"a.zip", work / L"2.exe", kExeBadImage},
        {"headers full", full, work / L"a.zip", work / L"3.exe", kExeNoRoom},
        {"archive missing", unpacker, work / L"fehlt.zip", work / L"4.exe", kExeArchiveUnread},
        {"archive empty", unpacker, work / L"leer.zip", work / L"5.exe", kExeTooLarge},
        {"folder missing", unpacker, work / L"a.zip", work / L"fehlt\\6.exe", kExeWriteFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(Write(c.image, c.archive, c.out), c.result) << c.what;
}

}   // namespace
