// The archive writer when its file functions fail, and on long paths with umlauts.
#include "packager/archive.h"
#include "packager/collect.h"
#include "packager/package_job.h"
#include "packager/run.h"
#include "packager/start_options.h"
#include "shared/progress_log.h"
#include "shared/zip_file_io.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/strutil.h"
#include "tests/archive/zip_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// File functions that pass every call to the real ones and fail the k-th write or the close.
struct FaultyIo {
    ArchiveFileState real;   // first: the archive writer reads its state through the opaque value
    zlib_filefunc64_def realFunctions;
    int failWrite = 0;   // 1-based number of the write that fails; 0: none
    bool failClose = false;
    bool flipData = false;   // flips one byte of the first long write (member data) on its way to the disk
    int writes = 0;
};

uLong ZCALLBACK FaultyWrite(voidpf opaque, voidpf stream, const void* buf, uLong size)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    if (++io->writes == io->failWrite) {
        io->real.lastError = ENOSPC;
        return 0;
    }
    if (io->flipData && size >= 1000) {
        io->flipData = false;
        std::string damaged(static_cast<const char*>(buf), size);
        damaged[size / 2] ^= 0x10;
        return io->realFunctions.zwrite_file(&io->real, stream, damaged.data(), size);
    }
    return io->realFunctions.zwrite_file(&io->real, stream, buf, size);
}

int ZCALLBACK FaultyClose(voidpf opaque, voidpf stream)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    int closed = io->realFunctions.zclose_file(&io->real, stream);
    return io->failClose ? EOF : closed;
}

voidpf ZCALLBACK FaultyOpen(voidpf opaque, const void* name, int mode)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    return io->realFunctions.zopen64_file(&io->real, name, mode);
}
uLong ZCALLBACK FaultyRead(voidpf opaque, voidpf stream, void* buf, uLong size)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    return io->realFunctions.zread_file(&io->real, stream, buf, size);
}
ZPOS64_T ZCALLBACK FaultyTell(voidpf opaque, voidpf stream)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    return io->realFunctions.ztell64_file(&io->real, stream);
}
long ZCALLBACK FaultySeek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    return io->realFunctions.zseek64_file(&io->real, stream, offset, origin);
}
int ZCALLBACK FaultyError(voidpf opaque, voidpf stream)
{
    FaultyIo* io = static_cast<FaultyIo*>(opaque);
    return io->realFunctions.zerror_file(&io->real, stream);
}

zlib_filefunc64_def FaultyFunctions(FaultyIo* io)
{
    FillArchiveFileFunctions(&io->realFunctions, &io->real);
    zlib_filefunc64_def f = io->realFunctions;
    f.zopen64_file = FaultyOpen;
    f.zread_file = FaultyRead;
    f.zwrite_file = FaultyWrite;
    f.ztell64_file = FaultyTell;
    f.zseek64_file = FaultySeek;
    f.zclose_file = FaultyClose;
    f.zerror_file = FaultyError;
    f.opaque = io;
    return f;
}

class ArchiveFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        ASSERT_TRUE(WriteBytes(src / L"a.txt", std::string(40000, 'a')));
        ASSERT_TRUE(WriteBytes(src / L"b.dat", "bbb"));
        ASSERT_TRUE(WriteBytes(src / L"c.ini", "[x]\r\ny=1\r\n"));
    }

    // Writes the three files through io; the result of the close.
    int WriteArchive(FaultyIo* io, const std::wstring& path)
    {
        zlib_filefunc64_def f = FaultyFunctions(io);
        void* zip = OpenArchive(path.c_str(), &f);
        if (!zip) return -999;
        for (const wchar_t* name : {L"a.txt", L"b.dat", L"c.ini"})
            AddFileToZip(zip, (src / name).c_str(), src.path().c_str(), L"$PROJECT", 6);
        return CloseArchive(zip);
    }

    TempDir src, out;
};

