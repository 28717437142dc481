// The archive container and the file collection, in process: members read back through
// minizip's unzip side, the walk over fixture trees, the package file in both forms.
#include "packager/archive.h"
#include "packager/collect.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "tests/archive/zip_reader.h"
#include "supportlibs/strutil.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <share.h>

namespace {

void Use(PackageJob& job)
{
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    memset(&job, 0, sizeof job);
    job.type = kTypeBackup;
    EXPECT_TRUE(StrCopy(job.extMask1, L"*.*"));
}

// Sets the last write time from a UTC calendar time.
bool SetWriteTimeUtc(const std::wstring& path, int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)mo;
    st.wDay = (WORD)d;
    st.wHour = (WORD)h;
    st.wMinute = (WORD)mi;
    st.wSecond = (WORD)s;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(f, nullptr, nullptr, &ft);
    CloseHandle(f);
    return ok != FALSE;
}

bool MakeFile(const std::wstring& path, const std::string& content = "x")
{
    size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) {
        // Create the parent folders as needed.
        std::wstring dir = path.substr(0, slash);
        for (size_t i = 3; i <= dir.size(); ++i)
            if (i == dir.size() || dir[i] == L'\\') CreateDirectoryW(dir.substr(0, i).c_str(), nullptr);
    }
    return WriteBytes(path, content);
}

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

std::map<std::string, std::string> NamesToComments(const ZipContents& z)
{
    std::map<std::string, std::string> m;
    for (const ZipMember& member : z.members) m[member.name] = member.comment;
    return m;
}

// ---------------------------------------------------------------- container fields

