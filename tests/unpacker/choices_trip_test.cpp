// What the user typed or chose is what happens, across two computers. The origin test
// (computer "WERK-ALT") makes packages with the real packager and cancels the confirmation
// of an automatic restore there; the target test, in another Wine prefix where the product
// and the project are registered in other folders, starts the real unpacker with a relative
// package path, drives its wizard and restores a backup with /quiet. The packages travel in
// KV_CHOICES_DIR.
#include "tests/support/test_support.h"
#include "tests/wizard/sheet_driver.h"

#include "resources/unpacker/kvunpack_res.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <prsht.h>

namespace {

const wchar_t kGuid[] = L"{7B1C2D3E-4F50-4617-8A9B-0C1D2E3F4A5B}";
const std::wstring kMain = L"Software\\HV-Tarnik\\Kalvor-Lab";
const std::wstring kOriginProject = L"C:\\Anlagen\\Linie7";
const wchar_t kOriginMachine[] = L"WERK-ALT";
// On the target computer: the product and the project live elsewhere.
const std::wstring kInstalled = L"C:\\Programme\\Kalvor";
const std::wstring kRegisteredProject = L"C:\\Anlagen\\Registriert";
const std::wstring kTypedProject = L"C:\\Neu\\Getippt";

std::wstring TripDir()
{
    return EnvVar(L"KV_CHOICES_DIR");
}

struct PackageSpec {
    const wchar_t* name;
    int type;
    bool exe;
    bool autoRestore;
    std::wstring Path() const { return TripDir() + L"\\" + name + (exe ? L".exe" : L".zip"); }
};
const PackageSpec kTransfer{L"Umzug", 3, false, false};
const PackageSpec kBackup{L"Sicherung", 0, false, true};
const PackageSpec kInstallation{L"Einrichtung", 1, true, true};

std::wstring ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? name : L"";
}

// Makes the package with packager.exe from the origin's project, under a fixed name.
void MakePackage(const PackageSpec& p)
{
    const std::wstring ini = L"[Backup]\r\nSysUID=" + std::wstring(kGuid) + L"\r\nName=" + p.name + L"\r\nType=" +
                             std::to_wstring(p.type) + L"\r\nfZipFile=" + (p.exe ? L"0" : L"1") + L"\r\nfExeFile=" +
                             (p.exe ? L"1" : L"0") + L"\r\n[Dirs]\r\nInstall=C:\\Kalvor\r\nProject=" + kOriginProject +
                             L"\r\nDest=" + TripDir() + L"\r\nfProject=1\r\n[Restore]\r\nfAutoRestore=" +
                             (p.autoRestore ? L"1" : L"0") + L"\r\nfOverwrite=3\r\n";
    ASSERT_TRUE(WriteUtf16File(kOriginProject + L"\\Pack.ini", ini));
    ProcessResult r = RunProgram(ProgramPath(L"packager.exe"), L"/project:" + kOriginProject + L" /run /quiet", 120000);
    ASSERT_EQ(r.exitCode, 1) << ToUtf8(p.name);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((TripDir() + L"\\" + p.name + L"*" + (p.exe ? L".exe" : L".zip")).c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << ToUtf8(p.name);
    FindClose(h);
    ASSERT_TRUE(
        MoveFileExW((TripDir() + L"\\" + found.cFileName).c_str(), p.Path().c_str(), MOVEFILE_REPLACE_EXISTING));
    if (p.exe) {
        EXPECT_TRUE(KeepExePackage(p.Path(), (L"exe-choices-" + std::wstring(p.name)).c_str()));
    }
}

TEST(ChoicesTrip, Origin)
{
    ASSERT_FALSE(TripDir().empty());
    CreateDirectoryW(TripDir().c_str(), nullptr);
    // This computer's own name, as another computer would have it.
    const std::wstring names = L"System\\CurrentControlSet\\Control\\ComputerName\\";
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, names + L"ComputerName", L"ComputerName", kOriginMachine));
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, names + L"ActiveComputerName", L"ComputerName", kOriginMachine));
    ASSERT_EQ(ComputerName(), kOriginMachine);

    CreateDirectoryW(L"C:\\Anlagen", nullptr);
    ASSERT_TRUE(CreateDirectoryW(kOriginProject.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteBytes(kOriginProject + L"\\page.txt", "Seite"));
    for (const PackageSpec* p : {&kTransfer, &kBackup, &kInstallation}) MakePackage(*p);

    // On the computer that made them, the automatic restore asks with dialog 116 or 117;
    // "Abbrechen" there ends the program with the cancel value and restores nothing.
    ASSERT_TRUE(DeleteFileW((kOriginProject + L"\\page.txt").c_str()));
    const struct {
        const PackageSpec* package;
        std::wstring caption;
    } cancels[] = {
        {&kBackup, L"Wiederherstellung von 'Sicherung'"},
        {&kInstallation, L"Installation für 'Einrichtung'"},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(ToUtf8(c.caption));
        ProcessResult r = c.package->exe ? RunProgram(c.package->Path(), L"", 120000, IDCANCEL)
                                         : RunProgram(ProgramPath(L"kvunpack.exe"), L"\"" + c.package->Path() + L"\"",
                                                      120000, IDCANCEL);
        ASSERT_FALSE(r.timedOut);
        bool asked = false;
        for (const ShownBox& b : r.boxes) asked = asked || b.caption == c.caption;
        EXPECT_TRUE(asked);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(FileExists(kOriginProject + L"\\page.txt"));
    }
}

