// Members deflated apart from the archive: a file that fails costs only itself, and the
// archive's bytes are the same as when minizip deflated every member itself.
#include "packager/archive.h"
#include "packager/collect.h"
#include "packager/member_deflate.h"
#include "packager/member_pipeline.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "base/raii.h"
#include "shared/zip_file_io.h"
#include "supportlibs/strutil.h"
#include "tests/archive/zip_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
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

// A backup job of the project directory alone, with that many workers (-1: none).
void UseProjectJob(PackageJob& job, const std::wstring& project, int threads)
{
    memset(&job, 0, sizeof job);
    job.type = kTypeBackup;
    job.dirs = fProject;
    job.prepareThreads = threads;
    EXPECT_TRUE(StrCopy(job.projectDir, project.c_str()));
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

// The Ok-marked "Paketiert Datei" lines, by file name, in the order of the list.
std::vector<std::string> StoredInLineOrder(const std::vector<std::wstring>& lines)
{
    const std::wstring head = L"    Paketiert Datei \"", tail = L"\"...\tOk";
    std::vector<std::string> out;
    for (const std::wstring& l : lines)
        if (l.compare(0, head.size(), head) == 0 && l.size() > head.size() + tail.size() &&
            l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            out.push_back(ToUtf8(l.substr(head.size(), l.size() - head.size() - tail.size())));
    return out;
}

// The member names without their folders.
std::vector<std::string> LastElements(const ZipContents& z)
{
    std::vector<std::string> out;
    for (const ZipMember& m : z.members) out.push_back(m.name.substr(m.name.rfind('\\') + 1));
    return out;
}

// Run on the run's thread alone and with workers preparing members ahead: the same one line,
// at the bad file's turn, and every other file in the package, also those after it.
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
    // Files of a subfolder come after every file of the folder itself, so after the bad one;
    // one of them goes through the spill file.
    std::vector<std::pair<std::wstring, std::string>> later;
    for (int i = 0; i < 6; ++i)
        later.emplace_back(L"d" + std::to_wstring(i) + L".csv",
                           i == 3 ? Random(CompressedData::kMemoryPart + 5000, 40) : Random(300 * i + 1, 40 + i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring project = dir / L"Anlage1";
        ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((project + L"\\Daten").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(project + L"\\a.txt", before));
        ASSERT_TRUE(WriteBytes(project + L"\\z.ini", after));
        for (const auto& f : later) ASSERT_TRUE(WriteBytes(project + L"\\Daten\\" + f.first, f.second));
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

        std::vector<std::wstring> linesAlone;
        for (int threads : {-1, 2}) {
            SCOPED_TRACE(threads);
            PackageJob job;
            UseProjectJob(job, project, threads);
            ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
            const std::wstring zipPath = dir / L"DATA.ZIP";
            void* zip = OpenArchive(zipPath.c_str());
            ASSERT_NE(zip, nullptr);
            int files = 0, errors = 0, warnings = 0;
            EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
            EXPECT_EQ(files, 8);
            EXPECT_EQ(errors, 1);
            PipelineStats stats = LastPipelineStats();
            if (threads > 0) {
                // The files of a read block or more, the bad one too, came through the
                // pipeline; the small ones were prepared at their turn; none was dropped.
                EXPECT_EQ(stats.workers, 2);
                EXPECT_EQ(stats.taken, 3);
                EXPECT_EQ(stats.inPlace, 6);
                EXPECT_EQ(stats.dropped, 0);
            }
            std::vector<std::wstring> lines = Lines(job);
            job.CloseProgressWindow();
            std::wstring marked = std::wstring(L"    Paketiert Datei \"") + c.badName + L"\"...\tFehler";
            auto it = std::find(lines.begin(), lines.end(), marked);
            ASSERT_NE(it, lines.end());
            ASSERT_NE(it + 1, lines.end());
            EXPECT_EQ(*(it + 1), c.errorLine);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::wstring& l) { return l.find(L"***") != std::wstring::npos; }),
                      1);
            // Workers change nothing of what the list shows, nor its order.
            if (threads < 0) linesAlone = lines;
            else EXPECT_EQ(lines, linesAlone);

            // The archive is whole, with every other file, in the order of the lines.
            ASSERT_EQ(CloseArchive(zip), 0);
            ZipContents z = ReadZip(zipPath);
            ASSERT_TRUE(z.opened);
            ASSERT_EQ(z.members.size(), 8u);
            EXPECT_EQ(LastElements(z), StoredInLineOrder(lines));
            std::vector<std::string> names;
            for (const ZipMember& m : z.members) {
                SCOPED_TRACE(m.name);
                names.push_back(m.name);
                EXPECT_TRUE(m.crcOk);
                std::string expected = m.name == "Anlage1\\a.txt" ? before : m.name == "Anlage1\\z.ini" ? after : "";
                for (const auto& f : later)
                    if (m.name == "Anlage1\\Daten\\" + ToUtf8(f.first)) expected = f.second;
                EXPECT_EQ(m.data, expected);
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"Anlage1\\Daten\\d0.csv", "Anlage1\\Daten\\d1.csv",
                                                       "Anlage1\\Daten\\d2.csv", "Anlage1\\Daten\\d3.csv",
                                                       "Anlage1\\Daten\\d4.csv", "Anlage1\\Daten\\d5.csv",
                                                       "Anlage1\\a.txt", "Anlage1\\z.ini"}));
            // The pipeline's archive is left for the host-side check with unzip -t and Python's zipfile.
            std::wstring keep = EnvVar(L"KV_ARCHIVE_KEEP_DIR");
            if (!keep.empty() && threads > 0)
                CopyFileW(zipPath.c_str(), (keep + L"\\one-bad-file-" + FromUtf8(c.what) + L".zip").c_str(), FALSE);
            DeleteFileW(zipPath.c_str());
        }
        SetSourceReadFunction(nullptr);
        holder.reset();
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
    for (int i = 0; smallText.size() < 15000; ++i)
        smallText += "Wert" + std::to_string(i % 97) + "=" + std::to_string(i * 31 % 1000) + "\r\n";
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
        // Exactly one read block: the read after it finds the end.
        {L"block.dat", bigText.substr(0, kSourceBlockSize)},
        {L"gross.csv", bigText},
        // Random bytes beyond the memory part: the spill file's path is compared too.
        {L"zufall.bin", Random(CompressedData::kMemoryPart + 300000, 5)},
    };
    for (const File& f : files) ASSERT_TRUE(WriteBytes(project + L"\\" + f.name, f.data));

    // The archive on the run's thread, and with workers deflating ahead of the walk.
    auto pack = [&](const std::wstring& zipPath, int level, int threads) {
        PackageJob job;
        UseProjectJob(job, project, threads);
        g_compressionLevel = level;
        void* zip = OpenArchive(zipPath.c_str());
        if (!zip) return false;
        int count = 0, errors = 0, warnings = 0;
        int result = job.PackCategories(zip, &count, &errors, &warnings);
        g_compressionLevel = 2;
        return CloseArchive(zip) == 0 && result == 0 && count == 6 && errors == 0;
    };

    for (int level : {0, 1, 2, 9}) {
        SCOPED_TRACE(level);
        const std::wstring alone = dir / (L"allein" + std::to_wstring(level) + L".zip");
        const std::wstring ahead = dir / (L"parallel" + std::to_wstring(level) + L".zip");
        const std::wstring old = dir / (L"alt" + std::to_wstring(level) + L".zip");
        ASSERT_TRUE(pack(alone, level, -1));
        ASSERT_TRUE(pack(ahead, level, 2));
        // The three files of a read block or more came from the workers, the three small ones
        // were made in place.
        EXPECT_EQ(LastPipelineStats().workers, 2);
        EXPECT_EQ(LastPipelineStats().taken, 3);
        EXPECT_EQ(LastPipelineStats().inPlace, 3);

        // The reference, minizip deflating each member itself, in the walk's order.
        ZipContents z = ReadZip(alone);
        ASSERT_EQ(z.members.size(), 6u);
        ArchiveFileState state;
        zlib_filefunc64_def functions;
        FillArchiveFileFunctions(&functions, &state);
        zipFile reference = zipOpen2_64(ToUtf8(old).c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
        ASSERT_NE(reference, nullptr);
        for (const ZipMember& m : z.members)
            EXPECT_EQ(AddFileTheOldWay(reference, dir / FromUtf8(m.name), m.name.c_str(), level), 0);
        ASSERT_EQ(zipClose(reference, nullptr), 0);

        // Member bytes, local headers and central records: the whole file.
        const std::string a = ReadBytes(alone), p = ReadBytes(ahead), b = ReadBytes(old);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(p == b);
        ZipContents r = ReadZip(old);
        ASSERT_EQ(r.members.size(), 6u);
        for (size_t i = 0; i < r.members.size(); ++i) {
            SCOPED_TRACE(z.members[i].name);
            EXPECT_EQ(z.members[i].internalAttributes, r.members[i].internalAttributes);
            EXPECT_EQ(z.members[i].compressedSize, r.members[i].compressedSize);
            EXPECT_EQ(z.members[i].crc, r.members[i].crc);
            bool known = false;
            for (const File& f : files)
                if (z.members[i].name == "Anlage1\\" + ToUtf8(f.name)) {
                    known = true;
                    EXPECT_EQ(z.members[i].data, f.data);
                    // The deflater classed the text as text (minizip stores 1) wherever it looked.
                    if (level > 0 && (StrEqual(f.name, L"klein.ini") || StrEqual(f.name, L"gross.csv"))) {
                        EXPECT_EQ(z.members[i].internalAttributes, 1u);
                    }
                    if (StrEqual(f.name, L"gross.csv")) {
                        EXPECT_GT(z.members[i].compressedSize, 65536u);
                    }
                }
            EXPECT_TRUE(known);
        }
    }
}