TEST(ArchiveMember, HeaderFieldsNamesCommentsTimesAndData)
{
    g_instance = GetModuleHandleW(nullptr);
    TempDir dir;
    const std::wstring project = dir / L"Anlage1";
    // "Ł" and "Ω" are outside the ANSI code page: only a UTF-8 name keeps them.
    const std::wstring umlaut = project + L"\\Zählerstand_Łódź_Ω.txt";
    const std::wstring nested = project + L"\\Meßdaten\\kanal 1.bin";
    const std::wstring protectedFile = project + L"\\geschützt.cfg";
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Messwert " + std::to_string(i * 7 % 1000) + ";\r\n";
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary += (char)((i * 2654435761u) >> 13);
    ASSERT_TRUE(MakeFile(umlaut, text));
    ASSERT_TRUE(MakeFile(nested, binary));
    ASSERT_TRUE(MakeFile(protectedFile, "[Anzeige]\r\n"));
    // Winter and summer: local time is taken with the daylight rule of the file's own date.
    ASSERT_TRUE(SetWriteTimeUtc(umlaut, 2021, 1, 15, 10, 20, 30));
    ASSERT_TRUE(SetWriteTimeUtc(nested, 2021, 7, 15, 10, 20, 31));
    ASSERT_TRUE(SetWriteTimeUtc(protectedFile, 2019, 3, 31, 0, 59, 58));
    ASSERT_TRUE(SetFileAttributesW(protectedFile.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    DWORD protectedAttributes = GetFileAttributesW(protectedFile.c_str());

    const std::wstring zipPath = dir / L"DATA.ZIP";
    void* zip = OpenArchive(zipPath.c_str());
    ASSERT_NE(zip, nullptr);
    // The base is matched without regard to case.
    std::wstring upperBase = dir.path();
    CharUpperW(&upperBase[0]);
    EXPECT_EQ(AddFileToZip(zip, umlaut.c_str(), dir.path().c_str(), L"$PROJECT", 0), 0);
    EXPECT_EQ(AddFileToZip(zip, nested.c_str(), upperBase.c_str(), L"$PROJECT", 1), 0);
    EXPECT_EQ(AddFileToZip(zip, protectedFile.c_str(), dir.path().c_str(), L"$PROJECT", 2), 0);
    EXPECT_EQ(AddFileToZip(zip, umlaut.c_str(), nullptr, L"$ROOT", 6), 0);
    EXPECT_EQ(AddFileToZip(zip, nested.c_str(), project.c_str(), L"$EXDIR1", 9), 0);
    EXPECT_EQ(CloseArchive(zip), 0);

    ZipContents z = ReadZip(zipPath);
    ASSERT_TRUE(z.opened);
    EXPECT_EQ(z.entries, 5u);
    EXPECT_EQ(z.globalCommentSize, 0u);
    ASSERT_EQ(z.members.size(), 5u);

    const char* names[] = {"Anlage1\\Z\xC3\xA4hlerstand_\xC5\x81\xC3\xB3\x64\xC5\xBA_\xCE\xA9.txt",
                           "Anlage1\\Me\xC3\x9F\x64\x61ten\\kanal 1.bin", "Anlage1\\gesch\xC3\xBCtzt.cfg",
                           "Z\xC3\xA4hlerstand_\xC5\x81\xC3\xB3\x64\xC5\xBA_\xCE\xA9.txt",
                           "Me\xC3\x9F\x64\x61ten\\kanal 1.bin"};
    const char* comments[] = {"$PROJECT", "$PROJECT", "$PROJECT", "$ROOT", "$EXDIR1"};
    // Bit 11 always; bits 1 and 2 by level as minizip sets them (0, 1, 2, 6, 9).
    const uint32_t flags[] = {0x800, 0x806, 0x804, 0x800, 0x802};
    const std::string* data[] = {&text, &binary, nullptr, &text, &binary};
    for (size_t i = 0; i < 5; ++i) {
        const ZipMember& m = z.members[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.name, names[i]);
        EXPECT_EQ(m.comment, comments[i]);
        EXPECT_EQ(m.flag, flags[i]);
        EXPECT_EQ(m.method, 8u);   // deflate also at level 0
        EXPECT_EQ(m.versionMadeBy, 0u);
        EXPECT_EQ(m.versionNeeded, 20u);
        EXPECT_EQ(m.centralExtra, 0u);
        EXPECT_EQ(m.localExtra, 0);
        EXPECT_TRUE(m.crcOk);
        if (data[i]) {
            EXPECT_EQ(m.data, *data[i]);
        }
    }
    // Berlin: CET in January, CEST in July, and 2019-03-31 00:59:58 UTC is the last
    // second before the change (01:59:58 CET).
    EXPECT_EQ(z.members[0].dosDate, DosTime(2021, 1, 15, 11, 20, 30));
    EXPECT_EQ(z.members[1].dosDate, DosTime(2021, 7, 15, 12, 20, 30));
    EXPECT_EQ(z.members[2].dosDate, DosTime(2019, 3, 31, 1, 59, 58));
    // Only read-only, hidden, system and archive are kept.
    EXPECT_EQ(z.members[2].externalAttributes, protectedAttributes & 0x27u);
    EXPECT_EQ(z.members[2].externalAttributes & 0x03u, 0x03u);
    EXPECT_EQ(z.members[0].externalAttributes, GetFileAttributesW(umlaut.c_str()) & 0x27u);
    EXPECT_EQ(z.members[2].data, "[Anzeige]\r\n");
    SetFileAttributesW(protectedFile.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ArchiveMember, RefusedFilesLeaveNoMemberAndTheArchiveWhole)
{
    g_instance = GetModuleHandleW(nullptr);
    TempDir dir;
    const std::wstring good = dir / L"gut.txt", old = dir / L"alt1979.txt", late = dir / L"spaet.txt",
                       locked = dir / L"gesperrt.txt";
    ASSERT_TRUE(MakeFile(good, "gut"));
    ASSERT_TRUE(MakeFile(old, "alt"));
    ASSERT_TRUE(MakeFile(late, "spät"));
    ASSERT_TRUE(MakeFile(locked, "zu"));
    // 1979-12-31 23:30 UTC is still 1979 in UTC but already 1980 in Berlin: stored.
    // 1979-12-31 22:30 UTC is 23:30 local, 1979: refused.
    ASSERT_TRUE(SetWriteTimeUtc(good, 1979, 12, 31, 23, 30, 0));
    ASSERT_TRUE(SetWriteTimeUtc(old, 1979, 12, 31, 22, 30, 0));
    ASSERT_TRUE(SetWriteTimeUtc(late, 2100, 1, 1, 12, 0, 0));
    // Umlauts take two bytes in UTF-8: relative to an unrelated base the name passes
    // 260 bytes, its last element alone does not.
    std::wstring longDir = dir.path() + L"\\" + std::wstring(60, L'ö');
    std::wstring tooLong = longDir + L"\\" + std::wstring(61, L'ü') + L".txt";
    ASSERT_TRUE(MakeFile(tooLong, "lang"));

    void* zip = OpenArchive((dir / L"DATA.ZIP").c_str());
    ASSERT_NE(zip, nullptr);
    errno = 0;
    EXPECT_EQ(AddFileToZip(zip, (dir / L"fehlt.txt").c_str(), dir.path().c_str(), L"$PROJECT", 6), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(FailureLine(-1, ENOENT), -108);
    EXPECT_EQ(AddFileToZip(zip, old.c_str(), dir.path().c_str(), L"$PROJECT", 6), -1);
    EXPECT_EQ(AddFileToZip(zip, late.c_str(), dir.path().c_str(), L"$PROJECT", 6), -1);
    {
        FILE* hold = _wfsopen(locked.c_str(), L"rb", _SH_DENYRW);
        ASSERT_NE(hold, nullptr);
        errno = 0;
        EXPECT_EQ(AddFileToZip(zip, locked.c_str(), dir.path().c_str(), L"$PROJECT", 6), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(FailureLine(-1, errno), -106);
        fclose(hold);
    }
    EXPECT_EQ(AddFileToZip(zip, tooLong.c_str(), L"C:\\nirgends", L"$PROJECT", 6), kZipBadName);
    EXPECT_EQ(AddFileToZip(zip, tooLong.c_str(), nullptr, L"$ROOT", 6), 0);
    EXPECT_EQ(AddFileToZip(zip, good.c_str(), dir.path().c_str(), L"$PROJECT", 6), 0);
    EXPECT_EQ(CloseArchive(zip), 0);

    ZipContents z = ReadZip(dir / L"DATA.ZIP");
    ASSERT_EQ(z.members.size(), 2u);
    EXPECT_EQ(z.members[0].name, ToUtf8(std::wstring(61, L'ü') + L".txt"));
    EXPECT_EQ(z.members[1].name, "gut.txt");
    EXPECT_EQ(z.members[1].dosDate, DosTime(1980, 1, 1, 0, 30, 0));
    EXPECT_TRUE(z.members[1].crcOk);
}

// ---------------------------------------------------------------- exclusion rules

struct ExclusionCase {
    int dirClass;
    const wchar_t* name;
    bool directory;
    unsigned exclude;
    int type;
    bool excluded;
};

TEST(Collection, ExclusionRules)
{
    PackageJob job;
    Use(job);
    EXPECT_TRUE(StrCopy(job.fileTypes, L"gid|fts||pdf|"));
    EXPECT_TRUE(StrCopy(job.sysDir, L"C:\\QDX\\Anlage1.qdx"));
    EXPECT_TRUE(StrCopy(job.projectDir, L"D:\\Projekte\\Anlage1\\"));
    EXPECT_TRUE(StrCopy(job.extDir1, L"E:\\Rezepte"));
    EXPECT_TRUE(StrCopy(g_options.iniFileName, L"Paket.ini"));
    const unsigned all = 0x3FF;
    const ExclusionCase cases[] = {
        // measurements: "ltms" and one to four characters
        {2, L"ltms1", false, fMs, 0, true},
        {2, L"ltms12", true, fMs, 0, true},
        {2, L"LTMS1234", false, fMs, 0, true},
        {2, L"ltms12345", false, fMs, 0, false},
        {2, L"ltms", false, fMs, 0, false},
        {2, L"ltms1", false, 0, 0, false},
        {3, L"ltms123", false, fMs, 0, true},
        {3, L"ms_0815.qdx", false, fMs, 0, true},
        {2, L"ms_0815.qdx", false, fMs, 0, false},
        // log books
        {2, L"logdata", true, fLog, 0, true},
        {2, L"alt.log", true, fLog, 0, true},
        {4, L"alt.log", true, fLog, 0, false},
        {4, L"alt.log", false, fLog, 0, true},
        {4, L"alt.log", false, 0, 0, false},
        // alarm, charge, workstation lists
        {2, L"alarmlst", false, fAlarm, 0, true},
        {3, L"qdxalist.bin", false, fAlarm, 0, true},
        {2, L"charglst", true, fCharge, 0, true},
        {3, L"qdxcharg.bin", false, fCharge, 0, true},
        {3, L"qdxclist.bin", false, fCharge, 0, true},
        {3, L"qdxstat.bin", false, fStat, 0, true},
        {2, L"qdxstat.bin", false, fStat, 0, false},
        {2, L"wksdef", false, fWorkstat, 0, true},
        // protocols: only the folder
        {2, L"protocol", true, fProt, 0, true},
        {2, L"protocol", false, fProt, 0, false},
        {3, L"protocol", true, fProt, 0, true},
        // container statistics and restore points
        {2, L"cntlist_user7.sts", false, fContainerStat, 0, true},
        {2, L"cntlist_user7.sts", false, all & ~fContainerStat, 0, false},
        {2, L"Respo0001.bin", false, fRestorePoints, 0, true},
        {2, L"Respo_pv.trs", false, fRestorePoints, 0, true},
        {2, L"Respo_pv.xyz", false, fRestorePoints, 0, false},
        // package files of the project
        {2, L"Pack.log", false, 0, 0, true},
        {2, L"Pack.ini", false, 0, kTypeBackup, false},
        {2, L"Pack.ini", false, 0, kTypeInstallation, true},
        {2, L"Paket.ini", false, 0, kTypeTransfer, true},
        {4, L"Pack.ini", false, 0, kTypeInstallation, false},
        {4, L"Unpack.ini", false, 0, 0, true},
        {1, L"Unpack.log", false, 0, 0, true},
        // machine-dependent files
        {2, L"pump@PC7.ini", false, fMachine, 0, true},
        {5, L"a@b@PC7", false, fMachine, 0, true},
        {2, L"pump@.ini", false, fMachine, 0, false},
        {2, L"pump@", false, fMachine, 0, false},
        {2, L"pump.ini", false, fMachine, 0, false},
        {2, L"pump@PC7.ini", false, 0, 0, false},
        // excluded file types, empty pieces skipped
        {4, L"plan.PDF", false, 0, 0, true},
        {4, L"plan.gid", false, 0, 0, true},
        {4, L"plan.pdfx", false, 0, 0, false},
        {4, L"pdf", false, 0, 0, false},
        {4, L"plan.pdf", true, 0, 0, false},
        // "Backup_" folders in every class
        {2, L"Backup_2023", true, 0, 0, true},
        {12, L"backup_alt", true, 0, 0, true},
        {4, L"Backup_2023", false, 0, 0, false},
        {4, L"Backups", true, 0, 0, false},
        // where a restore moved stale files aside, in every class; a file of that name is no folder
        {2, L"Moved_.upk", true, 0, 0, true},
        {4, L"moved_.UPK", true, 0, 0, true},
        {12, L"Moved_.upk", true, 0, 0, true},
        {2, L"Moved_.upk", false, 0, 0, false},
        {2, L"Moved_.upk2", true, 0, 0, false},
        // what a killed restore left beside its files, in every class
        {2, L"kvu3F2A.tmp", false, 0, 0, true},
        {1, L"KVK12.TMP", false, 0, 0, true},
        {4, L"kvu.txt", false, 0, 0, false},
        {4, L"kvx12.tmp", false, 0, 0, false},
        // folders of the installation that other categories pack
        {1, L"Dll", true, 0, 0, true},
        {1, L"webfiles", true, 0, 0, true},
        {1, L"Anlage1.qdx", true, 0, 0, true},
        {1, L"Anlage1", true, 0, 0, true},
        {1, L"Rezepte", true, 0, 0, true},
        {1, L"Dll", false, 0, 0, false},
        {1, L"Help", true, 0, 0, false},
        {6, L"Dll", true, 0, 0, false},
    };
    for (const ExclusionCase& c : cases) {
        job.exclude = c.exclude;
        job.type = c.type;
        EXPECT_EQ(IsExcluded(job, c.name, c.dirClass, c.directory), c.excluded)
            << "class " << c.dirClass << " " << ToUtf8(c.name) << (c.directory ? " (folder)" : "");
    }
    // The server's "Webfiles" folder goes in only with the Webfiles category.
    job.exclude = 0;
    job.dirs = 0;
    EXPECT_TRUE(IsExcluded(job, L"Webfiles", 3, true));
    job.dirs = fWebfiles;
    EXPECT_FALSE(IsExcluded(job, L"Webfiles", 3, true));
    EXPECT_FALSE(IsExcluded(job, L"Webfiles", 3, false));
    g_options.Reset();
}

TEST(Collection, ParentDir)
{
    wchar_t parent[kPathCapacity];
    EXPECT_TRUE(ParentDir(L"D:\\Projekte\\Anlage1", parent, kPathCapacity));
    EXPECT_STREQ(parent, L"D:\\Projekte");
    EXPECT_TRUE(ParentDir(L"D:\\Projekte\\Anlage1\\", parent, kPathCapacity));
    EXPECT_STREQ(parent, L"D:\\Projekte");
    EXPECT_TRUE(ParentDir(L"D:\\Anlage1", parent, kPathCapacity));
    EXPECT_STREQ(parent, L"D:");
    EXPECT_FALSE(ParentDir(L"D:\\", parent, kPathCapacity));
    EXPECT_FALSE(ParentDir(L"Anlage1", parent, kPathCapacity));
}

// ---------------------------------------------------------------- the walk

DWORD AttributesListed(const std::wstring& path);

// Runs a Unix program on a file tree of the test, for what Windows programs cannot make
// here (a directory link, a folder name that Windows paths cannot reach), and waits until
// the entry it makes is listed (Wine neither waits for nor reports on a Unix program).
// A path's last element is passed as it stands (path rules would drop a trailing dot).
bool RunUnix(const std::wstring& program, const std::vector<std::wstring>& windowsPaths, const std::wstring& made)
{
    typedef char*(CDECL * UnixName)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    std::wstring command = L"Z:\\bin\\" + program;
    for (const std::wstring& p : windowsPaths) {
        size_t slash = p.rfind(L'\\');
        char* u = unixName(p.substr(0, slash).c_str());
        if (!u) return false;
        command += L" \"" + FromUtf8(u) + L"/" + p.substr(slash + 1) + L"\"";
        HeapFree(GetProcessHeap(), 0, u);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    for (int i = 0; i < 500; ++i) {
        if (AttributesListed(made) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(20);
    }
    return false;
}

DWORD AttributesListed(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    FindClose(h);
    return fd.dwFileAttributes;
}

std::set<std::string> MemberNames(const ZipContents& z)
{
    std::set<std::string> names;
    for (const ZipMember& m : z.members) names.insert(m.name);
    return names;
}

class Walk : public ::testing::Test {
protected:
    void SetUp() override
    {
        Use(job);
        install = dir / L"Kalvor";
        project = dir / L"Projekte\\Anlage1";
        sys = dir / L"QDX\\Anlage1.qdx";
        ext1 = dir / L"Rezepte";
        EXPECT_TRUE(StrCopy(job.installDir, install.c_str()));
        EXPECT_TRUE(StrCopy(job.projectDir, project.c_str()));
        EXPECT_TRUE(StrCopy(job.sysDir, sys.c_str()));
        EXPECT_TRUE(StrCopy(job.extDir1, ext1.c_str()));
        EXPECT_TRUE(StrCopy(job.extMask1, L"*.txt; *.csv"));
        EXPECT_TRUE(StrCopy(job.fileTypes, L"gid|fts|bllst|pdlst|polst|pdf|pof"));
        ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
        zipPath = dir / L"DATA.ZIP";
        zip = OpenArchive(zipPath.c_str());
        ASSERT_NE(zip, nullptr);
    }
    void TearDown() override
    {
        if (zip) CloseArchive(zip);
        job.CloseProgressWindow();
    }
    ZipContents Finish()
    {
        EXPECT_EQ(CloseArchive(zip), 0);
        zip = nullptr;
        return ReadZip(zipPath, false);
    }

    TempDir dir;
    PackageJob job;
    std::wstring install, project, sys, ext1, zipPath;
    void* zip = nullptr;
    int files = 0, errors = 0, warnings = 0;
};

TEST_F(Walk, CategoriesRootsRecursionAndExclusions)
{
    for (const wchar_t* f :
         {L"Kalvor.exe", L"Help\\main.chm", L"Help\\de\\kapitel.htm", L"VBSample\\a.vbs", L"Other\\nicht.txt",
          L"Help\\Anlage1\\fremd.txt", L"Help\\Backup_1\\alt.txt", L"Dll\\kv.dll", L"Dll\\alt\\kv_alt.dll",
          L"Driver\\usb.sys", L"Driver\\x64\\usb.sys", L"Bitmap\\logo.bmp", L"Bitmap\\Symbole\\pumpe.bmp",
          L"Macro\\m.vbs", L"Template\\t.tpl", L"Plugin\\p.dll", L"Webfiles\\index.htm"})
        ASSERT_TRUE(MakeFile(install + L"\\" + f));
    for (const wchar_t* f :
         {L"Anlage.prj", L"Pack.ini", L"Pack.log", L"Unpack.ini", L"ltms1", L"ltms12345", L"pump@PC7.ini", L"pump@.ini",
          L"plan.pdf", L"Bilder\\foto.bmp", L"protocol\\p1.txt", L"Backup_2023\\alt.prj", L"Bilder\\Backup_x\\y.bmp",
          L"Moved_.upk\\alt.prj", L"Bilder\\Moved_.upk\\z.bmp"})
        ASSERT_TRUE(MakeFile(project + L"\\" + f));
    for (const wchar_t* f : {L"sys1.qdx", L"qdxalist.bin", L"Webfiles\\s.htm"}) ASSERT_TRUE(MakeFile(sys + L"\\" + f));
    for (const wchar_t* f : {L"a.txt", L"b.csv", L"c.dat", L"sub\\d.txt", L"sub\\e.dat", L"sub\\tief\\f.csv"})
        ASSERT_TRUE(MakeFile(ext1 + L"\\" + f));

    job.type = kTypeBackup;
    job.dirs = fInstall | fProject | fSysdir | fExtDir1 | fBitmap | fMacro | fTemplate | fDll | fDriver | fPlugin |
               fWebfiles;
    job.exclude = fMs | fMachine | fProt;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    EXPECT_EQ(errors, 0);
    ZipContents z = Finish();
    std::map<std::string, std::string> expected = {
        {"Kalvor\\Kalvor.exe", "$INSTALL"},
        {"Kalvor\\Help\\main.chm", "$INSTALL"},
        {"Kalvor\\Help\\de\\kapitel.htm", "$INSTALL"},
        {"Kalvor\\VBSample\\a.vbs", "$INSTALL"},
        {"Anlage1\\Anlage.prj", "$PROJECT"},
        {"Anlage1\\Pack.ini", "$PROJECT"},
        {"Anlage1\\ltms12345", "$PROJECT"},
        {"Anlage1\\pump@.ini", "$PROJECT"},
        {"Anlage1\\Bilder\\foto.bmp", "$PROJECT"},
        {"Anlage1.qdx\\sys1.qdx", "$SYSDIR"},
        {"Anlage1.qdx\\qdxalist.bin", "$SYSDIR"},
        {"Anlage1.qdx\\Webfiles\\s.htm", "$SYSDIR"},
        {"Bitmap\\logo.bmp", "$BITMAP"},
        {"Bitmap\\Symbole\\pumpe.bmp", "$BITMAP"},
        {"Macro\\m.vbs", "$MACRO"},
        {"Template\\t.tpl", "$TEMPLATE"},
        {"Dll\\kv.dll", "$DLL"},
        {"Driver\\usb.sys", "$DRIVER"},
        {"Plugin\\p.dll", "$PLUGIN"},
        {"Webfiles\\index.htm", "$WEBFILES"},
        {"Rezepte\\a.txt", "$EXDIR1"},
        {"Rezepte\\b.csv", "$EXDIR1"},
        {"Rezepte\\sub\\d.txt", "$EXDIR1"},
        {"Rezepte\\sub\\tief\\f.csv", "$EXDIR1"},
    };
    EXPECT_EQ(NamesToComments(z), expected);
    EXPECT_EQ(z.members.size(), expected.size());
    EXPECT_EQ(files, (int)expected.size());
    EXPECT_EQ(job.totalFiles, (int)expected.size());

    // Categories in their order; in each directory its files before those of its subfolders.
    std::vector<std::string> order;
    for (const ZipMember& m : z.members) order.push_back(m.name);
    auto at = [&](const char* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(at("Kalvor\\Kalvor.exe"), at("Kalvor\\Help\\main.chm"));
    EXPECT_LT(at("Kalvor\\Help\\main.chm"), at("Kalvor\\Help\\de\\kapitel.htm"));
    EXPECT_LT(at("Kalvor\\VBSample\\a.vbs"), at("Anlage1\\Anlage.prj"));
    EXPECT_LT(at("Anlage1\\Anlage.prj"), at("Anlage1\\Bilder\\foto.bmp"));
    EXPECT_LT(at("Anlage1\\Bilder\\foto.bmp"), at("Anlage1.qdx\\sys1.qdx"));
    EXPECT_LT(at("Anlage1.qdx\\Webfiles\\s.htm"), at("Bitmap\\logo.bmp"));
    EXPECT_LT(at("Bitmap\\Symbole\\pumpe.bmp"), at("Macro\\m.vbs"));
    EXPECT_LT(at("Macro\\m.vbs"), at("Template\\t.tpl"));
    EXPECT_LT(at("Template\\t.tpl"), at("Dll\\kv.dll"));
    EXPECT_LT(at("Dll\\kv.dll"), at("Driver\\usb.sys"));
    EXPECT_LT(at("Driver\\usb.sys"), at("Plugin\\p.dll"));
    EXPECT_LT(at("Plugin\\p.dll"), at("Webfiles\\index.htm"));
    EXPECT_LT(at("Webfiles\\index.htm"), at("Rezepte\\a.txt"));
    EXPECT_LT(at("Rezepte\\b.csv"), at("Rezepte\\sub\\d.txt"));

    // One "Verarbeitet Verzeichnis" line per walked directory that had entries.
    std::vector<std::wstring> lines = Lines(job);
    auto count = [&](const std::wstring& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count(L"Verarbeitet Verzeichnis \"" + project + L"\"."), 1);
    EXPECT_EQ(count(L"Verarbeitet Verzeichnis \"" + project + L"\\Bilder\"."), 1);
    EXPECT_EQ(count(L"Verarbeitet Verzeichnis \"" + project + L"\\Backup_2023\"."), 0);
    EXPECT_EQ(count(L"Verarbeitet Verzeichnis \"" + project + L"\\Moved_.upk\"."), 0);
    EXPECT_EQ(count(L"    Paketiert Datei \"Anlage.prj\"...\tOk"), 1);
}

TEST_F(Walk, SettingsFileOnlyInBackupsAndServerWebfilesOnlyWithTheirCategory)
{
    for (const wchar_t* f : {L"Anlage.prj", L"Pack.ini", L"Pack.log"}) ASSERT_TRUE(MakeFile(project + L"\\" + f));
    ASSERT_TRUE(MakeFile(sys + L"\\Webfiles\\s.htm"));
    job.type = kTypeInstallation;
    job.dirs = fProject | fSysdir;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    std::map<std::string, std::string> expected = {{"Anlage1\\Anlage.prj", "$PROJECT"}};
    EXPECT_EQ(NamesToComments(Finish()), expected);
}

TEST_F(Walk, ArchiveModeLeavesTheServerDirectoryOut)
{
    ASSERT_TRUE(MakeFile(project + L"\\Anlage.prj"));
    ASSERT_TRUE(MakeFile(sys + L"\\sys1.qdx"));
    g_options.archiveMode = true;
    job.dirs = fProject | fSysdir;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    g_options.archiveMode = false;
    std::map<std::string, std::string> expected = {{"Anlage1\\Anlage.prj", "$PROJECT"}};
    EXPECT_EQ(NamesToComments(Finish()), expected);
}

TEST_F(Walk, FailedFilesAreCountedAndShownAndTheWalkGoesOn)
{
    ASSERT_TRUE(MakeFile(project + L"\\a.prj"));
    ASSERT_TRUE(MakeFile(project + L"\\alt.prj"));
    ASSERT_TRUE(MakeFile(project + L"\\z.prj"));
    ASSERT_TRUE(SetWriteTimeUtc(project + L"\\alt.prj", 1979, 6, 1, 12, 0, 0));
    job.dirs = fProject;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    EXPECT_EQ(job.totalFiles, 3);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(warnings, 0);
    std::vector<std::wstring> lines = Lines(job);
    auto it = std::find(lines.begin(), lines.end(), L"    Paketiert Datei \"alt.prj\"...\tFehler");
    ASSERT_NE(it, lines.end());
    ASSERT_NE(it + 1, lines.end());
    EXPECT_EQ(*(it + 1), L"    *** Paketierung fehlgeschlagen. ***");
    // The error line is marked (selected) in the list.
    LRESULT index = (it + 1) - lines.begin();
    EXPECT_GT(SendMessageW(job.progressList, LB_GETSEL, index, 0), 0);
    // The bar stops short of its end: two of the three counted files went in.
    EXPECT_EQ(SendDlgItemMessageW(job.progressWindow, kProgressBar, PBM_GETPOS, 0, 0), 666);
    EXPECT_EQ(Finish().members.size(), 2u);
}

TEST_F(Walk, ADirectoryTooLongToSearchIsOneFailure)
{
    // The path itself fits, no search pattern in it does: neither the two masks nor the
    // one for its subfolders. It is skipped with one line and one error.
    std::wstring name(258 - dir.path().size() - 1, L'v');
    const std::wstring longDir = dir.path() + L"\\" + name;
    ASSERT_EQ(longDir.size(), 258u);
    EXPECT_EQ(PackDirectory(&job, zip, &files, &errors, longDir.c_str(), L"*.txt; *.csv", dir.path().c_str(),
                            kClassExtDir1, WalkRecurse | WalkCountOnly),
              0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(PackDirectory(&job, zip, &files, &errors, longDir.c_str(), L"*.txt; *.csv", dir.path().c_str(),
                            kClassExtDir1, WalkRecurse),
              0);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(files, 0);
    std::vector<std::wstring> lines = Lines(job);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         L"    *** Verzeichnis \"" + name + L"\" übergangen: Der Pfad ist zu lang. ***"),
              1);
}

TEST_F(Walk, CancelBeforeTheSecondPassStoresNothing)
{
    ASSERT_TRUE(MakeFile(project + L"\\a.prj"));
    ASSERT_TRUE(MakeFile(ext1 + L"\\b.txt"));
    job.dirs = fProject | fExtDir1;
    job.cancelRequested = 1;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), kRunCancelled);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(Finish().members.size(), 0u);
}


// Directory links and junctions are never followed: a link back up the tree would pack the
// project again and again (or for ever). Each one is named once as skipped and counts.
TEST_F(Walk, LinkedDirectoriesAreSkippedOnce)
{
    ASSERT_TRUE(MakeFile(project + L"\\Anlage.prj"));
    ASSERT_TRUE(MakeFile(project + L"\\Bilder\\foto.bmp"));
    ASSERT_TRUE(MakeFile(ext1 + L"\\fremd.txt"));
    // A loop to the project itself, a second loop one level deeper, and a link out of it.
    ASSERT_TRUE(RunUnix(L"ln -s", {project, project + L"\\Schleife"}, project + L"\\Schleife"));
    ASSERT_TRUE(
        RunUnix(L"ln -s", {project + L"\\Bilder", project + L"\\Bilder\\Zurueck"}, project + L"\\Bilder\\Zurueck"));
    ASSERT_TRUE(RunUnix(L"ln -s", {ext1, project + L"\\Rezepte"}, project + L"\\Rezepte"));
    // What the system reports for such an entry: a directory that is a reparse point.
    for (const wchar_t* link : {L"\\Schleife", L"\\Bilder\\Zurueck", L"\\Rezepte"}) {
        DWORD a = AttributesListed(project + link);
        ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
                  (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    }
    job.dirs = fProject;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(job.totalFiles, 2);
    EXPECT_EQ(errors, 3);
    std::vector<std::wstring> lines = Lines(job);
    for (const wchar_t* name : {L"Schleife", L"Zurueck", L"Rezepte"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             L"    *** Verzeichnis \"" + std::wstring(name) +
                                 L"\" übergangen: Es ist eine Verknüpfung auf ein anderes Verzeichnis. ***"),
                  1)
            << ToUtf8(name);
    EXPECT_EQ(MemberNames(Finish()), (std::set<std::string>{"Anlage1\\Anlage.prj", "Anlage1\\Bilder\\foto.bmp"}));
}

// A subfolder that the walk finds but cannot search is an error line and counts; the walk
// goes on with the rest.
TEST_F(Walk, AnUnsearchableSubfolderIsAnError)
{
    ASSERT_TRUE(MakeFile(project + L"\\Anlage.prj"));
    ASSERT_TRUE(MakeFile(project + L"\\z\\z.txt"));
    // A folder name ending in a dot is listed, but a path through it loses the dot.
    ASSERT_TRUE(RunUnix(L"mkdir", {project + L"\\Daten."}, project + L"\\Daten*"));
    ASSERT_NE(AttributesListed(project + L"\\Daten*") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    job.dirs = fProject;
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(files, 2);
    std::vector<std::wstring> lines = Lines(job);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         L"    *** Verzeichnis \"" + project + L"\\Daten.\" kann nicht durchsucht werden. ***"),
              1);
    EXPECT_EQ(MemberNames(Finish()), (std::set<std::string>{"Anlage1\\Anlage.prj", "Anlage1\\z\\z.txt"}));
}

// A file that several masks find goes in once, in both passes.
TEST_F(Walk, OverlappingMasksStoreAFileOnce)
{
    for (const wchar_t* f : {L"a.txt", L"b.csv", L"liesmich", L"sub\\c.TXT"}) ASSERT_TRUE(MakeFile(ext1 + L"\\" + f));
    const struct {
        const wchar_t* masks;
        std::set<std::string> names;
    } cases[] = {
        {L"*.txt; *.*", {"Rezepte\\a.txt", "Rezepte\\b.csv", "Rezepte\\liesmich", "Rezepte\\sub\\c.TXT"}},
        {L"*.*;*.txt;a*;liesmich", {"Rezepte\\a.txt", "Rezepte\\b.csv", "Rezepte\\liesmich", "Rezepte\\sub\\c.TXT"}},
        {L"*.txt *.TXT a.*", {"Rezepte\\a.txt", "Rezepte\\sub\\c.TXT"}},
        {L"lies*.* liesmich", {"Rezepte\\liesmich"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.masks));
        if (zip) CloseArchive(zip);
        zip = OpenArchive(zipPath.c_str());
        ASSERT_NE(zip, nullptr);
        files = errors = 0;
        EXPECT_TRUE(StrCopy(job.extMask1, c.masks));
        job.dirs = fExtDir1;
        EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), 0);
        EXPECT_EQ(job.totalFiles, (int)c.names.size());
        EXPECT_EQ(files, (int)c.names.size());
        ZipContents z = Finish();
        EXPECT_EQ(z.members.size(), c.names.size());
        EXPECT_EQ(MemberNames(z), c.names);
    }
}

// The window answers in the counting pass: a Cancel that waits in the queue stops the
// count in its first directory, before anything is stored.
TEST_F(Walk, CancelIsSeenDuringTheCountingPass)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(MakeFile(project + L"\\d" + std::to_wstring(i % 4) + L"\\f" + std::to_wstring(i)));
    job.dirs = fProject;
    EnableWindow(GetDlgItem(job.progressWindow, kProgressButton), TRUE);
    HWND button = GetDlgItem(job.progressWindow, kProgressButton);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(PostMessageW(job.progressWindow, WM_COMMAND, MAKEWPARAM(kProgressButton, BN_CLICKED), (LPARAM)button));
    EXPECT_EQ(job.PackCategories(zip, &files, &errors, &warnings), kRunCancelled);
    EXPECT_EQ(job.cancelRequested, 1u);
    EXPECT_EQ(job.totalFiles, 0);
    EXPECT_EQ(files, 0);
    std::vector<std::wstring> lines = Lines(job);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& l) { return l.find(L"Verarbeitet") != std::wstring::npos; }),
              0);
    EXPECT_EQ(Finish().members.size(), 0u);
}

