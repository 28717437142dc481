// Dialog 102 run in this process: each refresh trigger on its own and activation
// filling once, the sounds for "nothing to do" and for a window whose program hangs,
// the double click, the selection rules that need no second process, and the object
// walk that runs beside the dialog.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/viewtool/lumora_res.h"
#include "tests/viewtool/product_interfaces.h"
#include "viewtool/list_row.h"
#include "viewtool/view_dialog.h"

namespace {

std::vector<UINT> g_beeps;

BOOL WINAPI RecordBeep(UINT type)
{
    g_beeps.push_back(type);
    return TRUE;
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Takes messages until the condition holds; false when it did not within 20 seconds.
template <class Condition>
bool PumpUntil(Condition done)
{
    for (int i = 0; i < 2000; ++i) {
        Pump();
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}

// The objects are registered from the multithreaded apartment, where the walk asks
// them: within one apartment no marshalling of the product interfaces is needed.
class MtaScope {
public:
    MtaScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~MtaScope()
    {
        if (ok_) CoUninitialize();
    }
    bool ok() const { return ok_; }
private:
    bool ok_;
};

// A window of a thread that stops taking messages until it is told to resume.
class HungWindow {
public:
    HungWindow()
    {
        created_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        resume_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(created_, 10000);
    }
    ~HungWindow()
    {
        Resume();
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(resume_);
        CloseHandle(created_);
    }
    HWND get() const { return window_; }
    void Resume() { SetEvent(resume_); }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = POINT{8000, 8000};
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(w);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(w, message, wParam, lParam);
    }
    static DWORD WINAPI Run(void* param)
    {
        HungWindow& self = *static_cast<HungWindow*>(param);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KvHaengendesFenster";
        RegisterClassW(&wc);
        // Lost: minimised, hidden, disabled and far off the screen.
        self.window_ = CreateWindowW(wc.lpszClassName, L"haengt", WS_OVERLAPPEDWINDOW, -500, -300, 3000, 400, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        ShowWindow(self.window_, SW_SHOWMINNOACTIVE);
        ShowWindow(self.window_, SW_HIDE);
        EnableWindow(self.window_, FALSE);
        SetEvent(self.created_);
        WaitForSingleObject(self.resume_, INFINITE);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }
    HANDLE created_ = nullptr;
    HANDLE resume_ = nullptr;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
};

HWND MakeWindow(const wchar_t* className, const wchar_t* title, bool visible)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    HWND w = CreateWindowW(className, title, WS_OVERLAPPEDWINDOW, 30, 40, 200, 100, nullptr, nullptr, wc.hInstance,
                           nullptr);
    if (visible) ShowWindow(w, SW_SHOWNA);
    return w;
}

// An object that answers the first product interface.
class ProductObject : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kStandInInterfaces[0])) return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Answers the first product interface; while it is asked the first time, a refresh
// request reaches the dialog, as messages do during calls into other processes.
class InterruptingObject : public IUnknown {
public:
    HWND dialog = nullptr;
    LONG asked = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (IsEqualIID(riid, kStandInInterfaces[0]) && InterlockedIncrement(&asked) == 1)
            SendMessageW(dialog, WM_LUMORA_REFRESH, 0, 0);
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kStandInInterfaces[0])) return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class ViewDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        g_beeps.clear();
        SetBeepFunction(RecordBeep);
        state_ = ViewDialogState{};
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_VIEW), nullptr, ShowViewDialog,
                                     reinterpret_cast<LPARAM>(&state_));
        ASSERT_TRUE(dialog_);
        list_ = GetDlgItem(dialog_, IDC_LIST);
        Pump();
    }
    void TearDown() override
    {
        if (IsWindow(dialog_)) DestroyWindow(dialog_);
        for (HWND w : windows_)
            if (IsWindow(w)) DestroyWindow(w);
        SetBeepFunction(nullptr);
        Pump();
    }

    HWND Own(const wchar_t* className, const wchar_t* title, bool visible = true)
    {
        HWND w = MakeWindow(className, title, visible);
        windows_.push_back(w);
        return w;
    }
    int RowOf(LPARAM param)
    {
        LVFINDINFOW find = {};
        find.flags = LVFI_PARAM;
        find.lParam = param;
        return ListView_FindItem(list_, -1, &find);
    }
    bool Listed(HWND w) { return RowOf(reinterpret_cast<LPARAM>(w)) >= 0; }
    void Select(HWND w)
    {
        int i = RowOf(reinterpret_cast<LPARAM>(w));
        ASSERT_GE(i, 0);
        ListView_SetItemState(list_, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    void Command(int id)
    {
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    }

    ViewDialogState state_ = {};
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    std::vector<HWND> windows_;
};

TEST_F(ViewDialogTest, StartsOnTheWindowsTabWithTitleColumnsAndImages)
{
    wchar_t title[128] = L"";
    GetWindowTextW(dialog_, title, 128);
    EXPECT_STREQ(title, L"Kalvor Ansichtwiederherstellung");
    LONG style = GetWindowLongW(dialog_, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(GetWindowLongW(dialog_, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    // The dialog itself is not shown here: look at the controls' own visibility.
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog_, IDC_SHOW_ALL), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongW(GetDlgItem(dialog_, IDC_END_PROXY), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, IDC_SHOW_WINDOW)));
    EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_SHOW_ALL), (UINT)BST_UNCHECKED);
    EXPECT_EQ(state_.currentTab, 0);
    EXPECT_FALSE(state_.showAll);
    EXPECT_TRUE(state_.icon);
    ASSERT_TRUE(state_.images);
    EXPECT_EQ(ListView_GetImageList(list_, LVSIL_SMALL), state_.images);
    EXPECT_EQ(ImageList_GetImageCount(state_.images), 6);
    EXPECT_TRUE(ListView_GetExtendedListViewStyle(list_) & LVS_EX_FULLROWSELECT);
    const wchar_t* titles[] = {L"Fenster / Objekt", L"Zugriffsnummer / GUID", L"Sichtbar / Running", L"Status",
                               L"Koordinaten"};
    for (int i = 0; i < 5; ++i) {
        wchar_t text[64] = L"";
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(list_, i, &column));
        EXPECT_STREQ(text, titles[i]);
        EXPECT_EQ(column.cx, 112);
    }
    HWND tabs = GetDlgItem(dialog_, IDC_TABS);
    EXPECT_EQ(TabCtrl_GetItemCount(tabs), 2);
    wchar_t tabText[64] = L"";
    TCITEMW tab = {};
    tab.mask = TCIF_TEXT;
    tab.pszText = tabText;
    tab.cchTextMax = 64;
    TabCtrl_GetItem(tabs, 1, &tab);
    EXPECT_STREQ(tabText, L"ActiveX-Objekte");
}

