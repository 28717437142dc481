// Job defaults, package-type presets, and the settings file through the real profile functions.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "tests/support/test_support.h"
#include "base/str.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// The names in a folder, in the order of the names without regard to case.
std::vector<std::wstring> ListNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

class JobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
    }
};

TEST_F(JobTest, ResetGivesBackupDefaults)
{
    PackageJob job;
    job.Reset();
    EXPECT_EQ(job.type, 0);
    EXPECT_EQ(job.dirs, 0x005u);
    EXPECT_EQ(job.exclude, 0x001u);
    EXPECT_EQ(job.backup, 0x006u);
    EXPECT_EQ(job.restore, 0x062u);
    EXPECT_STREQ(job.fileTypes, L"gid|fts|bllst|pdlst|polst|pdf|pof");
    EXPECT_STREQ(job.extMask1, L"*.*");
    EXPECT_STREQ(job.extMask2, L"*.*");
    EXPECT_STREQ(job.projectDir, L"");
    EXPECT_STREQ(job.packageName, L"");
    EXPECT_TRUE(IsNullGuid(job.projectGuid));
    EXPECT_NE(job.destDir[0], 0);   // the default destination folder of the tools library
    EXPECT_EQ(job.progressWindow, nullptr);
    EXPECT_EQ(job.settingsValid, 0u);

    g_options.archiveMode = true;
    job.Reset();
    EXPECT_EQ(job.dirs, 0x001u);
    EXPECT_EQ(job.exclude, 0x000u);
}

// Expected flag words after choosing each type from the defaults, written out from the preset table.
TEST_F(JobTest, PresetTable)
{
    const struct {
        int type;
        unsigned backup, dirs, exclude, restore;
    } rows[] = {
        {0, 0x06, 0x005, 0x001, 0x62},
        {1, 0x06, 0xFE3, 0x27F, 0x63},
        {2, 0x02, 0x001, 0x2FF, 0x43},
        {3, 0x02, 0x625, 0x0FF, 0x43},   // Transfer keeps fSysdir from the Backup defaults
    };
    for (const auto& r : rows) {
        PackageJob job;
        job.Reset();
        // The Backup row starts from another type, so that its preset is really applied.
        if (r.type == 0) {
            ASSERT_TRUE(job.ApplyPreset(1));
        }
        // Bits no preset touches must survive.
        job.dirs |= fExtDir1;
        job.exclude |= fContainerStat;
        job.backup |= fDateAdd | fTimeAdd | fPrjVerAdd | fQDXAutoStart;
        ASSERT_TRUE(job.ApplyPreset(r.type));
        EXPECT_EQ(job.type, r.type);
        EXPECT_EQ(job.backup, r.backup | fDateAdd | fTimeAdd | fPrjVerAdd | fQDXAutoStart) << r.type;
        EXPECT_EQ(job.dirs, r.dirs | fExtDir1) << r.type;
        EXPECT_EQ(job.exclude, r.exclude | fContainerStat) << r.type;
        EXPECT_EQ(job.restore, r.restore) << r.type;
    }
}

TEST_F(JobTest, PresetEdgeCases)
{
    PackageJob job;
    job.Reset();
    job.exclude = 0;   // the user's own choice on a later page
    EXPECT_TRUE(job.ApplyPreset(0));
    EXPECT_EQ(job.exclude, 0u);

    PackageJob before = job;
    EXPECT_FALSE(job.ApplyPreset(4));
    EXPECT_FALSE(job.ApplyPreset(-1));
    EXPECT_EQ(memcmp(&before, &job, sizeof(job)), 0);

    job.Reset();
    ASSERT_TRUE(job.dirs & fSysdir);
    job.ApplyPreset(3);
    EXPECT_TRUE(job.dirs & fSysdir);
    job.ApplyPreset(1);
    EXPECT_FALSE(job.dirs & fSysdir);
    job.dirs &= ~fSysdir;
    job.ApplyPreset(3);
    EXPECT_FALSE(job.dirs & fSysdir);

    g_options.archiveMode = true;
    for (int t : {1, 2, 3, 0}) {
        job.ApplyPreset(t);
        EXPECT_EQ(job.exclude & (fMs | fProt | fAlarm), 0u) << t;
    }
    EXPECT_FALSE(job.dirs & fSysdir);
}