TEST_F(ArchiveFaultTest, AnyFailedWriteOrCloseLeavesNoArchive)
{
    // A clean run first: the number of writes the archive takes.
    FaultyIo clean;
    std::wstring cleanPath = out / L"clean.zip";
    ASSERT_EQ(WriteArchive(&clean, cleanPath), 0);
    EXPECT_EQ(ReadZip(cleanPath).members.size(), 3u);
    const int total = clean.writes;
    ASSERT_GT(total, 10);

    struct Case {
        int failWrite;
        bool failClose;
    };
    const Case cases[] = {
        {1, false},                               // the first local header
        {2, false},         {total / 4, false},   // inside the members
        {total / 2, false}, {total - 1, false},   // the central directory
        {total, false},                           // the end record, the very last write
        {0, true},                                // every write fine, the close fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("write " + std::to_string(c.failWrite) + (c.failClose ? " close" : ""));
        FaultyIo io;
        io.failWrite = c.failWrite;
        io.failClose = c.failClose;
        std::wstring path = out / L"DATA.ZIP";
        EXPECT_NE(WriteArchive(&io, path), 0);
        EXPECT_FALSE(FileExists(path));
    }
}

// A whole run whose archive close fails: no package, and the older package of the same
// name stays as it was.
void* g_faultyOpenClose(const wchar_t* path)
{
    static FaultyIo io;
    io = FaultyIo{};
    io.failClose = true;
    static zlib_filefunc64_def f;
    f = FaultyFunctions(&io);
    return OpenArchive(path, &f);
}

TEST_F(ArchiveFaultTest, FailedCloseKeepsTheOlderPackage)
{
    PackageJob job;
    job.Reset();
    ASSERT_TRUE(GuidFromText(L"{1B2C3D4E-0001-4A5B-8C7D-00000000ABCD}", &job.projectGuid));
    EXPECT_TRUE(StrCopy(job.packageName, L"Anlage"));
    EXPECT_TRUE(StrCopy(job.projectDir, src.path().c_str()));
    EXPECT_TRUE(StrCopy(job.destDir, out.path().c_str()));
    job.dirs = fProject;
    job.backup = fZipFile;
    g_options.quiet = true;
    const std::string older = "PK older package";
    ASSERT_TRUE(WriteBytes(out / L"Anlage.zip", older));

    g_runSteps = kRealRunSteps;
    g_runSteps.openArchive = g_faultyOpenClose;
    int files = 0, errors = 0, warnings = 0;
    int result = job.Run(nullptr, &files, &errors, &warnings);
    job.CloseProgressWindow();
    g_runSteps = kRealRunSteps;

    EXPECT_EQ(result, kRunNoArchive);
    EXPECT_EQ(ReadBytes(out / L"Anlage.zip"), older);
}

// A package damaged after it was written (one byte flipped on its way to the disk) is caught
// by the check before it replaces the older package, in both forms.
void* g_flippingOpen(const wchar_t* path)
{
    static FaultyIo io;
    io = FaultyIo{};
    io.flipData = true;
    static zlib_filefunc64_def f;
    f = FaultyFunctions(&io);
    return OpenArchive(path, &f);
}

TEST_F(ArchiveFaultTest, DamagedPackageIsCaughtAndTheOlderOneKept)
{
    // Data that does not compress: its member data is one long write.
    std::string data(30000, '\0');
    unsigned seed = 777;
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    ASSERT_TRUE(WriteBytes(src / L"messung.bin", data));
    for (unsigned form : {(unsigned)fZipFile, (unsigned)fExeFile}) {
        for (bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(form == fExeFile ? "exe" : "zip") + (damaged ? " damaged" : " sound"));
            PackageJob job;
            job.Reset();
            ASSERT_TRUE(GuidFromText(L"{1B2C3D4E-0001-4A5B-8C7D-00000000ABCD}", &job.projectGuid));
            EXPECT_TRUE(StrCopy(job.packageName, L"Anlage"));
            EXPECT_TRUE(StrCopy(job.projectDir, src.path().c_str()));
            EXPECT_TRUE(StrCopy(job.destDir, out.path().c_str()));
            job.dirs = fProject;
            job.backup = form;
            g_options.quiet = true;
            const std::wstring package = out / (form == fExeFile ? L"Anlage.exe" : L"Anlage.zip");
            const std::string older = "PK older package";
            ASSERT_TRUE(WriteBytes(package, older));

            g_runSteps = kRealRunSteps;
            if (damaged) g_runSteps.openArchive = g_flippingOpen;
            int files = 0, errors = 0, warnings = 0;
            int result = job.Run(nullptr, &files, &errors, &warnings);
            std::vector<std::wstring> lines;
            for (size_t i = 0; job.log && i < job.log->Count(); ++i) lines.push_back(job.log->At(i).text);
            job.CloseProgressWindow();
            g_runSteps = kRealRunSteps;

            const std::wstring line =
                L"    *** Das geschriebene Paket ist fehlerhaft (Prüfsumme). Ein älteres Paket bleibt erhalten. ***";
            bool shown = std::find(lines.begin(), lines.end(), line) != lines.end();
            if (damaged) {
                EXPECT_EQ(result, kRunNoDestFile);
                EXPECT_EQ(ReadBytes(package), older);
                EXPECT_TRUE(shown);
            } else {
                EXPECT_EQ(result, kRunOk);
                EXPECT_NE(ReadBytes(package), older);
                EXPECT_FALSE(shown);
            }
            // Nothing else is left in the destination.
            WIN32_FIND_DATAW fd;
            int count = 0;
            HANDLE h = FindFirstFileW((out / L"*").c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                do {
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
                } while (FindNextFileW(h, &fd));
                FindClose(h);
            }
            EXPECT_EQ(count, 1);
            DeleteFileW(package.c_str());
        }
    }
}