TEST_F(ViewDialogTest, EachRefreshTriggerFillsTheListAndOthersDoNot)
{
    struct Trigger {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool refreshes;
    } triggers[] = {
        {"refresh request 1161", WM_LUMORA_REFRESH, 0, true},
        {"activated by keyboard or program", WM_ACTIVATE, WA_ACTIVE, true},
        {"activated by a mouse click", WM_ACTIVATE, WA_CLICKACTIVE, false},
        {"deactivated", WM_ACTIVATE, WA_INACTIVE, false},
        {"application becomes active", WM_ACTIVATEAPP, TRUE, true},
        {"application loses activation", WM_ACTIVATEAPP, FALSE, false},
    };
    for (const Trigger& t : triggers) {
        HWND fresh = Own(L"RPMODLESS", L"neu");
        EXPECT_FALSE(Listed(fresh)) << t.what;
        SendMessageW(dialog_, t.message, t.wParam, 0);
        Pump();
        EXPECT_EQ(Listed(fresh), t.refreshes) << t.what;
    }
    HWND fresh = Own(L"RPMODLESS", L"neu");
    Command(IDC_REFRESH);
    EXPECT_TRUE(Listed(fresh)) << "Aktualisieren";
}

TEST_F(ViewDialogTest, NothingToShowOrEndSoundsAndChangesNothing)
{
    // No proxy event: the stop sound, and no refresh.
    HWND fresh = Own(L"PDVCHILD", L"neu");
    Command(IDC_END_PROXY);
    ASSERT_EQ(g_beeps.size(), 1u);
    EXPECT_EQ(g_beeps[0], (UINT)MB_ICONHAND);
    EXPECT_FALSE(Listed(fresh));

    // A selected window that vanished: the information sound, then a refresh drops it.
    HWND gone = Own(L"PDVCHILD", L"gleich weg");
    Command(IDC_REFRESH);
    Select(gone);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, IDC_SHOW_WINDOW)));
    DestroyWindow(gone);
    Command(IDC_SHOW_WINDOW);
    ASSERT_EQ(g_beeps.size(), 2u);
    EXPECT_EQ(g_beeps[1], (UINT)MB_ICONASTERISK);
    EXPECT_FALSE(Listed(gone));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, IDC_SHOW_WINDOW)));
}

