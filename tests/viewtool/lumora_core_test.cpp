// Lumora's plain functions, without the dialog: screen clamping, the window filter
// and its collection limit, rows of windows that vanished, the proxy event, the
// order in which product interfaces are asked, and the start-up texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "supportlibs/kvapp.h"
#include "supportlibs/strutil.h"
#include "supportlibs/txtconv.h"
#include "tests/support/test_support.h"
#include "tests/viewtool/product_interfaces.h"
#include "viewtool/background_proxy.h"
#include "viewtool/object_rows.h"
#include "viewtool/object_walk.h"
#include "viewtool/show_window.h"
#include "viewtool/window_rows.h"

namespace {

TEST(ClampToScreen, CutsAndMovesTheRectangleOntoTheScreen)
{
    struct Case {
        RECT in;
        int screenW, screenH;
        RECT out;
    } cases[] = {
        {{100, 100, 500, 400}, 1920, 1080, {100, 100, 500, 400}},          // already inside
        {{100, 50, 3100, 450}, 1920, 1080, {0, 50, 1920, 450}},            // 3,000 wide: screen wide, left edge
        {{-500, -300, 2500, 100}, 1920, 1080, {0, 0, 1920, 400}},          // wide and at negative coordinates
        {{-40, -20, 160, 180}, 1920, 1080, {0, 0, 200, 200}},              // negative edges become 0
        {{1800, 1000, 2200, 1300}, 1920, 1080, {1520, 780, 1920, 1080}},   // right and bottom pulled back
        {{-3000, 200, -2000, 400}, 1280, 1024, {0, 200, 1000, 400}},       // far off to the left
        {{10, -100, 210, 2900}, 1280, 1024, {10, 0, 210, 1024}},           // taller than the screen
    };
    for (const Case& c : cases) {
        RECT r = ClampToScreen(c.in, c.screenW, c.screenH);
        EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.top;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.in.left << "," << c.in.top;
    }
}

TEST(WindowFilter, ProductClassesIgnoreCase)
{
    struct Case {
        const wchar_t* name;
        bool product;
    } cases[] = {
        {L"RPMODLESS", true}, {L"rpmodless", true}, {L"PdvChild", true},    {L"REGYKVWND", true},
        {L"Kalvor", true},    {L"KALVOR", true},    {L"RPMODLESS2", false}, {L"Kalvor ", false},
        {L"PDV", false},      {L"", false},         {L"#32770", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProductWindowClass(c.name), c.product) << std::string(c.name, c.name + wcslen(c.name));
}

// A window of a registered class in this process.
class OwnWindow {
public:
    OwnWindow(const wchar_t* className, const wchar_t* title)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        RegisterClassW(&wc);
        window_ = CreateWindowW(className, title, WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, wc.hInstance,
                                nullptr);
    }
    ~OwnWindow()
    {
        if (IsWindow(window_)) DestroyWindow(window_);
    }
    HWND get() const { return window_; }

private:
    HWND window_;
};

TEST(CollectWindow, FiltersByClassOrByTitleAndNeverOverrunsTheCollection)
{
    OwnWindow product(L"REGYKVWND", L"");
    OwnWindow foreign(L"KvCoreTestForeign", L"Fremd");
    ASSERT_TRUE(product.get() && foreign.get());

    struct Guarded {
        WindowCollection collection;
        HWND guard[4];
    };
    auto holder = std::make_unique<Guarded>();
    Guarded& g = *holder;
    for (HWND& h : g.guard) h = reinterpret_cast<HWND>(0x5A5A);

    g.collection.showAll = false;
    g.collection.count = 0;
    EXPECT_TRUE(CollectWindow(product.get(), reinterpret_cast<LPARAM>(&g.collection)));
    EXPECT_TRUE(CollectWindow(foreign.get(), reinterpret_cast<LPARAM>(&g.collection)));
    ASSERT_EQ(g.collection.count, 1);
    EXPECT_EQ(g.collection.windows[0], product.get());

    g.collection.showAll = true;
    g.collection.count = 0;
    CollectWindow(product.get(), reinterpret_cast<LPARAM>(&g.collection));
    CollectWindow(foreign.get(), reinterpret_cast<LPARAM>(&g.collection));
    ASSERT_EQ(g.collection.count, 1);
    EXPECT_EQ(g.collection.windows[0], foreign.get());

    // A window whose class cannot be read is skipped, and the enumeration goes on.
    HWND gone = CreateWindowW(L"KvCoreTestForeign", L"weg", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    EXPECT_TRUE(CollectWindow(gone, reinterpret_cast<LPARAM>(&g.collection)));
    EXPECT_EQ(g.collection.count, 1);

    // At the limit further windows are ignored, the enumeration still continues.
    g.collection.showAll = false;
    g.collection.count = kMaxCollectedWindows - 1;
    EXPECT_TRUE(CollectWindow(product.get(), reinterpret_cast<LPARAM>(&g.collection)));
    EXPECT_TRUE(CollectWindow(product.get(), reinterpret_cast<LPARAM>(&g.collection)));
    EXPECT_TRUE(CollectWindow(product.get(), reinterpret_cast<LPARAM>(&g.collection)));
    EXPECT_EQ(g.collection.count, kMaxCollectedWindows);
    for (HWND h : g.guard) EXPECT_EQ(h, reinterpret_cast<HWND>(0x5A5A));
}

TEST(WindowRow, AWindowThatVanishedGivesNoRow)
{
    HWND gone;
    {
        OwnWindow w(L"RPMODLESS", L"gleich weg");
        gone = w.get();
        ListRow row;
        ASSERT_TRUE(BuildWindowRow(gone, row));
        EXPECT_STREQ(row.name, L"gleich weg");
    }
    ASSERT_FALSE(IsWindow(gone));
    ListRow row;
    EXPECT_FALSE(BuildWindowRow(gone, row));
}

TEST(BackgroundProxy, RowAndExitRequestNeedTheEvent)
{
    ListRow row;
    EXPECT_FALSE(BuildProxyRow(row));
    EXPECT_FALSE(RequestProxyExit());

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"QDXProxyExitEvent");
    ASSERT_TRUE(event);
    ASSERT_TRUE(BuildProxyRow(row));
    EXPECT_STREQ(row.name, L"QDXServ Proxy");
    EXPECT_EQ(row.image, 4);
    EXPECT_EQ(row.param, -1);
    EXPECT_STREQ(row.visibleText, L"Nein");
    EXPECT_EQ(wcslen(row.handleText), 12u);
    EXPECT_STREQ(row.handleText + 8, L" hex");
    // Listing the proxy must not ask it to end.
    EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_TIMEOUT);

