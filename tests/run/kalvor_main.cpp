// Stand-in for the running main application: a top-level window of class "Kalvor" that
// holds one project open. It answers the project query (0x0479, lParam a global atom with
// the GUID text) only for its own project and records every query and alignment command.
// Command line: <project GUID text> <record file>. The record file gets "ready" once the
// window exists, then "query <atom text> <answer>" and "align <wParam> <lParam>" lines.
// Ends on WM_CLOSE.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <shellapi.h>

namespace {

wchar_t g_guid[64];
wchar_t g_record[MAX_PATH];

void Record(const char* line)
{
    HANDLE f = CreateFileW(g_record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, line, (DWORD)strlen(line), &written, nullptr);
    WriteFile(f, "\r\n", 2, &written, nullptr);
    CloseHandle(f);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    char line[200];
    switch (message) {
    case 0x0479: {
        wchar_t text[64] = L"";
        GlobalGetAtomNameW((ATOM)lParam, text, 64);
        int answer = _wcsicmp(text, g_guid) == 0 ? 1 : 0;
        snprintf(line, sizeof(line), "query %ls %d", text, answer);
        Record(line);
        return answer;
    }
    case 0x0485:
        snprintf(line, sizeof(line), "align %llu %lld", (unsigned long long)wParam, (long long)lParam);
        Record(line);
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    wcsncpy(g_guid, argv[1], 63);
    wcsncpy(g_record, argv[2], MAX_PATH - 1);
    LocalFree(argv);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"Kalvor";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(L"Kalvor", L"Kalvor", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance,
                                nullptr);
    if (!window) return 1;
    Record("ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
