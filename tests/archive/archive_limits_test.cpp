// The limits of the container: 65,535 members and 4 GiB. minizip would finish either with
// ZIP64 records (or, for a member of 4 GiB, with a damaged one while zipClose still reports
// success); the archive refuses instead, and an archive that went over is never closed as good.
#include "packager/archive.h"
#include "tests/archive/zip_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// A file of the given size without writing its bytes (sparse where the file system can).
bool MakeLargeFile(const std::wstring& path, uint64_t size)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = (LONGLONG)size;
    BOOL ok = SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok != FALSE;
}

TEST(ArchiveLimits, AtMost65535Members)
{
    TempDir dir;
    const std::wstring file = dir / L"m.txt";
    ASSERT_TRUE(WriteBytes(file, "1"));
    const std::wstring full = dir / L"voll.zip", over = dir / L"zuviel.zip";

    void* zip = OpenArchive(full.c_str());
    ASSERT_NE(zip, nullptr);
    int failures = 0;
    for (unsigned i = 0; i < kArchiveMemberLimit; ++i)
        if (AddFileToZip(zip, file.c_str(), dir.path().c_str(), L"$PROJECT", 0) != 0) ++failures;
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(CloseArchive(zip), 0);
    ZipContents z = ReadZip(full, false);
    EXPECT_EQ(z.entries, 65535u);
    EXPECT_EQ(z.members.size(), 65535u);
    // No ZIP64 end records: the plain end record holds the count and the offset itself.
    std::string bytes = ReadBytes(full);
    EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
    // The full archive stays for the checks with other unzip programs (see the host-side test).
    std::wstring keep = EnvVar(L"KV_ARCHIVE_KEEP_DIR");
    if (!keep.empty()) CopyFileW(full.c_str(), (keep + L"\\members-65535.zip").c_str(), FALSE);

    zip = OpenArchive(over.c_str());
    ASSERT_NE(zip, nullptr);
    for (unsigned i = 0; i < kArchiveMemberLimit; ++i)
        ASSERT_EQ(AddFileToZip(zip, file.c_str(), dir.path().c_str(), L"$PROJECT", 0), 0);
    EXPECT_EQ(AddFileToZip(zip, file.c_str(), dir.path().c_str(), L"$PROJECT", 0), kZipOverLimit);
    // Nothing more goes in once the selection did not fit, not even a small last member.
    EXPECT_EQ(AddFileToZip(zip, file.c_str(), dir.path().c_str(), L"$ROOT", 0), kZipOverLimit);
    EXPECT_NE(CloseArchive(zip), 0);
    EXPECT_FALSE(FileExists(over));
}

// Such a file is that file's failure only: the archive takes the files after it.
TEST(ArchiveLimits, AFileOf4GiBIsRefusedAloneBeforeItIsRead)
{
    TempDir dir;
    const std::wstring big = dir / L"riesig.bin", small = dir / L"klein.txt", zipPath = dir / L"DATA.ZIP";
    ASSERT_TRUE(MakeLargeFile(big, 0xFFFFFFFFull));
    ASSERT_TRUE(WriteBytes(small, "klein"));
    void* zip = OpenArchive(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(AddFileToZip(zip, small.c_str(), dir.path().c_str(), L"$PROJECT", 0), 0);
    DWORD start = GetTickCount();
    EXPECT_EQ(AddFileToZip(zip, big.c_str(), dir.path().c_str(), L"$PROJECT", 0), kZipFileTooLarge);
    EXPECT_LT(GetTickCount() - start, 5000u);   // refused from its size, not after reading it
    EXPECT_EQ(AddFileToZip(zip, small.c_str(), nullptr, L"$ROOT", 0), 0);
    EXPECT_EQ(CloseArchive(zip), 0);
    ZipContents z = ReadZip(zipPath);
    ASSERT_EQ(z.members.size(), 2u);
    EXPECT_EQ(z.members[0].name, "klein.txt");
    EXPECT_EQ(z.members[1].name, "klein.txt");
    EXPECT_EQ(z.members[1].comment, "$ROOT");
}

TEST(ArchiveLimits, AnArchiveThatPasses4GiBIsNeverClosedAsGood)
{
    TempDir dir;
    const std::wstring a = dir / L"teil1.bin", b = dir / L"teil2.bin", small = dir / L"klein.txt",
                       zipPath = dir / L"DATA.ZIP";
    // Two members of 2.2 GB at level 0: the second ends past 4 GiB.
    ASSERT_TRUE(MakeLargeFile(a, 2200000000ull));
    ASSERT_TRUE(MakeLargeFile(b, 2200000000ull));
    ASSERT_TRUE(WriteBytes(small, "klein"));
    void* zip = OpenArchive(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(AddFileToZip(zip, a.c_str(), dir.path().c_str(), L"$PROJECT", 0), 0);
    EXPECT_EQ(AddFileToZip(zip, b.c_str(), dir.path().c_str(), L"$PROJECT", 0), kZipOverLimit);
    EXPECT_EQ(AddFileToZip(zip, small.c_str(), nullptr, L"$ROOT", 0), kZipOverLimit);
    EXPECT_NE(CloseArchive(zip), 0);
    EXPECT_FALSE(FileExists(zipPath));
}

}   // namespace