// During a large file the window answers too, and Cancel stops the file in the middle.
TEST_F(Walk, CancelIsSeenInTheMiddleOfALargeFile)
{
    const std::wstring big = project + L"\\gross.bin";
    ASSERT_TRUE(MakeFile(big, std::string(8 * 1024 * 1024, 'g')));
    ASSERT_TRUE(MakeFile(project + L"\\klein.txt", "vorher"));
    ASSERT_EQ(AddFileToZip(zip, (project + L"\\klein.txt").c_str(), dir.path().c_str(), L"$PROJECT", 1), 0);
    SetArchiveBlockHook([](void* j) { return KeepAnswering(static_cast<PackageJob*>(j)); }, &job);
    HWND button = GetDlgItem(job.progressWindow, kProgressButton);
    EnableWindow(button, TRUE);
    ASSERT_TRUE(PostMessageW(job.progressWindow, WM_COMMAND, MAKEWPARAM(kProgressButton, BN_CLICKED), (LPARAM)button));
    EXPECT_EQ(AddFileToZip(zip, big.c_str(), dir.path().c_str(), L"$PROJECT", 1), kZipCancelled);
    SetArchiveBlockHook(nullptr, nullptr);
    EXPECT_EQ(job.cancelRequested, 1u);
    // Nothing of the stopped file entered the archive: it stays whole, without that member.
    EXPECT_EQ(CloseArchive(zip), 0);
    zip = nullptr;
    ZipContents z = ReadZip(zipPath);
    EXPECT_TRUE(z.opened);
    ASSERT_EQ(z.members.size(), 1u);
    EXPECT_EQ(z.members[0].data, "vorher");
}

