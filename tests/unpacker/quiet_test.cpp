// The unattended restore (/quiet): in process on small packages, with every window the
// thread makes counted, every message box and overwrite question recorded; and kvunpack.exe
// itself with its exit values, against a stand-in main application that holds the project,
// and on a package made in another time zone.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/options.h"
#include "unpacker/unpack_job.h"
#include "unpacker/package_open.h"
#include "unpacker/quiet.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

const char kGuidText[] = "{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";
const uint32_t kMemberDate = DosDate(2025, 4, 12, 12, 0, 0);

// Every window made on this thread while it lives, by class name.
class WindowWatch {
public:
    WindowWatch()
    {
        s_created = &created;
        hook_ = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
    }
    ~WindowWatch()
    {
        UnhookWindowsHookEx(hook_);
        s_created = nullptr;
    }
    std::vector<std::wstring> created;

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_CREATEWND && s_created) {
            wchar_t name[64] = L"";
            GetClassNameW((HWND)wParam, name, 64);
            s_created->push_back(name);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static std::vector<std::wstring>* s_created;
    HHOOK hook_;
};
std::vector<std::wstring>* WindowWatch::s_created = nullptr;

void SetWriteTime(const std::wstring& path, int year)
{
    SYSTEMTIME st = {(WORD)year, 4, 0, 12, 10, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// The log as text (a new log is UTF-16 with its byte order mark).
std::wstring LogText(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return FromUtf8(bytes);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

std::vector<std::wstring> FilesBelow(const std::wstring& root, const std::wstring& relative = L"")
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((root + relative + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        std::wstring rel = relative + (relative.empty() ? L"" : L"\\") + d.cFileName;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::vector<std::wstring> below = FilesBelow(root, L"\\" + rel);
            for (std::wstring& b : below) names.push_back(b[0] == L'\\' ? b.substr(1) : b);
        } else {
            names.push_back(rel[0] == L'\\' ? rel.substr(1) : rel);
        }
    } while (FindNextFileW(h, &d));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

class QuietRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUnpacker();
        SilenceMessages(true);
    }
    void TearDown() override { ClosePackage(g_job); }

    // A package whose project goes to `project` and whose installation (and log) is `install`.
    std::wstring Package(std::vector<TestMember> members, const std::string& restore, const std::string& type = "0",
                         const std::string& extra = "", const std::string& dirs = "")
    {
        const std::string ini = "[Dirs]\r\nfProject=1\r\n" + dirs +
                                "[Restore]\r\nProjectDir=" + ToUtf8(project.path()) + "\r\n" + restore + extra;
        members.push_back(
            {"Unpack.ini", "$ROOT",
             DescriptionText(ini, "Type=" + type + "\r\n", "InstallDir=" + ToUtf8(install.path()) + "\r\n")});
        EXPECT_TRUE(WriteTestZip(work / L"p.zip", members));
        return work / L"p.zip";
    }
    int Run(const std::wstring& package)
    {
        ComScope com;   // as RunQuiet has it (shortcuts)
        MessageRecorder boxes(IDOK);
        WindowWatch windows;
        const int code = QuietRestore(g_job, package.c_str(), work.path().c_str());
        EXPECT_TRUE(windows.created.empty()) << ToUtf8(windows.created.empty() ? L"" : windows.created[0]);
        EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? 0 : boxes.shown[0].textId);
        return code;
    }

    TempDir work, project, install;
};

