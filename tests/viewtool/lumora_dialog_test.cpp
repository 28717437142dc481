// The real Lumora.exe against the stand-ins: list contents of both tabs, bringing a
// lost window back, ending the background proxy, refresh triggers, selection kept
// across refreshes, and the single instance.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "resources/viewtool/lumora_res.h"
#include "tests/viewtool/lumora_driver.h"
#include "tests/viewtool/product_interfaces.h"
#include "tests/viewtool/standin_windows.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring Hex(HANDLE h)
{
    wchar_t text[32];
    swprintf(text, 32, L"%08X hex", (unsigned)(UINT_PTR)h);
    return text;
}

std::wstring Coords(int left, int top, int right, int bottom)
{
    wchar_t text[64];
    swprintf(text, 64, L"%d, %d...%d, %d", left, top, right, bottom);
    return text;
}

const StandInWindow& StandInByKey(const wchar_t* key)
{
    for (const StandInWindow& w : kStandInWindows)
        if (wcscmp(w.key, key) == 0) return w;
    ADD_FAILURE() << "no stand-in window " << Narrow(key);
    return kStandInWindows[0];
}

bool HasRow(const std::vector<ShownRow>& rows, HWND window)
{
    return LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(window)) >= 0;
}

// What the windows tab must show for one stand-in window.
void ExpectWindowRow(const std::vector<ShownRow>& rows, const ChildProcess& standIn, const wchar_t* key)
{
    SCOPED_TRACE(Narrow(key));
    const StandInWindow& w = StandInByKey(key);
    HWND window = standIn.Window(key);
    int i = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(window));
    ASSERT_GE(i, 0);
    const ShownRow& row = rows[i];
    bool visible = w.show == kShowNormal || w.show == kShowMinimised || w.show == kShowMaximised;
    EXPECT_EQ(row.text[0], w.title);
    EXPECT_EQ(row.text[1], Hex(window));
    EXPECT_EQ(row.text[2], visible ? L"Ja" : L"Nein");
    const wchar_t* state = (w.show == kShowMinimised || w.show == kShowLost) ? L"Minimiert"
                           : w.show == kShowMaximised                        ? L"Maximiert"
                                                                             : L"Normal";
    EXPECT_EQ(row.text[3], state);
    // The coordinates are the normal position as the system's window placement gives it.
    // Wine 8 answers the current rectangle for a minimised or maximised window of another
    // process (Windows answers the restored one), so those are checked against the system.
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(window, &wp));
    const RECT& n = wp.rcNormalPosition;
    EXPECT_EQ(row.text[4], Coords(n.left, n.top, n.right, n.bottom));
    if (w.show == kShowNormal || w.show == kShowHidden) {
        EXPECT_EQ(row.text[4], Coords(w.x, w.y, w.x + w.width, w.y + w.height));
    }
    EXPECT_EQ(row.image, visible ? 1 : 0);
}

// Activation of another process's window is delivered to its thread: wait for it.
bool BringToForeground(HWND window)
{
    SetForegroundWindow(window);
    for (int i = 0; i < 100; ++i) {
        if (GetForegroundWindow() == window) return true;
        Sleep(50);
    }
    return false;
}

// Index of each moniker of the running object table by display name, as the
// table enumerates them.
std::vector<std::wstring> RunningObjectNames()
{
    std::vector<std::wstring> names;
    IRunningObjectTable* table = nullptr;
    IBindCtx* bind = nullptr;
    IEnumMoniker* monikers = nullptr;
    if (SUCCEEDED(GetRunningObjectTable(0, &table)) && SUCCEEDED(CreateBindCtx(0, &bind)) &&
        SUCCEEDED(table->EnumRunning(&monikers))) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            LPOLESTR name = nullptr;
            if (SUCCEEDED(moniker->GetDisplayName(bind, nullptr, &name)) && name) {
                names.push_back(name);
                CoTaskMemFree(name);
            } else {
                names.push_back(L"");
            }
            moniker->Release();
        }
    }
    if (monikers) monikers->Release();
    if (bind) bind->Release();
    if (table) table->Release();
    return names;
}

class LumoraDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(LumoraDialogTest, WindowsTabListsProductWindowsInEveryState)
{
    ChildProcess standIn;
    ASSERT_TRUE(standIn.Start(TestProgramPath(L"lumora_windows.exe"), L""));
    ASSERT_TRUE(standIn.WaitReady()) << standIn.output();

    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    EXPECT_EQ(lumora.CurrentTab(), 0);
    EXPECT_TRUE(lumora.ControlVisible(IDC_SHOW_ALL));
    EXPECT_EQ(SendMessageW(GetDlgItem(lumora.dialog(), IDC_SHOW_ALL), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(lumora.ControlEnabled(IDC_SHOW_WINDOW));
    EXPECT_FALSE(lumora.ControlVisible(IDC_END_PROXY));

    std::vector<ShownRow> rows = lumora.Rows();
    for (const StandInWindow& w : kStandInWindows) {
        if (w.productClass) ExpectWindowRow(rows, standIn, w.key);
        else EXPECT_FALSE(HasRow(rows, standIn.Window(w.key))) << "foreign window listed";
    }
    // Only windows of the product's classes; nothing is selected yet.
    for (const ShownRow& row : rows) {
        wchar_t cls[64] = L"";
        GetClassNameW(reinterpret_cast<HWND>(row.param), cls, 64);
        std::wstring upper(cls);
        std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
        EXPECT_TRUE(upper == L"RPMODLESS" || upper == L"PDVCHILD" || upper == L"REGYKVWND" || upper == L"KALVOR")
            << "class " << Narrow(upper);
        EXPECT_FALSE(row.selected);
    }

    // "&Alle anzeigen": every window with a title, whatever its class; no untitled one.
    ASSERT_TRUE(lumora.ToggleCheckBox(IDC_SHOW_ALL));
    rows = lumora.Rows();
    for (const StandInWindow& w : kStandInWindows) {
        bool titled = w.title[0] != 0;
        EXPECT_EQ(HasRow(rows, standIn.Window(w.key)), titled) << Narrow(w.key);
        if (titled && w.productClass) ExpectWindowRow(rows, standIn, w.key);
    }
    int foreign = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(standIn.Window(L"foreign")));
    ASSERT_GE(foreign, 0);
    EXPECT_EQ(rows[foreign].text[0], L"Fremdes Fenster");
    EXPECT_EQ(rows[foreign].text[2], L"Ja");
    for (const ShownRow& row : rows) EXPECT_FALSE(row.text[0].empty());
    // Lumora's own dialog has a title too.
    EXPECT_GE(LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(lumora.dialog())), 0);

    ASSERT_TRUE(lumora.ToggleCheckBox(IDC_SHOW_ALL));
    rows = lumora.Rows();
    EXPECT_FALSE(HasRow(rows, standIn.Window(L"foreign")));
    EXPECT_TRUE(HasRow(rows, standIn.Window(L"untitled")));

    EXPECT_EQ(lumora.Close(IDOK), 1);
}