// ---------------------------------------------------------------- the package file

class PackageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        Use(job);
        EXPECT_TRUE(StrCopy(job.destDir, dest.path().c_str()));
        EXPECT_TRUE(StrCopy(job.packageName, L"Anlage Süd"));
        EXPECT_TRUE(StrCopy(job.zipPath, (work / L"DATA.ZIP").c_str()));
        ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
        // A small real archive as the run would leave it.
        ASSERT_TRUE(MakeFile(work / L"Anlage\\a.txt", std::string(5000, 'a')));
        void* zip = OpenArchive(job.zipPath);
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(AddFileToZip(zip, (work / L"Anlage\\a.txt").c_str(), work.path().c_str(), L"$PROJECT", 6), 0);
        ASSERT_EQ(CloseArchive(zip), 0);
        archive = ReadBytes(job.zipPath);
        ASSERT_FALSE(archive.empty());
    }
    void TearDown() override { job.CloseProgressWindow(); }
    std::vector<std::wstring> DestFiles()
    {
        std::vector<std::wstring> out;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dest / L"*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return out;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return out;
    }

    TempDir work, dest;
    PackageJob job;
    std::string archive;
};

std::string ResourceBytes(const std::wstring& exe, const wchar_t* type, const wchar_t* name, WORD language)
{
    HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return "<no module>";
    std::string out = "<no resource>";
    HRSRC r = FindResourceExW(m, type, name, language);
    if (r) {
        HGLOBAL g = LoadResource(m, r);
        const char* p = g ? (const char*)LockResource(g) : nullptr;
        if (p) out.assign(p, SizeofResource(m, r));
    }
    FreeLibrary(m);
    return out;
}