TEST_F(ViewDialogTest, DoubleClickShowsTheWindowOnTheWindowsTabOnly)
{
    HWND hidden = Own(L"REGYKVWND", L"versteckt", false);
    Command(IDC_REFRESH);
    Select(hidden);
    int row = RowOf(reinterpret_cast<LPARAM>(hidden));
    NMITEMACTIVATE click = {};
    click.hdr.hwndFrom = list_;
    click.hdr.idFrom = IDC_LIST;
    click.hdr.code = NM_DBLCLK;
    click.iItem = row;

    // On the objects tab a double click does nothing.
    state_.currentTab = 1;
    SendMessageW(dialog_, WM_NOTIFY, IDC_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_FALSE(IsWindowVisible(hidden));
    state_.currentTab = 0;

    SendMessageW(dialog_, WM_NOTIFY, IDC_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_TRUE(IsWindowVisible(hidden));
    EXPECT_TRUE(g_beeps.empty());
    row = RowOf(reinterpret_cast<LPARAM>(hidden));
    ASSERT_GE(row, 0);
    wchar_t text[16] = L"";
    ListView_GetItemText(list_, row, 2, text, 16);
    EXPECT_STREQ(text, L"Ja");
}

// Counts how often its title is read: once per fill of the windows tab.
LONG g_titleReads = 0;
LRESULT CALLBACK CountTitleReads(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETTEXT) ++g_titleReads;
    return DefWindowProcW(w, message, wParam, lParam);
}

TEST_F(ViewDialogTest, ActivationFillsTheListOnce)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CountTitleReads;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PDVCHILD";
    UnregisterClassW(L"PDVCHILD", wc.hInstance);   // registered before with another procedure
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND counted = CreateWindowW(L"PDVCHILD", L"gezaehlt", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    windows_.push_back(counted);
    Command(IDC_REFRESH);
    ASSERT_TRUE(Listed(counted));
    g_titleReads = 0;
    // Switching back to the program brings both messages, one after the other.
    SendMessageW(dialog_, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(dialog_, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(dialog_, WM_ACTIVATEAPP, TRUE, 0);
    Pump();
    EXPECT_EQ(g_titleReads, 1);
    // Once that fill is done, the next activation fills again.
    SendMessageW(dialog_, WM_ACTIVATE, WA_ACTIVE, 0);
    Pump();
    EXPECT_EQ(g_titleReads, 2);
    DestroyWindow(counted);
    UnregisterClassW(L"PDVCHILD", wc.hInstance);
}

TEST_F(ViewDialogTest, AWindowWhoseProgramHangsGetsItsOwnSoundAndComesBackLater)
{
    HungWindow hung;
    ASSERT_TRUE(hung.get());
    // Rows of foreign classes are not listed by default, so the list never reads the
    // hung window's title (which, within one process, would be a sent message).
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.pszText = const_cast<wchar_t*>(L"haengt");
    item.lParam = reinterpret_cast<LPARAM>(hung.get());
    ASSERT_GE(ListView_InsertItem(list_, &item), 0);
    Select(hung.get());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_, IDC_SHOW_WINDOW)));

    Command(IDC_SHOW_WINDOW);
    ASSERT_EQ(g_beeps.size(), 1u);
    EXPECT_EQ(g_beeps[0], (UINT)MB_ICONEXCLAMATION);
    EXPECT_FALSE(IsWindowVisible(hung.get()));

    hung.Resume();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    RECT r = {};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowRect(hung.get(), &r);
        return IsWindowVisible(hung.get()) && IsWindowEnabled(hung.get()) && !IsIconic(hung.get()) && r.left == 0 &&
               r.top == 0 && r.right == screenWidth && r.bottom == 400;
    })) << r.left
        << "," << r.top << "," << r.right << "," << r.bottom;
}

