// A real package made by packager.exe as a user's unattended run would make it: its
// archive ends with the registry backup, the shortcut, the readme and, last, the package
// description, whose every key is read back with the Win32 profile functions.
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/run.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "base/raii.h"
#include "tests/description/desc_helpers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <zip.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// The archive inside an EXE package: resource "ARCHIVE" / "DATA.ZIP".
std::string ArchiveOfExe(const std::wstring& exe)
{
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return std::string();
    std::string bytes;
    HRSRC res = FindResourceW(module, L"DATA.ZIP", L"ARCHIVE");
    HGLOBAL data = res ? LoadResource(module, res) : nullptr;
    if (data) bytes.assign(static_cast<const char*>(LockResource(data)), SizeofResource(module, res));
    FreeLibrary(module);
    return bytes;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(Package, DescriptionIsTheLastMemberAndHoldsEveryKey)
{
    ComScope com;
    TempDir dest, work;
    const std::wstring documents = ShellFolder(CSIDL_PERSONAL);
    const std::wstring project = documents + L"\\Anlage1";
    const std::wstring qdxBase = ShellFolder(CSIDL_COMMON_APPDATA) + L"\\QDX\\";
    const std::wstring sysDir = qdxBase + L"Anlage1.qdx";
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(qdxBase.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(sysDir.c_str(), nullptr));
    for (const wchar_t* name : {L"page1.blk", L"page2.blk", L"page3.blk", L"page10.blk", L"anlage.cfg"})
        ASSERT_TRUE(WriteBytes(project + L"\\" + name, "Projektdaten"));
    ASSERT_TRUE(WriteBytes(sysDir + L"\\server.dat", "Server"));

    // The QDX server knows the project; its autostart entry is set for this user.
    const std::wstring projectKey = L"Project" + std::wstring(kGuid);
    ASSERT_TRUE(
        RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories", projectKey, qdxBase));
    ASSERT_TRUE(
        RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\" + projectKey, L"Name", L"Anlage1"));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               L"QDXServ_" + std::wstring(kGuid), L"C:\\Kalvor\\QDXSrvRT.exe"));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\Interface", L"Sprache", L"de"));

    const std::wstring link = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Anlage1.lnk";
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_TRUE(CreateShortcutFile(link, std::wstring(windows) + L"\\notepad.exe"));
    const std::wstring notes = work / L"notes.txt";
    ASSERT_TRUE(WriteBytes(notes, "Lies mich"));

    // The settings as the wizard would have saved them.
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    PackageJob job;
    job.Reset();
    GuidFromText(kGuid, &job.projectGuid);
    wcscpy(job.packageName, L"Anlage1");
    wcscpy(job.projectDir, project.c_str());
    wcscpy(job.destDir, dest.path().c_str());
    job.dirs = fProject | fSysdir;
    job.backup = fExeFile | fRegSave;
    wcscpy(job.link1, link.c_str());
    wcscpy(job.readmeFile, notes.c_str());
    ASSERT_TRUE(job.SaveSettings());

    ProcessResult run = RunProgram(ProgramPath(L"packager.exe"),
                                   L"/project:" + project + L" /run /quiet /prjver:131077 /prjtime:1709647620", 120000);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.boxes.empty());

    const std::string archive = ArchiveOfExe(dest / L"Anlage1.exe");
    ASSERT_FALSE(archive.empty());
    EXPECT_TRUE(KeepExePackage(dest / L"Anlage1.exe", L"exe-package-description", &archive));
    ASSERT_TRUE(WriteBytes(work / L"DATA.ZIP", archive));
    std::vector<ZipMember> members = ReadZip(work / L"DATA.ZIP");
    ASSERT_GE(members.size(), 5u);
    for (const ZipMember& m : members) EXPECT_NE(m.data, "<crc>") << ToUtf8(m.name);

    // The tail of the archive, in the order the run stores it.
    const size_t n = members.size();
    EXPECT_EQ(members[n - 4].name, L"RegistryBackup.reg");
    EXPECT_EQ(members[n - 4].comment, "$ROOT");
    EXPECT_NE(ToUtf8(std::wstring(reinterpret_cast<const wchar_t*>(members[n - 4].data.data()),
                                  members[n - 4].data.size() / 2))
                  .find("[HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\Interface]"),
              std::string::npos);
    EXPECT_EQ(members[n - 3].name, L"$DESKTOP\\Anlage1.lnk");
    EXPECT_EQ(members[n - 3].comment, "");
    EXPECT_EQ(members[n - 2].name, L"readme.txt");
    EXPECT_EQ(members[n - 2].comment, "$ROOT");
    EXPECT_EQ(members[n - 2].data, "Lies mich");
    EXPECT_EQ(members[n - 1].name, L"Unpack.ini");
    EXPECT_EQ(members[n - 1].comment, "$ROOT");

    const std::wstring ini = work / L"Unpack.ini";
    ASSERT_TRUE(WriteBytes(ini, members[n - 1].data));
    auto value = [&](const wchar_t* section, const wchar_t* key) { return IniValue(ini, section, key); };
    const std::wstring install = value(L"Dirs", L"Install");
    EXPECT_TRUE(SameText(install, EnvVar(L"KV_BIN_DIR"))) << ToUtf8(install);

    struct Key {
        const wchar_t* key;
        std::wstring value;
    };
    const struct {
        const wchar_t* section;
        std::vector<Key> keys;
    } sections[] = {
        {L"Backup",
         {{L"Name", L"Anlage1"},
          {L"SysUID", kGuid},
          {L"Sysid", L"0"},
          {L"Type", L"0"},
          {L"fExeFile", L"1"},
          {L"fZipFile", L"0"},
          {L"fDateAdd", L"0"},
          {L"fTimeAdd", L"0"},
          {L"fPrjVerAdd", L"0"},
          {L"fRegSave", L"1"},
          {L"fQDXAutoStart", L"1"},
          {L"Readme", notes}}},
        {L"Restore",
         {{L"fAutoRestore", L"0"},
          {L"fRegRestore", L"1"},
          {L"fSaveExist", L"1"},
          {L"fArchive", L"0"},
          {L"fOverwrite", L"2"},
          {L"InstallDir", install},
          {L"ProjectDir", L"$PERSONAL\\Anlage1"},
          {L"Sysdir", L"$COMMON_APPDATA\\QDX\\Anlage1.qdx"},
          {L"Extdir1", L""},
          {L"Extdir2", L""}}},
        {L"Dirs", {{L"Dest", dest.path()}, {L"Project", project}, {L"Install", install}, {L"Sysdir", sysDir},
                   {L"Extdir1", L""},      {L"Extdir2", L""},     {L"Extmask1", L"*.*"}, {L"Extmask2", L"*.*"},
                   {L"fBitmap", L"0"},     {L"fDll", L"0"},       {L"fDriver", L"0"},    {L"fExtDir1", L"0"},
                   {L"fExtDir2", L"0"},    {L"fInstall", L"0"},   {L"fMacro", L"0"},     {L"fPlugin", L"0"},
                   {L"fProject", L"1"},    {L"fSysdir", L"1"},    {L"fTemplate", L"0"},  {L"fWebfiles", L"0"}}},
        {L"Links", {{L"Link1", L"$DESKTOP\\Anlage1.lnk"}, {L"Link2", L""}, {L"Link3", L""}, {L"Link1Origin", link}}},
        {L"Exclude",
         {{L"fAlarm", L"0"},
          {L"fMs", L"1"},
          {L"fLog", L"0"},
          {L"fMachine", L"0"},
          {L"fStat", L"0"},
          {L"fCharge", L"0"},
          {L"fWorkstat", L"0"},
          {L"fContainerStat", L"0"},
          {L"fRestorePoints", L"0"},
          {L"FileTypes", L"gid|fts|bllst|pdlst|polst|pdf|pof"},
          {L"fProt", L"0"}}},
        {L"DeleteProjectFiles",
         {{L"1", L"page%d.blk;4;9"},
          {L"2", L"page%d.obc;4;9"},
          {L"3", L"page%d.viw;4;9"},
          {L"4", L"page%d.blk;11;500"},
          {L"5", L"page%d.obc;11;500"},
          {L"6", L"page%d.viw;11;500"},
          {L"7", L"gcpge%d.gcc;1;500"},
          {L"8", L"gcpge%d.gcd;1;500"},
          {L"9", L"gcpge%d.goc;1;500"},
          {L"10", L"bat%i.rcb;1;1000"},
          {L"11", L"pdpge%d.pde;1;1000"},
          {L"12", L"pdcal%d.pde;1;1000"},
          {L"13", L"prot%d.pro;1;1000"},
          {L"14", L"pocal%d.pro;1;1000"}}},
    };
    for (const auto& s : sections) {
        std::vector<std::wstring> names;
        for (const Key& k : s.keys) {
            names.push_back(k.key);
            EXPECT_EQ(value(s.section, k.key), k.value) << ToUtf8(s.section) << " " << ToUtf8(k.key);
        }
        EXPECT_EQ(IniKeys(ini, s.section), names) << ToUtf8(s.section);
    }

    // Origin: the facts of this machine and run.
    EXPECT_EQ(IniKeys(ini, L"Origin"),
              (std::vector<std::wstring>{L"Machine", L"InstallDir", L"ProjectDir", L"Sysdir", L"Extdir1", L"Extdir2",
                                         L"ProjectVersion", L"LastModification", L"Time", L"Timezone", L"Windows",
                                         L"KVVer", L"KVEdition", L"Product"}));
    wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(machine, &size));
    EXPECT_EQ(value(L"Origin", L"Machine"), machine);
    EXPECT_EQ(value(L"Origin", L"InstallDir"), install);
    EXPECT_EQ(value(L"Origin", L"ProjectDir"), project);
    EXPECT_EQ(value(L"Origin", L"Sysdir"), sysDir);
    EXPECT_EQ(value(L"Origin", L"Extdir1"), L"");
    EXPECT_EQ(value(L"Origin", L"ProjectVersion"), L"2.5");
    EXPECT_EQ(value(L"Origin", L"LastModification").substr(0, 16), L"05.03.2024 15:07");
    EXPECT_EQ(value(L"Origin", L"Timezone").substr(0, 12), L"TZ:3600,DST:");
    EXPECT_NE(value(L"Origin", L"Windows"), L"");
    EXPECT_EQ(value(L"Origin", L"KVVer"), L"8.0.E (Build 1730, x86, Release)");
    EXPECT_EQ(value(L"Origin", L"KVEdition"), L"E");
    EXPECT_EQ(value(L"Origin", L"Product"), L"Kalvor 8.0 Edition E");
}