    EXPECT_TRUE(RequestProxyExit());
    EXPECT_EQ(WaitForSingleObject(event, 0), (DWORD)WAIT_OBJECT_0);
    CloseHandle(event);
    EXPECT_FALSE(RequestProxyExit());
}

// Answers the product interfaces whose bits are set.
class Answering : public IUnknown {
public:
    explicit Answering(unsigned mask) : mask_(mask) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        asked.push_back(riid);
        *out = nullptr;
        bool ok = IsEqualIID(riid, IID_IUnknown);
        for (int i = 0; i < 7; ++i) ok = ok || ((mask_ & (1u << i)) && IsEqualIID(riid, kStandInInterfaces[i]));
        if (!ok) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    std::vector<IID> asked;
    ULONG refs = 1;

private:
    unsigned mask_;
};

TEST(ProductInterfaces, AskedInTableOrderUntilTheFirstAnswer)
{
    struct Case {
        unsigned mask;
        int expected;
    } cases[] = {{0, -1}, {1u << 0 | 1u << 6, 0}, {1u << 6, 6}, {1u << 3 | 1u << 4, 3}, {0x7F, 0}};
    for (const Case& c : cases) {
        Answering object(c.mask);
        EXPECT_EQ(FindProductInterface(&object), c.expected) << std::hex << c.mask;
        size_t askedCount = c.expected < 0 ? 7 : (size_t)c.expected + 1;
        ASSERT_EQ(object.asked.size(), askedCount);
        for (size_t i = 0; i < askedCount; ++i) EXPECT_TRUE(IsEqualIID(object.asked[i], kStandInInterfaces[i]));
        EXPECT_EQ(object.refs, 1u) << "every answered interface is released";
    }
    EXPECT_EQ(FindProductInterface(nullptr), -1);
}

TEST(ObjectRow, ShowsTheAnsweredInterfaceAsRegistryText)
{
    ListRow row;
    BuildObjectRow(L"!Messung", 5, 2, true, row);
    EXPECT_STREQ(row.name, L"!Messung");
    EXPECT_EQ(row.param, 5);
    EXPECT_EQ(row.image, 3);
    EXPECT_STREQ(row.handleText, L"{FB46DC17-0346-11D1-AEFA-0040051327A8}");
    EXPECT_STREQ(row.visibleText, L"Ja");
    BuildObjectRow(L"!Ruhend", 0, 6, false, row);
    EXPECT_EQ(row.image, 2);
    EXPECT_STREQ(row.handleText, L"{BDBB69A4-32E1-11D3-BE1B-0000B436B7E9}");
    EXPECT_STREQ(row.visibleText, L"Nein");
}

