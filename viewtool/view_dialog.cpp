#include "viewtool/view_dialog.h"

#include <commctrl.h>

#include <memory>

#include "resources/viewtool/lumora_res.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvapp.h"
#include "supportlibs/strutil.h"
#include "supportlibs/txtconv.h"
#include "viewtool/background_proxy.h"
#include "viewtool/list_row.h"
#include "viewtool/lumora_text.h"
#include "viewtool/object_rows.h"
#include "viewtool/object_walk.h"
#include "viewtool/show_window.h"
#include "viewtool/window_rows.h"

namespace {

constexpr int kColumnWidth = 112;
constexpr DWORD kProxyExitPauseMs = 1000;

BeepFunction g_beep = MessageBeep;

ViewDialogState* StateOf(HWND dialog)
{
    return reinterpret_cast<ViewDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_LIST);
}

// The selected row's parameter; false when no row is selected.
bool SelectedRow(HWND list, LPARAM* param)
{
    int index = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (index < 0) return false;
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!ListView_GetItem(list, &item)) return false;
    *param = item.lParam;
    return true;
}

// Inserts the rows at the end of the list, selecting the one that was selected before.
class ListViewSink : public RowSink {
public:
    ListViewSink(HWND list, bool reselect, LPARAM selected) : list_(list), reselect_(reselect), selected_(selected) {}

    void Add(const ListRow& row) override
    {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = ListView_GetItemCount(list_);
        item.pszText = const_cast<wchar_t*>(row.name);
        item.iImage = row.image;
        item.lParam = row.param;
        if (reselect_ && row.param == selected_) {
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        }
        int index = ListView_InsertItem(list_, &item);
        if (index < 0) return;
        ListView_SetItemText(list_, index, 1, const_cast<wchar_t*>(row.handleText));
        ListView_SetItemText(list_, index, 2, const_cast<wchar_t*>(row.visibleText));
        ListView_SetItemText(list_, index, 3, const_cast<wchar_t*>(row.stateText));
        ListView_SetItemText(list_, index, 4, const_cast<wchar_t*>(row.coordText));
    }

private:
    HWND list_;
    bool reselect_;
    LPARAM selected_;
};

// "&Einblenden" and "Hintergrundprogramm beenden" for the selected row, the same
// after a click and after a fill: showing needs an existing window on the windows tab.
void SetButtons(HWND dialog, HWND list, int tab)
{
    LPARAM param = SelectedRowParam(list);
    bool windowsTab = tab == 0;
    bool canShow = windowsTab && param != 0 && param != kProxyRowParam && IsWindow(reinterpret_cast<HWND>(param));
    EnableControl(dialog, IDC_SHOW_WINDOW, canShow);
    ShowWindow(GetDlgItem(dialog, IDC_END_PROXY), windowsTab && param == kProxyRowParam ? SW_SHOWNA : SW_HIDE);
}

void Refresh(HWND dialog)
{
    ViewDialogState* state = StateOf(dialog);
    if (state) FillList(dialog, ListOf(dialog), state->currentTab);
}

// Activation comes as several messages at once (the application, then the dialog):
// one refresh request in the queue serves them all.
void RequestRefresh(HWND dialog, ViewDialogState* state)
{
    if (!state || state->refreshPosted) return;
    state->refreshPosted = PostMessageW(dialog, WM_LUMORA_REFRESH, 0, 0) != FALSE;
}

