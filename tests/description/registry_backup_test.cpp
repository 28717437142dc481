// The registry side of a package run: the server autostart check and the backup of the
// product's keys into "RegistryBackup.reg", checked line by line, stored in a real
// archive, and imported again by Wine's own regedit.
#include "packager/archive.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "tests/description/desc_helpers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
const wchar_t kOtherGuid[] = L"{11111111-2222-3333-4444-555555555555}";
const std::wstring kMain = L"Software\\HV-Tarnik\\Kalvor-Lab";
const std::wstring kServer = L"Software\\HV-Tarnik\\QDXServ-Lab";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The keys of the backup as the package's registry file must hold them, in order, each
// with the condition under which it is there. Subkeys follow their key where the key
// goes with its subkeys.
struct ExpectedKey {
    unsigned needs;   // 0: always; otherwise any of these bits
    bool machine;
    std::wstring path;
};
const unsigned kProjectOnly = 0x1000;   // marks the row that needs fProject
std::vector<ExpectedKey> ExpectedKeys()
{
    const std::wstring project = L"\\Project" + std::wstring(kGuid);
    return {
        {fInstall, true, kMain},
        {fInstall, false, kMain},
        {fInstall, false, kMain + L"\\UserSymbols"},
        {0, false, kMain + L"\\Interface"},
        {0, false, kMain + L"\\Other"},
        {kProjectOnly, false, kMain + project},
        {fInstall, false, kMain + L"\\Defaults"},
        {fInstall, false, kMain + L"\\Defaults\\Farben"},
        {fInstall, false, kMain + L"\\Defaults\\Farben\\Tief"},
        {fInstall, false, kMain + L"\\Defaults\\Schrift"},
        {fInstall, false, kMain + L"\\MessageConfirm"},
        {fInstall, false, kMain + L"\\Tips"},
        {fInstall, false, kMain + L"\\UserColors"},
        {0, false, kMain + L"\\Retrieve"},
        {fInstall, false, kServer},
        {0, false, kServer + L"\\Interface"},
        {fInstall, false, kServer + L"\\Defaults"},   // without its subkey
        {fInstall, false, kServer + L"\\Options"},
        {fInstall, false, kServer + L"\\Web-Server"},
        {fInstall | fSysdir, false, kServer + project},
        {fDriver, false, kServer + L"\\Driver"},
        {fDriver, false, kServer + L"\\Driver\\Modbus"},
        {fDriver, true, kServer + L"\\Driver"},
        {fDriver, true, kServer + L"\\Driver\\Profibus"},
    };
}

// Keys that exist but never belong to the backup.
const std::vector<std::wstring> kForeignKeys = {kMain + L"\\Projects", kMain + L"\\Project" + std::wstring(kOtherGuid),
                                                kServer + L"\\Defaults\\Unter", kServer + L"\\Base Directories",
                                                kServer + L"\\Project" + std::wstring(kOtherGuid)};

std::wstring RootName(bool machine)
{
    return machine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
}

// Each key gets its own path as a value (backslashes are escaped in the file).
void FillRegistry()
{
    // Named so that creation order and name order agree: the registry may list either.
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, kMain, L"Installiert", 1));
    for (const ExpectedKey& k : ExpectedKeys())
        ASSERT_TRUE(RegWriteString(k.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, k.path, L"Pfad", k.path));
    for (const std::wstring& k : kForeignKeys) ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, k, L"Pfad", k));
}

void ClearRegistry()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
    RegDeleteTreeIn(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik");   // what a 64-bit regedit imported
}

std::wstring Utf16Text(const std::string& bytes)
{
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE", 2) != 0) return L"<kein UTF-16>";
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

std::vector<std::wstring> KeyLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        if (text[pos] == L'[') lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// What the message box seam saw.
struct BoxCall {
    UINT textId;
    UINT flags;
    std::wstring text;
};
std::vector<BoxCall> g_boxes;
std::wstring g_editFile;
int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT flags, UINT textId)
{
    g_boxes.push_back({textId, flags, text});
    // The user edits the file while the box is open.
    if (!g_editFile.empty()) {
        std::string bytes = ReadBytes(g_editFile);
        std::wstring add =
            L"[HKEY_CURRENT_USER\\Software\\HV-Tarnik\\Kalvor-Lab\\Bearbeitet]\r\n\"Von\"=\"Hand\"\r\n\r\n";
        bytes.append(reinterpret_cast<const char*>(add.data()), add.size() * sizeof(wchar_t));
        WriteBytes(g_editFile, bytes);
    }
    return IDOK;
}

