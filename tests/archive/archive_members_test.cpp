// Members deflated apart from the archive: a file that fails costs only itself, and the
// archive's bytes are the same as when minizip deflated every member itself.
#include "packager/archive.h"
#include "packager/collect.h"
#include "packager/member_deflate.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "base/raii.h"
#include "shared/zip_file_io.h"
#include "supportlibs/strutil.h"
#include "tests/archive/zip_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <share.h>

#include "zip.h"

namespace {

std::vector<std::wstring> Lines(const PackageJob& job)
{
    std::vector<std::wstring> out;
    LRESULT n = SendMessageW(job.progressList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT len = SendMessageW(job.progressList, LB_GETTEXTLEN, i, 0);
        std::wstring s((size_t)len + 1, L'\0');
        SendMessageW(job.progressList, LB_GETTEXT, i, (LPARAM)&s[0]);
        s.resize(wcslen(s.c_str()));
        out.push_back(s);
    }
    return out;
}

std::string Random(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 16);
    }
    return data;
}

// ---------------------------------------------------------------- one bad file

constexpr uint64_t kFailingSize = 100001;   // the one source whose read fails
constexpr LONGLONG kFailAt = 48000;
DWORD g_readError = ERROR_NETNAME_DELETED;

// Reads like ReadFile, but the source of kFailingSize bytes fails once 48,000 bytes were read:
// a network share that drops, or a byte range that the running main application holds
// locked (Windows enforces such locks on every read; Wine does not, so it is made here).
BOOL WINAPI FailingRead(HANDLE file, void* buffer, DWORD size, DWORD* got)
{
    LARGE_INTEGER length, zero{}, at;
    if (GetFileSizeEx(file, &length) && (uint64_t)length.QuadPart == kFailingSize &&
        SetFilePointerEx(file, zero, &at, FILE_CURRENT) && at.QuadPart >= kFailAt) {
        *got = 0;
        SetLastError(g_readError);
        return FALSE;
    }
    return ReadFile(file, buffer, size, got, nullptr);
}