TEST_F(LumoraDialogTest, SelectionIsKeptAcrossRefreshesAndNewWindowsNeedARefresh)
{
    ChildProcess first;
    ASSERT_TRUE(first.Start(TestProgramPath(L"lumora_windows.exe"), L"visible hidden"));
    ASSERT_TRUE(first.WaitReady()) << first.output();
    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());

    std::vector<ShownRow> rows = lumora.Rows();
    int hidden = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(first.Window(L"hidden")));
    ASSERT_GE(hidden, 0);
    ASSERT_TRUE(lumora.SelectRow(hidden));
    EXPECT_TRUE(lumora.ControlEnabled(IDC_SHOW_WINDOW));
    EXPECT_FALSE(lumora.ControlVisible(IDC_END_PROXY));

    // New windows opened without activating them are not listed before a refresh.
    ChildProcess second;
    ASSERT_TRUE(second.Start(TestProgramPath(L"lumora_windows.exe"), L"visible untitled"));
    ASSERT_TRUE(second.WaitReady()) << second.output();
    rows = lumora.Rows();
    EXPECT_FALSE(HasRow(rows, second.Window(L"visible")));

    ASSERT_TRUE(lumora.Press(IDC_REFRESH));
    rows = lumora.Rows();
    EXPECT_TRUE(HasRow(rows, second.Window(L"visible")));
    EXPECT_TRUE(HasRow(rows, second.Window(L"untitled")));
    hidden = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(first.Window(L"hidden")));
    ASSERT_GE(hidden, 0);
    EXPECT_TRUE(rows[hidden].selected);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ShownRow& r) { return r.selected; }), 1);
    EXPECT_TRUE(lumora.ControlEnabled(IDC_SHOW_WINDOW));

    // A window that went away drops out at the next refresh; the selection stays.
    second.Kill();
    ASSERT_TRUE(lumora.Press(IDC_REFRESH));
    rows = lumora.Rows();
    EXPECT_FALSE(HasRow(rows, second.Window(L"visible")));
    hidden = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(first.Window(L"hidden")));
    ASSERT_GE(hidden, 0);
    EXPECT_TRUE(rows[hidden].selected);

    // The dialog activated by other means than a click refreshes by itself.
    ChildProcess third;
    ASSERT_TRUE(third.Start(TestProgramPath(L"lumora_windows.exe"), L"hidden"));
    ASSERT_TRUE(third.WaitReady()) << third.output();
    EXPECT_FALSE(HasRow(lumora.Rows(), third.Window(L"hidden")));
    // Up to three activations: under a heavy load a late focus event of the X server may take
    // the activation back before the dialog saw it; each try still refreshes only by activation.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(BringToForeground(first.Window(L"visible")));
        ASSERT_TRUE(BringToForeground(lumora.dialog()));
        shown = lumora.WaitForRows([&](const std::vector<ShownRow>& r) { return HasRow(r, third.Window(L"hidden")); },
                                   5000);
    }
    EXPECT_TRUE(shown);

    EXPECT_EQ(lumora.Close(IDCANCEL), 2);
}

TEST_F(LumoraDialogTest, EinblendenBringsALostWindowBackOntoThePrimaryScreen)
{
    ChildProcess standIn;
    ASSERT_TRUE(standIn.Start(TestProgramPath(L"lumora_windows.exe"), L"lost"));
    ASSERT_TRUE(standIn.WaitReady()) << standIn.output();
    HWND lost = standIn.Window(L"lost");
    ASSERT_FALSE(IsWindowVisible(lost));
    ASSERT_FALSE(IsWindowEnabled(lost));
    ASSERT_TRUE(IsIconic(lost));

    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    std::vector<ShownRow> rows = lumora.Rows();
    ExpectWindowRow(rows, standIn, L"lost");
    int i = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(lost));
    ASSERT_GE(i, 0);
    ASSERT_TRUE(lumora.SelectRow(i));
    ASSERT_TRUE(lumora.Press(IDC_SHOW_WINDOW));

    EXPECT_TRUE(IsWindowVisible(lost));
    EXPECT_TRUE(IsWindowEnabled(lost));
    EXPECT_FALSE(IsIconic(lost));
    RECT r = {};
    GetWindowRect(lost, &r);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_LT(screenWidth, 3000);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, screenWidth);
    EXPECT_EQ(r.bottom, 400);
    EXPECT_LE(r.bottom, screenHeight);
    // The dialog comes back on top so that the user sees both.
    for (int i = 0; i < 40 && GetForegroundWindow() != lumora.dialog(); ++i) Sleep(50);
    EXPECT_EQ(GetForegroundWindow(), lumora.dialog());

    rows = lumora.Rows();
    i = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(lost));
    ASSERT_GE(i, 0);
    EXPECT_EQ(rows[i].text[2], L"Ja");
    EXPECT_EQ(rows[i].image, 1);
    EXPECT_EQ(rows[i].text[3], L"Normal");
    EXPECT_EQ(rows[i].text[4], Coords(0, 0, screenWidth, 400));
    EXPECT_TRUE(rows[i].selected);

    // A selected window that vanished: nothing to show, and the refresh drops its row.
    standIn.Kill();
    ASSERT_TRUE(lumora.Press(IDC_SHOW_WINDOW));
    rows = lumora.Rows();
    EXPECT_FALSE(HasRow(rows, lost));
    EXPECT_FALSE(lumora.ControlEnabled(IDC_SHOW_WINDOW));
}