class RegistryBackupTest : public ::testing::Test {
protected:
    PackageJob job;
    UiSeam savedUi = g_ui;
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        job.Reset();
        GuidFromText(kGuid, &job.projectGuid);
        job.backup = fExeFile | fRegSave;
        g_boxes.clear();
        g_editFile.clear();
        g_ui.messageBox = RecordBox;
        ClearRegistry();
        FillRegistry();
    }
    void TearDown() override
    {
        g_ui = savedUi;
        if (job.progressWindow) DestroyWindow(job.progressWindow);
        ClearRegistry();
    }

    struct Outcome {
        int warnings = 0;
        bool fileExists = false;
        std::string file;
        std::vector<ZipMember> members;
        std::vector<std::wstring> lines;
    };
    // One backup into a fresh temporary folder and archive.
    Outcome Backup(const std::wstring& tempDir, const std::wstring& zipPath)
    {
        Outcome o;
        wcscpy(job.tempDir, tempDir.c_str());
        job.zipHandle = OpenArchive(zipPath.c_str());
        EXPECT_NE(job.zipHandle, nullptr);
        if (!job.progressWindow) CreateProgressWindow(&job, nullptr, true);
        SendMessageW(job.progressList, LB_RESETCONTENT, 0, 0);
        job.BackupRegistry(&o.warnings);
        CloseArchive(job.zipHandle);
        job.zipHandle = nullptr;
        std::wstring file = tempDir + L"\\RegistryBackup.reg";
        o.fileExists = FileExists(file);
        o.file = ReadBytes(file);
        o.members = ReadZip(zipPath);
        o.lines = ListLines(job.progressList);
        return o;
    }
    Outcome Backup()
    {
        TempDir temp;
        return Backup(temp.path(), temp / L"DATA.ZIP");
    }
};

TEST_F(RegistryBackupTest, KeysForEveryCombinationOfCategories)
{
    const unsigned bits[] = {fInstall, fProject, fSysdir, fDriver};
    for (unsigned mask = 0; mask < 16; ++mask) {
        job.dirs = 0;
        for (int b = 0; b < 4; ++b)
            if (mask & (1u << b)) job.dirs |= bits[b];
        std::vector<std::wstring> expected;
        for (const ExpectedKey& k : ExpectedKeys()) {
            bool wanted = k.needs == 0 ||
                          (k.needs == kProjectOnly ? (job.dirs & fProject) != 0 : (job.dirs & k.needs) != 0);
            if (wanted) expected.push_back(L"[" + RootName(k.machine) + L"\\" + k.path + L"]");
        }
        Outcome o = Backup();
        SCOPED_TRACE("dirs " + std::to_string(job.dirs));
        EXPECT_EQ(o.warnings, 0);
        EXPECT_EQ(KeyLines(Utf16Text(o.file)), expected);
        ASSERT_EQ(o.members.size(), 1u);
        EXPECT_EQ(o.members[0].name, L"RegistryBackup.reg");
        EXPECT_EQ(o.members[0].comment, "$ROOT");
        EXPECT_EQ(o.members[0].data, o.file);
    }

    // Spelled out: a project-only package has rows 4, 5, 6, 11 and 13.
    job.dirs = fProject;
    Outcome o = Backup();
    EXPECT_EQ(KeyLines(Utf16Text(o.file)),
              (std::vector<std::wstring>{L"[HKEY_CURRENT_USER\\" + kMain + L"\\Interface]",
                                         L"[HKEY_CURRENT_USER\\" + kMain + L"\\Other]",
                                         L"[HKEY_CURRENT_USER\\" + kMain + L"\\Project" + kGuid + L"]",
                                         L"[HKEY_CURRENT_USER\\" + kMain + L"\\Retrieve]",
                                         L"[HKEY_CURRENT_USER\\" + kServer + L"\\Interface]"}));
}