// ---- settings file ----

class SettingsTest : public JobTest {
protected:
    TempDir dir;
    std::wstring File(const wchar_t* name = L"Pack.ini") const { return dir / name; }
    // Lines of a profile file, without the line ends, whatever its encoding.
    std::vector<std::wstring> Lines(const std::wstring& path) const
    {
        std::string bytes = ReadBytes(path);
        std::wstring text;
        if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)
            text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        else text = FromUtf8(bytes);
        std::vector<std::wstring> lines;
        std::wstringstream in(text);
        std::wstring line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
    std::wstring Value(const wchar_t* section, const wchar_t* key, const wchar_t* name = L"Pack.ini") const
    {
        wchar_t buf[512];
        GetPrivateProfileStringW(section, key, L"<fehlt>", buf, 512, File(name).c_str());
        return buf;
    }
    PackageJob ValidJob() const
    {
        PackageJob job;
        job.Reset();
        GuidFromText(kGuid, &job.projectGuid);
        wcscpy(job.packageName, L"Anlage Süd");
        wcscpy(job.projectDir, dir.path().c_str());
        wcscpy(job.destDir, L"C:\\Pakete\\");
        return job;
    }
    // Writes the file with the given lines, then adds those of the three required values
    // and the project directory that the lines do not hold already.
    void WriteWithRequired(const std::wstring& content) const
    {
        ASSERT_TRUE(WriteUtf16File(File(), content));
        const struct {
            const wchar_t* section;
            const wchar_t* key;
            std::wstring value;
        } required[] = {{L"Backup", L"Name", L"Anlage"},
                        {L"Backup", L"SysUID", kGuid},
                        {L"Dirs", L"Project", dir.path()},
                        {L"Dirs", L"Install", L"C:\\Kalvor"},
                        {L"Dirs", L"Dest", L"C:\\Pakete"}};
        for (const auto& r : required)
            if (Value(r.section, r.key) == L"<fehlt>")
                WritePrivateProfileStringW(r.section, r.key, r.value.c_str(), File().c_str());
    }
};

TEST_F(SettingsTest, NewFileHasKeysInOrder)
{
    PackageJob job = ValidJob();
    ASSERT_TRUE(job.SaveSettings());
    std::vector<std::wstring> keys;
    for (const auto& line : Lines(File())) keys.push_back(line[0] == L'[' ? line : line.substr(0, line.find(L'=')));
    const std::vector<std::wstring> expected = {
        L"[Backup]",    L"Name",          L"SysUID",         L"Sysid",          L"Type",
        L"fExeFile",    L"fZipFile",      L"fDateAdd",       L"fTimeAdd",       L"fPrjVerAdd",
        L"fRegSave",    L"fQDXAutoStart", L"Readme",         L"[Restore]",      L"fAutoRestore",
        L"fRegRestore", L"fSaveExist",    L"fArchive",       L"fOverwrite",     L"[Dirs]",
        L"Dest",        L"Project",       L"Install",        L"Sysdir",         L"Extdir1",
        L"Extdir2",     L"Extmask1",      L"Extmask2",       L"fBitmap",        L"fDll",
        L"fDriver",     L"fExtDir1",      L"fExtDir2",       L"fInstall",       L"fMacro",
        L"fPlugin",     L"fProject",      L"fSysdir",        L"fTemplate",      L"fWebfiles",
        L"[Links]",     L"Link1",         L"Link2",          L"Link3",          L"[Exclude]",
        L"fAlarm",      L"fMs",           L"fLog",           L"fMachine",       L"fStat",
        L"fCharge",     L"fWorkstat",     L"fContainerStat", L"fRestorePoints", L"FileTypes",
        L"fProt",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(Value(L"Backup", L"Name"), L"Anlage Süd");   // survives outside the ANSI code page too
    EXPECT_EQ(Value(L"Backup", L"SysUID"), kGuid);
    EXPECT_EQ(Value(L"Dirs", L"Dest"), L"C:\\Pakete");   // trailing backslash removed
    EXPECT_EQ(Value(L"Restore", L"fOverwrite"), L"2");
    EXPECT_EQ(Value(L"Restore", L"fArchive"), L"0");
    EXPECT_EQ(Value(L"Exclude", L"fContainerStat"), L"0");
    // installDir is the packager's own folder, here the test program's folder.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    *wcsrchr(self, L'\\') = 0;
    EXPECT_EQ(Value(L"Dirs", L"Install"), self);
}

TEST_F(SettingsTest, ExistingFileIsUpdatedInPlace)
{
    ASSERT_TRUE(WriteUtf16File(File(), L"[Backup]\r\nName=Alt\r\nEigener=bleibt\r\nType=3\r\n[Fremd]\r\nX=1\r\n"
                                       L"[Dirs]\r\nfProject=0\r\n"));
    PackageJob job = ValidJob();
    ASSERT_TRUE(job.SaveSettings());
    std::vector<std::wstring> lines = Lines(File());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], L"[Backup]");
    EXPECT_EQ(lines[1], L"Name=Anlage Süd");   // replaced where it stood
    EXPECT_EQ(lines[2], L"Eigener=bleibt");    // foreign keys stay
    EXPECT_EQ(lines[3], L"Type=0");
    EXPECT_EQ(lines[4], L"SysUID=" + std::wstring(kGuid));   // missing keys are appended to their section
    EXPECT_EQ(Value(L"Fremd", L"X"), L"1");
    EXPECT_EQ(Value(L"Dirs", L"fProject"), L"1");
}