// ---------------------------------------------------------------- walk and plan apart

// Files removed or added between the counting pass and the walk: the walk still gets each
// file's own member (matched by path), a removed file's result is dropped, an added one is
// prepared in place, also when the walk jumps further ahead than the workers' window.
TEST(Pipeline, TheWalkGetsEachFilesOwnMemberWhenFilesCameOrWent)
{
    TempDir dir;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back(dir / (L"f" + std::to_wstring(i) + L".dat"));
        ASSERT_TRUE(WriteBytes(paths.back(), Random(100 + i, i)));
    }
    const std::wstring added = dir / L"neu.dat";
    ASSERT_TRUE(WriteBytes(added, "neu"));
    MemberPipeline pipeline(dir.path().c_str(), 2, 2);
    for (const std::wstring& p : paths) pipeline.Plan(p.c_str());

    // The walk's order: f0, f1, (f2 gone), f3, the new file, f4, then a jump past the window
    // to f90 (f5..f89 gone), f91, and f3 again, which it has passed.
    struct Step {
        std::wstring path;
        int taken;
        uint64_t size;
    };
    const Step steps[] = {
        {paths[0], MemberPipeline::kTaken, 100},  {paths[1], MemberPipeline::kTaken, 101},
        {paths[3], MemberPipeline::kTaken, 103},  {added, MemberPipeline::kNotPlanned, 0},
        {paths[4], MemberPipeline::kTaken, 104},  {paths[90], MemberPipeline::kTaken, 190},
        {paths[91], MemberPipeline::kTaken, 191}, {paths[3], MemberPipeline::kNotPlanned, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ToUtf8(step.path));
        PreparedMember* member = nullptr;
        ASSERT_EQ(pipeline.Take(step.path.c_str(), 2, &member, nullptr, nullptr), step.taken);
        if (step.taken != MemberPipeline::kTaken) {
            EXPECT_EQ(member, nullptr);
            continue;
        }
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->deflated, kDeflateOk);
        EXPECT_EQ(member->member.size, step.size);
        EXPECT_EQ(member->member.crc, crc32(0, (const Bytef*)ReadBytes(step.path).data(), (uInt)step.size));
        pipeline.Release();
    }
    // Another level than the pipeline's is never taken from it.
    PreparedMember* member = nullptr;
    EXPECT_EQ(pipeline.Take(paths[92].c_str(), 9, &member, nullptr, nullptr), MemberPipeline::kNotPlanned);
    PipelineStats stats = pipeline.Stats();
    EXPECT_EQ(stats.taken, 6);
    EXPECT_EQ(stats.dropped, 1 + 85);
}