TEST_F(ViewDialogTest, ARefreshWithoutSelectionSelectsNothing)
{
    HWND a = Own(L"Kalvor", L"eins");
    Command(IDC_REFRESH);
    ASSERT_TRUE(Listed(a));
    EXPECT_EQ(ListView_GetSelectedCount(list_), 0u);
    EXPECT_EQ(SelectedRowParam(list_), 0);
    Command(IDC_REFRESH);
    EXPECT_EQ(ListView_GetSelectedCount(list_), 0u);

    // On the objects tab the first object carries the number 0, which must not count
    // as "the row that was selected" after a refresh without a selection.
    MtaScope com;
    ASSERT_TRUE(com.ok());
    IRunningObjectTable* table = nullptr;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    ASSERT_EQ(CreateItemMoniker(L"!", L"KvErstesObjekt", &moniker), S_OK);
    ProductObject object;
    DWORD cookie = 0;
    ASSERT_EQ(table->Register(0, &object, moniker, &cookie), S_OK);
    state_.currentTab = 1;
    auto walked = [&] { return !state_.walking; };
    FillList(dialog_, list_, 1);
    ASSERT_TRUE(PumpUntil(walked));
    ASSERT_EQ(ListView_GetItemCount(list_), 1);
    EXPECT_EQ(SelectedRowParam(list_), 0);
    FillList(dialog_, list_, 1);
    ASSERT_TRUE(PumpUntil(walked));
    EXPECT_EQ(ListView_GetSelectedCount(list_), 0u);
    // A selected object 0 stays selected.
    ListView_SetItemState(list_, 0, LVIS_SELECTED, LVIS_SELECTED);
    FillList(dialog_, list_, 1);
    ASSERT_TRUE(PumpUntil(walked));
    EXPECT_EQ(ListView_GetItemCount(list_), 1);
    EXPECT_EQ(ListView_GetSelectedCount(list_), 1u);
    table->Revoke(cookie);
    moniker->Release();
    table->Release();
}

TEST_F(ViewDialogTest, ARefreshDuringAWalkRunsOnceAfterItAndNotMixedIntoIt)
{
    MtaScope com;
    ASSERT_TRUE(com.ok());
    IRunningObjectTable* table = nullptr;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    ASSERT_EQ(CreateItemMoniker(L"!", L"KvUnterbrecher", &moniker), S_OK);
    InterruptingObject object;
    object.dialog = dialog_;
    DWORD cookie = 0;
    ASSERT_EQ(table->Register(0, &object, moniker, &cookie), S_OK);
    state_.currentTab = 1;
    FillList(dialog_, list_, 1);
    // The walk runs beside the dialog: the dialog is free while it runs.
    EXPECT_TRUE(state_.walking);
    ASSERT_TRUE(PumpUntil([&] { return !state_.walking; }));
    EXPECT_EQ(object.asked, 2) << "the refresh that came during the walk runs after it";
    EXPECT_EQ(ListView_GetItemCount(list_), 1);

    // A result that arrives after the user went back to the windows tab is dropped.
    HWND w = Own(L"RPMODLESS", L"Fenster");
    FillList(dialog_, list_, 1);
    state_.currentTab = 0;
    FillList(dialog_, list_, 0);
    ASSERT_TRUE(PumpUntil([&] { return !state_.walking; }));
    EXPECT_TRUE(Listed(w));
    EXPECT_LT(RowOf(0), 0) << "an object row got into the windows tab";
    table->Revoke(cookie);
    moniker->Release();
    table->Release();
}

}   // namespace