// The run in process with every real step and a user who accepts both editing offers:
// the registry file is edited during message 1010, the archive during message 1014, and
// the package holds both edits.
PackageJob* g_editJob = nullptr;
std::vector<UINT> g_boxIds;
std::vector<std::wstring> g_opened;

int EditingUser(HWND, const wchar_t*, const wchar_t*, UINT, UINT textId)
{
    g_boxIds.push_back(textId);
    if (textId == 1010) {
        std::wstring file = std::wstring(g_editJob->tempDir) + L"\\RegistryBackup.reg";
        std::string bytes = ReadBytes(file);
        std::wstring add = L"[HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\Other]\r\n\"Von\"=\"Hand\"\r\n\r\n";
        bytes.append(reinterpret_cast<const char*>(add.data()), add.size() * sizeof(wchar_t));
        WriteBytes(file, bytes);
    }
    if (textId == 1014) {
        // Another program adds a member to the closed archive.
        zipFile zip = zipOpen64(ToUtf8(g_editJob->zipPath).c_str(), APPEND_STATUS_ADDINZIP);
        if (zip) {
            zip_fileinfo info = {};
            info.tmz_date.tm_year = 2024;
            info.tmz_date.tm_mday = 1;
            if (zipOpenNewFileInZip(zip, "Notiz.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) ==
                ZIP_OK) {
                zipWriteInFileInZip(zip, "von Hand", 8);
                zipCloseFileInZip(zip);
            }
            zipClose(zip, nullptr);
        }
    }
    return IDOK;
}

TEST(Package, EditingOffersOfARunWithTheRealSteps)
{
    TempDir project, dest, work;
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    const wchar_t guid[] = L"{0A1B2C3D-0000-4000-8000-00000000ABCD}";
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\Retrieve", L"Wert", L"1"));
    ASSERT_TRUE(WriteBytes(project / L"anlage.cfg", "Projektdaten"));
    ASSERT_TRUE(WriteBytes(work / L"notes.txt", "Lies mich"));

    PackageJob job;
    job.Reset();
    GuidFromText(guid, &job.projectGuid);
    wcscpy(job.packageName, L"Bearbeitet");
    wcscpy(job.projectDir, project.path().c_str());
    wcscpy(job.destDir, dest.path().c_str());
    wcscpy(job.readmeFile, (work / L"notes.txt").c_str());
    job.dirs = fProject;
    job.backup = fExeFile | fRegSave;
    job.allowEdit = 1;
    ASSERT_TRUE(job.SaveSettings());

    UiSeam savedUi = g_ui;
    RunSteps savedSteps = g_runSteps;
    g_editJob = &job;
    g_ui.messageBox = EditingUser;
    g_runSteps.shellOpen = [](HWND, const wchar_t* path) { g_opened.push_back(path); };
    int files = 0, errors = 0, warnings = 0;
    int result = job.Run(nullptr, &files, &errors, &warnings);
    std::wstring zipPath = job.zipPath;
    job.CloseProgressWindow();
    g_ui = savedUi;
    g_runSteps = savedSteps;

    ASSERT_EQ(result, 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(g_boxIds, (std::vector<UINT>{1010, 1011, 1014}));
    EXPECT_EQ(g_opened, std::vector<std::wstring>{zipPath});

    const std::string archive = ArchiveOfExe(dest / L"Bearbeitet.exe");
    ASSERT_FALSE(archive.empty());
    EXPECT_TRUE(KeepExePackage(dest / L"Bearbeitet.exe", L"exe-package-edited", &archive));
    ASSERT_TRUE(WriteBytes(work / L"DATA.ZIP", archive));
    std::vector<ZipMember> members = ReadZip(work / L"DATA.ZIP");
    std::vector<std::wstring> names;
    for (const ZipMember& m : members) names.push_back(m.name);
    ASSERT_GE(members.size(), 4u);
    EXPECT_EQ(std::vector<std::wstring>(names.end() - 4, names.end()),
              (std::vector<std::wstring>{L"RegistryBackup.reg", L"readme.txt", L"Unpack.ini", L"Notiz.txt"}));
    const ZipMember& reg = members[members.size() - 4];
    std::wstring regText(reinterpret_cast<const wchar_t*>(reg.data.data()), reg.data.size() / 2);
    EXPECT_NE(regText.find(L"[HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\Retrieve]"), std::wstring::npos);
    EXPECT_NE(regText.find(L"\"Von\"=\"Hand\""), std::wstring::npos);
    EXPECT_EQ(members.back().data, "von Hand");
}

}   // namespace