TEST_F(RegistryBackupTest, FileContentLinesAndRegeditImport)
{
    job.dirs = fInstall | fProject | fSysdir | fDriver;
    TempDir temp;
    Outcome o = Backup(temp.path(), temp / L"DATA.ZIP");
    ASSERT_EQ(o.warnings, 0);

    // The whole file: header once, each key with its escaped value and an empty line.
    std::wstring expected = L"REGEDIT4\r\n\r\n";
    for (const ExpectedKey& k : ExpectedKeys()) {
        std::wstring escaped;
        for (wchar_t c : k.path) escaped += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
        expected += L"[" + RootName(k.machine) + L"\\" + k.path + L"]\r\n";
        if (k.machine && k.path == kMain) expected += L"\"Installiert\"=dword:00000001\r\n";
        expected += L"\"Pfad\"=\"" + escaped + L"\"\r\n";
        expected += L"\r\n";
    }
    EXPECT_EQ(ToUtf8(Utf16Text(o.file)), ToUtf8(expected));

    // Progress: the heading, then one marked line per exported row (not per subkey).
    ASSERT_EQ(o.lines.size(), 20u);
    EXPECT_EQ(o.lines[0], L"Sichert Windows-Registrierungsdaten");
    EXPECT_EQ(o.lines[1], L"    Sichert Schlüssel \"HKLM\\" + kMain + L"\"...\tOk");
    EXPECT_EQ(o.lines[2], L"    Sichert Schlüssel \"HKCU\\" + kMain + L"\"...\tOk");
    EXPECT_EQ(o.lines[7], L"    Sichert Schlüssel \"HKCU\\" + kMain + L"\\Defaults\"...\tOk");
    EXPECT_EQ(o.lines[18], L"    Sichert Schlüssel \"HKCU\\" + kServer + L"\\Driver\"...\tOk");
    EXPECT_EQ(o.lines[19], L"    Sichert Schlüssel \"HKLM\\" + kServer + L"\\Driver\"...\tOk");

    // Wine's regedit takes the file as it is.
    ClearRegistry();
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ProcessResult run = RunProgram(std::wstring(windows) + L"\\regedit.exe",
                                   L"/s \"" + temp / L"RegistryBackup.reg" + L"\"");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    // The 64-bit regedit puts machine keys into its own (64-bit) view.
    auto read64 = [](const std::wstring& key) {
        wchar_t buf[512];
        DWORD size = sizeof(buf) - sizeof(wchar_t);
        const DWORD kSubkeyWow6464 = 0x00010000;   // RRF_SUBKEY_WOW6464KEY
        if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Pfad", RRF_RT_REG_SZ | kSubkeyWow6464, nullptr, buf,
                         &size) != ERROR_SUCCESS)
            return std::wstring();
        return std::wstring(buf);
    };
    for (const ExpectedKey& k : ExpectedKeys())
        EXPECT_EQ(k.machine ? read64(k.path) : RegReadString(HKEY_CURRENT_USER, k.path, L"Pfad"), k.path)
            << ToUtf8(k.path);
    for (const std::wstring& k : kForeignKeys) EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, k, L"Pfad"), L"");
}

