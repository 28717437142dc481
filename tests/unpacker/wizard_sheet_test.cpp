// The unpacker's wizard on the real sheet under Xvfb, driven from a second thread as a
// user would, through the program's own entry: each road (restore everything, chosen
// categories, single files, the archive copy) ends with the files it promises. Message
// boxes go through the seam and are recorded.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sheet_driver.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/targets.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <prsht.h>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::mutex g_lock;
std::vector<ShownMessage> g_shown;

int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT, UINT id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_shown.push_back({id, text});
    return IDOK;
}
std::vector<UINT> Asked()
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<UINT> ids;
    for (const auto& m : g_shown) ids.push_back(m.textId);
    return ids;
}
std::wstring LastText()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_shown.empty() ? L"" : g_shown.back().text;
}

// Presses a sheet button that the page is expected to refuse; waits for its message.
void PressRefused(HWND sheet, int button, size_t messagesBefore)
{
    PostMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
    for (int i = 0; i < 100 && Asked().size() == messagesBefore; ++i) Sleep(50);
    Sleep(100);
}

std::wstring Cell(HWND list, int row, int column)
{
    wchar_t text[kPathCapacity] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = kPathCapacity;
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return text;
}
std::vector<std::wstring> Column(HWND list, int column)
{
    std::vector<std::wstring> texts;
    int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; ++row) texts.push_back(Cell(list, row, column));
    return texts;
}
void ClickColumn(HWND page, int column)
{
    NMLISTVIEW click{};
    click.hdr.hwndFrom = GetDlgItem(page, kFilesList);
    click.hdr.idFrom = kFilesList;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(page, WM_NOTIFY, kFilesList, (LPARAM)&click);
}
void SelectRow(HWND list, int row)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
}
// Waits for a dialog with this caption shown by this process.
HWND WaitForDialog(const std::wstring& caption)
{
    for (int i = 0; i < 200; ++i) {
        for (HWND dialog : DialogsOfProcess(GetCurrentProcessId()))
            if (WindowText(dialog) == caption) return dialog;
        Sleep(50);
    }
    return nullptr;
}

class WizardSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUnpacker();
        g_shown.clear();
        saved = g_ui;
        g_ui.messageBox = RecordBox;
        INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override
    {
        g_ui = saved;
        ClosePackage(g_job);
    }
    // The description: installation, project and bitmaps; the installation's origin is
    // `origin`, the project's default below it.
    std::string Description(int type, const std::string& extraOrigin = "")
    {
        return DescriptionText("[Dirs]\r\nfInstall=1\r\nfProject=1\r\nfBitmap=1\r\n[Restore]\r\nfOverwrite=3\r\n"
                               "ProjectDir=$INSTALL\\Projekte\\Anlage1\r\n",
                               "Type=" + std::to_string(type) + "\r\n",
                               "InstallDir=" + ToUtf8(origin.path()) + "\r\n" + extraOrigin);
    }
    std::wstring WritePackage(std::vector<TestMember> members, int type = kTypeBackup, bool readme = true,
                              const std::string& extraOrigin = "")
    {
        if (readme) members.push_back({"readme.txt", "$ROOT", "Bitte zuerst lesen.\r\n\r\nZweite Zeile\r\n"});
        members.push_back({"Unpack.ini", "$ROOT", Description(type, extraOrigin)});
        std::wstring path = work / L"Paket.zip";
        EXPECT_TRUE(WriteTestZip(path, members));
        return path;
    }
    static std::vector<TestMember> RestoreMembers()
    {
        return {{"Kalvor\\prog.exe", "$INSTALL", "programm"},
                {"Anlage1\\page1.blk", "$PROJECT", "seite 1"},
                {"Anlage1\\sub\\page2.blk", "$PROJECT", "seite 2"},
                {"Bitmap\\logo.bmp", "$BITMAP", "bild"}};
    }
    // Runs the whole program on the package while steps drive its wizard from another
    // thread; the steps must end the sheet.
    int RunProgramWith(const std::wstring& package, const std::function<void(HWND sheet)>& steps)
    {
        std::thread driver([&] {
            HWND sheet = WaitForSheet(GetCurrentProcessId(), 20000);
            if (!sheet) {
                ADD_FAILURE() << "no sheet";
                return;
            }
            steps(sheet);
            if (IsWindow(sheet)) {
                ADD_FAILURE() << "the steps left the sheet open on page " << CurrentPageId(sheet);
                PressAndWait(sheet, PSBTN_CANCEL, 0);
            }
        });
        std::wstring commandLine = L"/s \"" + package + L"\"";
        int outcome = UnpackMain(GetModuleHandleW(nullptr), commandLine.c_str(), g_job);
        driver.join();
        return outcome;
    }
    // Only the wizard, on a package opened here.
    int RunWizardWith(const std::wstring& package, const std::function<void(HWND sheet)>& steps)
    {
        EXPECT_TRUE(OpenPackage(g_job, package.c_str(), work.path().c_str()));
        ComputeTargets(g_job, nullptr, nullptr);
        std::thread driver([&] {
            HWND sheet = WaitForSheet(GetCurrentProcessId(), 20000);
            if (!sheet) {
                ADD_FAILURE() << "no sheet";
                return;
            }
            steps(sheet);
            if (IsWindow(sheet)) PressAndWait(sheet, PSBTN_CANCEL, 0);
        });
        int result = RunUnpackWizard(nullptr, &g_job, options);
        driver.join();
        return result;
    }
    // Page 110 with the installation and the project typed.
    void TypeDirectories(HWND sheet)
    {
        HWND page = CurrentPage(sheet);
        TypeText(page, kDirInstallEdit, (target / L"inst").c_str());
        TypeText(page, kDirProjectEdit, (target / L"proj").c_str());
    }

    UiSeam saved;
    TempDir work, origin, target;
    UnpackerOptions options{};   // what the command line would have given the wizard
};