TEST_F(SettingsTest, SaveRules)
{
    PackageJob job = ValidJob();
    job.type = 2;
    job.sysId = 7;
    job.exclude &= ~fContainerStat;
    wcscpy(job.sysDir, L"C:\\Sys\\");
    ASSERT_TRUE(job.SaveSettings());
    EXPECT_EQ(Value(L"Exclude", L"fContainerStat"), L"1");
    EXPECT_TRUE(job.exclude & fContainerStat);
    EXPECT_EQ(Value(L"Backup", L"Sysid"), L"0");
    EXPECT_EQ(Value(L"Dirs", L"Sysdir"), L"C:\\Sys");
    EXPECT_STREQ(job.sysDir, L"C:\\Sys");

    job.type = 0;
    job.exclude |= fContainerStat;
    ASSERT_TRUE(job.SaveSettings());
    EXPECT_EQ(Value(L"Exclude", L"fContainerStat"), L"0");

    PackageJob noGuid = ValidJob();
    noGuid.projectGuid = GUID{};
    EXPECT_FALSE(noGuid.SaveSettings());
    PackageJob noDir = ValidJob();
    noDir.projectDir[0] = 0;
    EXPECT_FALSE(noDir.SaveSettings());
    PackageJob missingDir = ValidJob();
    wcscpy(missingDir.projectDir, (dir.path() + L"\\gibt es nicht").c_str());
    EXPECT_FALSE(missingDir.SaveSettings());
    EXPECT_FALSE(FileExists(dir.path() + L"\\gibt es nicht"));
}

TEST_F(SettingsTest, OtherSettingsFileName)
{
    wcscpy(g_options.iniFileName, L"Anlage.ini");
    PackageJob job = ValidJob();
    job.type = 3;
    ASSERT_TRUE(job.SaveSettings());
    EXPECT_FALSE(FileExists(File()));
    EXPECT_EQ(Value(L"Backup", L"Type", L"Anlage.ini"), L"3");
    PackageJob loaded;
    EXPECT_TRUE(loaded.LoadSettings(dir.path().c_str()));
    EXPECT_EQ(loaded.type, 3);
}

