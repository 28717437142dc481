#include "supportlibs/dlgkit.h"
#include "supportlibs/raii.h"
#include "supportlibs/strutil.h"

#include <objbase.h>
#include <cwchar>

bool GuidFromText(const wchar_t* text, GUID* guid)
{
    *guid = GUID{};
    // Only the exact registry form: CLSIDFromString would also look up ProgIDs.
    if (!text || wcslen(text) != 38 || text[0] != L'{' || text[37] != L'}') return false;
    static const int kDash[] = {9, 14, 19, 24};
    for (int i = 1; i < 37; ++i) {
        bool dash = i == kDash[0] || i == kDash[1] || i == kDash[2] || i == kDash[3];
        if (dash ? text[i] != L'-' : !iswxdigit(text[i])) return false;
    }
    wchar_t copy[39];
    StrCopy(copy, text);
    GUID g;
    if (FAILED(IIDFromString(copy, &g))) return false;
    *guid = g;
    return true;
}

void GuidToText(const GUID& g, wchar_t* buffer, size_t capacity)
{
    StrFormat(buffer, capacity, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1,
              g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
              g.Data4[6], g.Data4[7]);
}

bool IsNullGuid(const GUID& guid)
{
    static const GUID zero{};
    return memcmp(&guid, &zero, sizeof(GUID)) == 0;
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) { PostQuitMessage((int)msg.wParam); return; }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void EnableControl(HWND dialog, int id, bool enable)
{
    HWND c = GetDlgItem(dialog, id);
    if (c) EnableWindow(c, enable ? TRUE : FALSE);
}

void EnableControls(HWND dialog, bool enable, std::initializer_list<int> ids)
{
    for (int id : ids) EnableControl(dialog, id, enable);
}