TEST_F(WizardSheet, RestoreAllWithRefusalsOnTheDirectoriesPage)
{
    std::wstring package = WritePackage(RestoreMembers());
    int outcome = RunProgramWith(package, [&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(CurrentPageId(sheet), kPageMode);
        EXPECT_EQ(WindowText(sheet), L"Kalvor-Entpacker für 'Probe'");
        EXPECT_EQ(ControlText(page, kModeName), L"Probe");
        EXPECT_EQ(ControlText(page, kModeIntro), L"Mit dem Kalvor-Entpacker können Sie das Paket für");
        EXPECT_EQ(ControlText(page, kModeAll), L"Alles wiederherstellen");
        EXPECT_TRUE(IsControlChecked(page, kModeAll));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageReadme));
        EXPECT_EQ(ControlText(CurrentPage(sheet), kReadmeEdit), L"Bitte zuerst lesen.\r\n\r\nZweite Zeile\r\n");
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDirectories));
        page = CurrentPage(sheet);
        // RestoreAll: the categories cannot be switched off here.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kDirProjectCheck)));
        EXPECT_EQ(ControlText(page, kDirProjectEdit), origin.path() + L"\\Projekte\\Anlage1");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, kDirSysEdit)));   // not in the package

        const struct {
            const wchar_t* install;
            const wchar_t* project;
            UINT message;
        } refusals[] = {
            {L"C:\\", L"C:\\Daten\\P", kMsgDriveRoot},
            {L"D:", L"C:\\Daten\\P", kMsgDriveRoot},
            {L"\\\\server\\share\\", L"C:\\Daten\\P", kMsgDriveRoot},
            {L"C:\\Anlagen", L"c:\\anlagen", kMsgSameDirs},
        };
        for (const auto& r : refusals) {
            TypeText(page, kDirInstallEdit, r.install);
            TypeText(page, kDirProjectEdit, r.project);
            size_t before = Asked().size();
            PressRefused(sheet, PSBTN_NEXT, before);
            EXPECT_EQ(CurrentPageId(sheet), kPageDirectories);
            ASSERT_EQ(Asked().size(), before + 1);
            EXPECT_EQ(Asked().back(), r.message);
        }
        TypeDirectories(sheet);
        // The subcategories page is not on this road.
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageOptions));
        page = CurrentPage(sheet);
        EXPECT_TRUE(IsControlChecked(page, kOptAlways));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kOptAsk)));
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetFinish));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(Asked().back(), (UINT)kMsgRestoreDone);
    EXPECT_EQ(ReadBytes(target / L"inst\\prog.exe"), "programm");
    EXPECT_EQ(ReadBytes(target / L"inst\\Bitmap\\logo.bmp"), "bild");
    EXPECT_EQ(ReadBytes(target / L"proj\\page1.blk"), "seite 1");
    EXPECT_EQ(ReadBytes(target / L"proj\\sub\\page2.blk"), "seite 2");
}