TEST_F(PackageFile, ZipFormIsTheArchiveAndReplacesAnOlderPackage)
{
    job.backup = fZipFile;
    ASSERT_TRUE(WriteBytes(dest / L"Anlage Süd.zip", "altes Paket"));
    wchar_t path[kPathCapacity];
    ASSERT_TRUE(job.WritePackageFile(path));
    EXPECT_EQ(std::wstring(path), dest / L"Anlage Süd.zip");
    EXPECT_EQ(ReadBytes(path), archive);
    EXPECT_EQ(DestFiles(), std::vector<std::wstring>{L"Anlage Süd.zip"});
    std::vector<std::wstring> lines = Lines(job);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), L"Speichert Paket unter \"" + dest / L"Anlage Süd.zip" + L"\"...\t");
}

TEST_F(PackageFile, ExeFormIsTheUnpackerWithTheArchiveAsResource)
{
    job.backup = fExeFile;
    wchar_t path[kPathCapacity];
    ASSERT_TRUE(job.WritePackageFile(path));
    EXPECT_EQ(std::wstring(path), dest / L"Anlage Süd.exe");
    // No kvunpack.exe beside this test program: the EXE comes from the resource "DATA.SFX".
    ASSERT_FALSE(FileExists(TestProgramPath(L"kvunpack.exe")));
    EXPECT_EQ(ResourceBytes(path, L"ARCHIVE", L"DATA.ZIP", 0), archive);
    EXPECT_TRUE(KeepExePackage(path, L"exe-package-file", &archive));
    // The unpacker's own resources stay as they are.
    const std::wstring unpacker = ProgramPath(L"kvunpack.exe");
    std::string manifest = ResourceBytes(unpacker, RT_MANIFEST, MAKEINTRESOURCEW(1),
                                         MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
    ASSERT_GT(manifest.size(), 100u);
    EXPECT_EQ(ResourceBytes(path, RT_MANIFEST, MAKEINTRESOURCEW(1), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)), manifest);
    EXPECT_EQ(ReadBytes(path).substr(0, 2), "MZ");
    EXPECT_EQ(DestFiles(), std::vector<std::wstring>{L"Anlage Süd.exe"});
}