// A value that the import could not read back is not written; each one is a warning with its
// own line after its key's line, and the values after it are still in the file.
TEST_F(RegistryBackupTest, ValuesTheImportCannotTakeAreWarnings)
{
    job.dirs = fProject;
    job.allowEdit = 1;
    const std::wstring project = kMain + L"\\Project" + std::wstring(kGuid);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, project.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const std::string big(1100, 'b');
    const wchar_t multi[] = L"a\0b\0";
    RegSetValueExW(key, L"Gross", 0, REG_BINARY, (const BYTE*)big.data(), (DWORD)big.size());
    RegSetValueExW(key, L"Liste", 0, REG_MULTI_SZ, (const BYTE*)multi, sizeof(multi));
    RegCloseKey(key);
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, project, L"Zuletzt", L"danach"));

    Outcome o = Backup();
    EXPECT_EQ(o.warnings, 2);
    const std::wstring text = Utf16Text(o.file);
    EXPECT_NE(text.find(L"\"Zuletzt\"=\"danach\""), std::wstring::npos) << ToUtf8(text);
    EXPECT_EQ(text.find(L"Gross"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Liste"), std::wstring::npos);
    const std::wstring row = L"    Sichert Schlüssel \"HKCU\\" + project + L"\"...\tOk";
    auto at = std::find(o.lines.begin(), o.lines.end(), row);
    ASSERT_NE(at, o.lines.end());
    ASSERT_GE(o.lines.end() - at, 3);
    std::vector<std::wstring> warnings{at[1], at[2]};
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings[0],
              L"    *** Wert \"Gross\" in \"" + project + L"\" nicht gesichert: Die Daten sind zu groß. ***");
    EXPECT_EQ(warnings[1], L"    *** Wert \"Liste\" in \"" + project +
                               L"\" nicht gesichert: Der Werttyp 7 wird nicht unterstützt. ***");
    // Warnings skip the editing pause, as any other failure of the backup does.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(RegistryBackupTest, NothingWithoutRegSaveAndAWarningWithoutKeys)
{
    job.backup = fExeFile;
    job.dirs = fInstall | fProject;
    Outcome o = Backup();
    EXPECT_EQ(o.warnings, 0);
    EXPECT_FALSE(o.fileExists);
    EXPECT_TRUE(o.members.empty());
    EXPECT_TRUE(o.lines.empty());

    // None of the keys exists: every export succeeds without a file, and storing the
    // missing file is the one warning.
    job.backup = fExeFile | fRegSave;
    ClearRegistry();
    o = Backup();
    EXPECT_EQ(o.warnings, 1);
    EXPECT_FALSE(o.fileExists);
    EXPECT_TRUE(o.members.empty());
    ASSERT_FALSE(o.lines.empty());
    for (size_t i = 1; i < o.lines.size(); ++i) EXPECT_EQ(o.lines[i].substr(o.lines[i].size() - 3), L"\tOk");
}

TEST_F(RegistryBackupTest, EditingPause)
{
    job.dirs = fProject;
    job.allowEdit = 1;
    TempDir temp;
    g_editFile = temp / L"RegistryBackup.reg";
    Outcome o = Backup(temp.path(), temp / L"DATA.ZIP");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].textId, 1010u);
    EXPECT_EQ(g_boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), (UINT)(MB_ICONINFORMATION | MB_OK));
    EXPECT_NE(g_boxes[0].text.find(L"'RegistryBackup.reg'"), std::wstring::npos);
    EXPECT_NE(g_boxes[0].text.find(L"Verzeichnis '" + temp.path() + L"'"), std::wstring::npos);
    // What the user left in the file is what the package holds.
    ASSERT_EQ(o.members.size(), 1u);
    EXPECT_NE(Utf16Text(o.members[0].data).find(L"\"Von\"=\"Hand\""), std::wstring::npos);
    g_editFile.clear();

    // No pause for a ZIP package, an unattended or quiet run, or without the permission.
    struct {
        unsigned backup;
        bool suppress, quiet;
        unsigned allowEdit;
    } noPause[] = {{fZipFile | fRegSave, false, false, 1},
                   {fExeFile | fRegSave, true, false, 1},
                   {fExeFile | fRegSave, false, true, 1},
                   {fExeFile | fRegSave, false, false, 0}};
    for (const auto& c : noPause) {
        g_boxes.clear();
        job.backup = c.backup;
        job.allowEdit = c.allowEdit;
        g_options.suppressMessages = c.suppress;
        g_options.quiet = c.quiet;
        o = Backup();
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_EQ(o.members.size(), 1u);
    }

    // No pause once an export failed: here the file cannot be written at all, one warning
    // per row and one for the missing member.
    g_options.Reset();
    g_boxes.clear();
    job.backup = fExeFile | fRegSave;
    job.allowEdit = 1;
    o = Backup(temp / L"fehlt", temp / L"DATA2.ZIP");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(o.warnings, 5 + 1);
    EXPECT_TRUE(o.members.empty());
    EXPECT_EQ(o.lines[1].substr(o.lines[1].size() - 7), L"\tFehler");
}

TEST_F(RegistryBackupTest, ServerAutostart)
{
    const std::wstring name = L"QDXServ_" + std::wstring(kGuid);
    const struct {
        const char* what;
        int type;
        bool archive;
        HKEY root;
        std::wstring valueName, value;
        bool expected;
    } cases[] = {
        {"no entry", 0, false, nullptr, L"", L"", false},
        {"machine entry", 0, false, HKEY_LOCAL_MACHINE, name, L"C:\\Kalvor\\QDXSrvRT.exe", true},
        {"user entry alone", 1, false, HKEY_CURRENT_USER, name, L"C:\\Kalvor\\QDXSrvRT.exe", true},
        {"update package", 2, false, HKEY_CURRENT_USER, name, L"x", false},
        {"transfer package", 3, false, HKEY_LOCAL_MACHINE, name, L"x", false},
        {"archived project", 0, true, HKEY_CURRENT_USER, name, L"x", false},
        {"another project", 0, false, HKEY_CURRENT_USER, L"QDXServ_" + std::wstring(kOtherGuid), L"x", false},
        {"260 characters", 0, false, HKEY_CURRENT_USER, name, std::wstring(260, L'a'), true},
        {"261 characters", 0, false, HKEY_CURRENT_USER, name, std::wstring(261, L'a'), false},
    };
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kRun.c_str());
        RegDeleteTreeIn(HKEY_LOCAL_MACHINE, kRun);
        if (c.root) {
            ASSERT_TRUE(RegWriteString(c.root, kRun, c.valueName, c.value));
        }
        g_options.archiveMode = c.archive;
        job.type = c.type;
        job.backup |= fQDXAutoStart;   // whatever it held before
        job.CheckServerAutostart();
        EXPECT_EQ((job.backup & fQDXAutoStart) != 0, c.expected) << c.what;
        EXPECT_TRUE(job.backup & fRegSave) << c.what;
    }
}

}   // namespace
