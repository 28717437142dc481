// The package description "Unpack.ini": the copy of the settings file, the restore and
// origin facts, and the list of stale project files, read back with the Win32 profile
// functions.
#include "shared/package_contract.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "tests/description/desc_helpers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
const wchar_t kMissing[] = L"<fehlt>";

class DescriptionTest : public ::testing::Test {
protected:
    TempDir project;
    TempDir temp;
    PackageJob job;

    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        job.Reset();
        GuidFromText(kGuid, &job.projectGuid);
        wcscpy(job.packageName, L"Anlage Süd");
        wcscpy(job.projectDir, project.path().c_str());
        wcscpy(job.tempDir, temp.path().c_str());
        wcscpy(job.destDir, L"C:\\Pakete");
    }
    std::wstring Ini() const { return job.unpackIniPath; }
    std::wstring Value(const wchar_t* section, const wchar_t* key) const { return IniValue(Ini(), section, key); }
    void Touch(const std::wstring& name) const { ASSERT_TRUE(WriteBytes(project / name, "x")); }
    // The values of section DeleteProjectFiles, keys 1, 2, ... in order; the keys must be
    // exactly these numbers without gaps.
    std::vector<std::wstring> DeleteList() const
    {
        std::vector<std::wstring> values;
        std::vector<std::wstring> keys = IniKeys(Ini(), L"DeleteProjectFiles");
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i], std::to_wstring(i + 1));
            values.push_back(Value(L"DeleteProjectFiles", keys[i].c_str()));
        }
        return values;
    }
    void MakeDescription()
    {
        ASSERT_TRUE(job.CreateDescription());
        ASSERT_EQ(Ini(), temp / L"Unpack.ini");
    }
};

// The unpacker formats file names with each pattern: it must be one integer conversion
// and nothing else that printf would read, followed by two numbers.
bool IsSafeDeleteValue(const std::wstring& value)
{
    size_t first = value.find(L';');
    if (first == std::wstring::npos) return false;
    size_t second = value.find(L';', first + 1);
    if (second == std::wstring::npos || value.find(L';', second + 1) != std::wstring::npos) return false;
    std::wstring pattern = value.substr(0, first);
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && (pattern[i + 1] == L'd' || pattern[i + 1] == L'i')) {
            ++conversions;
            ++i;
            continue;
        }
        return false;
    }
    wchar_t* end;
    long a = wcstol(value.c_str() + first + 1, &end, 10);
    if (*end != L';') return false;
    long b = wcstol(value.c_str() + second + 1, &end, 10);
    return conversions == 1 && *end == 0 && a >= 1 && a <= b;
}

TEST_F(DescriptionTest, CopiesTheSavedSettings)
{
    job.dirs = fProject | fSysdir | fDriver;
    job.backup = fExeFile | fRegSave | fQDXAutoStart;
    job.type = 1;
    wcscpy(job.link2, L"C:\\users\\Public\\Desktop\\Anlage.lnk");
    wcscpy(job.readmeFile, L"C:\\Doku\\notes.txt");
    g_options.archiveMode = true;
    MakeDescription();

    // Saved first: the project's settings file holds the job as it is now, and the
    // description is a copy of it.
    EXPECT_EQ(IniValue(project / L"Pack.ini", L"Backup", L"fQDXAutoStart"), L"1");
    EXPECT_EQ(ReadBytes(project / L"Pack.ini"), ReadBytes(Ini()));
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    } keys[] = {
        {L"Backup", L"Name", L"Anlage Süd"},
        {L"Backup", L"SysUID", kGuid},
        {L"Backup", L"Sysid", L"0"},
        {L"Backup", L"Type", L"1"},
        {L"Backup", L"fExeFile", L"1"},
        {L"Backup", L"fZipFile", L"0"},
        {L"Backup", L"fRegSave", L"1"},
        {L"Backup", L"fQDXAutoStart", L"1"},
        {L"Backup", L"Readme", L"C:\\Doku\\notes.txt"},
        {L"Restore", L"fArchive", L"1"},
        {L"Restore", L"fOverwrite", L"2"},
        {L"Dirs", L"Dest", L"C:\\Pakete"},
        {L"Dirs", L"Project", project.path()},
        {L"Dirs", L"Install", job.installDir},
        {L"Dirs", L"fProject", L"1"},
        {L"Dirs", L"fSysdir", L"1"},
        {L"Dirs", L"fDriver", L"1"},
        {L"Dirs", L"fInstall", L"0"},
        {L"Links", L"Link1", L""},
        {L"Links", L"Link2", L"C:\\users\\Public\\Desktop\\Anlage.lnk"},
        {L"Exclude", L"fContainerStat", L"1"},
        {L"Exclude", L"FileTypes", job.fileTypes},
    };
    for (const auto& k : keys) EXPECT_EQ(Value(k.section, k.key), k.value) << ToUtf8(k.key);

    // Another settings file name is what gets copied.
    wcscpy(g_options.iniFileName, L"Sonder.ini");
    wcscpy(job.packageName, L"Sonderpaket");
    MakeDescription();
    EXPECT_EQ(Value(L"Backup", L"Name"), L"Sonderpaket");
    EXPECT_EQ(IniValue(project / L"Pack.ini", L"Backup", L"Name"), L"Anlage Süd");
}