// ---------------------------------------------------------------- cancel in the pipeline

constexpr LONGLONG kCancelPointSize = 3 * 1024 * 1024 + 7;
PackageJob* g_cancelJob = nullptr;
std::atomic<bool> g_cancelPosted{false};

// A worker reaching the cancel point's file clicks "Abbrechen" and holds the file back until
// the walk saw the click, so the Cancel falls while workers are busy ahead of the walk.
BOOL WINAPI CancellingRead(HANDLE file, void* buffer, DWORD size, DWORD* got)
{
    LARGE_INTEGER length;
    if (GetFileSizeEx(file, &length) && length.QuadPart == kCancelPointSize && !g_cancelPosted.exchange(true)) {
        HWND button = GetDlgItem(g_cancelJob->progressWindow, kProgressButton);
        PostMessageW(g_cancelJob->progressWindow, WM_COMMAND, MAKEWPARAM(kProgressButton, BN_CLICKED), (LPARAM)button);
        for (int i = 0; i < 2000 && !*(volatile unsigned*)&g_cancelJob->cancelRequested; ++i) Sleep(5);
    }
    return ReadFile(file, buffer, size, got, nullptr);
}

int ThreadsOfThisProcess()
{
    UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snap.valid()) return -1;
    THREADENTRY32 t;
    t.dwSize = sizeof t;
    int n = 0;
    for (BOOL more = Thread32First(snap.get(), &t); more; more = Thread32Next(snap.get(), &t))
        if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    return n;
}