TEST_F(SettingsTest, RoundTrip)
{
    PackageJob job = ValidJob();
    job.ApplyPreset(1);
    job.dirs |= fExtDir2;
    wcscpy(job.extDir2, L"D:\\Messdaten\\Überlauf");
    wcscpy(job.extMask2, L"*.txt; *.csv");
    wcscpy(job.link1, L"C:\\users\\Public\\Desktop\\Kalvor.lnk");
    wcscpy(job.readmeFile, L"C:\\Liesmich.txt");
    job.backup = fZipFile | fDateAdd | fPrjVerAdd;
    job.restore = 1 | fAutoRestore;
    wcscpy(job.fileTypes, L"pdf|csv|");
    ASSERT_TRUE(job.SaveSettings());

    PackageJob loaded;
    ASSERT_TRUE(loaded.LoadSettings(dir.path().c_str()));
    EXPECT_EQ(loaded.settingsValid, 1u);
    EXPECT_EQ(loaded.type, 1);
    EXPECT_EQ(loaded.dirs, job.dirs);
    EXPECT_EQ(loaded.exclude, job.exclude);
    EXPECT_EQ(loaded.backup, job.backup);
    EXPECT_EQ(loaded.restore, job.restore);
    EXPECT_STREQ(loaded.extDir2, job.extDir2);
    EXPECT_STREQ(loaded.extMask2, job.extMask2);
    EXPECT_STREQ(loaded.link1, job.link1);
    EXPECT_STREQ(loaded.readmeFile, job.readmeFile);
    EXPECT_STREQ(loaded.fileTypes, L"pdf|csv|");
    EXPECT_STREQ(loaded.packageName, L"Anlage Süd");
    EXPECT_EQ(memcmp(&loaded.projectGuid, &job.projectGuid, sizeof(GUID)), 0);
    EXPECT_EQ(loaded.allowEdit, 0u);
}