TEST_F(WizardSheet, RestoreCategoriesLeavesOutWhatWasSwitchedOff)
{
    std::wstring package = WritePackage(RestoreMembers());
    int outcome = RunProgramWith(package, [&](HWND sheet) {
        ClickControl(CurrentPage(sheet), kModeCategories);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageReadme));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDirectories));
        HWND page = CurrentPage(sheet);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kDirProjectCheck)));
        TypeDirectories(sheet);
        ClickControl(page, kDirProjectCheck);   // the project stays out
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageSubcategories));
        page = CurrentPage(sheet);
        EXPECT_TRUE(IsControlChecked(page, kSubBitmap));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kSubDll)));
        ClickControl(page, kSubBitmap);   // and the bitmaps too
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageOptions));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(CurrentPage(sheet), kOptAsk)));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(g_job.restoreMode, RestoreCategories);
    EXPECT_EQ(g_job.selection, (unsigned)fInstall);
    EXPECT_EQ(ReadBytes(target / L"inst\\prog.exe"), "programm");
    EXPECT_FALSE(FileExists(target / L"inst\\Bitmap\\logo.bmp"));
    EXPECT_FALSE(FileExists(target / L"proj\\page1.blk"));
}

TEST_F(WizardSheet, ExtractFilesListsSortsAndWritesTheChosenMembers)
{
    std::wstring package = WritePackage(
        {
            {"Anlage1\\b.txt", "$PROJECT", std::string(1234567, 'b'), DosDate(2024, 1, 1, 10, 0, 0), 0x21},
            {"Anlage1\\z.dat", "$PROJECT", std::string(999, 'z'), DosDate(2025, 1, 1, 10, 0, 0), 0x20},
            {"Anlage1\\..\\boese.txt", "$PROJECT", "boese", DosDate(2023, 1, 1, 10, 0, 0), 0x20},
            {"Anlage1\\sub\\c", "$PROJECT", "0123456789", DosDate(2022, 1, 1, 10, 0, 0), 0x22},
            {"Kalvor\\prog.exe", "$INSTALL", "programm"},
        },
        kTypeBackup, false);
    int outcome = RunProgramWith(package, [&](HWND sheet) {
        ClickControl(CurrentPage(sheet), kModeFiles);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageFiles));
        // Back returns to the mode page, Next comes straight here again.
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_BACK, kPageMode));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageFiles));
        HWND page = CurrentPage(sheet);
        HWND list = GetDlgItem(page, kFilesList);
        EXPECT_EQ(WindowText(GetDlgItem(sheet, kSheetFinish)), L"Schließen");
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
        EXPECT_EQ(ControlText(page, kFilesTarget), L"");
        HWND combo = GetDlgItem(page, kFilesCategory);
        ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);   // only what the package holds, by name
        wchar_t first[64];
        SendMessageW(combo, CB_GETLBTEXT, 0, (LPARAM)first);
        EXPECT_STREQ(first, L"BITMAP-Verzeichnis");

        ASSERT_TRUE(ChooseComboText(page, kFilesCategory, L"Projekt"));
        EXPECT_EQ(ControlText(page, kFilesCount), L"4");
        const std::wstring projectDefault = origin.path() + L"\\Projekte\\Anlage1";
        EXPECT_EQ(ControlText(page, kFilesTarget), projectDefault);
        EXPECT_EQ(Column(list, 0), (std::vector<std::wstring>{L"b.txt", L"z.dat", L"..\\boese.txt", L"sub\\c"}));
        EXPECT_NE(Cell(list, 0, 2).find(L"2024"), std::wstring::npos);

        // The list is virtual: every cell is asked from the page, row i from the i-th member
        // of the sorted order, so each column must follow the names.
        const struct {
            int column;
            std::vector<std::wstring> names, types, sizes, letters;
        } orders[] = {
            {0,
             {L"b.txt", L"z.dat", L"..\\boese.txt", L"sub\\c"},
             {L"TXT", L"DAT", L"TXT", L""},
             {L"1.234.567", L"999", L"5", L"10"},
             {L"AR", L"A", L"A", L"AH"}},
            {1,
             {L"z.dat", L"b.txt", L"..\\boese.txt", L"sub\\c"},
             {L"DAT", L"TXT", L"TXT", L""},
             {L"999", L"1.234.567", L"5", L"10"},
             {L"A", L"AR", L"A", L"AH"}},
            {2,
             {L"sub\\c", L"..\\boese.txt", L"b.txt", L"z.dat"},
             {L"", L"TXT", L"TXT", L"DAT"},
             {L"10", L"5", L"1.234.567", L"999"},
             {L"AH", L"A", L"AR", L"A"}},
            {3,
             {L"..\\boese.txt", L"sub\\c", L"z.dat", L"b.txt"},
             {L"TXT", L"", L"DAT", L"TXT"},
             {L"5", L"10", L"999", L"1.234.567"},
             {L"A", L"AH", L"A", L"AR"}},
            {4,
             {L"z.dat", L"..\\boese.txt", L"sub\\c", L"b.txt"},
             {L"DAT", L"TXT", L"", L"TXT"},
             {L"999", L"5", L"10", L"1.234.567"},
             {L"A", L"A", L"AH", L"AR"}},
        };
        for (const auto& o : orders) {
            // A directory typed by the user goes back to the category's own on every refresh.
            TypeText(page, kFilesTarget, L"C:\\Irgendwo");
            ClickColumn(page, o.column);
            EXPECT_EQ(Column(list, 0), o.names) << "column " << o.column;
            EXPECT_EQ(Column(list, 1), o.types) << "column " << o.column;
            EXPECT_EQ(Column(list, 3), o.sizes) << "column " << o.column;
            EXPECT_EQ(Column(list, 4), o.letters) << "column " << o.column;
            EXPECT_EQ(ControlText(page, kFilesTarget), projectDefault) << "column " << o.column;
        }
        EXPECT_NE(Cell(list, 0, 2).find(L"2025"), std::wstring::npos);   // z.dat's time, first by attributes

        // Sorted by attributes now: the first three rows are z.dat, ..\boese.txt and sub\c, which
        // are not the archive's first three members.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kFilesExtract)));
        for (int row : {0, 1, 2}) SelectRow(list, row);
        EXPECT_EQ(ControlText(page, kFilesSelected), L"3");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kFilesExtract)));
        TypeText(page, kFilesTarget, (target / L"einzeln").c_str());
        ClickControl(page, kFilesExtract);
        EXPECT_EQ(Asked(), (std::vector<UINT>{kMsgBadName, kMsgFilesWritten}));
        EXPECT_EQ(LastText(), L"2 von 3 Datei(en) wiederhergestellt.");
        // The page stays for more.
        SelectRow(list, 3);
        TypeText(page, kFilesTarget, (target / L"zwei").c_str());
        ClickControl(page, kFilesExtract);
        EXPECT_EQ(LastText(), L"3 von 4 Datei(en) wiederhergestellt.");
        // A new order drops the selection: the rows now stand for other members.
        ClickColumn(page, 3);
        EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
        EXPECT_EQ(ControlText(page, kFilesSelected), L"0");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kFilesExtract)));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(ReadBytes(target / L"einzeln\\z.dat"), std::string(999, 'z'));
    EXPECT_EQ(ReadBytes(target / L"einzeln\\sub\\c"), "0123456789");
    EXPECT_FALSE(FileExists(target / L"einzeln\\b.txt"));
    EXPECT_EQ(ReadBytes(target / L"zwei\\b.txt"), std::string(1234567, 'b'));
    EXPECT_EQ(ReadBytes(target / L"zwei\\sub\\c"), "0123456789");
    EXPECT_EQ(ReadBytes(target / L"zwei\\z.dat"), std::string(999, 'z'));
    EXPECT_FALSE(FileExists(target / L"boese.txt"));
    EXPECT_FALSE(FileExists(target / L"einzeln\\boese.txt"));
    EXPECT_FALSE(FileExists(target / L"einzeln\\prog.exe"));
}

