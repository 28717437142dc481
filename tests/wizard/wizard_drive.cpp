// Helper of the end-to-end wizard check (check_wizard_package.py), run under Wine in the
// test's fresh prefix:
//   wizard_drive <packager.exe> <project folder> <destination folder>
// registers the project, starts packager.exe on it without /run, goes through the wizard as
// a user would (name, ZIP form, no server directory, no registry data, Finish), answers the
// closing message and returns the packager's exit code; 90 and above: the drive failed.
#include "tests/support/test_support.h"
#include "tests/wizard/sheet_driver.h"

#include "resources/packager/packager_res.h"

#include <commctrl.h>
#include <prsht.h>
#include <cstdio>

namespace {

const wchar_t kGuid[] = L"{5E6F7A8B-9C0D-4E1F-8A2B-3C4D5E6F7A8B}";

int Drive(const wchar_t* packager, const wchar_t* project, const wchar_t* dest)
{
    if (!RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\Projects",
                        std::wstring(L"Project") + kGuid, project))
        return 90;
    RunningProgram p(packager, std::wstring(L"/project:") + project);
    if (!p.started()) return 91;
    HWND sheet = WaitForSheet(p.pid(), 30000);
    if (!sheet) return 92;
    HWND page = CurrentPage(sheet);
    // The project of the command line is chosen and fixed.
    if (IsWindowEnabled(GetDlgItem(page, kProjectList))) return 93;
    TypeText(page, kProjectName, L"Wochensicherung");
    if (!PressAndWait(sheet, PSBTN_NEXT, kPageDestination)) return 94;
    page = CurrentPage(sheet);
    TypeText(page, kDestFolder, dest);
    ClickControl(page, kDestZip);
    if (!PressAndWait(sheet, PSBTN_NEXT, kPageCategories)) return 95;
    // No QDX server in this prefix.
    if (IsControlChecked(CurrentPage(sheet), kCatSysdir)) ClickControl(CurrentPage(sheet), kCatSysdir);
    if (!PressAndWait(sheet, PSBTN_NEXT, kPageExclusions)) return 96;
    page = CurrentPage(sheet);
    TypeText(page, kExclTypeEdit, L"tmp");
    ClickControl(page, kExclTypeAdd);
    if (!PressAndWait(sheet, PSBTN_NEXT, kPageSpecial)) return 97;
    page = CurrentPage(sheet);
    if (IsControlChecked(page, kSpecRegSave)) ClickControl(page, kSpecRegSave);
    if (!PressAndWait(sheet, PSBTN_FINISH, 0)) return 98;

    // The package run ends with its closing message; answer it. After marked lines the
    // progress window stays open with "Schließen": press it, as a user reading the list would.
    DWORD start = GetTickCount();
    bool answered = false;
    while (GetTickCount() - start < 180000) {
        if (WaitForSingleObject(p.process(), 50) == WAIT_OBJECT_0) return p.Wait(0);
        for (HWND dialog : DialogsOfProcess(p.pid())) {
            std::wstring text = MessageBoxBody(dialog);
            if (!text.empty()) {
                printf("message: %ls\n", text.c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                answered = true;
            } else if (answered && ControlText(dialog, kProgressButton) == L"Schließen") {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kProgressButton, BN_CLICKED),
                             (LPARAM)GetDlgItem(dialog, kProgressButton));
            }
        }
        Sleep(200);
    }
    return 99;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) return 90;
    int code = Drive(argv[1], argv[2], argv[3]);
    printf("exit: %d\n", code);
    fflush(stdout);
    return code;
}