TEST_F(QuietRestoreTest, TheOverwriteQuestionBecomesOnlyOlderWithABackup)
{
    ASSERT_TRUE(WriteBytes(project / L"older.txt", "alt"));
    ASSERT_TRUE(WriteBytes(project / L"newer.txt", "neuer als im Paket"));
    SetWriteTime(project / L"older.txt", 2020);
    SetWriteTime(project / L"newer.txt", 2030);
    const std::wstring package = Package({{"Anlage1\\older.txt", "$PROJECT", "aus dem Paket", kMemberDate},
                                          {"Anlage1\\newer.txt", "$PROJECT", "aus dem Paket", kMemberDate},
                                          {"Anlage1\\sub\\new.txt", "$PROJECT", "neu", kMemberDate}},
                                         "fOverwrite=0\r\n");
    EXPECT_EQ(Run(package), kQuietRestored);
    EXPECT_EQ(ReadBytes(project / L"older.txt"), "aus dem Paket");
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\older.txt"), "alt");
    EXPECT_EQ(ReadBytes(project / L"newer.txt"), "neuer als im Paket");
    EXPECT_FALSE(FileExists(project / L"Backup_.upk\\newer.txt"));
    EXPECT_EQ(ReadBytes(project / L"sub\\new.txt"), "neu");

    const std::wstring log = LogText(install / L"Unpack.log");
    EXPECT_NE(log.find(L"Kalvor Restore, Probe ]"), std::wstring::npos) << ToUtf8(log);
    EXPECT_NE(log.find(L"Ohne Rückfrage (/Quiet): Bestehende Dateien werden nur durch neuere ersetzt, die ersetzten "
                       L"Dateien werden in \"Backup_.upk\" gesichert."),
              std::wstring::npos);
    EXPECT_NE(log.find(L"Rückgabewert 0, 2 Dateien, 0 Fehler, 0 Warnung(en)."), std::wstring::npos) << ToUtf8(log);
    EXPECT_NE(log.find(L"res:ok"), std::wstring::npos);
}

// Each outcome with its exit value and what is left in the project afterwards.
TEST_F(QuietRestoreTest, ExitValues)
{
    const struct {
        const char* what;
        std::vector<TestMember> members;
        std::string restore, type, extra, dirs;
        bool withIni;
        int code;
        std::vector<std::wstring> projectFiles;
        const wchar_t* logLine;   // null: no log is written
    } cases[] = {
        {"restored",
         {{"Anlage1\\a.txt", "$PROJECT", "a"}},
         "fOverwrite=3\r\n",
         "0",
         "",
         "",
         true,
         kQuietRestored,
         {L"a.txt"},
         L"Rückgabewert 0, 1 Dateien, 0 Fehler, 0 Warnung(en)."},
        // A shortcut that cannot be loaded is a warning.
        {"warnings",
         {{"Anlage1\\a.txt", "$PROJECT", "a"}, {"Anlage1\\kaputt.lnk", "$PROJECT", "kein Link"}},
         "fOverwrite=3\r\n",
         "0",
         "",
         "",
         true,
         kQuietWarnings,
         {L"a.txt", L"kaputt.lnk"},
         L"Rückgabewert 1, 2 Dateien, 0 Fehler, 1 Warnung(en)."},
        {"errors",
         {{"Anlage1\\..\\..\\x.txt", "$PROJECT", "boese"}, {"Anlage1\\a.txt", "$PROJECT", "a"}},
         "fOverwrite=3\r\n",
         "0",
         "",
         "",
         true,
         kQuietErrors,
         {L"a.txt"},
         L"Rückgabewert 7, 1 Dateien, 1 Fehler, 0 Warnung(en)."},
        // A shortcut named in the description but missing from the archive fails the
        // restore; the Installation package is rolled back.
        {"failed installation",
         {{"Anlage1\\a.txt", "$PROJECT", "a"}},
         "fOverwrite=3\r\n",
         "1",
         "[Links]\r\nLink1=$DESKTOP\\Fehlt.lnk\r\n",
         "",
         true,
         kQuietFailed,
         {},
         L"Rückgabewert 2, 1 Dateien, 1 Fehler"},
        {"only unsafe names",
         {{"Anlage1\\..\\..\\x.txt", "$PROJECT", "boese"}, {"C:\\x.txt", "$PROJECT", "boese"}},
         "fOverwrite=3\r\n",
         "0",
         "",
         "",
         true,
         kQuietUnusable,
         {},
         L"*** Das Paket enthält nur Dateinamen, die aus den Zielverzeichnissen hinausführen."},
        {"no description", {{"Anlage1\\a.txt", "$PROJECT", "a"}}, "", "0", "", "", false, kQuietUnusable, {}, nullptr},
        {"target drive missing",
         {{"Anlage1\\a.txt", "$PROJECT", "a"}},
         "fOverwrite=3\r\nExtdir1=Q:\\Fehlt\r\n",
         "0",
         "",
         "fExtDir1=1\r\n",
         true,
         kQuietNoTargets,
         {},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        RemoveTree(project.path());
        CreateDirectoryW(project.path().c_str(), nullptr);
        DeleteFileW((install / L"Unpack.log").c_str());
        std::wstring package;
        if (c.withIni) {
            package = Package(c.members, c.restore, c.type, c.extra, c.dirs);
        } else {
            ASSERT_TRUE(WriteTestZip(work / L"p.zip", c.members));
            package = work / L"p.zip";
        }
        EXPECT_EQ(Run(package), c.code);
        EXPECT_EQ(FilesBelow(project.path()), c.projectFiles);
        EXPECT_FALSE(FileExists(L"C:\\x.txt"));
        EXPECT_FALSE(FileExists(work / L"x.txt"));
        if (c.logLine) {
            EXPECT_NE(LogText(install / L"Unpack.log").find(c.logLine), std::wstring::npos)
                << ToUtf8(LogText(install / L"Unpack.log"));
        } else {
            EXPECT_FALSE(FileExists(install / L"Unpack.log"));
        }
        TearDown();
    }
}

// ---- kvunpack.exe /quiet -----------------------------------------------------------------------

HWND WaitForWindow(const wchar_t* className, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (HWND w = FindWindowW(className, nullptr)) return w;
        Sleep(50);
    }
    return nullptr;
}