TEST_F(DescriptionTest, FailsWithoutSettingsFileOrTempDir)
{
    // No project folder: nothing saved, nothing to copy.
    wcscpy(job.projectDir, (project / L"fehlt").c_str());
    EXPECT_FALSE(job.CreateDescription());
    EXPECT_FALSE(FileExists(temp / L"Unpack.ini"));

    // The temporary folder is gone.
    wcscpy(job.projectDir, project.path().c_str());
    wcscpy(job.tempDir, (temp / L"fehlt").c_str());
    EXPECT_FALSE(job.CreateDescription());

    // Unknown section codes are refused.
    wcscpy(job.tempDir, temp.path().c_str());
    MakeDescription();
    EXPECT_FALSE(job.WriteDescriptionValue(L"X", L"1", 4));
    EXPECT_FALSE(job.WriteDescriptionValue(L"X", L"1", -1));
    EXPECT_TRUE(job.WriteDescriptionValue(L"Link2Origin", L"C:\\a.lnk", kSectionLinks));
    EXPECT_EQ(Value(L"Links", L"Link2Origin"), L"C:\\a.lnk");
}

TEST_F(DescriptionTest, RestoreAndOriginKeys)
{
    job.dirs = fProject | fExtDir1;
    wcscpy(job.sysDir, L"C:\\QDX\\Anlage.qdx");
    wcscpy(job.extDir1, L"C:\\Extra Eins");
    wcscpy(job.extDir2, L"C:\\Extra Zwei");
    MakeDescription();
    wcscpy(job.projectDirRef, L"$PERSONAL\\Anlage Süd");
    wcscpy(job.extDir1Ref, L"C:\\Extra Eins");
    g_options.projectVersion = (2u << 16) | 5u;
    // 5 March 2024 14:07 UTC is 15:07 in Berlin (standard time).
    g_options.projectTime = 1709647620;
    SYSTEMTIME start;
    GetLocalTime(&start);
    wchar_t startText[16];
    swprintf(startText, 16, L"%02u.%02u.%04u", start.wDay, start.wMonth, start.wYear);
    const std::wstring dayBefore = startText;
    EXPECT_TRUE(job.WritePackageInfo());

    EXPECT_EQ(Value(L"Restore", L"InstallDir"), job.installDir);
    EXPECT_EQ(Value(L"Restore", L"ProjectDir"), L"$PERSONAL\\Anlage Süd");
    EXPECT_EQ(Value(L"Restore", L"Sysdir"), L"");   // not packaged: empty, but present
    EXPECT_EQ(Value(L"Restore", L"Extdir1"), L"C:\\Extra Eins");
    EXPECT_EQ(Value(L"Restore", L"Extdir2"), L"");
    // The settings' own keys of the section stay.
    EXPECT_EQ(Value(L"Restore", L"fOverwrite"), L"2");

    const std::vector<std::wstring> order = {L"Machine", L"InstallDir",     L"ProjectDir",       L"Sysdir", L"Extdir1",
                                             L"Extdir2", L"ProjectVersion", L"LastModification", L"Time",   L"Timezone",
                                             L"Windows", L"KVVer",          L"KVEdition",        L"Product"};
    EXPECT_EQ(IniKeys(Ini(), L"Origin"), order);

    wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(machine, &size));
    EXPECT_EQ(Value(L"Origin", L"Machine"), machine);
    EXPECT_EQ(Value(L"Origin", L"InstallDir"), job.installDir);
    EXPECT_EQ(Value(L"Origin", L"ProjectDir"), project.path());
    EXPECT_EQ(Value(L"Origin", L"Sysdir"), L"C:\\QDX\\Anlage.qdx");   // the plain paths, packaged or not
    EXPECT_EQ(Value(L"Origin", L"Extdir1"), L"C:\\Extra Eins");
    EXPECT_EQ(Value(L"Origin", L"Extdir2"), L"C:\\Extra Zwei");
    EXPECT_EQ(Value(L"Origin", L"ProjectVersion"), L"2.5");
    // Day, month, year, hour and minute in the German conventions of the tools library.
    EXPECT_EQ(Value(L"Origin", L"LastModification").substr(0, 16), L"05.03.2024 15:07");
    EXPECT_EQ(Value(L"Origin", L"KVVer"), L"8.0.E (Build 1730, x86, Release)");
    EXPECT_EQ(Value(L"Origin", L"KVEdition"), L"E");
    EXPECT_EQ(Value(L"Origin", L"Product"), L"Kalvor 8.0 Edition E");

    // Now, in local time: the text holds today's date (the run may just cross midnight).
    auto today = [] {
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t text[16];
        swprintf(text, 16, L"%02u.%02u.%04u", now.wDay, now.wMonth, now.wYear);
        return std::wstring(text);
    };
    const std::wstring time = Value(L"Origin", L"Time").substr(0, 10);
    EXPECT_TRUE(time == dayBefore || time == today()) << ToUtf8(time);

    // Berlin: one hour east of UTC, one more hour while daylight saving time applies.
    TIME_ZONE_INFORMATION tz;
    bool summer = GetTimeZoneInformation(&tz) == TIME_ZONE_ID_DAYLIGHT;
    EXPECT_EQ(Value(L"Origin", L"Timezone"),
              std::wstring(L"TZ:3600,DST:") + (summer ? L"3600" : L"0") + L",NAME:" + tz.StandardName);

    // "%s %s %s (%u.%u)": product name, service pack, version text, major and minor.
    OSVERSIONINFOW v = {sizeof(v)};
    auto rtlGetVersion = (LONG(WINAPI*)(OSVERSIONINFOW*))(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                               "RtlGetVersion");
    ASSERT_TRUE(rtlGetVersion && rtlGetVersion(&v) == 0);
    // The system's own key, read as the system keeps it (not a product key of the 32-bit view).
    wchar_t productName[256] = L"";
    DWORD productSize = sizeof(productName) - sizeof(wchar_t);
    RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName", RRF_RT_REG_SZ,
                 nullptr, productName, &productSize);
    std::wstring product = productName;
    std::wstring windows = Value(L"Origin", L"Windows");
    EXPECT_EQ(windows.compare(0, product.size() + 1, product + L" "), 0) << ToUtf8(windows);
    std::wstring numbers = L"(" + std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L")";
    ASSERT_GT(windows.size(), numbers.size());
    EXPECT_EQ(windows.substr(windows.size() - numbers.size()), numbers) << ToUtf8(windows);
    EXPECT_NE(windows.find(std::to_wstring(v.dwMajorVersion) + L"." + std::to_wstring(v.dwMinorVersion) + L"." +
                           std::to_wstring(v.dwBuildNumber)),
              std::wstring::npos)
        << ToUtf8(windows);
}