TEST_F(LumoraDialogTest, ProxyRowIsKeptSelectedAndTheButtonEndsTheProxy)
{
    ChildProcess proxy;
    ASSERT_TRUE(proxy.Start(TestProgramPath(L"lumora_proxy.exe"), L""));
    ASSERT_TRUE(proxy.WaitReady()) << proxy.output();
    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());

    std::vector<ShownRow> rows = lumora.Rows();
    ASSERT_FALSE(rows.empty());
    const ShownRow& last = rows.back();
    EXPECT_EQ(last.text[0], L"QDXServ Proxy");
    EXPECT_EQ(last.param, -1);
    EXPECT_EQ(last.image, 4);
    EXPECT_EQ(last.text[2], L"Nein");
    ASSERT_EQ(last.text[1].size(), 12u);
    EXPECT_EQ(last.text[1].substr(8), L" hex");
    EXPECT_TRUE(std::all_of(last.text[1].begin(), last.text[1].begin() + 8,
                            [](wchar_t c) { return iswdigit(c) || (c >= L'A' && c <= L'F'); }));
    EXPECT_FALSE(lumora.ControlVisible(IDC_END_PROXY));

    ASSERT_TRUE(lumora.SelectRow((int)rows.size() - 1));
    EXPECT_TRUE(lumora.ControlVisible(IDC_END_PROXY));
    // The proxy is no window: nothing to show, after the click as after a refresh.
    EXPECT_FALSE(lumora.ControlEnabled(IDC_SHOW_WINDOW));
    ASSERT_TRUE(lumora.Press(IDC_REFRESH));
    rows = lumora.Rows();
    int p = LumoraDialog::FindRow(rows, -1);
    ASSERT_GE(p, 0);
    EXPECT_TRUE(rows[p].selected);
    EXPECT_TRUE(lumora.ControlVisible(IDC_END_PROXY));
    EXPECT_FALSE(lumora.ControlEnabled(IDC_SHOW_WINDOW));

    ASSERT_TRUE(lumora.Press(IDC_END_PROXY));
    DWORD code = 1234;
    ASSERT_TRUE(proxy.WaitExit(5000, &code));
    EXPECT_EQ(code, 0u) << "the proxy must end through its event";
    rows = lumora.Rows();
    EXPECT_LT(LumoraDialog::FindRow(rows, -1), 0);
    EXPECT_FALSE(lumora.ControlVisible(IDC_END_PROXY));
}

TEST_F(LumoraDialogTest, EndingAProxyThatIsGoneChangesNothing)
{
    ChildProcess proxy;
    ASSERT_TRUE(proxy.Start(TestProgramPath(L"lumora_proxy.exe"), L""));
    ASSERT_TRUE(proxy.WaitReady()) << proxy.output();
    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    std::vector<ShownRow> rows = lumora.Rows();
    int p = LumoraDialog::FindRow(rows, -1);
    ASSERT_GE(p, 0);
    ASSERT_TRUE(lumora.SelectRow(p));

    // The proxy goes away on its own; its event is gone with it.
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"QDXProxyExitEvent");
    ASSERT_TRUE(event);
    SetEvent(event);
    CloseHandle(event);
    ASSERT_TRUE(proxy.WaitExit(5000, nullptr));
    ASSERT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"QDXProxyExitEvent"), nullptr);

    ASSERT_TRUE(lumora.Press(IDC_END_PROXY));
    // No refresh: the row and the button stay as they were.
    std::vector<ShownRow> after = lumora.Rows();
    ASSERT_EQ(after.size(), rows.size());
    p = LumoraDialog::FindRow(after, -1);
    ASSERT_GE(p, 0);
    EXPECT_TRUE(after[p].selected);
    EXPECT_TRUE(lumora.ControlVisible(IDC_END_PROXY));
    // Lumora did not make an event of that name either.
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"QDXProxyExitEvent"), nullptr);

    ASSERT_TRUE(lumora.Press(IDC_REFRESH));
    EXPECT_LT(LumoraDialog::FindRow(lumora.Rows(), -1), 0);
}

