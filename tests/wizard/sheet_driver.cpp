#include "tests/wizard/sheet_driver.h"

#include "tests/support/test_support.h"

#include <commctrl.h>
#include <prsht.h>
#include <vector>

HWND WaitForSheet(DWORD processId, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        for (HWND dialog : DialogsOfProcess(processId))
            if (SendMessageW(dialog, PSM_GETCURRENTPAGEHWND, 0, 0)) return dialog;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

HWND CurrentPage(HWND sheet)
{
    return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
}

int CurrentPageId(HWND sheet)
{
    HWND page = CurrentPage(sheet);
    if (!page) return 0;
    LRESULT index = SendMessageW(sheet, PSM_HWNDTOINDEX, (WPARAM)page, 0);
    return index < 0 ? 0 : (int)SendMessageW(sheet, PSM_INDEXTOID, (WPARAM)index, 0);
}

bool PressAndWait(HWND sheet, int button, int expectedId, DWORD timeoutMs)
{
    PostMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
    DWORD start = GetTickCount();
    do {
        Sleep(50);
        if (expectedId == 0 ? !IsWindow(sheet) : CurrentPageId(sheet) == expectedId) {
            Sleep(100);   // the posted button state of the new page
            return true;
        }
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

bool SheetButtonUsable(HWND sheet, int buttonId)
{
    HWND button = GetDlgItem(sheet, buttonId);
    return button && IsWindowVisible(button) && IsWindowEnabled(button);
}

void ClickControl(HWND page, int id)
{
    SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0);
}

void TypeText(HWND page, int id, const std::wstring& text)
{
    SendMessageW(GetDlgItem(page, id), WM_SETTEXT, 0, (LPARAM)text.c_str());
}

std::wstring ControlText(HWND page, int id)
{
    return WindowText(GetDlgItem(page, id));
}

bool IsControlChecked(HWND page, int id)
{
    return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool ChooseComboText(HWND page, int id, const std::wstring& text)
{
    HWND combo = GetDlgItem(page, id);
    LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str());
    if (index < 0) return false;
    SendMessageW(combo, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
    return true;
}