// The sheet whose "Abbrechen" the overwrite question presses.
HWND g_sheetToCancel = nullptr;

TEST_F(WizardSheet, AbbrechenDuringAnExtractionEndsItAndBackLeadsToTheModePage)
{
    std::wstring package = WritePackage({{"Anlage1\\a.txt", "$PROJECT", "a"},
                                         {"Anlage1\\b.txt", "$PROJECT", "b"},
                                         {"Anlage1\\c.txt", "$PROJECT", "c"},
                                         {"Anlage1\\d.txt", "$PROJECT", "d"},
                                         {"Anlage1\\e.txt", "$PROJECT", "e"}},
                                        kTypeBackup, false);
    ASSERT_TRUE(WriteBytes(target / L"c.txt", "alt"));
    int result = RunWizardWith(package, [&](HWND sheet) {
        g_sheetToCancel = sheet;
        ClickControl(CurrentPage(sheet), kModeFiles);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageFiles));
        HWND page = CurrentPage(sheet);
        ASSERT_TRUE(ChooseComboText(page, kFilesCategory, L"Projekt"));
        HWND list = GetDlgItem(page, kFilesList);
        for (int row = 0; row < 5; ++row) SelectRow(list, row);
        TypeText(page, kFilesTarget, target.path());
        // The button's click arrives through the sheet's message loop, as a user's does.
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(kFilesExtract, BN_CLICKED), (LPARAM)GetDlgItem(page, kFilesExtract));
        // While c.txt is asked about (dialog 115), the user presses the sheet's "Abbrechen" and then "Ja".
        HWND question = nullptr;
        for (int i = 0; i < 200 && !question; ++i, Sleep(50))
            question = FindWindowW(L"#32770", L"Bestehende Datei überschreiben");
        ASSERT_NE(question, nullptr);
        PostMessageW(g_sheetToCancel, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), (LPARAM)GetDlgItem(question, IDYES));
        for (int i = 0; i < 200 && (Asked().empty() || Asked().back() != (UINT)kMsgFilesWritten); ++i) Sleep(50);
        EXPECT_EQ(LastText(), L"3 von 5 Datei(en) wiederhergestellt.");
        Sleep(300);   // a cancel that reached the sheet itself would have closed it by now
        ASSERT_TRUE(IsWindow(sheet));
        EXPECT_EQ(CurrentPageId(sheet), kPageFiles);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kFilesExtract)));

        // The sheet's own "Zurück" leads to the mode page, where Finish has its own text again.
        ASSERT_TRUE(SheetButtonUsable(sheet, kSheetBack));
        ClickControl(sheet, kSheetBack);
        for (int i = 0; i < 100 && CurrentPageId(sheet) != kPageMode; ++i) Sleep(50);
        ASSERT_EQ(CurrentPageId(sheet), kPageMode);
        ClickControl(CurrentPage(sheet), kModeSave);
        Sleep(200);
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetFinish));
        EXPECT_NE(WindowText(GetDlgItem(sheet, kSheetFinish)), L"Schließen");
        PressAndWait(sheet, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(target / L"a.txt"), "a");
    EXPECT_EQ(ReadBytes(target / L"c.txt"), "c");
    EXPECT_FALSE(FileExists(target / L"d.txt"));
    EXPECT_FALSE(FileExists(target / L"e.txt"));
}