// Archive paths up to the longest Windows path, with umlauts: their UTF-8 form is far
// longer than a member name may be, and must still open.
// A full disk is reported as a full disk, whatever block the write had: the error comes from
// the system's failed write. The drive is a small tmpfs that the test runner links as X:
// (KV_FULL_DRIVE).
TEST_F(ArchiveFaultTest, FullDiskIsReportedAsFullDisk)
{
    const char* drive = getenv("KV_FULL_DRIVE");
    ASSERT_NE(drive, nullptr) << "the test runner did not provide the full drive";
    // Data that does not compress, larger than the drive.
    std::string data(600 * 1024, '\0');
    unsigned seed = 12345;
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    ASSERT_TRUE(WriteBytes(out / L"gross.bin", data));
    const std::wstring archive = FromUtf8(drive) + L"\\DATA.ZIP";
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        void* zip = OpenArchive(archive.c_str());
        ASSERT_NE(zip, nullptr);
        errno = 0;
        int result = AddFileToZip(zip, (out / L"gross.bin").c_str(), out.path().c_str(), L"$PROJECT", level);
        int error = errno;
        EXPECT_NE(result, 0);
        EXPECT_EQ(error, ENOSPC);
        EXPECT_EQ(FailureLine(result, error), -107);
        EXPECT_NE(CloseArchive(zip), 0);
        EXPECT_FALSE(FileExists(archive));
    }
}

TEST_F(ArchiveFaultTest, LongPathsWithUmlauts)
{
    const std::wstring base = out.path();
    struct Case {
        size_t length;   // characters of the whole path
        bool opens;
    };
    const Case cases[] = {{169, true}, {240, true}, {259, true}, {262, false}, {300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // base \ äää...\ ü...ü.zip: one folder of umlauts, then the file name.
        std::wstring folder = base + L"\\" + std::wstring(100, L'ä');
        CreateDirectoryW(folder.c_str(), nullptr);
        ASSERT_LT(folder.size() + 6, c.length);
        std::wstring path = folder + L"\\" + std::wstring(c.length - folder.size() - 5, L'ü') + L".zip";
        ASSERT_EQ(path.size(), c.length);
        ASSERT_GT(ToUtf8(path).size(), 260u);

        void* zip = OpenArchive(path.c_str());
        EXPECT_EQ(zip != nullptr, c.opens);
        if (!zip) continue;
        EXPECT_EQ(AddFileToZip(zip, (src / L"b.dat").c_str(), src.path().c_str(), L"$ROOT", 2), 0);
        EXPECT_EQ(CloseArchive(zip), 0);
        // The reader takes only plain paths: it reads a copy.
        std::wstring copy = out / L"check.zip";
        ASSERT_TRUE(CopyFileW(path.c_str(), copy.c_str(), FALSE));
        ZipContents z = ReadZip(copy);
        ASSERT_EQ(z.members.size(), 1u);
        EXPECT_EQ(z.members[0].data, "bbb");
        DeleteFileW(path.c_str());
    }
}

}   // namespace