TEST_F(PackageFile, FailureKeepsTheOlderPackageAndLeavesNothingElse)
{
    job.backup = fExeFile;
    ASSERT_TRUE(WriteBytes(dest / L"Anlage Süd.exe", "altes Paket"));
    // The archive cannot be read into memory: held open without sharing.
    FILE* hold = _wfsopen(job.zipPath, L"rb", _SH_DENYRW);
    ASSERT_NE(hold, nullptr);
    wchar_t path[kPathCapacity];
    EXPECT_FALSE(job.WritePackageFile(path));
    fclose(hold);
    EXPECT_EQ(ReadBytes(dest / L"Anlage Süd.exe"), "altes Paket");
    EXPECT_EQ(DestFiles(), std::vector<std::wstring>{L"Anlage Süd.exe"});

    // A missing archive fails the ZIP form the same way.
    job.backup = fZipFile;
    ASSERT_TRUE(WriteBytes(dest / L"Anlage Süd.zip", "altes ZIP"));
    DeleteFileW(job.zipPath);
    EXPECT_FALSE(job.WritePackageFile(path));
    EXPECT_EQ(ReadBytes(dest / L"Anlage Süd.zip"), "altes ZIP");
    EXPECT_EQ(DestFiles().size(), 2u);
}

TEST_F(PackageFile, NameWithDateTimeAndVersion)
{
    EXPECT_TRUE(StrCopy(job.destDir, L"E:\\Backups"));
    EXPECT_TRUE(StrCopy(job.packageName, L"Anlage1"));
    job.backup = fExeFile | fDateAdd | fTimeAdd | fPrjVerAdd;
    g_options.projectVersion = (2u << 16) | 5u;
    // 2024-02-29 13:04:05 UTC is 14:04:05 in Berlin.
    const int64_t t = 1709211845;
    wchar_t name[kPathCapacity];
    ASSERT_TRUE(BuildPackageFileName(job, t, name, kPathCapacity));
    EXPECT_STREQ(name, L"E:\\Backups\\Anlage1 29.02.2024 14-04-05 V2.5.exe");

    job.backup = fZipFile | fDateAdd | fPrjVerAdd;
    g_options.projectVersion = 0;
    ASSERT_TRUE(BuildPackageFileName(job, t, name, kPathCapacity));
    EXPECT_STREQ(name, L"E:\\Backups\\Anlage1 29.02.2024.zip");

    job.backup = fZipFile | fTimeAdd;
    EXPECT_TRUE(StrCopy(job.destDir, L"E:\\"));
    ASSERT_TRUE(BuildPackageFileName(job, t, name, kPathCapacity));
    EXPECT_STREQ(name, L"E:\\Anlage1 14-04-05.zip");

    // Too long for a path: refused, never cut.
    EXPECT_TRUE(StrCopy(job.destDir, (L"E:\\" + std::wstring(250, L'x')).c_str()));
    EXPECT_FALSE(BuildPackageFileName(job, t, name, kPathCapacity));
    g_options.Reset();
}

}   // namespace
