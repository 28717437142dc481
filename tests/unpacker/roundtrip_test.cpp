// Packages made by the real packager (packager.exe /run /quiet) restored by the real
// unpacker on the same computer: automatic restore, confirmed in dialog 116 or 117, into an
// emptied and into an existing installation; every file back byte for byte, with the
// member's time (summer and winter) and attributes.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace {

const wchar_t kGuid[] = L"{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* mask)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\" + mask).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return names;
}

// Every file below root with its bytes, times and attributes.
struct FileState {
    std::string data;
    FILETIME written;
    DWORD attributes;
};
void Snapshot(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, FileState>* files)
{
    for (const std::wstring& name : FilesIn(root + relative, L"*")) {
        std::wstring rel = relative + L"\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW((root + rel).c_str(), GetFileExInfoStandard, &data);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Snapshot(root, rel, files);
        else (*files)[rel] = {ReadBytes(root + rel), data.ftLastWriteTime, data.dwFileAttributes};
    }
}

void SetTime(const std::wstring& path, WORD year, WORD month, WORD day)
{
    SYSTEMTIME utc = {year, month, 0, day, 10, 30, 20, 0};
    FILETIME ft;
    SystemTimeToFileTime(&utc, &ft);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

uint64_t Seconds(const FILETIME& ft)
{
    return (((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime) / 10000000ull;
}

struct Case {
    const wchar_t* name;
    int type;
    bool exe;
};

class RoundTrip : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        project = base.path() + L"\\Anlage1";
        extra = base.path() + L"\\Zusatz";
        for (const std::wstring& d : {project, project + L"\\sub", extra, extra + L"\\Bilder"})
            ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(project + L"\\page1.blk", std::string(70000, 'p') + "ende"));
        ASSERT_TRUE(WriteBytes(project + L"\\sub\\Grüße.txt", "Umlaute im Namen"));
        ASSERT_TRUE(WriteBytes(project + L"\\sommer.dat", "Sommer"));
        ASSERT_TRUE(WriteBytes(project + L"\\winter.dat", "Winter"));
        ASSERT_TRUE(WriteBytes(project + L"\\nurlesen.txt", "schreibgeschützt"));
        ASSERT_TRUE(WriteBytes(project + L"\\versteckt.txt", "versteckt"));
        ASSERT_TRUE(WriteBytes(project + L"\\alt.bak", "ausgeschlossen"));
        ASSERT_TRUE(WriteBytes(extra + L"\\liste.csv", "a;b;c"));
        ASSERT_TRUE(WriteBytes(extra + L"\\Bilder\\logo.bmp", "BM"));
        SetTime(project + L"\\sommer.dat", 2024, 7, 1);
        SetTime(project + L"\\winter.dat", 2024, 1, 15);
        SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW((project + L"\\versteckt.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
    void TearDown() override { SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_NORMAL); }

    // Makes the package and returns its path.
    std::wstring MakePackage(const Case& c, int overwrite = 3)
    {
        const std::wstring ini = L"[Backup]\r\nSysUID=" + std::wstring(kGuid) + L"\r\nName=" + c.name + L"\r\nType=" +
                                 std::to_wstring(c.type) + L"\r\nfZipFile=" + (c.exe ? L"0" : L"1") + L"\r\nfExeFile=" +
                                 (c.exe ? L"1" : L"0") + L"\r\n[Dirs]\r\nInstall=C:\\Kalvor\r\nProject=" + project +
                                 L"\r\nExtdir1=" + extra + L"\r\nExtmask1=*.*\r\nDest=" + dest.path() +
                                 L"\r\nfProject=1\r\nfExtDir1=1\r\n[Exclude]\r\nFileTypes=bak\r\n"
                                 L"[Restore]\r\nfAutoRestore=1\r\nfOverwrite=" +
                                 std::to_wstring(overwrite) + L"\r\n";
        EXPECT_TRUE(WriteUtf16File(project + L"\\Pack.ini", ini));
        ProcessResult r = RunProgram(ProgramPath(L"packager.exe"), L"/project:" + project + L" /run /quiet", 120000);
        EXPECT_EQ(r.exitCode, 1);
        std::vector<std::wstring> made = FilesIn(dest.path(), c.exe ? L"*.exe" : L"*.zip");
        EXPECT_EQ(made.size(), 1u);
        if (c.exe && !made.empty()) {
            EXPECT_TRUE(KeepExePackage(dest / made[0], (L"exe-roundtrip-" + std::wstring(c.name)).c_str()));
        }
        return made.empty() ? L"" : dest / made[0];
    }

    ProcessResult Restore(const Case& c, const std::wstring& package)
    {
        return c.exe ? RunProgram(package, L"", 120000)
                     : RunProgram(ProgramPath(L"kvunpack.exe"), L"\"" + package + L"\"", 120000);
    }

    void ExpectSame(const std::map<std::wstring, FileState>& before, const std::wstring& root)
    {
        std::map<std::wstring, FileState> after;
        Snapshot(root, L"", &after);
        for (const auto& [name, state] : before) {
            auto it = after.find(name);
            ASSERT_NE(it, after.end()) << ToUtf8(root + name);
            EXPECT_EQ(it->second.data, state.data) << ToUtf8(name);
            // A member keeps its time in whole even seconds (MS-DOS time).
            EXPECT_EQ(Seconds(it->second.written), Seconds(state.written) / 2 * 2) << ToUtf8(name);
            const DWORD bits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
            EXPECT_EQ(it->second.attributes & bits, state.attributes & bits) << ToUtf8(name);
        }
    }

    TempDir base, dest;
    std::wstring project, extra;
};

TEST_P(RoundTrip, IntoAnEmptiedAndAnExistingInstallation)
{
    const Case c = GetParam();
    const std::wstring package = MakePackage(c);
    ASSERT_FALSE(package.empty());

    // (The installation category is left out: the packager takes its own program folder
    // as the installation, which is the build's.)
    std::map<std::wstring, FileState> projectFiles, extraFiles;
    Snapshot(project, L"", &projectFiles);
    Snapshot(extra, L"", &extraFiles);
    projectFiles.erase(L"\\alt.bak");                     // excluded by type
    projectFiles.erase(L"\\Pack.log");                    // written after the package was made
    if (c.type != 0) projectFiles.erase(L"\\Pack.ini");   // only a backup carries the settings

    // Into an emptied installation.
    SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(project);
    RemoveTree(extra);
    ProcessResult r = Restore(c, package);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_GE(r.boxes.size(), 2u);
    const std::wstring confirmation = (c.type == 1 ? L"Installation für '" : L"Wiederherstellung von '") +
                                      std::wstring(c.name) + L"'";
    EXPECT_TRUE(
        std::any_of(r.boxes.begin(), r.boxes.end(), [&](const ShownBox& b) { return b.caption == confirmation; }));
    EXPECT_NE(r.boxes.back().text.find(L"wurde erfolgreich ausgeführt"), std::wstring::npos)
        << ToUtf8(r.boxes.back().text);
    ExpectSame(projectFiles, project);
    ExpectSame(extraFiles, extra);
    EXPECT_FALSE(FileExists(project + L"\\alt.bak"));
    EXPECT_FALSE(FileExists(project + L"\\Pack.log"));
    EXPECT_EQ(FileExists(project + L"\\Pack.ini"), c.type == 0);
    EXPECT_FALSE(FileExists(project + L"\\Unpack.ini"));   // the description stays in the temporary folder

    // Into the existing installation: changed files come back, others stay as they are.
    SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(project + L"\\page1.blk", "geändert"));
    ASSERT_TRUE(WriteBytes(project + L"\\eigene.txt", "bleibt"));
    r = Restore(c, package);
    EXPECT_EQ(r.exitCode, 1);
    ExpectSame(projectFiles, project);
    EXPECT_EQ(ReadBytes(project + L"\\eigene.txt"), "bleibt");
}

INSTANTIATE_TEST_SUITE_P(Packages, RoundTrip,
                         ::testing::Values(Case{L"Sicherung", 0, false}, Case{L"Einrichtung", 1, true},
                                           Case{L"Umzug", 3, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return ToUtf8(info.param.name); });

// The same packages restored with /quiet (the overwrite question left to the unattended
// answer) into an installation registered on this computer: first emptied, then existing.
class QuietRoundTrip : public RoundTrip {
protected:
    ProcessResult QuietRestore(const Case& c, const std::wstring& package)
    {
        return c.exe ? RunProgram(package, L"/quiet", 120000)
                     : RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + package + L"\"", 120000);
    }
    std::wstring Log() const
    {
        const std::string bytes = ReadBytes(install / L"Unpack.log");
        if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return L"";
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }
    TempDir install;
};

TEST_P(QuietRoundTrip, IntoAnEmptiedAndAnExistingInstallation)
{
    const Case c = GetParam();
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab", L"InstallDir", install.path()));
    const std::wstring package = MakePackage(c, 0);   // 0: ask before overwriting
    ASSERT_FALSE(package.empty());
    std::map<std::wstring, FileState> projectFiles, extraFiles;
    Snapshot(project, L"", &projectFiles);
    Snapshot(extra, L"", &extraFiles);
    projectFiles.erase(L"\\alt.bak");
    projectFiles.erase(L"\\Pack.log");
    projectFiles.erase(L"\\Pack.ini");

    SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(project);
    RemoveTree(extra);
    ProcessResult r = QuietRestore(c, package);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.boxes.empty()) << ToUtf8(r.boxes.empty() ? L"" : r.boxes[0].caption);
    ExpectSame(projectFiles, project);
    ExpectSame(extraFiles, extra);
    std::wstring log = Log();
    EXPECT_EQ(log.find(L"[#1: "), 0u) << ToUtf8(log);
    EXPECT_NE(log.find(L"Rückgabewert 0, 8 Dateien, 0 Fehler, 0 Warnung(en)."), std::wstring::npos) << ToUtf8(log);
    EXPECT_NE(log.find(L"res:ok"), std::wstring::npos);

    // Existing installation: a file changed since (newer than the package) stays, one older
    // than the package is replaced and kept in "Backup_.upk", a file of the user's stays.
    SetFileAttributesW((project + L"\\nurlesen.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(project + L"\\page1.blk", "geändert"));
    ASSERT_TRUE(WriteBytes(project + L"\\sommer.dat", "veraltet"));
    SetTime(project + L"\\sommer.dat", 2020, 7, 1);
    ASSERT_TRUE(WriteBytes(project + L"\\eigene.txt", "bleibt"));
    r = QuietRestore(c, package);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(ReadBytes(project + L"\\page1.blk"), "geändert");
    EXPECT_EQ(ReadBytes(project + L"\\sommer.dat"), "Sommer");
    EXPECT_EQ(ReadBytes(project + L"\\Backup_.upk\\sommer.dat"), "veraltet");
    EXPECT_FALSE(FileExists(project + L"\\Backup_.upk\\page1.blk"));
    EXPECT_EQ(ReadBytes(project + L"\\eigene.txt"), "bleibt");
    EXPECT_EQ(ReadBytes(extra + L"\\liste.csv"), "a;b;c");
    log = Log();
    EXPECT_EQ(log.find(L"[#1: "), 0u);
    const size_t second = log.find(L"[#2: ");
    ASSERT_NE(second, std::wstring::npos) << ToUtf8(log);
    EXPECT_NE(log.find(L"Ohne Rückfrage (/Quiet): Bestehende Dateien werden nur durch neuere ersetzt", second),
              std::wstring::npos);
    EXPECT_NE(log.find(L"Kopiert Datei \"sommer.dat\"...\tOk", second), std::wstring::npos) << ToUtf8(log);
    EXPECT_EQ(log.find(L"Kopiert Datei \"page1.blk\"", second), std::wstring::npos);
    EXPECT_NE(log.find(L"res:ok", second), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(Packages, QuietRoundTrip,
                         ::testing::Values(Case{L"Einrichtung", 1, true}, Case{L"Umzug", 3, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return ToUtf8(info.param.name); });

}   // namespace