TEST(OneBadFile, CostsOnlyThatFileAndThePackageIsMade)
{
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    struct Case {
        const char* what;
        const wchar_t* badName;
        const wchar_t* errorLine;
    };
    const Case cases[] = {
        {"read-fails", L"m.dat", L"    *** Paketierung fehlgeschlagen. ***"},
        {"locked-range", L"m.dat", L"    *** Die Datei kann nicht geöffnet werden. ***"},
        {"locked-file", L"gesperrt.dat", L"    *** Die Datei kann nicht geöffnet werden. ***"},
        {"4gib-sparse", L"riesig.bin", L"    *** Die Datei ist für das ZIP-Format zu groß (4 GB oder mehr). ***"},
    };
    const std::string before = Random(70000, 1), after = "[Letzte]\r\nWert=1\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring project = dir / L"Anlage1";
        ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(project + L"\\a.txt", before));
        ASSERT_TRUE(WriteBytes(project + L"\\z.ini", after));
        const std::wstring bad = project + L"\\" + c.badName;
        UniqueHandle holder;
        if (StrEqual(c.badName, L"m.dat")) {
            ASSERT_TRUE(WriteBytes(bad, Random(kFailingSize, 2)));
            g_readError = strcmp(c.what, "locked-range") == 0 ? ERROR_LOCK_VIOLATION : ERROR_NETNAME_DELETED;
            SetSourceReadFunction(FailingRead);
        } else if (StrEqual(c.badName, L"riesig.bin")) {
            UniqueHandle f(CreateFileW(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            ASSERT_TRUE(f.valid());
            LARGE_INTEGER end;
            end.QuadPart = 0x100000000ll;   // exactly 4 GiB, nothing of it on the disk
            ASSERT_TRUE(SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN));
            ASSERT_TRUE(SetEndOfFile(f.get()));
        } else {
            // The running main application holds its file open and shares it with nobody.
            ASSERT_TRUE(WriteBytes(bad, std::string(30000, 'g')));
            holder.reset(CreateFileW(bad.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder.valid());
        }

        PackageJob job;
        memset(&job, 0, sizeof job);
        job.type = kTypeBackup;
        job.dirs = fProject;
        StrCopy(job.projectDir, project.c_str());
        ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
        const std::wstring zipPath = dir / L"DATA.ZIP";
        void* zip = OpenArchive(zipPath.c_str());
        ASSERT_NE(zip, nullptr);
        int files = 0, errors = 0, warnings = 0;
        EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
        SetSourceReadFunction(nullptr);
        EXPECT_EQ(files, 2);
        EXPECT_EQ(errors, 1);
        std::vector<std::wstring> lines = Lines(job);
        job.CloseProgressWindow();
        std::wstring marked = std::wstring(L"    Paketiert Datei \"") + c.badName + L"\"...\tFehler";
        auto it = std::find(lines.begin(), lines.end(), marked);
        ASSERT_NE(it, lines.end());
        ASSERT_NE(it + 1, lines.end());
        EXPECT_EQ(*(it + 1), c.errorLine);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.find(L"***") != std::wstring::npos; }), 1);
        holder.reset();

        // The archive is whole, with every other file.
        ASSERT_EQ(CloseArchive(zip), 0);
        ZipContents z = ReadZip(zipPath);
        ASSERT_TRUE(z.opened);
        ASSERT_EQ(z.members.size(), 2u);
        EXPECT_EQ(z.members[0].name, "Anlage1\\a.txt");
        EXPECT_EQ(z.members[0].data, before);
        EXPECT_EQ(z.members[1].name, "Anlage1\\z.ini");
        EXPECT_EQ(z.members[1].data, after);
        EXPECT_TRUE(z.members[0].crcOk && z.members[1].crcOk);
        // Left for the host-side check with unzip -t and Python's zipfile.
        std::wstring keep = EnvVar(L"KV_ARCHIVE_KEEP_DIR");
        if (!keep.empty())
            CopyFileW(zipPath.c_str(), (keep + L"\\one-bad-file-" + FromUtf8(c.what) + L".zip").c_str(), FALSE);
    }
}

// A source larger than what a member keeps in memory goes through the spill file and comes
// out whole; the spill file is gone with the archive.
TEST(MemberData, LargeMemberSpillsAndComesOutWhole)
{
    TempDir dir;
    const std::string data = Random(CompressedData::kMemoryPart * 3 + 12345, 7);
    ASSERT_TRUE(WriteBytes(dir / L"gross.bin", data));
    ASSERT_TRUE(CreateDirectoryW((dir / L"out").c_str(), nullptr));
    const std::wstring zipPath = dir / L"out\\DATA.ZIP";
    void* zip = OpenArchive(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(AddFileToZip(zip, (dir / L"gross.bin").c_str(), dir.path().c_str(), L"$PROJECT", 1), 0);
    ASSERT_EQ(CloseArchive(zip), 0);
    ZipContents z = ReadZip(zipPath);
    ASSERT_EQ(z.members.size(), 1u);
    EXPECT_TRUE(z.members[0].crcOk);
    EXPECT_EQ(z.members[0].data, data);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir / L"out\\*.tmp").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

// ---------------------------------------------------------------- byte identity

// The archive writer as it was before members were deflated apart: minizip deflates each
// member itself, fed with the file's 16,000-byte blocks. Kept here as the reference.
int AddFileTheOldWay(zipFile zip, const std::wstring& path, const char* name, int level)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    info.dosDate = ((uLong)(local.wYear - 1980) << 25) | ((uLong)local.wMonth << 21) | ((uLong)local.wDay << 16) |
                   ((uLong)local.wHour << 11) | ((uLong)local.wMinute << 5) | ((uLong)local.wSecond / 2);
    info.external_fa = data.dwFileAttributes & 0x27u;
    FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
    if (!file) return -1;
    int result = zipOpenNewFileInZip4(zip, name, &info, nullptr, 0, nullptr, 0, "$PROJECT", Z_DEFLATED, level, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0x800);
    if (result == ZIP_OK) {
        char buffer[16000];
        size_t n;
        while (result == ZIP_OK && (n = fread(buffer, 1, sizeof buffer, file)) > 0)
            result = zipWriteInFileInZip(zip, buffer, (unsigned)n);
    }
    int closed = zipCloseFileInZip(zip);
    fclose(file);
    return result != ZIP_OK ? result : closed;
}

