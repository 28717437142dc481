// The archive reader against Python's zipfile: the member list it reads from the central
// directory, members found by name without regard to case, and a member's bytes read by its
// record in any order.
#include "tests/support/test_support.h"
#include "shared/package_contract.h"
#include "unpacker/archive_reader.h"
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Fixture(const wchar_t* name)
{
    return EnvVar(L"KV_READER_DIR") + L"\\" + name;
}

struct Listed {
    std::wstring name, comment;
    uint64_t size, compressedSize;
    uint32_t crc, dosTime, attributes;
    int method;
};

// What Python's zipfile read from reader.zip.
std::vector<Listed> ZipfileListing()
{
    std::vector<Listed> rows;
    std::istringstream lines(ReadBytes(Fixture(L"reader.tsv")));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.size() != 8) continue;
        rows.push_back({FromUtf8(f[0]), FromUtf8(f[1]), std::stoull(f[2]), std::stoull(f[3]),
                        (uint32_t)std::stoul(f[4]), (uint32_t)std::stoul(f[6]), (uint32_t)std::stoul(f[7]),
                        std::stoi(f[5])});
    }
    return rows;
}

// The member's bytes, read through the reader to the end and closed (where its CRC is checked).
std::string ReadAll(ArchiveReader& archive, const ArchiveEntry& e, int* closed)
{
    MemberReader data(archive, e);
    std::string bytes;
    if (data.OpenResult() != UNZ_OK) return "<not opened>";
    char buffer[4096];
    int n;
    while ((n = data.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, (size_t)n);
    *closed = n < 0 ? n : data.Close();
    return bytes;
}

}   // namespace

TEST(ArchiveReader, ListsWhatZipfileLists)
{
    const std::vector<Listed> expected = ZipfileListing();
    ASSERT_EQ(expected.size(), 8u);
    ArchiveReader archive;
    ASSERT_TRUE(archive.Open(Fixture(L"reader.zip").c_str()));
    EXPECT_TRUE(archive.Complete());
    const std::vector<ArchiveEntry>& members = archive.Members();
    ASSERT_EQ(members.size(), expected.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const ArchiveEntry& e = members[i];
        const Listed& x = expected[i];
        SCOPED_TRACE(ToUtf8(x.name));
        EXPECT_EQ(e.ordinal, (int)i);
        EXPECT_EQ(std::wstring(e.name), x.name);
        EXPECT_EQ(std::wstring(e.root), x.comment);
        EXPECT_EQ(e.dirClass, x.comment.empty() ? -1 : DirClassOfRoot(x.comment.c_str()));
        EXPECT_EQ(e.uncompressedSize, x.size);
        EXPECT_EQ(e.size, (uint32_t)x.size);
        EXPECT_EQ(e.compressedSize, x.compressedSize);
        EXPECT_EQ(e.crc, x.crc);
        EXPECT_EQ(e.method, x.method);
        EXPECT_EQ(e.dosTime, x.dosTime);
        EXPECT_EQ(e.attributes, x.attributes & 0x27u);
    }
    EXPECT_STREQ(members[1].attributeLetters, L"AR");
    EXPECT_STREQ(members[5].attributeLetters, L"R");
}

TEST(ArchiveReader, ReadsEachMemberByItsRecordInAnyOrder)
{
    ArchiveReader archive;
    ASSERT_TRUE(archive.Open(Fixture(L"reader.zip").c_str()));
    const std::vector<ArchiveEntry>& members = archive.Members();
    ASSERT_EQ(members.size(), 8u);
    // Backwards, and one member twice: nothing depends on where the last read stopped.
    for (int i : {7, 6, 5, 4, 3, 2, 1, 0, 2}) {
        SCOPED_TRACE(i);
        int closed = -999;
        EXPECT_EQ(ReadAll(archive, members[(size_t)i], &closed),
                  ReadBytes(Fixture((L"data\\" + std::to_wstring(i) + L".bin").c_str())));
        EXPECT_EQ(closed, UNZ_OK);
    }

    // minizip reads one member at a time: a second reader fails while the first is open.
    {
        MemberReader first(archive, members[1]);
        ASSERT_EQ(first.OpenResult(), UNZ_OK);
        MemberReader second(archive, members[2]);
        EXPECT_EQ(second.OpenResult(), UNZ_PARAMERROR);
        char byte;
        EXPECT_EQ(second.Read(&byte, 1), UNZ_PARAMERROR);
        EXPECT_EQ(first.Read(&byte, 1), 1);
        EXPECT_EQ(byte, 'M');
    }
    // The first one closed at the end of its scope: the archive reads again.
    int closed = -999;
    EXPECT_EQ(ReadAll(archive, members[6], &closed), "erster");
    EXPECT_EQ(closed, UNZ_OK);
}

TEST(ArchiveReader, FindsWholeNamesWithoutRegardToCase)
{
    ArchiveReader archive;
    ASSERT_TRUE(archive.Open(Fixture(L"reader.zip").c_str()));
    const struct {
        const wchar_t* asked;
        int found;   // ordinal, -1 for none
    } cases[] = {
        {L"Unpack.ini", 0},
        {L"UNPACK.INI", 0},
        {L"anlage1\\MESSUNG.CSV", 1},
        {L"ANLAGE1\\ÄNDERUNG GRÖßE.TXT", 3},   // beyond ASCII, as Windows compares file names
        {L"Anlage1\\zweimal.txt", 6},          // of two that differ in case only, the first
        {L"messung.csv", -1},                  // a whole name, not its end
        {L"Anlage1\\messung.cs", -1},
        {L"Anlage1\\messung.csv ", -1},
        {L"", -1},
    };
    for (const auto& c : cases) {
        const ArchiveEntry* e = archive.Find(c.asked);
        EXPECT_EQ(e ? e->ordinal : -1, c.found) << ToUtf8(c.asked);
    }
}

TEST(ArchiveReader, KeepsTheMembersBeforeABrokenDirectoryRecord)
{
    ArchiveReader archive;
    ASSERT_TRUE(archive.Open(Fixture(L"cut.zip").c_str()));
    EXPECT_FALSE(archive.Complete());
    ASSERT_EQ(archive.Members().size(), 3u);
    EXPECT_STREQ(archive.Members()[2].name, L"Anlage1\\rohdaten.bin");
    EXPECT_EQ(archive.Find(L"Anlage1\\leer.dat"), nullptr);
    int closed = -999;
    EXPECT_EQ(ReadAll(archive, archive.Members()[1], &closed), ReadBytes(Fixture(L"data\\1.bin")));
    EXPECT_EQ(closed, UNZ_OK);

    // Not an archive at all: nothing is open, nothing listed.
    EXPECT_FALSE(archive.Open(Fixture(L"reader.tsv").c_str()));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_TRUE(archive.Members().empty());
    EXPECT_EQ(archive.Find(L"Unpack.ini"), nullptr);
}
