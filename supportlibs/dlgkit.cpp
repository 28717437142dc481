#include "supportlibs/dlgkit.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

#include <objbase.h>
#include <cwchar>

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            return;
        }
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
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_QUERY_VALUE,
                          k.out()) == ERROR_SUCCESS &&
            RegQueryValueExW(k.get(), L"ProductName", nullptr, nullptr, (BYTE*)name, &size) == ERROR_SUCCESS) {
            name[size / sizeof(wchar_t)] = 0;
            return StrCopy(buffer, name, capacity);
        }
        return StrFormat(buffer, capacity, L"Windows NT %lu.%lu", v.dwMajorVersion, v.dwMinorVersion);
    }
    case 1: return StrFormat(buffer, capacity, L"%lu.%lu.%lu", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
    case 5: return StrCopy(buffer, v.szCSDVersion, capacity);
    default:
        if (capacity > 0) buffer[0] = 0;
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