TEST(MemberData, ArchiveBytesAreThoseOfMinizipsOwnDeflate)
{
    g_instance = GetModuleHandleW(nullptr);
    TempDir dir;
    const std::wstring project = dir / L"Anlage1";
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
    std::string smallText;
    for (int i = 0; smallText.size() < 15000; ++i) smallText += "Wert" + std::to_string(i % 97) + "=" + std::to_string(i * 31 % 1000) + "\r\n";
    // Text of digits that still compresses to well over 64 KiB at level 9.
    std::string bigText;
    unsigned seed = 99;
    while (bigText.size() < 600000) {
        seed = seed * 1103515245u + 12345u;
        bigText += std::to_string(seed >> 8) + ";" + ((seed & 7) == 0 ? "\r\n" : " ");
    }
    struct File {
        const wchar_t* name;
        std::string data;
    };
    const File files[] = {
        {L"leer.txt", ""},
        {L"eins.bin", "x"},
        {L"klein.ini", smallText},
        {L"gross.csv", bigText},
        // Random bytes beyond the memory part: the spill file's path is compared too.
        {L"zufall.bin", Random(CompressedData::kMemoryPart + 300000, 5)},
    };
    for (const File& f : files) ASSERT_TRUE(WriteBytes(project + L"\\" + f.name, f.data));

    for (int level : {0, 1, 2, 9}) {
        SCOPED_TRACE(level);
        const std::wstring mine = dir / (L"neu" + std::to_wstring(level) + L".zip");
        const std::wstring old = dir / (L"alt" + std::to_wstring(level) + L".zip");
        void* zip = OpenArchive(mine.c_str());
        ASSERT_NE(zip, nullptr);
        ArchiveFileState state;
        zlib_filefunc64_def functions;
        FillArchiveFileFunctions(&functions, &state);
        zipFile reference = zipOpen2_64(ToUtf8(old).c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
        ASSERT_NE(reference, nullptr);
        for (const File& f : files) {
            std::wstring path = project + L"\\" + f.name;
            EXPECT_EQ(AddFileToZip(zip, path.c_str(), dir.path().c_str(), L"$PROJECT", level), 0);
            EXPECT_EQ(AddFileTheOldWay(reference, path, ToUtf8(std::wstring(L"Anlage1\\") + f.name).c_str(), level), 0);
        }
        ASSERT_EQ(CloseArchive(zip), 0);
        ASSERT_EQ(zipClose(reference, nullptr), 0);

        // Member bytes, local headers and central records: the whole file.
        std::string a = ReadBytes(mine), b = ReadBytes(old);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
        ZipContents z = ReadZip(mine), r = ReadZip(old);
        ASSERT_EQ(z.members.size(), 5u);
        ASSERT_EQ(r.members.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(z.members[i].internalAttributes, r.members[i].internalAttributes);
            EXPECT_EQ(z.members[i].compressedSize, r.members[i].compressedSize);
            EXPECT_EQ(z.members[i].crc, r.members[i].crc);
            EXPECT_EQ(z.members[i].data, files[i].data);
        }
        // The deflater classed the text as text (minizip stores 1) wherever it looked.
        if (level > 0) {
            EXPECT_EQ(z.members[2].internalAttributes, 1u);
            EXPECT_EQ(z.members[3].internalAttributes, 1u);
        }
        EXPECT_GT(z.members[3].compressedSize, 65536u);
    }
}

} // namespace