TEST(Pipeline, CancelStopsTheWalkDropsWhatWasAheadAndJoinsTheWorkers)
{
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    TempDir dir;
    const std::wstring project = dir / L"Anlage1";
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((project + L"\\Daten").c_str(), nullptr));
    // Large enough to go to the workers, so that they reach the cancel point's file only when
    // the walk has stored some files.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteBytes(project + L"\\f" + std::to_wstring(i) + L".ini", Random(kSourceBlockSize + 97 * i, i)));
    ASSERT_TRUE(WriteBytes(project + L"\\mitte.bin", Random((size_t)kCancelPointSize, 77)));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(WriteBytes(project + L"\\Daten\\d" + std::to_wstring(i) + L".csv", Random(5000, i)));

    PackageJob job;
    UseProjectJob(job, project, 2);
    ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
    EnableWindow(GetDlgItem(job.progressWindow, kProgressButton), TRUE);
    g_cancelJob = &job;
    g_cancelPosted = false;
    SetSourceReadFunction(CancellingRead);
    const std::wstring zipPath = dir / L"DATA.ZIP";
    void* zip = OpenArchive(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    const int threadsBefore = ThreadsOfThisProcess();
    int files = 0, errors = 0, warnings = 0;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), kRunCancelled);
    // The workers are gone when the collection returns, before the archive is closed.
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
    SetSourceReadFunction(nullptr);
    EXPECT_TRUE(g_cancelPosted);
    EXPECT_EQ(job.cancelRequested, 1u);
    EXPECT_EQ(LastPipelineStats().workers, 2);
    EXPECT_EQ(errors, 0);
    std::vector<std::wstring> lines = Lines(job);
    job.CloseProgressWindow();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& l) { return l.find(L"***") != std::wstring::npos; }),
              0);

    // What the list shows as stored is the archive, in order; nothing from the cancel point on.
    ASSERT_EQ(CloseArchive(zip), 0);
    ZipContents z = ReadZip(zipPath);
    ASSERT_TRUE(z.opened);
    EXPECT_EQ((int)z.members.size(), files);
    EXPECT_LT(files, 51);
    EXPECT_EQ(LastElements(z), StoredInLineOrder(lines));
    for (const ZipMember& m : z.members) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(m.crcOk);
        EXPECT_EQ(m.name.find("mitte.bin"), std::string::npos);
        EXPECT_EQ(m.name.find("Daten"), std::string::npos);
    }
    std::wstring keep = EnvVar(L"KV_ARCHIVE_KEEP_DIR");
    if (!keep.empty()) CopyFileW(zipPath.c_str(), (keep + L"\\pipeline-cancel.zip").c_str(), FALSE);
}

}   // namespace