class QuietProgram : public ::testing::Test {
protected:
    std::wstring Package()
    {
        const std::string ini = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nProjectDir=" +
                                ToUtf8(project.path()) + "\r\n";
        EXPECT_TRUE(WriteTestZip(
            work / L"p.zip", {{"Anlage1\\a.txt", "$PROJECT", "a"},
                              {"Unpack.ini", "$ROOT",
                               DescriptionText(ini, "Type=0\r\n", "InstallDir=" + ToUtf8(install.path()) + "\r\n")}}));
        return work / L"p.zip";
    }
    TempDir work, project, install;
};

// The main application holds the project open: it is not closed by a run without a person
// (whether it would close or not), the restore writes nothing, and the log says why.
TEST_F(QuietProgram, MainApplicationHoldingTheProjectEndsTheRestoreBeforeAnythingIsWritten)
{
    const std::wstring package = Package();
    for (const wchar_t* mode : {L"refuse", L"close"}) {
        SCOPED_TRACE(ToUtf8(mode));
        DeleteFileW((install / L"Unpack.log").c_str());
        RunningProgram peer(TestProgramPath(L"peer_window.exe"), L"Kalvor " + FromUtf8(kGuidText) + L" " + mode);
        HWND window = WaitForWindow(L"Kalvor", 10000);
        ASSERT_NE(window, nullptr);
        ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + package + L"\"", 60000);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, kQuietProgramsRunning);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(FilesBelow(project.path()).empty());
        EXPECT_TRUE(IsWindow(window));
        const std::wstring log = LogText(install / L"Unpack.log");
        EXPECT_NE(log.find(L"*** Die Installation kann nicht ausgeführt werden, weil Kalvor läuft. ***"),
                  std::wstring::npos)
            << ToUtf8(log);
        EXPECT_NE(log.find(L"Rückgabewert 8, 0 Dateien, 1 Fehler"), std::wstring::npos);
        EXPECT_NE(log.find(L"res:error"), std::wstring::npos);
    }
    // Without it, the same package is restored.
    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"\"" + package + L"\" /q", 60000);
    EXPECT_EQ(r.exitCode, kQuietRestored);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(ReadBytes(project / L"a.txt"), "a");
}