TEST_F(DescriptionTest, WithoutVersionAndTimeTheKeysAreEmpty)
{
    MakeDescription();
    EXPECT_TRUE(job.WritePackageInfo());
    EXPECT_EQ(Value(L"Origin", L"ProjectVersion"), L"");
    EXPECT_EQ(Value(L"Origin", L"LastModification"), L"");
    EXPECT_NE(Value(L"Origin", L"Time"), L"");
}

TEST_F(DescriptionTest, DeleteListOfTheFiveFamilies)
{
    for (const wchar_t* name : {L"page1.blk", L"page2.blk", L"page3.blk", L"page10.blk", L"page11.obc", L"gcpge500.gcc",
                                L"prot1.pro", L"prot2.pro", L"pdpge1000.pde"})
        Touch(name);
    MakeDescription();
    EXPECT_TRUE(job.WriteDeleteList());
    const std::vector<std::wstring> expected = {
        L"page%d.blk;4;9",    L"page%d.obc;4;9",    L"page%d.viw;4;9",    L"page%d.blk;11;500",
        L"page%d.obc;11;500", L"page%d.viw;11;500",   // only the first pattern decides
        L"gcpge%d.gcc;1;499", L"gcpge%d.gcd;1;499", L"gcpge%d.goc;1;499", L"bat%i.rcb;1;1000",
        L"pdpge%d.pde;1;999", L"pdcal%d.pde;1;999", L"prot%d.pro;3;1000", L"pocal%d.pro;3;1000",
    };
    std::vector<std::wstring> list = DeleteList();
    EXPECT_EQ(list, expected);
    for (const std::wstring& v : list) EXPECT_TRUE(IsSafeDeleteValue(v)) << ToUtf8(v);
}