// Puts rows into the list in their order, selecting the row that was selected before.
template <class AddRows>
void ReplaceRows(HWND list, AddRows addRows)
{
    LPARAM remembered = 0;
    bool hadSelection = SelectedRow(list, &remembered);
    // One repaint for the whole fill instead of one per row.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    ListViewSink sink(list, hadSelection, remembered);
    addRows(sink);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

WPARAM NextWalkId()
{
    // Unique in the process, so that a result meant for an earlier dialog never fits.
    static LONG lastId = 0;
    return static_cast<WPARAM>(InterlockedIncrement(&lastId));
}

void StartObjectsFill(HWND dialog, HWND list, ViewDialogState& state)
{
    if (state.walking) {
        state.walkAgain = true;
        return;
    }
    state.walkId = NextWalkId();
    state.walking = StartObjectWalk(dialog, WM_LUMORA_OBJECTS, state.walkId);
    if (!state.walking) ReplaceRows(list, [](RowSink&) {});
    SetButtons(dialog, list, 1);
}

void OnObjectsWalked(HWND dialog, ViewDialogState* state, WPARAM id, ObjectWalkResult* walked)
{
    std::unique_ptr<ObjectWalkResult> result(walked);
    if (!state || !state->walking || id != state->walkId) return;
    state->walking = false;
    bool again = state->walkAgain;
    state->walkAgain = false;
    // The user may have gone back to the windows tab meanwhile.
    if (state->currentTab != 1) return;
    HWND list = ListOf(dialog);
    if (result)
        ReplaceRows(list, [&](RowSink& sink) {
            for (const ListRow& row : result->rows) sink.Add(row);
        });
    SetButtons(dialog, list, 1);
    if (again) StartObjectsFill(dialog, list, *state);
}

void OnShowSelectedWindow(HWND dialog)
{
    HWND target = reinterpret_cast<HWND>(SelectedRowParam(ListOf(dialog)));
    int shown = ShowWindowAgain(target);
    if (shown == kShowNoWindow) {
        g_beep(MB_ICONASTERISK);
    } else if (shown != kShown) {
        // Its program does not answer: the window comes back once it does.
        g_beep(MB_ICONEXCLAMATION);
    } else {
        // The window's own thread takes its activation from its queue: let it do so
        // before the dialog takes the foreground back, or the two can end in either order.
        WindowAnswers(target, kWindowAnswerTimeoutMs);
        // The user should see both the window brought back and the list.
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(dialog);
    }
    Refresh(dialog);
}

void OnEndProxy(HWND dialog)
{
    if (!RequestProxyExit()) {
        g_beep(MB_ICONHAND);
        return;
    }
    // Give the proxy time to go before its row is looked for again.
    Sleep(kProxyExitPauseMs);
    Refresh(dialog);
}

// Another instance's dialog with this title, if any.
struct TitleSearch {
    const wchar_t* title;
    HWND self;
    HWND found;
};

BOOL CALLBACK FindExactTitle(HWND window, LPARAM lParam)
{
    TitleSearch& s = *reinterpret_cast<TitleSearch*>(lParam);
    if (window == s.self) return TRUE;
    wchar_t text[200];
    if (GetWindowTextW(window, text, 200) > 0 && wcscmp(text, s.title) == 0) {
        s.found = window;
        return FALSE;
    }
    return TRUE;
}

void InitList(HWND dialog, ViewDialogState& state)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND tabs = GetDlgItem(dialog, IDC_TABS);
    const UINT tabTexts[] = {IDS_TAB_WINDOWS, IDS_TAB_OBJECTS};
    for (int i = 0; i < 2; ++i) {
        TCITEMW tab = {};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(LoadText(tabTexts[i]));
        TabCtrl_InsertItem(tabs, i, &tab);
    }
    TabCtrl_SetCurSel(tabs, 0);

    HWND list = ListOf(dialog);
    // The list lies on the tab control's page and must be drawn above it.
    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    state.images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 12, 12);
    if (state.images) {
        HBITMAP strip = static_cast<HBITMAP>(
            LoadImageW(instance, MAKEINTRESOURCEW(IDB_ROW_IMAGES), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (strip) {
            ImageList_AddMasked(state.images, strip, RGB(0, 255, 255));
            DeleteObject(strip);
        }
        ListView_SetImageList(list, state.images, LVSIL_SMALL);
    }
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = kColumnWidth;
        column.pszText = const_cast<wchar_t*>(LoadText(IDS_COL_NAME + i));
        column.iSubItem = i;
        ListView_InsertColumn(list, i, &column);
    }
}

BOOL OnInitDialog(HWND dialog, ViewDialogState* state)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));

    wchar_t caption[81] = L"";
    GetWindowTextW(dialog, caption, 81);
    wchar_t title[160] = L"";
    // A cut title would find another program's window: then no other one is looked for.
    const bool titleFits = StrCopy(title, KvProductName()) && StrAppend(title, L" ") && StrAppend(title, caption);

    TitleSearch search = {title, dialog, nullptr};
    if (titleFits) EnumWindows(FindExactTitle, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
        // The asynchronous form: the other instance's thread does it when it can.
        ShowWindowAsync(search.found, SW_SHOWNORMAL);
        SetForegroundWindow(search.found);
        EndDialog(dialog, 0);
        return TRUE;
    }

    state->icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LUMORA), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (state->icon) SetClassLongPtrW(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(state->icon));
    SetWindowTextW(dialog, title);
    state->currentTab = 0;

    InitList(dialog, *state);
    CheckDlgButton(dialog, IDC_SHOW_ALL, state->showAll ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(dialog, WM_LUMORA_REFRESH, 0, 0);
    return TRUE;
}