TEST_F(WizardSheet, SaveArchiveCopiesThePackage)
{
    std::wstring package = WritePackage(RestoreMembers());
    const std::wstring copy = target / L"Kopie.zip";
    int outcome = RunProgramWith(package, [&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kModeSavePath)));
        ClickControl(page, kModeSave);
        Sleep(200);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kModeSavePath)));
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetFinish));
        EXPECT_FALSE(SheetButtonUsable(sheet, kSheetNext));
        TypeText(page, kModeSavePath, copy);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(Asked(), std::vector<UINT>{kMsgSaved});
    EXPECT_EQ(ReadBytes(copy), ReadBytes(package));
    EXPECT_FALSE(FileExists(target / L"inst"));
}

TEST_F(WizardSheet, InstallationPackageWithoutAndWithShift)
{
    std::wstring package = WritePackage(RestoreMembers(), kTypeInstallation);
    for (bool shift : {false, true}) {
        options.shiftHeld = shift;
        RunWizardWith(package, [&](HWND sheet) {
            HWND page = CurrentPage(sheet);
            EXPECT_EQ(ControlText(page, kModeAll), L"Alles installieren.");
            EXPECT_EQ(ControlText(page, kModeChoiceLabel), L"Wählen Sie bitte die Installationsoption aus:");
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, kModeCategories)));
            for (int id : {kModeFiles, kModeSave, kModeSavePath, kModeSaveBrowse, kModeInfo})
                EXPECT_EQ(IsWindowVisible(GetDlgItem(page, id)) != FALSE, shift) << id << " shift " << shift;
            PressAndWait(sheet, PSBTN_CANCEL, 0);
        });
        ClosePackage(g_job);
    }
}