// The visible top-level window of the process with this caption, or null after the timeout.
HWND WaitForCaption(DWORD pid, const std::wstring& caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        for (HWND d : DialogsOfProcess(pid))
            if (WindowText(d) == caption) return d;
        Sleep(100);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

// The text of an edit control of another process: asked with WM_GETTEXT, which the system
// carries across processes (GetWindowTextW does not ask a control of another process).
std::wstring EditText(HWND page, int id)
{
    wchar_t text[MAX_PATH] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(GetDlgItem(page, id), WM_GETTEXT, MAX_PATH, (LPARAM)text, SMTO_NORMAL, 5000, &length);
    return text;
}

bool WaitForPage(HWND sheet, int pageId)
{
    for (int i = 0; i < 200; ++i) {
        if (CurrentPageId(sheet) == pageId) return true;
        Sleep(50);
    }
    return false;
}

class ChoicesTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(kTransfer.Path()) && FileExists(kBackup.Path())) << "the origin test makes the packages";
        ASSERT_NE(ComputerName(), kOriginMachine);
        for (const std::wstring& d :
             {std::wstring(L"C:\\Programme"), kInstalled, std::wstring(L"C:\\Anlagen"), kRegisteredProject})
            ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMain, L"InstallDir", kInstalled));
        ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMain + L"\\Projects", std::wstring(L"Project") + kGuid,
                                   kRegisteredProject));
    }
};

TEST_F(ChoicesTarget, ABackupRestoredHereLeavesTheProductsFolderAlone)
{
    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"/quiet \"" + kBackup.Path() + L"\"", 120000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    // The backup goes back where it came from; the product was not part of it.
    EXPECT_EQ(ReadBytes(kOriginProject + L"\\page.txt"), "Seite");
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kMain, L"InstallDir"), kInstalled);
}

TEST_F(ChoicesTarget, RelativePackagePathBackFromTheFilesPageAndTheTypedProjectFolder)
{
    // Started in the package's folder with the bare file name, as from a command prompt there.
    wchar_t here[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, here), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(TripDir().c_str()));
    RunningProgram program(ProgramPath(L"kvunpack.exe"), std::wstring(kTransfer.name) + L".zip");
    SetCurrentDirectoryW(here);
    ASSERT_TRUE(program.started());
    HWND sheet = WaitForSheet(program.pid(), 30000);
    ASSERT_TRUE(sheet) << "no wizard; shown instead: "
                       << ToUtf8(DialogsOfProcess(program.pid()).empty()
                                     ? L"nothing"
                                     : MessageBoxBody(DialogsOfProcess(program.pid()).front()));

    // The files page and back to the mode page with the sheet's own "Zurück".
    ClickControl(CurrentPage(sheet), kModeFiles);
    ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageFiles));
    EXPECT_EQ(WindowText(GetDlgItem(sheet, kSheetFinish)), L"Schließen");
    ASSERT_TRUE(SheetButtonUsable(sheet, kSheetBack));
    ClickControl(sheet, kSheetBack);
    ASSERT_TRUE(WaitForPage(sheet, kPageMode));
    Sleep(100);
    EXPECT_TRUE(SheetButtonUsable(sheet, kSheetNext));

    // Everything, with the project folder typed over the registered one.
    ClickControl(CurrentPage(sheet), kModeAll);
    ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDirectories));
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(EditText(page, kDirProjectEdit), kRegisteredProject);   // the registered folder is the default
    TypeText(page, kDirProjectEdit, kTypedProject);
    ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageOptions));
    ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    HWND box = WaitForCaption(program.pid(), L"Kalvor-Entpacker", 60000);
    ASSERT_TRUE(box);
    EXPECT_NE(MessageBoxBody(box).find(L"wurde erfolgreich ausgeführt"), std::wstring::npos)
        << ToUtf8(MessageBoxBody(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.Wait(60000), 1);

    EXPECT_EQ(ReadBytes(kTypedProject + L"\\page.txt"), "Seite");
    EXPECT_FALSE(FileExists(kRegisteredProject + L"\\page.txt"));
}

}   // namespace