TEST_F(LumoraDialogTest, ObjectsTabListsProductObjectsNumberedByTheWholeTable)
{
    ChildProcess objects;
    ASSERT_TRUE(objects.Start(TestProgramPath(L"lumora_objects.exe"),
                              L"KvStandIn.Fremd:0 KvStandIn.Messung:4 KvStandIn.Archiv:41 "
                              L"KvStandIn.Nachbar:0 KvStandIn.Auswertung:40"));
    ASSERT_TRUE(objects.WaitReady()) << objects.output();

    std::vector<std::wstring> table = RunningObjectNames();
    auto indexOf = [&](const wchar_t* name) {
        auto it = std::find(table.begin(), table.end(), name);
        return it == table.end() ? -1 : (int)(it - table.begin());
    };
    ASSERT_GE(indexOf(L"!KvStandIn.Fremd"), 0);
    ASSERT_GE(indexOf(L"!KvStandIn.Nachbar"), 0);
    // The objects that answer nothing come before listed ones, so the numbering shows them.
    ASSERT_LT(indexOf(L"!KvStandIn.Fremd"), indexOf(L"!KvStandIn.Messung"));
    ASSERT_LT(indexOf(L"!KvStandIn.Nachbar"), indexOf(L"!KvStandIn.Auswertung"));

    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    ASSERT_TRUE(lumora.ClickTab(1));
    EXPECT_FALSE(lumora.ControlVisible(IDC_SHOW_ALL));
    struct Expected {
        const wchar_t* name;
        int interfaceIndex;
    } expected[] = {
        {L"!KvStandIn.Messung", 2},      // answers the third only
        {L"!KvStandIn.Archiv", 0},       // answers the first and the seventh: the first wins
        {L"!KvStandIn.Auswertung", 6},   // answers the seventh only
    };
    ASSERT_TRUE(lumora.WaitForRows([&](const std::vector<ShownRow>& rows) {
        return rows.size() == 3 && LumoraDialog::FindRowByName(rows, L"!KvStandIn.Auswertung") >= 0;
    })) << "objects tab did not fill";
    std::vector<ShownRow> rows = lumora.Rows();
    for (const Expected& e : expected) {
        int i = LumoraDialog::FindRowByName(rows, e.name);
        ASSERT_GE(i, 0) << "missing object row";
        EXPECT_EQ(rows[i].param, indexOf(e.name));
        EXPECT_EQ(rows[i].text[1], kStandInInterfaceTexts[e.interfaceIndex]);
        EXPECT_EQ(rows[i].text[2], L"Ja");
        EXPECT_EQ(rows[i].image, 3);
        EXPECT_EQ(rows[i].text[3], L"");
        EXPECT_EQ(rows[i].text[4], L"");
    }
    EXPECT_LT(LumoraDialog::FindRowByName(rows, L"!KvStandIn.Fremd"), 0);
    EXPECT_LT(LumoraDialog::FindRowByName(rows, L"!KvStandIn.Nachbar"), 0);

    // No showing of windows or ending of the proxy here, even with a row selected.
    ASSERT_TRUE(lumora.SelectRow(1));
    EXPECT_FALSE(lumora.ControlEnabled(IDC_SHOW_WINDOW));
    EXPECT_FALSE(lumora.ControlVisible(IDC_END_PROXY));
    EXPECT_FALSE(lumora.ControlVisible(IDC_SHOW_ALL));
    LPARAM selected = rows[1].param;
    // The objects are walked away from the dialog: a new object shows the refresh is done.
    ChildProcess later;
    ASSERT_TRUE(later.Start(TestProgramPath(L"lumora_objects.exe"), L"KvStandIn.Neu:1"));
    ASSERT_TRUE(later.WaitReady()) << later.output();
    ASSERT_TRUE(lumora.Press(IDC_REFRESH));
    ASSERT_TRUE(lumora.WaitForRows(
        [](const std::vector<ShownRow>& r) { return LumoraDialog::FindRowByName(r, L"!KvStandIn.Neu") >= 0; }));
    rows = lumora.Rows();
    EXPECT_EQ(rows.size(), 4u);
    int again = LumoraDialog::FindRow(rows, selected);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(rows[again].selected);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ShownRow& r) { return r.selected; }), 1);

    ASSERT_TRUE(lumora.ClickTab(0));
    EXPECT_TRUE(lumora.ControlVisible(IDC_SHOW_ALL));
    EXPECT_TRUE(lumora.WaitForRows(
        [](const std::vector<ShownRow>& r) { return LumoraDialog::FindRowByName(r, L"!KvStandIn.Messung") < 0; }));
}