TEST_F(WizardSheet, PackageInformationOfAnUnknownType)
{
    std::wstring package = WritePackage(RestoreMembers(), 7, true, "Time=12.04.2025 12:00\r\nKvVer=7.2\r\n");
    RunWizardWith(package, [&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(kModeInfo, BN_CLICKED), (LPARAM)GetDlgItem(page, kModeInfo));
        HWND info = WaitForDialog(L"Paketinformation");
        ASSERT_TRUE(info);
        EXPECT_EQ(ControlText(info, kInfoType), L"#Unbekannter Typ!");
        EXPECT_EQ(ControlText(info, kInfoName), L"Probe");
        EXPECT_EQ(ControlText(info, kInfoMachine), L"ANYWHERE");
        EXPECT_EQ(ControlText(info, kInfoTime), L"12.04.2025 12:00");
        EXPECT_EQ(ControlText(info, kInfoVersion), L"7.2");
        EXPECT_EQ(ControlText(info, kInfoEdition), L"");
        EXPECT_EQ(ControlText(info, kInfoVersionLabel), L"Kalvor-Version:");
        PostMessageW(info, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 100 && IsWindow(info); ++i) Sleep(50);
        EXPECT_FALSE(IsWindow(info));
        PressAndWait(sheet, PSBTN_CANCEL, 0);
    });
}

TEST_F(WizardSheet, ConfirmationShowsTheNotesOnlyWithAReadme)
{
    // The package with a readme also lists a stale page file that the project target holds:
    // the confirmation says that one file will be moved aside; the other says nothing of it.
    TempDir project;
    ASSERT_TRUE(WriteBytes(project / L"page3.blk", "alt"));
    for (bool readme : {true, false}) {
        std::wstring package = WritePackage(RestoreMembers(), kTypeInstallation, readme,
                                            readme ? "[DeleteProjectFiles]\r\n1=page%d.blk;3;4\r\n" : "");
        ASSERT_TRUE(OpenPackage(g_job, package.c_str(), work.path().c_str()));
        wcscpy(g_job.installDir, L"C:\\Anlagen");
        wcscpy(g_job.projectDir, project.path().c_str());
        std::thread driver([&] {
            HWND dialog = WaitForDialog(L"Installation für 'Probe'");
            if (!dialog) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            EXPECT_EQ(ControlText(dialog, kConfirmText).substr(0, 32), L"Hiermit installieren Sie 'Probe'");
            EXPECT_EQ(ControlText(dialog, kConfirmTarget), L"C:\\Anlagen");
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, kConfirmNotes)) != FALSE, readme);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, 3)) != FALSE, readme);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kConfirmReadme)));
            EXPECT_EQ(ControlText(dialog, kConfirmReadme),
                      readme ? L"Bitte zuerst lesen.\r\n\r\nZweite Zeile\r\n" : L"");
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, kConfirmStale)) != FALSE, readme);
            EXPECT_EQ(ControlText(dialog, kConfirmStale),
                      readme ? L"Aus dem bestehenden Projekt werden 1 Datei(en) nach \"Moved_.upk\" verschoben." : L"");
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        ConfirmRestoreData confirm{&g_job, false};
        INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kConfirmInstallDialog), nullptr,
                                    ConfirmRestoreDialog, (LPARAM)&confirm);
        driver.join();
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_EQ(g_job.readmeFile[0] != 0, readme);
        EXPECT_TRUE(FileExists(project / L"page3.blk"));
        ClosePackage(g_job);
        g_job.readmeFile[0] = 0;
    }
}

}   // namespace