// Answers the first product interface; while its event is not set, a query for it
// waits, as a call into a hung server does.
class Stalling : public IUnknown {
public:
    explicit Stalling(HANDLE release) : release_(release) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (release_ && IsEqualIID(riid, kStandInInterfaces[0])) {
            InterlockedIncrement(&asked);
            WaitForSingleObject(release_, INFINITE);
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kStandInInterfaces[0])) return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    LONG asked = 0;   // queries that waited

private:
    HANDLE release_;
};

TEST(ObjectWalk, AnObjectThatDoesNotAnswerIsSkippedAndTheWalkGoesOn)
{
    // Registered in the multithreaded apartment, where the walk asks them directly.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Stalling first(nullptr), stalling(release), last(nullptr);
    struct Entry {
        const wchar_t* item;
        IUnknown* object;
    } entries[] = {{L"KvVorher", &first}, {L"KvHaengt", &stalling}, {L"KvNachher", &last}};
    IRunningObjectTable* table = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    std::vector<DWORD> cookies;
    for (const Entry& e : entries) {
        IMoniker* moniker = nullptr;
        ASSERT_EQ(CreateItemMoniker(L"!", e.item, &moniker), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(table->Register(0, e.object, moniker, &cookie), S_OK);
        cookies.push_back(cookie);
        moniker->Release();
    }

    ObjectWalkResult result;
    RunObjectWalk(2000, result);
    EXPECT_TRUE(result.tableReached);
    EXPECT_EQ(result.skipped, 1);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_STREQ(result.rows[0].name, L"!KvVorher");
    EXPECT_STREQ(result.rows[1].name, L"!KvNachher");
    // The numbering still counts the object that did not answer.
    EXPECT_EQ(result.rows[1].param, result.rows[0].param + 2);

    // While that call has not returned, the next walk skips the object without
    // asking it again (and leaves no further thread behind).
    RunObjectWalk(2000, result);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(stalling.asked, 1);

    // Once it answers, the thread left behind ends by itself and the object is listed again.
    SetEvent(release);
    for (int i = 0; i < 100 && result.rows.size() != 3; ++i) {
        Sleep(50);
        RunObjectWalk(2000, result);
    }
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.rows.size(), 3u);

    for (DWORD cookie : cookies) table->Revoke(cookie);
    table->Release();
    CloseHandle(release);
    CoUninitialize();
}

TEST(StartupTexts, ProductNameGoesInAndNothingElseActsAsAFormat)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"%s startet nicht.", L"Kalvor startet nicht."},
        {L"100%% %s", L"100% Kalvor"},
        {L"%d %n %ls %", L"%d %n %ls %"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t out[64];
        EXPECT_TRUE(KvStartupErrorText(c.in, out, 64));
        EXPECT_STREQ(out, c.out);
    }
    wchar_t small[8];
    EXPECT_FALSE(KvStartupErrorText(L"%s %s", small, 8));
    EXPECT_EQ(wcslen(small), 7u);

    wchar_t shown[256];
    wchar_t text[256];
    ASSERT_TRUE(KvStartupErrorText(TxtGetText(kTxtOsRefused), text, 256));
    EXPECT_NE(wcsstr(text, L"Kalvor"), nullptr);
    EXPECT_EQ(wcschr(text, L'%'), nullptr);
    ASSERT_TRUE(StartupErrorText(text, shown, 256));
    EXPECT_EQ(std::wstring(shown), std::wstring(text) + L"\n\nDas Programm wird beendet.");
    EXPECT_STREQ(TxtGetText(12345), L"");
}

// The built program carries its manifest, icon and row images.
TEST(LumoraResources, ManifestIconAndRowImagesAreInTheProgram)
{
    HMODULE exe = LoadLibraryExW(ProgramPath(L"Lumora.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(exe);
    HRSRC res = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(res);
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(exe, res))), SizeofResource(exe, res));
    for (const char* needed : {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
                               "e2011457-1546-43c5-a5fe-008deee3d3f0",    // Vista
                               "35138b9a-5d96-4fbd-8e2d-a2440225f93a",    // 7
                               "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",    // 8
                               "1f676c76-80e1-4239-95bb-83d0f6d0da78",    // 8.1
                               "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})   // 10
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;

    EXPECT_TRUE(FindResourceW(exe, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14)));   // group icon
    res = FindResourceW(exe, MAKEINTRESOURCEW(129), MAKEINTRESOURCEW(2));           // bitmap
    ASSERT_TRUE(res);
    const BITMAPINFOHEADER* bmp = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(exe, res)));
    EXPECT_EQ(bmp->biWidth, 96);
    EXPECT_EQ(bmp->biHeight, 16);
    EXPECT_EQ(bmp->biBitCount, 24);
    EXPECT_TRUE(FindResourceW(exe, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(5)));   // dialog
    FreeLibrary(exe);
}

}   // namespace