TEST_F(LumoraDialogTest, SecondStartBringsTheFirstDialogForwardAndEnds)
{
    LumoraDialog first;
    ASSERT_TRUE(first.Start());
    ShowWindow(first.dialog(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(first.dialog()));

    ChildProcess second;
    ASSERT_TRUE(second.Start(ProgramPath(L"Lumora.exe"), L""));
    DWORD code = 1234;
    ASSERT_TRUE(second.WaitExit(15000, &code));
    EXPECT_EQ(code, 0u);
    // The first dialog's own thread restores it.
    for (int i = 0; i < 100 && IsIconic(first.dialog()); ++i) Sleep(50);
    EXPECT_FALSE(IsIconic(first.dialog()));
    EXPECT_TRUE(IsWindowVisible(first.dialog()));
    // Activation reaches the first dialog through its own thread's queue.
    for (int i = 0; i < 40 && GetForegroundWindow() != first.dialog(); ++i) Sleep(50);
    EXPECT_EQ(GetForegroundWindow(), first.dialog());
    EXPECT_EQ(FindWindowsByTitle(kLumoraTitle).size(), 1u);
    EXPECT_EQ(first.Close(IDCANCEL), 2);
}

// Lets a stand-in started with "hang" take messages again.
void ResumeStandIns()
{
    HANDLE resume = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"KvStandInResume");
    ASSERT_TRUE(resume);
    SetEvent(resume);
    CloseHandle(resume);
}

TEST_F(LumoraDialogTest, AWindowWhoseProgramHangsNeverStopsTheDialog)
{
    ChildProcess standIn;
    ASSERT_TRUE(standIn.Start(TestProgramPath(L"lumora_windows.exe"), L"lost hang"));
    ASSERT_TRUE(standIn.WaitReady()) << standIn.output();
    HWND lost = standIn.Window(L"lost");

    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    std::vector<ShownRow> rows = lumora.Rows();
    int i = LumoraDialog::FindRow(rows, reinterpret_cast<LPARAM>(lost));
    ASSERT_GE(i, 0);
    ASSERT_TRUE(lumora.SelectRow(i));
    ASSERT_TRUE(lumora.PostPress(IDC_SHOW_WINDOW));

    // The dialog still takes input: a tab click takes effect, and back.
    ASSERT_TRUE(lumora.ClickTab(1));
    ASSERT_TRUE(lumora.ClickTab(0));
    EXPECT_TRUE(lumora.WaitForRows([&](const std::vector<ShownRow>& r) { return HasRow(r, lost); }));
    EXPECT_FALSE(IsWindowVisible(lost));

    // What was asked for happens once the program answers again.
    ResumeStandIns();
    RECT r = {};
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    for (int n = 0; n < 200; ++n) {
        GetWindowRect(lost, &r);
        if (IsWindowVisible(lost) && IsWindowEnabled(lost) && !IsIconic(lost) && r.left == 0 && r.top == 0 &&
            r.right == screenWidth)
            break;
        Sleep(50);
    }
    EXPECT_TRUE(IsWindowVisible(lost));
    EXPECT_TRUE(IsWindowEnabled(lost));
    EXPECT_FALSE(IsIconic(lost));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, screenWidth);
    EXPECT_EQ(r.bottom, 400);

    EXPECT_EQ(lumora.Close(IDCANCEL), 2);
}

