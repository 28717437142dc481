// Table tests of the unpacker's plain rules: path roots, member-name safety, placeholder
// forms, time values and their text, targets, stale-file patterns, exclusions and the
// command line.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "resources/unpacker/kvunpack_res.h"
#include "shared/registry.h"
#include "unpacker/engine.h"
#include "unpacker/member_names.h"
#include "unpacker/options.h"
#include "unpacker/stale_files.h"
#include "unpacker/targets.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>
#include <shlobj.h>

namespace {

const GUID kGuid = {0x5C6D7E8F, 0x9A0B, 0x4C1D, {0x8E, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}};
const wchar_t kGuidText[] = L"{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";

class UnpackLogic : public ::testing::Test {
protected:
    void SetUp() override { ResetUnpacker(); }
};

TEST_F(UnpackLogic, RootOfAPath)
{
    const struct {
        const wchar_t* path;
        int length;
    } cases[] = {
        {L"C:\\Kalvor\\Projekt", 3},
        {L"c:\\", 3},
        {L"C:", 0},
        {L"C:Projekt", 0},
        {L"\\\\server\\share\\dir\\x", 15},
        {L"\\\\server\\share", 14},
        {L"\\\\server", 0},
        {L"\\\\server\\", 0},
        {L"\\\\\\x", 0},
        {L"\\Kalvor", 0},
        {L"Kalvor\\x", 0},
        {L"", 0},
        {L"1:\\x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PathRootLength(c.path), c.length) << ToUtf8(c.path);
    EXPECT_TRUE(RootDriveExists(L"C:\\whatever"));
    EXPECT_FALSE(RootDriveExists(L"Q:\\x"));   // no such drive in the test prefix
    EXPECT_FALSE(RootDriveExists(L"Projekt\\x"));
}

TEST_F(UnpackLogic, MemberNameSafety)
{
    const struct {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"page1.blk", true},
        {L"sub\\page1.blk", true},
        {L"Anlage Süd\\ä ö.txt", true},
        {L"a.b.c", true},
        {L"..\\x", false},
        {L"a\\..\\..\\x", false},
        {L"a\\..", false},
        {L".\\x", false},
        {L"a\\.. \\x", false},
        {L"x.", false},
        {L"x ", false},
        {L"C:\\x", false},
        {L"C:x", false},
        {L"\\x", false},
        {L"\\\\server\\share\\x", false},
        {L"a\\\\b", false},
        {L"a/b", false},
        {L"a/../../x", false},
        {L"a\x01"
         L"b",
         false},
        {L"a*b", false},
        {L"a?b", false},
        {L"a|b", false},
        {L"a\"b", false},
        {L"a<b", false},
        {L"file:stream", false},
        {L"CON", false},
        {L"nul.txt", false},
        {L"sub\\COM1", false},
        {L"console", true},
        {L"COM10", true},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << ToUtf8(c.name);
    EXPECT_STREQ(ShortName(L"Projekt1\\sub\\page1.blk"), L"sub\\page1.blk");
    EXPECT_STREQ(ShortName(L"readme.txt"), L"readme.txt");
}

TEST_F(UnpackLogic, PlaceholderForms)
{
    wcscpy(g_job.installDir, L"C:\\Programme\\Produkt");
    wcscpy(g_job.projectDir, L"D:\\Anlagen\\Anlage1");
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring documents = ShellFolder(CSIDL_PERSONAL);
    wchar_t system[MAX_PATH], windows[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring longRest(250, L'x');
    const struct {
        std::wstring form;
        std::wstring path;
    } cases[] = {
        {L"$INSTALL\\Projekte\\Anlage1", L"C:\\Programme\\Produkt\\Projekte\\Anlage1"},
        {L"$install\\x\\", L"C:\\Programme\\Produkt\\x"},   // case ignored, one trailing backslash dropped
        {L"$INSTALL2\\Start.lnk", L"C:\\Programme\\Produkt2\\Start.lnk"},
        {L"$PROJECT\\sub", L"D:\\Anlagen\\Anlage1\\sub"},
        {L"$DESKTOP\\Anlage.lnk", desktop + L"\\Anlage.lnk"},
        // Documents comes back with a trailing backslash: no double backslash.
        {L"$PERSONAL\\Kalvor", documents + L"\\Kalvor"},
        {L"$WINDOWS\\x", std::wstring(system) + L"\\x"},   // the crossed pair
        {L"$SYSTEM32\\x", std::wstring(windows) + L"\\x"},
        {L"$NOSUCHWORD\\x", L""},
        {L"$", L""},
        {L"E:\\Daten", L"E:\\Daten"},
        {L"", L""},
        {L"$INSTALL\\" + longRest, L""},   // does not fit: never cut short
    };
    for (const auto& c : cases) {
        wchar_t out[kPathCapacity] = L"garbage";
        ResolvePlaceholderPath(g_job, out, c.form.c_str());
        EXPECT_EQ(std::wstring(out), c.path) << ToUtf8(c.form);
    }
}

TEST_F(UnpackLogic, TimeValues)
{
    FILETIME ft;
    ft.dwHighDateTime = (DWORD)(116444736000000000ull >> 32);
    ft.dwLowDateTime = (DWORD)116444736000000000ull;
    EXPECT_EQ(TimeValueOfFileTime(ft), 0u);
    FILETIME before = {ft.dwLowDateTime - 1, ft.dwHighDateTime};
    EXPECT_EQ(TimeValueOfFileTime(before), kNoTime);
    ASSERT_TRUE(FileTimeOfTimeValue(kLastTimeValue, &ft));
    EXPECT_EQ(TimeValueOfFileTime(ft), kLastTimeValue);
    uint64_t ticks = (((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime) + 10000000ull;
    FILETIME after = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    EXPECT_EQ(TimeValueOfFileTime(after), kNoTime);   // 2100 is past the range
    EXPECT_FALSE(FileTimeOfTimeValue(kNoTime, &ft));

    // Local member times with the rule of their own date (TZ=Europe/Berlin): summer +2, winter +1.
    EXPECT_EQ(TimeValueOfDosTime(DosDate(2024, 7, 1, 12, 0, 0), g_job.originZone), 1719828000u);    // 10:00 UTC
    EXPECT_EQ(TimeValueOfDosTime(DosDate(2024, 1, 15, 12, 0, 0), g_job.originZone), 1705316400u);   // 11:00 UTC
    EXPECT_EQ(TimeValueOfDosTime(DosDate(2024, 2, 31, 12, 0, 0), g_job.originZone), kNoTime);       // no such day
}

TEST_F(UnpackLogic, FormatTimeInGermanAndUsConventions)
{
    const TimeValue summer = 1719828000u;   // 2024-07-01 12:00:00 in Berlin
    const TimeValue winter = 1705316405u;   // 2024-01-15 12:00:05 in Berlin
    wchar_t out[64];
    const struct {
        wchar_t date, time;
        bool monthFirst;
        TimeValue t;
        int ms, flags;
        const wchar_t* text;
    } cases[] = {
        {L'.', L':', false, summer, 0, 0x7E, L"01.07.2024 12:00:00"},
        {L'.', L':', false, winter, 0, 0x7E, L"15.01.2024 12:00:05"},
        {L'/', L':', true, winter, 0, 0x7E, L"01/15/2024 12:00:05"},
        {L'.', L':', false, winter, 0, 0x70, L"15.01.2024"},
        {L'.', L':', false, winter, 0, 0x0E, L"12:00:05"},
        {L'.', L':', false, winter, 7, 0x0F, L"12:00:05007"},
        {L'x', L'x', false, winter, 0, 0x7E, L"15.01.2024 12:00:05"},   // unknown separators fall back
        {L'.', L':', false, kNoTime, 0, 0x7E, L"---"},
        {L'.', L':', false, 0, 0, 0x7E, L""},
        {L'.', L':', false, kLastTimeValue + 1, 0, 0x7E, L""},
    };
    for (const auto& c : cases) {
        const TimeConventions conventions = MakeTimeConventions(c.date, c.time, c.monthFirst);
        EXPECT_STREQ(FormatTime(out, 64, c.t, c.ms, c.flags, conventions), c.text) << c.t << " " << c.flags;
    }
}

TEST_F(UnpackLogic, StalePatterns)
{
    const struct {
        const wchar_t* pattern;
        bool safe;
    } cases[] = {
        {L"page%d.blk", true}, {L"prot%i.pro", true}, {L"100%%_%d.x", true}, {L"page.blk", false}, {L"%d%d", false},
        {L"%s%s%n", false},    {L"%s", false},        {L"%n%d", false},      {L"%x", false},       {L"%5d", false},
        {L"%ld", false},       {L"page%", false},     {L"%%d", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeStalePattern(c.pattern), c.safe) << ToUtf8(c.pattern);
}

// Only the project file kinds that the packager lists, in the numbers it lists them with.
TEST_F(UnpackLogic, StaleEntriesNameOnlyTheProjectFileKinds)
{
    const struct {
        const wchar_t* pattern;
        long first, last;
        bool taken;
    } cases[] = {
        {L"page%d.blk", 4, 9, true},      {L"PAGE%d.BLK", 1, 500, true},    {L"pocal%d.pro", 1, 1000, true},
        {L"bat%i.rcb", 1000, 1000, true}, {L"page%d.blk", 1, 501, false},   {L"bat%i.rcb", 1, 1001, false},
        {L"page%d.blk", 0, 3, false},     {L"page%d.blk", 5, 4, false},     {L"page%i.blk", 1, 2, false},
        {L"Rechnung%d.pdf", 1, 3, false}, {L"..\\page%d.blk", 1, 2, false}, {L"page%d.blk.pdf", 1, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsStaleProjectFileEntry(c.pattern, c.first, c.last), c.taken) << ToUtf8(c.pattern) << " " << c.last;
}

TEST_F(UnpackLogic, ExclusionsOnRestore)
{
    g_job.exclude = fMs | fLog | fMachine | fRestorePoints;
    wcscpy(g_job.fileTypes, L"bak|.tmp||");
    wchar_t computer[64];
    DWORD size = 64;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    const std::wstring here = std::wstring(L"trend@") + computer + L".cfg";
    const struct {
        int category;
        std::wstring name;
        bool excluded;
    } cases[] = {
        {1, L"Unpack.log", true},     {2, L"Unpack.log", false}, {2, L"Pack.log", true},
        {2, L"sub\\Pack.log", false}, {1, L"Pack.log", false},   {2, L"ltms1", true},
        {2, L"LTMS1234", true},       {2, L"ltms12345", false},  {3, L"ms_abc.qdx", true},
        {2, L"logdata", true},        {2, L"alarmlst", false},   {2, L"Respo7.bin", true},
        {2, L"Respo_pv.def", true},   {2, here, true},           {2, L"trend@PC-ANDERS-XYZ.cfg", false},
        {4, L"a.BAK", true},          {4, L"a.tmp", true},       {4, L"bak", false},
        {4, L"a.bak2", false},        {3, L"Webfiles", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExcludedOnRestore(g_job, c.category, c.name.c_str()), c.excluded)
            << c.category << " " << ToUtf8(c.name);
}

class UnpackTargets : public UnpackLogic {
protected:
    void SetUp() override
    {
        UnpackLogic::SetUp();
        // Each case starts from a machine without the product's keys.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Kalvor-Project");
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik\\Kalvor-Lab", KEY_WOW64_32KEY, 0);
        g_job.projectGuid = kGuid;
        wcscpy(g_job.originInstallDir, L"C:\\Kalvor\\");
        wcscpy(g_job.defaultProjectDir, L"$INSTALL\\Projekte\\Anlage1");
        g_job.dirs = g_job.selection = fProject | fInstall;
    }
};

TEST_F(UnpackTargets, BackupGoesToItsOriginAndInstallationToTheInstalledProduct)
{
    ASSERT_TRUE(WriteUserString(AppMain, nullptr, L"InstallDir", L"C:\\Programme\\Produkt\\"));
    ASSERT_TRUE(WriteUserString(AppMain, L"Projects", std::wstring(L"Project" + std::wstring(kGuidText)).c_str(),
                                L"C:\\Registriert\\Anlage1"));
    g_job.type = kTypeBackup;
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Kalvor");
    EXPECT_STREQ(g_job.projectDir, L"C:\\Kalvor\\Projekte\\Anlage1");

    g_job.type = kTypeInstallation;
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Programme\\Produkt");
    EXPECT_STREQ(g_job.projectDir, L"C:\\Registriert\\Anlage1");   // the registered project wins

    // A new installation directory moves the project along.
    g_job.type = kTypeBackup;
    EXPECT_TRUE(ComputeTargets(g_job, L"C:\\Neu\\", nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Neu");
    EXPECT_STREQ(g_job.defaultInstallDir, L"C:\\Neu");
    EXPECT_STREQ(g_job.projectDir, L"C:\\Neu\\Projekte\\Anlage1");
}

TEST_F(UnpackTargets, AFolderChosenOnThePageWinsOverTheRegisteredOnes)
{
    ASSERT_TRUE(WriteUserString(AppMain, nullptr, L"InstallDir", L"C:\\Programme\\Produkt"));
    ASSERT_TRUE(WriteUserString(AppMain, L"Projects", std::wstring(L"Project" + std::wstring(kGuidText)).c_str(),
                                L"C:\\Registriert\\Anlage1"));
    for (int type : {kTypeInstallation, kTypeUpdatePatch, kTypeTransfer}) {
        SCOPED_TRACE(type);
        g_job.type = type;
        wcscpy(g_job.defaultProjectDir, L"$INSTALL\\Projekte\\Anlage1");
        EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
        EXPECT_STREQ(g_job.projectDir, L"C:\\Registriert\\Anlage1");   // the page's default

        EXPECT_TRUE(ComputeTargets(g_job, nullptr, L"D:\\Getippt\\"));
        EXPECT_STREQ(g_job.projectDir, L"D:\\Getippt");
        // A later installation folder keeps the typed project where it was typed.
        EXPECT_TRUE(ComputeTargets(g_job, L"C:\\Neu", nullptr));
        EXPECT_STREQ(g_job.installDir, L"C:\\Neu");
        EXPECT_STREQ(g_job.projectDir, L"D:\\Getippt");
        // An installation folder typed on a drive that is missing now is kept, not swapped
        // for the installed product's.
        ComputeTargets(g_job, L"Q:\\Anlage", nullptr);
        EXPECT_STREQ(g_job.installDir, L"Q:\\Anlage");
    }
}

TEST_F(UnpackTargets, EdgeCases)
{
    // The origin drive is missing and no product is installed: no targets.
    wcscpy(g_job.originInstallDir, L"Q:\\Kalvor");
    EXPECT_FALSE(ComputeTargets(g_job, nullptr, nullptr));

    // The project directory of the machine's registration of the open command.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Kalvor-Project\\shell\\open\\command", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t command[] = L"\"C:\\Befehl\\Kalvor.exe\" \"%1\"";
    RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE*)command, sizeof command);
    RegCloseKey(key);
    wchar_t found[kPathCapacity];
    EXPECT_TRUE(FindInstalledDir(found));
    EXPECT_STREQ(found, L"C:\\Befehl");
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Befehl");

    // A target whose word this machine cannot give, with its category chosen.
    wcscpy(g_job.defaultProjectDir, L"$UNBEKANNT\\x");
    EXPECT_FALSE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.projectDir, L"");
    g_job.selection = fInstall;   // not chosen: no matter
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));

    // A target that is not absolute cannot be computed: it stays empty, never taken from
    // the current directory; a relative installation folder gives way to the installed one.
    g_job.selection = fInstall | fProject | fExtDir1;
    g_job.dirs = g_job.selection;
    wcscpy(g_job.defaultProjectDir, L"$INSTALL\\Projekte\\Anlage1");
    for (const wchar_t* relative : {L"Anlage1", L"..\\Anlage1", L"\\Anlage1", L"C:Anlage1", L"\\\\server"}) {
        SCOPED_TRACE(relative);
        wcscpy(g_job.defaultExtDir1, relative);
        EXPECT_FALSE(ComputeTargets(g_job, nullptr, nullptr));
        EXPECT_STREQ(g_job.extDir1, L"");
        EXPECT_STREQ(g_job.projectDir, L"C:\\Befehl\\Projekte\\Anlage1");
    }
    wcscpy(g_job.defaultExtDir1, L"\\\\server\\share\\Zusatz");
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.extDir1, L"\\\\server\\share\\Zusatz");
    wcscpy(g_job.originInstallDir, L"Kalvor");
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Befehl");
    EXPECT_TRUE(ComputeTargets(g_job, L"Kalvor", nullptr));
    EXPECT_STREQ(g_job.installDir, L"C:\\Befehl");

    // Without a project GUID there are no targets.
    g_job.projectGuid = GUID{};
    EXPECT_FALSE(ComputeTargets(g_job, nullptr, nullptr));
}

TEST_F(UnpackTargets, ServerProjectDirectoryAndOriginMachine)
{
    g_job.type = kTypeInstallation;
    g_job.selection |= fSysdir;
    wcscpy(g_job.defaultSysDir, L"C:\\QDX\\sys1.qdx");
    const std::wstring value = L"Project" + std::wstring(kGuidText);
    ASSERT_TRUE(WriteUserString(AppQdxServer, L"Base Directories", value.c_str(), L"D:\\Server\\"));
    ASSERT_TRUE(WriteUserString(AppMain, L"Projects", value.c_str(), L"C:\\Registriert\\Anlage1"));
    EXPECT_TRUE(ComputeTargets(g_job, nullptr, nullptr));
    EXPECT_STREQ(g_job.sysDir, L"D:\\Server\\sys1.qdx");

    wchar_t computer[64];
    DWORD size = 64;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    CharLowerW(computer);
    wcscpy(g_job.originMachine, computer);
    wcscpy(g_job.sysDir, L"C:\\Server\\sys1.qdx");
    EXPECT_TRUE(IsOriginMachine(g_job));
    wcscpy(g_job.sysDir, L"Q:\\Server\\sys1.qdx");   // a target drive that does not exist
    EXPECT_FALSE(IsOriginMachine(g_job));
    wcscpy(g_job.sysDir, L"C:\\Server\\sys1.qdx");
    wcscpy(g_job.originMachine, L"ANDERER-PC");
    EXPECT_FALSE(IsOriginMachine(g_job));
}

TEST_F(UnpackLogic, MachineWideInstallDirIsReadFromThe32BitView)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik\\Kalvor-Lab", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t dir[] = L"C:\\Programme32\\Kalvor\\";
    RegSetValueExW(key, L"InstallDir", 0, REG_SZ, (const BYTE*)dir, sizeof dir);
    RegCloseKey(key);
    wchar_t found[kPathCapacity];
    EXPECT_TRUE(FindInstalledDir(found));
    EXPECT_STREQ(found, L"C:\\Programme32\\Kalvor");
}

TEST_F(UnpackLogic, CommandLine)
{
    // A path is made absolute against the folder the program was started in, at once: the
    // current folder changes before the package is opened.
    TempDir here;
    wchar_t before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(here.path().c_str()));
    const struct {
        const wchar_t* line;
        bool ok;
        bool setup, topmost, debug, quiet;
        std::wstring archive;
        UINT message;
    } cases[] = {
        {L"", true, false, false, false, false, L"", 0},
        {L"/s \"C:\\Mit Blank\\p.zip\"", true, true, false, false, false, L"C:\\Mit Blank\\p.zip", 0},
        {L"\"C:\\Mit Blank\\p.zip\" /s", true, false, false, false, false, L"C:\\Mit Blank\\p.zip", 0},
        {L"-TopMost /DEBUG C:\\p.zip", true, false, true, true, false, L"C:\\p.zip", 0},
        {L"/t /d /setup a.zip b.zip", true, true, true, true, false, here / L"b.zip", 0},
        {L"/x", false, false, false, false, false, L"", kMsgBadOption},
        {L"/set", false, false, false, false, false, L"", kMsgBadOption},   // whole words only
        {L"/h", false, false, false, false, false, L"", kMsgBadOption},
        {L"/?", false, false, false, false, false, L"", kMsgHelp},
        {L"/HeLp", false, false, false, false, false, L"", kMsgHelp},
        // /quiet: whole word too, seen also after a quoted path, and it silences every message.
        {L"/q a.zip", true, false, false, false, true, here / L"a.zip", 0},
        {L"-QUIET", true, false, false, false, true, L"", 0},
        {L"/qu", false, false, false, false, false, L"", kMsgBadOption},
        {L"\"C:\\Mit Blank\\p.zip\" /quiet", true, false, false, false, true, L"C:\\Mit Blank\\p.zip", 0},
        // (A "/" in a path is a separator like "\\": the full path has the system's form.)
        {L"\"C:\\x /quiet\\p.zip\"", true, false, false, false, false, L"C:\\x \\quiet\\p.zip", 0},
        {L"/x /q", false, false, false, false, true, L"", 0},
        {L"/? /quiet", false, false, false, false, true, L"", 0},
        {L"/quiet /setup", false, true, false, false, true, L"", 0},   // the wizard needs a person
    };
    for (const auto& c : cases) {
        ResetUnpacker();
        MessageRecorder boxes;
        UnpackerOptions options{};
        EXPECT_EQ(ParseCommandLine(c.line, &options), c.ok) << ToUtf8(c.line);
        EXPECT_EQ(options.setupMode, c.setup) << ToUtf8(c.line);
        EXPECT_EQ(options.topmost, c.topmost) << ToUtf8(c.line);
        EXPECT_EQ(options.debugMode, c.debug) << ToUtf8(c.line);
        EXPECT_EQ(options.quiet, c.quiet) << ToUtf8(c.line);
        EXPECT_EQ(std::wstring(options.archivePath), c.archive) << ToUtf8(c.line);
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u) << ToUtf8(c.line);
            EXPECT_EQ(boxes.shown[0].textId, c.message);
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << ToUtf8(c.line);
        }
    }
    // Quoted and climbing paths the same way; a path that does not fit is refused, never cut.
    {
        const std::wstring tooLong(kPathCapacity - 1 - here.path().size(), L'x');   // one too many with the "\\"
        const struct {
            std::wstring line;
            bool ok;
            std::wstring archive;
        } paths[] = {
            {L"/s \"Mit Blank.zip\"", true, here / L"Mit Blank.zip"},
            {L"sub\\..\\Paket.zip /t", true, here / L"Paket.zip"},
            {tooLong.substr(1), true, here / tooLong.substr(1)},
            {tooLong, false, L""},
            {L"\"" + tooLong + L"\"", false, L""},
            {L"C:\\" + std::wstring(kPathCapacity, L'y'), false, L""},
            // A command line too long to be read whole would lose its path.
            {L"/t" + std::wstring(5000, L' ') + L"Paket.zip", false, L""},
        };
        for (const auto& c : paths) {
            ResetUnpacker();
            MessageRecorder boxes;
            UnpackerOptions options{};
            EXPECT_EQ(ParseCommandLine(c.line.c_str(), &options), c.ok) << ToUtf8(c.line);
            EXPECT_EQ(std::wstring(options.archivePath), c.archive) << ToUtf8(c.line);
            EXPECT_EQ(boxes.shown.size(), c.ok ? 0u : 1u) << ToUtf8(c.line);
            if (!c.ok && !boxes.shown.empty()) EXPECT_EQ(boxes.shown[0].textId, (UINT)kMsgBadOption);
        }
    }
    SetCurrentDirectoryW(before);

    ResetUnpacker();
    MessageRecorder boxes;
    UnpackerOptions options{};
    ParseCommandLine(L"/x", &options);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(L"Ungültiger Befehlszeilenparameter '/x'."), std::wstring::npos);
    // The help lists the option in both forms.
    ResetUnpacker();
    options = UnpackerOptions{};
    ParseCommandLine(L"/?", &options);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].text.find(L"\n/Quiet\t\t"), std::wstring::npos);
    EXPECT_NE(boxes.shown[1].text.find(L"/q"), std::wstring::npos);
}

}   // namespace
