#include "shared/wizard_page.h"

#include "base/str.h"
#include "shared/messages.h"

#include <commctrl.h>

#include <vector>

bool DialogControls::GetText(int id, wchar_t* buffer, int capacity) const
{
    if (!buffer || capacity <= 0) return false;
    buffer[0] = 0;
    HWND control = GetDlgItem(dialog_, id);
    if (!control) return false;
    int length = GetWindowTextLengthW(control);
    if (length >= capacity) return false;
    GetWindowTextW(control, buffer, capacity);
    return true;
}

void DialogControls::SetText(int id, const wchar_t* text)
{
    SetDlgItemTextW(dialog_, id, text ? text : L"");
}

void DialogControls::LimitText(int id, int characters)
{
    SendDlgItemMessageW(dialog_, id, EM_LIMITTEXT, (WPARAM)characters, 0);
}

bool DialogControls::IsChecked(int id) const
{
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

void DialogControls::SetChecked(int id, bool on)
{
    CheckDlgButton(dialog_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void DialogControls::Enable(int id, bool on)
{
    if (HWND control = GetDlgItem(dialog_, id)) EnableWindow(control, on);
}

bool DialogControls::IsEnabled(int id) const
{
    HWND control = GetDlgItem(dialog_, id);
    return control && IsWindowEnabled(control);
}

void DialogControls::Show(int id, bool on)
{
    if (HWND control = GetDlgItem(dialog_, id)) ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

bool DialogControls::IsShown(int id) const
{
    HWND control = GetDlgItem(dialog_, id);
    return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE);
}

void DialogControls::CheckRadio(int first, int last, int id)
{
    CheckRadioButton(dialog_, first, last, id);
}

int DialogControls::CheckedRadio(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(dialog_, id) == BST_CHECKED) return id;
    return 0;
}

bool DialogControls::IsCombo(int id) const
{
    wchar_t name[32];
    HWND control = GetDlgItem(dialog_, id);
    return control && GetClassNameW(control, name, 32) && StrEqual(name, L"ComboBox");
}

int DialogControls::ItemCount(int id) const
{
    LRESULT n = SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    return n < 0 ? 0 : (int)n;
}

bool DialogControls::ItemText(int id, int index, wchar_t* buffer, int capacity) const
{
    if (!buffer || capacity <= 0) return false;
    buffer[0] = 0;
    bool combo = IsCombo(id);
    LRESULT length = SendDlgItemMessageW(dialog_, id, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)index, 0);
    if (length < 0 || length >= capacity) return false;
    return SendDlgItemMessageW(dialog_, id, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)index, (LPARAM)buffer) >= 0;
}

LPARAM DialogControls::ItemData(int id, int index) const
{
    return (LPARAM)SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_GETITEMDATA : LB_GETITEMDATA, (WPARAM)index, 0);
}

int DialogControls::AddItem(int id, const wchar_t* text, LPARAM data)
{
    bool combo = IsCombo(id);
    LRESULT index = SendDlgItemMessageW(dialog_, id, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)text);
    if (index < 0) return -1;
    SendDlgItemMessageW(dialog_, id, combo ? CB_SETITEMDATA : LB_SETITEMDATA, (WPARAM)index, data);
    return (int)index;
}

int DialogControls::AppendItem(int id, const wchar_t* text)
{
    // Inserting at -1 puts the item at the end even in a sorted box.
    LRESULT index = SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_INSERTSTRING : LB_INSERTSTRING, (WPARAM)-1,
                                        (LPARAM)text);
    return index < 0 ? -1 : (int)index;
}

void DialogControls::DeleteItem(int id, int index)
{
    SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_DELETESTRING : LB_DELETESTRING, (WPARAM)index, 0);
}

void DialogControls::ClearItems(int id)
{
    SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}

int DialogControls::Selection(int id) const
{
    LRESULT index = SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : (int)index;
}

void DialogControls::Select(int id, int index)
{
    SendDlgItemMessageW(dialog_, id, IsCombo(id) ? CB_SETCURSEL : LB_SETCURSEL, (WPARAM)index, 0);
}

void DialogControls::Beep()
{
    MessageBeep(MB_OK);
}

INT_PTR DispatchWizardPage(WizardPageHandler& handler, HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: handler.OnInit(page); return TRUE;
    case WM_COMMAND: handler.OnCommand(page, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_LBUTTONUP: handler.OnLeftButtonUp(page, lParam); return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        LONG_PTR result = 0;
        switch (header->code) {
        case PSN_SETACTIVE:
            if (handler.OnSkip(page)) {
                result = -1;
                break;
            }
            // Posted, as the sheet asks while it is still switching pages.
            PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, (LPARAM)handler.OnSetActive(page));
            break;
        case PSN_WIZNEXT: result = handler.OnWizNext(page); break;
        case PSN_WIZBACK: result = handler.OnWizBack(page); break;
        // Nonzero keeps the page (PSN_KILLACTIVE), the sheet (PSN_WIZFINISH, PSN_QUERYCANCEL).
        case PSN_KILLACTIVE: result = handler.OnKillActive(page) == kPageStay; break;
        case PSN_WIZFINISH: result = handler.OnWizFinish(page) == kPageStay; break;
        case PSN_QUERYCANCEL: result = handler.OnQueryCancel(page) == kPageStay; break;
        case PSN_HELP: handler.OnHelp(page); break;
        default: return FALSE;
        }
        SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
        return TRUE;
    }
    default: return FALSE;
    }
}

INT_PTR ShowWizardSheet(HWND owner, const WizardSheetPage* pages, int count, DWORD pageFlags)
{
    std::vector<PROPSHEETPAGEW> sheetPages((size_t)count);
    for (int i = 0; i < count; ++i) {
        PROPSHEETPAGEW& p = sheetPages[(size_t)i];
        p.dwSize = sizeof(PROPSHEETPAGEW);
        p.dwFlags = PSP_USETITLE | PSP_USEICONID | pageFlags;
        p.hInstance = g_instance;
        p.pszTemplate = MAKEINTRESOURCEW(pages[i].templateId);
        p.pszIcon = L"ICO_APP";
        p.pszTitle = pages[i].title;
        p.pfnDlgProc = pages[i].procedure;
        p.lParam = pages[i].param;
    }
    PROPSHEETHEADERW sheet = {};
    sheet.dwSize = sizeof(sheet);
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_USEICONID | PSH_NOAPPLYNOW;
    sheet.hwndParent = owner;
    sheet.hInstance = g_instance;
    sheet.pszIcon = L"ICO_APP";
    sheet.pszCaption = L"";
    sheet.nPages = (UINT)count;
    sheet.nStartPage = 0;
    sheet.ppsp = sheetPages.data();
    return PropertySheetW(&sheet);
}