TEST_F(LumoraDialogTest, AnObjectWhoseServerHangsIsSkippedAndTheDialogStaysUsable)
{
    ChildProcess hung;
    ASSERT_TRUE(hung.Start(TestProgramPath(L"lumora_objects.exe"), L"hang KvStandIn.Haengt:1"));
    ASSERT_TRUE(hung.WaitReady()) << hung.output();
    ChildProcess live;
    ASSERT_TRUE(live.Start(TestProgramPath(L"lumora_objects.exe"), L"KvStandIn.Lebt:2"));
    ASSERT_TRUE(live.WaitReady()) << live.output();
    // The hung object comes first, so the objects after it must still be reached.
    std::vector<std::wstring> table = RunningObjectNames();
    auto indexOf = [&](const wchar_t* name) {
        auto it = std::find(table.begin(), table.end(), name);
        return it == table.end() ? -1 : (int)(it - table.begin());
    };
    ASSERT_GE(indexOf(L"!KvStandIn.Haengt"), 0);
    ASSERT_LT(indexOf(L"!KvStandIn.Haengt"), indexOf(L"!KvStandIn.Lebt"));

    LumoraDialog lumora;
    ASSERT_TRUE(lumora.Start());
    ASSERT_TRUE(lumora.ClickTab(1));
    ASSERT_TRUE(lumora.WaitForRows(
        [](const std::vector<ShownRow>& r) { return LumoraDialog::FindRowByName(r, L"!KvStandIn.Lebt") >= 0; }, 30000))
        << "the objects after the hung one were not listed";
    std::vector<ShownRow> rows = lumora.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].param, indexOf(L"!KvStandIn.Lebt"));
    EXPECT_EQ(rows[0].text[1], kStandInInterfaceTexts[1]);

    // Tab clicks are taken, the next walk lists the answering object again without
    // waiting on the hung one, and Cancel ends Lumora although a call into the hung
    // server never returns.
    ASSERT_TRUE(lumora.ClickTab(0));
    ASSERT_TRUE(lumora.ClickTab(1));
    EXPECT_TRUE(lumora.WaitForRows(
        [](const std::vector<ShownRow>& r) { return r.size() == 1 && r[0].text[0] == L"!KvStandIn.Lebt"; }, 30000));
    EXPECT_EQ(lumora.Close(IDCANCEL), 2);
}

TEST_F(LumoraDialogTest, RefusedOperatingSystemShowsTheStartupErrorAndNoDialog)
{
    // Wine reports Windows XP (NT 5.2) to Lumora.exe alone; the test itself keeps its version.
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Lumora.exe", L"Version", L"winxp64"));
    ProcessResult r = RunProgram(ProgramPath(L"Lumora.exe"), L"", 20000, IDOK);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Lumora.exe");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, L"Kalvor");
    EXPECT_EQ(r.boxes[0].text, L"Dieses Betriebssystem wird von Kalvor nicht unterstützt.\n"
                               L"Benötigt wird Windows Vista oder eine neuere Windows-Version.\n\n"
                               L"Das Programm wird beendet.");
    EXPECT_TRUE(FindWindowsByTitle(kLumoraTitle).empty());
}

}   // namespace
