// The real wizard sheet under Xvfb, driven from a second thread as a user would: a ZIP
// package ends on page 107, an EXE package on page 109, and the job then holds what the
// pages showed. Message boxes and help go through the seam.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "base/guid_text.h"
#include "base/str.h"
#include "supportlibs/prjreg.h"
#include "tests/support/test_support.h"
#include "tests/wizard/sheet_driver.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <prsht.h>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{4D5E6F7A-8B9C-4D0E-9F1A-2B3C4D5E6F7A}";

std::mutex g_lock;
std::vector<UINT> g_asked;
std::vector<ULONG_PTR> g_help;

int RecordBox(HWND, const wchar_t*, const wchar_t*, UINT, UINT id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_asked.push_back(id);
    return IDOK;
}
BOOL RecordHelp(HWND, const wchar_t*, UINT, ULONG_PTR data)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_help.push_back(data);
    return TRUE;
}
std::vector<UINT> Asked()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_asked;
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        g_asked.clear();
        g_help.clear();
        saved = g_ui;
        g_ui.messageBox = RecordBox;
        g_ui.winHelp = RecordHelp;
        INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
        InitCommonControlsEx(&icc);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab");
        ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kProjectsKey, std::wstring(L"Project") + kGuid, project.path()));
        job.Reset();
    }
    void TearDown() override
    {
        g_ui = saved;
        g_options.Reset();
    }
    // Shows the wizard on this thread while steps drive it from another; the steps report
    // failures through gtest (thread-safe) and must end the sheet.
    int Drive(const std::function<void(HWND sheet)>& steps)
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
        int result = RunWizard(nullptr, &job);
        driver.join();
        return result;
    }
    // Page 103: the project, a name and a type.
    void FirstPage(HWND sheet, const wchar_t* name, int typeButton)
    {
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(CurrentPageId(sheet), kPageProject);
        EXPECT_TRUE(ChooseComboText(page, kProjectList, project.path()));
        TypeText(page, kProjectName, name);
        ClickControl(page, typeButton);
    }
    UiSeam saved;
    TempDir project, dest;
    PackageJob job;
};

TEST_F(SheetTest, ZipPackageEndsOnPage107WithWhatThePagesShowed)
{
    int result = Drive([&](HWND sheet) {
        FirstPage(sheet, L"Linie 3 Übergabe", kProjectTypeTransfer);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDestination));
        HWND page = CurrentPage(sheet);
        TypeText(page, kDestFolder, dest.path());
        ClickControl(page, kDestZip);
        ClickControl(page, kDestDateAdd);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageCategories));
        page = CurrentPage(sheet);
        // The Transfer preset as the page shows it.
        EXPECT_TRUE(IsControlChecked(page, kCatBitmap));
        EXPECT_FALSE(IsControlChecked(page, kCatInstall));
        EXPECT_EQ(ControlText(page, kCatProject), L"Kalvor &Projektverzeichnis einbinden.");
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageExclusions));
        page = CurrentPage(sheet);
        TypeText(page, kExclTypeEdit, L".CSV");
        ClickControl(page, kExclTypeAdd);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageSpecial));
        page = CurrentPage(sheet);
        // A ZIP package finishes here.
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetFinish));
        EXPECT_FALSE(SheetButtonUsable(sheet, kSheetNext));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, kSpecAllowEdit)));
        ClickControl(page, kSpecAllowEdit);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_GT(result, 0);
    EXPECT_TRUE(Asked().empty());
    EXPECT_STREQ(job.packageName, L"Linie 3 Übergabe");
    EXPECT_TRUE(StrEqual(job.projectDir, project.path().c_str()));
    GUID guid;
    ASSERT_TRUE(GuidFromText(kGuid, &guid));
    EXPECT_TRUE(IsEqualGUID(job.projectGuid, guid));
    EXPECT_EQ(job.type, kTypeTransfer);
    EXPECT_STREQ(job.destDir, dest.path().c_str());
    EXPECT_EQ(job.backup, (unsigned)(fZipFile | fDateAdd));
    EXPECT_EQ(job.dirs, (unsigned)(fProject | fSysdir | fBitmap | fWebfiles | fMacro));
    EXPECT_EQ(std::wstring(job.fileTypes), L"gid|fts|bllst|pdlst|polst|pdf|pof|csv|");
    EXPECT_EQ(job.allowEdit, 1u);
}

TEST_F(SheetTest, ExePackageGoesOnToPage109)
{
    int result = Drive([&](HWND sheet) {
        FirstPage(sheet, L"Installation", kProjectTypeInstallation);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDestination));
        HWND page = CurrentPage(sheet);
        // Installation: EXE, and the form cannot be changed.
        EXPECT_TRUE(IsControlChecked(page, kDestExe));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kDestZip)));
        TypeText(page, kDestFolder, dest.path());
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageCategories));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageExclusions));
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageSpecial));
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetNext));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(CurrentPage(sheet), kSpecAllowEdit)));
        ClickControl(CurrentPage(sheet), kSpecRegSave);   // registry data off ...
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageRestore));
        page = CurrentPage(sheet);
        EXPECT_TRUE(SheetButtonUsable(sheet, kSheetFinish));
        EXPECT_FALSE(IsControlChecked(page, kRestRegistry));   // ... so its restore is shown off
        EXPECT_TRUE(IsControlChecked(page, kRestAlways));
        ClickControl(page, kRestRegistry);   // and switching it on packages it again
        ClickControl(page, kRestOlder);
        // Help of the page through the seam.
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
        Sleep(300);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_FINISH, 0));
    });
    EXPECT_GT(result, 0);
    EXPECT_EQ(job.type, kTypeInstallation);
    EXPECT_EQ(job.backup, (unsigned)(fExeFile | fRegSave));
    EXPECT_EQ(job.restore, (unsigned)(kOverwriteOlder | fRegRestore | fSaveExist));
    EXPECT_EQ(job.dirs & (fInstall | fSysdir), (unsigned)fInstall);
    std::lock_guard<std::mutex> hold(g_lock);
    EXPECT_EQ(g_help, std::vector<ULONG_PTR>{kHelpRestorePage});
}

TEST_F(SheetTest, RefusalsKeepThePageAndCancelReturnsZero)
{
    int result = Drive([&](HWND sheet) {
        HWND page = CurrentPage(sheet);
        TypeText(page, kProjectName, L"Paket");
        // No project chosen: message 1002 and the page stays.
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Sleep(500);
        EXPECT_EQ(CurrentPageId(sheet), kPageProject);
        EXPECT_EQ(Asked(), std::vector<UINT>{kTextNoProject});
        // A click on the icon opens the product information.
        RECT icon;
        GetWindowRect(GetDlgItem(page, kProjectIcon), &icon);
        POINT at = {icon.left + 3, icon.top + 3};
        ScreenToClient(page, &at);
        SendMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        EXPECT_EQ(Asked().back(), (UINT)kSeamTextProductInfo);

        FirstPage(sheet, L"Paket", kProjectTypeBackup);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_NEXT, kPageDestination));
        TypeText(CurrentPage(sheet), kDestFolder, L"relativ\\Pakete");
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Sleep(500);
        EXPECT_EQ(CurrentPageId(sheet), kPageDestination);
        EXPECT_EQ(Asked().back(), (UINT)kSeamTextInvalidFolder);
        ASSERT_TRUE(PressAndWait(sheet, PSBTN_CANCEL, 0));
    });
    EXPECT_EQ(result, 0);
}

}   // namespace