void OnDestroy(HWND dialog, ViewDialogState* state)
{
    // Results of walks that came too late.
    MSG msg;
    while (PeekMessageW(&msg, dialog, WM_LUMORA_OBJECTS, WM_LUMORA_OBJECTS, PM_REMOVE))
        delete reinterpret_cast<ObjectWalkResult*>(msg.lParam);
    if (!state) return;
    if (state->icon) {
        SetClassLongPtrW(dialog, GCLP_HICON, 0);
        DestroyIcon(state->icon);
        state->icon = nullptr;
    }
    if (state->images) {
        ListView_SetImageList(ListOf(dialog), nullptr, LVSIL_SMALL);
        ImageList_Destroy(state->images);
        state->images = nullptr;
    }
}

void OnTabChange(HWND dialog, ViewDialogState* state)
{
    state->currentTab = TabCtrl_GetCurSel(GetDlgItem(dialog, IDC_TABS)) == 1 ? 1 : 0;
    ShowControl(dialog, IDC_SHOW_ALL, state->currentTab == 0);
    // The other tab's rows go at once; the objects tab's come when its walk is done.
    ListView_DeleteAllItems(ListOf(dialog));
    Refresh(dialog);
}

INT_PTR OnNotify(HWND dialog, ViewDialogState* state, const NMHDR* header)
{
    if (header->idFrom == IDC_TABS && header->code == TCN_SELCHANGE) {
        OnTabChange(dialog, state);
        return TRUE;
    }
    if (header->idFrom != IDC_LIST) return FALSE;
    if (header->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
            SetButtons(dialog, header->hwndFrom, state->currentTab);
        return TRUE;
    }
    if (header->code == NM_DBLCLK && state->currentTab == 0) {
        const NMITEMACTIVATE* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
        if (click->iItem >= 0) OnShowSelectedWindow(dialog);
        return TRUE;
    }
    return FALSE;
}

BOOL OnCommand(HWND dialog, ViewDialogState* state, int id, int code)
{
    if (code != BN_CLICKED) return FALSE;
    switch (id) {
    case IDOK:
    case IDCANCEL: EndDialog(dialog, id); return TRUE;
    case IDC_REFRESH: Refresh(dialog); return TRUE;
    case IDC_SHOW_WINDOW: OnShowSelectedWindow(dialog); return TRUE;
    case IDC_END_PROXY: OnEndProxy(dialog); return TRUE;
    case IDC_SHOW_ALL:
        state->showAll = IsDlgButtonChecked(dialog, IDC_SHOW_ALL) == BST_CHECKED;
        Refresh(dialog);
        return TRUE;
    }
    return FALSE;
}

}   // namespace

void SetBeepFunction(BeepFunction beep)
{
    g_beep = beep ? beep : MessageBeep;
}

LPARAM SelectedRowParam(HWND list)
{
    LPARAM param = 0;
    return SelectedRow(list, &param) ? param : 0;
}

void FillList(HWND dialog, HWND list, int tab)
{
    ViewDialogState* state = StateOf(dialog);
    if (tab == 1) {
        if (state) StartObjectsFill(dialog, list, *state);
        return;
    }
    ReplaceRows(list, [&](RowSink& sink) { AddWindowRows(state && state->showAll, sink); });
    SetButtons(dialog, list, tab);
}

INT_PTR CALLBACK ShowViewDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ViewDialogState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog, reinterpret_cast<ViewDialogState*>(lParam));
    case WM_LUMORA_REFRESH:
        if (state) state->refreshPosted = false;
        Refresh(dialog);
        return TRUE;
    case WM_LUMORA_OBJECTS:
        OnObjectsWalked(dialog, state, wParam, reinterpret_cast<ObjectWalkResult*>(lParam));
        return TRUE;
    case WM_COMMAND: return state ? OnCommand(dialog, state, LOWORD(wParam), HIWORD(wParam)) : FALSE;
    case WM_NOTIFY: return state ? OnNotify(dialog, state, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_ACTIVATE:
        // A click activates through the clicked control; its own action refreshes if needed.
        if (LOWORD(wParam) == WA_ACTIVE) RequestRefresh(dialog, state);
        return FALSE;
    case WM_ACTIVATEAPP:
        if (wParam) RequestRefresh(dialog, state);
        return FALSE;
    case WM_DESTROY: OnDestroy(dialog, state); return FALSE;
    }
    return FALSE;
}

int RunLumora(HINSTANCE instance)
{
    if (!IsOsSupported(5)) {
        wchar_t text[512];
        wchar_t shown[512];
        KvStartupErrorText(TxtGetText(kTxtOsRefused), text, 512);
        StartupErrorText(text, shown, 512);
        MessageBoxW(nullptr, shown, KvProductName(), MB_OK | MB_ICONSTOP);
        return 0;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ViewDialogState state = {};
    return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_VIEW), nullptr, ShowViewDialog,
                                            reinterpret_cast<LPARAM>(&state)));
}
