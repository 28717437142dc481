// Stand-in for a running main application or QDX server: one top-level window of the class
// given ("Kalvor" or "RPMODLESS") that answers the project query (0x0479, lParam a global
// atom with the GUID text) with 1 only for its own project.
// Command line: <class> <project GUID text> <mode>, mode one of
//   close   ends on WM_CLOSE, as the real programs do;
//   refuse  ignores WM_CLOSE;
//   hang    creates its window and then stops taking messages for good.
#include <windows.h>
#include <shellapi.h>
#include <cwchar>

namespace {

wchar_t g_guid[64];
bool g_refuse = false;

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case 0x0479: {
        wchar_t text[64] = L"";
        GlobalGetAtomNameW((ATOM)lParam, text, 64);
        return _wcsicmp(text, g_guid) == 0 ? 1 : 0;
    }
    case WM_CLOSE:
        if (!g_refuse) DestroyWindow(window);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4) return 2;
    wchar_t className[64];
    wcsncpy(className, argv[1], 63);
    className[63] = 0;
    wcsncpy(g_guid, argv[2], 63);
    g_guid[63] = 0;
    const bool hang = wcscmp(argv[3], L"hang") == 0;
    g_refuse = wcscmp(argv[3], L"refuse") == 0;
    LocalFree(argv);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    HWND window = CreateWindowW(className, className, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance,
                                nullptr);
    if (!window) return 1;
    if (hang) {
        for (;;) Sleep(INFINITE);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