TEST_F(SettingsTest, LoadCases)
{
    struct Case {
        const wchar_t* name;
        std::wstring extra;   // appended after the required values
        bool loads;
        unsigned valid;
        unsigned backup;    // 0: don't check
        int overwrite;      // -1: don't check
        unsigned exclude;   // ~0u: don't check
        const wchar_t* fileTypes;
        const wchar_t* extMask1;
    };
    const Case cases[] = {
        {L"both forms set", L"[Backup]\r\nfZipFile=1\r\nfExeFile=1\r\n", true, 1, fExeFile, -1, ~0u, nullptr, nullptr},
        {L"no form set", L"[Backup]\r\nfZipFile=0\r\nfExeFile=0\r\n", true, 1, fExeFile, -1, ~0u, nullptr, nullptr},
        {L"zip only", L"[Backup]\r\nfZipFile=5\r\nfExeFile=0\r\n", true, 1, fZipFile, -1, ~0u, nullptr, nullptr},
        {L"no Exclude keys, type 0", L"", true, 1, 0, -1, 0x2FF, L"", nullptr},
        {L"no Exclude keys, type 2", L"[Backup]\r\nType=2\r\n", true, 1, 0, -1, 0x3FF, L"", nullptr},
        {L"fOverwrite 18", L"[Restore]\r\nfOverwrite=18\r\n", true, 1, 0, 2, ~0u, nullptr, nullptr},
        {L"empty Extmask1", L"[Dirs]\r\nfExtDir1=1\r\nExtdir1=C:\\X\r\nExtmask1=\r\n", true, 0, 0, -1, ~0u, nullptr,
         L""},
        {L"absent Extmask1", L"[Dirs]\r\nfExtDir1=1\r\nExtdir1=C:\\X\r\n", true, 1, 0, -1, ~0u, nullptr, L"*.*"},
        {L"empty Extdir2", L"[Dirs]\r\nfExtDir2=1\r\n", true, 0, 0, -1, ~0u, nullptr, nullptr},
        {L"fProject without Project", L"[Dirs]\r\nfProject=1\r\nProject=\r\n", true, 0, 0, -1, ~0u, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        WriteWithRequired(c.extra);
        PackageJob job;
        EXPECT_EQ(job.LoadSettings(dir.path().c_str()), c.loads);
        EXPECT_EQ(job.settingsValid, c.valid);
        if (c.backup) {
            EXPECT_EQ(job.backup & (fZipFile | fExeFile), c.backup);
        }
        if (c.overwrite >= 0) {
            EXPECT_EQ((int)(job.restore & fOverwrite), c.overwrite);
        }
        if (c.exclude != ~0u) {
            EXPECT_EQ(job.exclude, c.exclude);
        }
        if (c.fileTypes) {
            EXPECT_STREQ(job.fileTypes, c.fileTypes);
        }
        if (c.extMask1) {
            EXPECT_STREQ(job.extMask1, c.extMask1);
        }
    }
}

TEST_F(SettingsTest, MissingRequiredValuesLeaveDefaults)
{
    const std::wstring guidLine = L"SysUID=" + std::wstring(kGuid) + L"\r\n";
    const struct {
        const wchar_t* name;
        std::wstring content;
    } cases[] = {
        {L"no Install", L"[Backup]\r\n" + guidLine + L"Type=3\r\n[Dirs]\r\nDest=C:\\P\r\n"},
        {L"no Dest", L"[Backup]\r\n" + guidLine + L"Type=3\r\n[Dirs]\r\nInstall=C:\\K\r\n"},
        {L"bad GUID", L"[Backup]\r\nSysUID={6B1F2C3D-4E5F}\r\nType=3\r\n[Dirs]\r\nInstall=C:\\K\r\nDest=C:\\P\r\n"},
        {L"zero GUID", L"[Backup]\r\nSysUID={00000000-0000-0000-0000-000000000000}\r\nType=3\r\n[Dirs]\r\n"
                       L"Install=C:\\K\r\nDest=C:\\P\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        ASSERT_TRUE(WriteUtf16File(File(), c.content));
        PackageJob job;
        EXPECT_FALSE(job.LoadSettings(dir.path().c_str()));
        EXPECT_EQ(job.type, 0);
        EXPECT_EQ(job.dirs, 0x005u);
        EXPECT_EQ(job.settingsValid, 0u);
    }
    PackageJob job;
    EXPECT_FALSE(job.LoadSettings(L""));
    EXPECT_FALSE(job.LoadSettings(nullptr));
    EXPECT_FALSE(job.LoadSettings((dir.path() + L"\\fehlt").c_str()));
}


// Settings that are wrong are refused whole: the run would refuse them (settingsValid clear),
// and nothing of them is ever written back.
TEST_F(SettingsTest, RefusedSettingsAreNeverSavedBack)
{
    const std::wstring long64(64, L'x'), long65 = L"*.xls;" + std::wstring(59, L'y');
    const std::wstring longPath = L"C:\\" + std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b') + L"\\" +
                                  std::wstring(60, L'c');
    const struct {
        const wchar_t* name;
        std::wstring lines;
    } cases[] = {
        // values longer than their fields
        {L"Name of 70", L"[Backup]\r\nName=" + std::wstring(70, L'N') + L"\r\n"},
        {L"Name of 64", L"[Backup]\r\nName=" + long64 + L"\r\n"},
        {L"Extmask1 of 65", L"[Dirs]\r\nfExtDir1=1\r\nExtdir1=C:\\X\r\nExtmask1=" + long65 + L"\r\n"},
        {L"Dest of 306", L"[Dirs]\r\nDest=" + longPath + L"\r\n"},
        {L"FileTypes of 300", L"[Exclude]\r\nFileTypes=" + std::wstring(300, L'p') + L"\r\n"},
        // names that are no plain file name
        {L"name with a path up", L"[Backup]\r\nName=..\\Programm\\kvunpack\r\n"},
        {L"name into a project", L"[Backup]\r\nName=..\\Projekte\\Anlage1\\Fremd\r\n"},
        {L"empty name", L"[Backup]\r\nName=\r\n"},
        {L"name with a colon", L"[Backup]\r\nName=Anlage:1\r\n"},
        {L"device name", L"[Backup]\r\nName=CON\r\n"},
        {L"name ending in a dot", L"[Backup]\r\nName=Paket.\r\n"},
        // destinations that are no absolute folder
        {L"relative Dest", L"[Dirs]\r\nDest=Pakete\r\n"},
        {L"Dest relative to a drive", L"[Dirs]\r\nDest=C:Pakete\r\n"},
        {L"Dest from the root of the current drive", L"[Dirs]\r\nDest=\\Pakete\r\n"},
        {L"Dest with a step up", L"[Dirs]\r\nDest=C:\\Pakete\\..\\Windows\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        WriteWithRequired(c.lines);
        const std::string before = ReadBytes(File());
        PackageJob job;
        // A destination cut away is a missing one: the job stays at its defaults.
        EXPECT_EQ(job.LoadSettings(dir.path().c_str()), !StrHasPrefix(c.name, L"Dest of"));
        EXPECT_EQ(job.settingsValid, 0u);
        EXPECT_FALSE(job.SaveSettings());
        EXPECT_EQ(ReadBytes(File()), before);
    }
    // The same file with a fitting value is taken.
    WriteWithRequired(L"[Backup]\r\nName=" + std::wstring(63, L'N') + L"\r\n[Dirs]\r\nDest=\\\\server\\Pakete\r\n");
    PackageJob job;
    EXPECT_TRUE(job.LoadSettings(dir.path().c_str()));
    EXPECT_EQ(job.settingsValid, 1u);
    EXPECT_EQ(std::wstring(job.packageName), std::wstring(63, L'N'));
    // Nothing else is left in the folder (no temporary files of the refused saves).
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::wstring>{L"Pack.ini"});
}

// A save that changes nothing leaves the file alone; one that changes something replaces
// the file whole and leaves no temporary file behind.
TEST_F(SettingsTest, SaveWritesOnlyChanges)
{
    PackageJob job = ValidJob();
    ASSERT_TRUE(job.SaveSettings());
    HANDLE h = CreateFileW(File().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME old = {0x4E6C0000u, 0x01BF0000u};   // a day in 1999
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
    auto writeTime = [&] {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        GetFileAttributesExW(File().c_str(), GetFileExInfoStandard, &d);
        return ((unsigned long long)d.ftLastWriteTime.dwHighDateTime << 32) | d.ftLastWriteTime.dwLowDateTime;
    };
    const unsigned long long oldTime = writeTime();

    PackageJob same;
    ASSERT_TRUE(same.LoadSettings(dir.path().c_str()));
    ASSERT_TRUE(same.SaveSettings());
    EXPECT_EQ(writeTime(), oldTime);

    same.type = 3;
    ASSERT_TRUE(same.SaveSettings());
    EXPECT_NE(writeTime(), oldTime);
    EXPECT_EQ(Value(L"Backup", L"Type"), L"3");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::wstring>{L"Pack.ini"});
}

// A full project drive: the save fails and "Pack.ini" stays exactly as it was. The drive is
// a small tmpfs that the test runner links as drive X: (KV_FULL_DRIVE).
TEST_F(SettingsTest, FullDriveLeavesTheFileIntact)
{
    const char* drive = getenv("KV_FULL_DRIVE");
    ASSERT_NE(drive, nullptr) << "the test runner did not provide the full drive";
    const std::wstring project = FromUtf8(drive) + L"\\Anlage";
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    PackageJob job = ValidJob();
    wcscpy(job.projectDir, project.c_str());
    for (wchar_t* link : {job.link1, job.link2, job.link3}) wcscpy(link, (L"C:\\" + std::wstring(250, L'l')).c_str());
    ASSERT_TRUE(job.SaveSettings());
    const std::string before = ReadBytes(project + L"\\Pack.ini");
    // Just below a page of the drive: the longer file needs a second one.
    ASSERT_GT(before.size(), 3000u);
    ASSERT_LT(before.size(), 4096u);

    // Fill the drive to the last byte.
    const std::wstring filler = project + L"\\fill.bin";
    HANDLE f = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string block(4096, 'f');
    DWORD written = 0;
    while (WriteFile(f, block.data(), (DWORD)block.size(), &written, nullptr) && written == block.size()) {
    }
    for (DWORD n = 2048; n > 0; n /= 2)
        while (WriteFile(f, block.data(), n, &written, nullptr) && written == n) {
        }
    CloseHandle(f);

    // A longer text than before: the file would grow on a drive with no room.
    wcscpy(job.readmeFile, (L"C:\\" + std::wstring(250, L'r')).c_str());
    wcscpy(job.sysDir, (L"C:\\" + std::wstring(250, L's')).c_str());
    wcscpy(job.extDir1, (L"C:\\" + std::wstring(250, L'e')).c_str());
    EXPECT_FALSE(job.SaveSettings());
    const std::string after = ReadBytes(project + L"\\Pack.ini");
    EXPECT_TRUE(after == before) << "Pack.ini changed: " << before.size() << " bytes before, " << after.size()
                                 << " after";
    std::vector<std::wstring> names = ListNames(project);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"fill.bin", L"Pack.ini"}));
    DeleteFileW(filler.c_str());
}

}   // namespace