// How file names are read: case, the base prefixes of "%i", numbers out of range.
TEST_F(DescriptionTest, DeleteListReadsNumbersLikeTheFormattedInput)
{
    const struct {
        std::vector<const wchar_t*> files;
        std::vector<std::wstring> first;   // the expected first keys
    } cases[] = {
        {{}, {L"page%d.blk;1;500", L"page%d.obc;1;500", L"page%d.viw;1;500", L"gcpge%d.gcc;1;500"}},
        {{L"PAGE7.BLK"}, {L"page%d.blk;1;6", L"page%d.obc;1;6", L"page%d.viw;1;6", L"page%d.blk;8;500"}},
        {{L"page010.blk", L"page12x.blk", L"page0.blk", L"page501.blk", L"page.blk"},
         {L"page%d.blk;1;9", L"page%d.obc;1;9", L"page%d.viw;1;9", L"page%d.blk;11;11", L"page%d.obc;11;11",
          L"page%d.viw;11;11", L"page%d.blk;13;500"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        wcscpy(job.projectDir, dir.path().c_str());
        for (const wchar_t* f : c.files) ASSERT_TRUE(WriteBytes(dir / f, "x"));
        MakeDescription();
        ASSERT_TRUE(job.WriteDeleteList());
        std::vector<std::wstring> list = DeleteList();
        ASSERT_GE(list.size(), c.first.size());
        EXPECT_EQ(std::vector<std::wstring>(list.begin(), list.begin() + c.first.size()), c.first)
            << (c.files.empty() ? "" : ToUtf8(c.files[0]));
    }
}

TEST_F(DescriptionTest, BatchFamilyWithOctalAndHexNames)
{
    // bat010.rcb is number 8, bat0x10.rcb number 16.
    for (const wchar_t* name : {L"bat010.rcb", L"bat0x10.rcb"}) Touch(name);
    MakeDescription();
    ASSERT_TRUE(job.WriteDeleteList());
    std::vector<std::wstring> bat;
    for (const std::wstring& v : DeleteList())
        if (v.compare(0, 3, L"bat") == 0) bat.push_back(v);
    EXPECT_EQ(bat, (std::vector<std::wstring>{L"bat%i.rcb;1;7", L"bat%i.rcb;9;15", L"bat%i.rcb;17;1000"}));

    // All of 1 to 1000 present: no key for the family; 0 and 1001 change nothing.
    TempDir full;
    for (int n = 0; n <= 1001; ++n) ASSERT_TRUE(WriteBytes(full / (L"bat" + std::to_wstring(n) + L".rcb"), ""));
    wcscpy(job.projectDir, full.path().c_str());
    MakeDescription();
    ASSERT_TRUE(job.WriteDeleteList());
    for (const std::wstring& v : DeleteList()) EXPECT_NE(v.compare(0, 3, L"bat"), 0) << ToUtf8(v);
}

TEST_F(DescriptionTest, NoDeleteListWithoutProjectAndOldListRemoved)
{
    MakeDescription();
    // A settings file may carry an old list into the copy.
    ASSERT_TRUE(WritePrivateProfileStringW(L"DeleteProjectFiles", L"1", L"page%d.blk;1;2", Ini().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"DeleteProjectFiles", L"7", L"%s%n;1;2", Ini().c_str()));
    job.dirs &= ~fProject;
    EXPECT_TRUE(job.WriteDeleteList());
    EXPECT_TRUE(IniKeys(Ini(), L"DeleteProjectFiles").empty());

    // With the project directory the old keys are replaced, not mixed in.
    job.dirs |= fProject;
    ASSERT_TRUE(WritePrivateProfileStringW(L"DeleteProjectFiles", L"99", L"%s%n;1;2", Ini().c_str()));
    EXPECT_TRUE(job.WriteDeleteList());
    std::vector<std::wstring> list = DeleteList();
    EXPECT_EQ(list.size(), 11u);   // one range per pattern: 3 + 3 + 1 + 2 + 2
    for (const std::wstring& v : list) EXPECT_TRUE(IsSafeDeleteValue(v)) << ToUtf8(v);
}

TEST_F(DescriptionTest, DeleteListWriteFailure)
{
    MakeDescription();
    // The description's folder is gone: the first write fails and the list stops.
    wcscpy(job.unpackIniPath, (temp / L"fehlt\\Unpack.ini").c_str());
    EXPECT_FALSE(job.WriteDeleteList());
    EXPECT_FALSE(FileExists(temp / L"fehlt"));
}

}   // namespace