void ShowControl(HWND dialog, int id, bool show)
{
    HWND c = GetDlgItem(dialog, id);
    if (c) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

void LimitEditTexts(HWND dialog, std::initializer_list<std::pair<int, int>> idAndLimit)
{
    for (const auto& p : idAndLimit) SendDlgItemMessageW(dialog, p.first, EM_LIMITTEXT, (WPARAM)p.second, 0);
}

int SelectedRadioButton(HWND dialog, int first, int last)
{
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id;
    return 0;
}

bool IsKeyHeld(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// GetVersionEx reports what the manifest declares; RtlGetVersion tells the truth.
static OSVERSIONINFOEXW QueryVersion()
{
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto fn = ntdll ? (RtlGetVersionFn)(void*)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    if (!fn || fn(&v) != 0) GetVersionExW((OSVERSIONINFOW*)&v);
    return v;
}

bool GetOsText(int item, wchar_t* buffer, size_t capacity)
{
    OSVERSIONINFOEXW v = QueryVersion();
    switch (item) {
    case 0: {
        wchar_t name[128] = L"";
        DWORD size = sizeof(name) - sizeof(wchar_t);
        RegKey k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                          KEY_QUERY_VALUE, k.out()) == ERROR_SUCCESS &&
            RegQueryValueExW(k.get(), L"ProductName", nullptr, nullptr, (BYTE*)name, &size) == ERROR_SUCCESS) {
            name[size / sizeof(wchar_t)] = 0;
            return StrCopy(buffer, name, capacity);
        }
        return StrFormat(buffer, capacity, L"Windows NT %lu.%lu", v.dwMajorVersion, v.dwMinorVersion);
    }
    case 1:
        return StrFormat(buffer, capacity, L"%lu.%lu.%lu", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
    case 5:
        return StrCopy(buffer, v.szCSDVersion, capacity);
    default:
        StrCopy(buffer, L"", capacity);
        return false;
    }
}

DWORD GetOsNumber(int item)
{
    OSVERSIONINFOEXW v = QueryVersion();
    if (item == 3) return v.dwMajorVersion;
    if (item == 4) return v.dwMinorVersion;
    return 0;
}

int IsOsSupported(int level)
{
    OSVERSIONINFOEXW v = QueryVersion();
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
    // Level 5 asks for Vista (NT 6.0) or later.
    DWORD needMajor = level >= 5 ? 6 : 5;
    return v.dwMajorVersion >= needMajor ? 1 : 0;
}

namespace {

const wchar_t kLayoutProp[] = L"KvDialogLayout";

struct LayoutItem {
    int id;
    unsigned code;
    RECT place;   // in client coordinates when the dialog was created
};

struct LayoutState {
    SIZE client;   // client size when the dialog was created
    SIZE window;   // window size then: the smallest size allowed
    int count;
    LayoutItem items[1];
};

LayoutState* LayoutOf(HWND dialog)
{
    return static_cast<LayoutState*>(GetPropW(dialog, kLayoutProp));
}

void ForgetLayout(HWND dialog)
{
    LayoutState* state = static_cast<LayoutState*>(RemovePropW(dialog, kLayoutProp));
    if (state) HeapFree(GetProcessHeap(), 0, state);
}

void RecordLayout(HWND dialog, const LayoutAnchor* anchors)
{
    ForgetLayout(dialog);
    int count = 0;
    while (anchors && anchors[count].id != 0) ++count;
    size_t bytes = sizeof(LayoutState) + sizeof(LayoutItem) * (count > 0 ? count - 1 : 0);
    auto* state = static_cast<LayoutState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    if (!state) return;
    RECT client, window;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    state->client = {client.right, client.bottom};
    state->window = {window.right - window.left, window.bottom - window.top};
    for (int i = 0; i < count; ++i) {
        HWND control = GetDlgItem(dialog, anchors[i].id);
        if (!control) continue;
        LayoutItem& item = state->items[state->count++];
        item.id = anchors[i].id;
        item.code = anchors[i].code;
        GetWindowRect(control, &item.place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&item.place), 2);
    }
    if (!SetPropW(dialog, kLayoutProp, state)) HeapFree(GetProcessHeap(), 0, state);
}

// Offset of the near edge and of the far edge for a growth of delta.
void EdgeOffsets(unsigned stretch, unsigned move, int delta, int* nearEdge, int* farEdge)
{
    *nearEdge = move == 1 ? delta : move == 2 ? delta / 2 : 0;
    *farEdge = stretch == 1 ? delta : *nearEdge;
}

void ApplyLayout(HWND dialog, const LayoutState& state, int width, int height)
{
    int dx = width - state.client.cx, dy = height - state.client.cy;
    HDWP defer = BeginDeferWindowPos(state.count);
    for (int i = 0; i < state.count; ++i) {
        const LayoutItem& item = state.items[i];
        HWND control = GetDlgItem(dialog, item.id);
        if (!control) continue;
        int left, right, top, bottom;
        EdgeOffsets(item.code & 0xF, (item.code >> 8) & 0xF, dx, &left, &right);
        EdgeOffsets((item.code >> 4) & 0xF, (item.code >> 12) & 0xF, dy, &top, &bottom);
        RECT r = {item.place.left + left, item.place.top + top, item.place.right + right, item.place.bottom + bottom};
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (defer) defer = DeferWindowPos(defer, control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        else SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    if (defer) EndDeferWindowPos(defer);
    InvalidateRect(dialog, nullptr, TRUE);
}

} // namespace

int DialogLayout(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const LayoutAnchor* anchors)
{
    switch (message) {
    case WM_INITDIALOG:
        RecordLayout(dialog, anchors);
        return 0;   // the dialog procedure goes on with its own initialisation
    case WM_SIZE: {
        const LayoutState* state = LayoutOf(dialog);
        if (!state || wParam == SIZE_MINIMIZED) return 0;
        ApplyLayout(dialog, *state, LOWORD(lParam), HIWORD(lParam));
        return 1;
    }
    case WM_GETMINMAXINFO: {
        const LayoutState* state = LayoutOf(dialog);
        if (!state) return 0;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = state->window.cx;
        info->ptMinTrackSize.y = state->window.cy;
        return 1;
    }
    case WM_DESTROY:
        ForgetLayout(dialog);
        return 0;
    default:
        // System commands (minimise, maximise, restore) arrive at WM_SIZE; nothing to do here.
        return 0;
    }
}