TEST_F(QuietProgram, EarlyEnds)
{
    const std::wstring unpacker = ProgramPath(L"kvunpack.exe");
    const std::wstring package = L"\"" + Package() + L"\"";
    const struct {
        std::wstring args;
        int code;
    } cases[] = {
        {L"/quiet /x " + package, kQuietBadCommandLine},
        {L"/? /q", kQuietBadCommandLine},
        {L"/quiet /setup " + package, kQuietBadCommandLine},
        {L"/quiet", kQuietUnusable},   // the plain program holds no archive, and nobody could choose one
        {L"/quiet \"" + (work / L"fehlt.zip") + L"\"", kQuietUnusable},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunProgram(unpacker, c.args, 60000);
        ASSERT_FALSE(r.timedOut) << ToUtf8(c.args);
        EXPECT_EQ(r.exitCode, c.code) << ToUtf8(c.args);
        EXPECT_TRUE(r.boxes.empty()) << ToUtf8(c.args);
    }
    EXPECT_FALSE(FileExists(project / L"a.txt"));

    // Another unpacker or the packager runs.
    HANDLE other = CreateMutexW(nullptr, TRUE, L"zKVBackupMax");
    ASSERT_NE(other, nullptr);
    ProcessResult r = RunProgram(unpacker, L"/quiet " + package, 60000);
    EXPECT_EQ(r.exitCode, kQuietOtherInstance);
    EXPECT_TRUE(r.boxes.empty());
    CloseHandle(other);
    EXPECT_FALSE(FileExists(project / L"a.txt"));
}

// ---- a package from another time zone ---------------------------------------------------------

void SetUtcWriteTime(const std::wstring& path, WORD hour, WORD minute)
{
    SYSTEMTIME st = {2024, 1, 0, 15, hour, minute, 0, 0};
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    UniqueHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.valid());
    SetFileTime(h.get(), nullptr, nullptr, &ft);
}

// A package made in Helsinki, one hour east of this computer in winter, whose description
// says so as the packager writes it there. Both members were written at 10:00 UTC (noon in
// Helsinki). Restored here with "only older": the file here from 11:30 UTC is newer and
// stays, the one from 09:30 UTC is replaced and gets the member's time.
TEST_F(QuietProgram, OnlyOlderComparesInUtcForAPackageFromAnotherZone)
{
    const uint32_t noonInHelsinki = DosDate(2024, 1, 15, 12, 0, 0);
    const std::string ini = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=2\r\nProjectDir=" +
                            ToUtf8(project.path()) + "\r\n";
    ASSERT_TRUE(WriteTestZip(work / L"zonen.zip",
                             {{"Anlage1\\neuer_hier.txt", "$PROJECT", "aus dem Paket", noonInHelsinki},
                              {"Anlage1\\aelter_hier.txt", "$PROJECT", "aus dem Paket", noonInHelsinki},
                              {"Unpack.ini", "$ROOT",
                               DescriptionText(ini, "Type=0\r\n",
                                               "InstallDir=" + ToUtf8(install.path()) +
                                                   "\r\nTimezone=TZ:7200,DST:0,NAME:FLE Standard Time\r\n")}}));
    ASSERT_TRUE(WriteBytes(project / L"neuer_hier.txt", "hier"));
    SetUtcWriteTime(project / L"neuer_hier.txt", 11, 30);
    ASSERT_TRUE(WriteBytes(project / L"aelter_hier.txt", "hier"));
    SetUtcWriteTime(project / L"aelter_hier.txt", 9, 30);

    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + (work / L"zonen.zip") + L"\"", 60000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, kQuietRestored);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(ReadBytes(project / L"neuer_hier.txt"), "hier");
    EXPECT_EQ(ReadBytes(project / L"aelter_hier.txt"), "aus dem Paket");
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((project / L"aelter_hier.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(TimeValueOfFileTime(data.ftLastWriteTime), 1705312800u);   // 2024-01-15 10:00 UTC
}

}   // namespace
