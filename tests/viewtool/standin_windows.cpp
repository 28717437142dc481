// Stand-in for the product's windows: opens the windows of standin_windows.h named
// on the command line (all when none is named), writes "<key> <handle in hex>" for
// each and then "ready" to its standard output, and ends when one of its windows
// gets WM_CLOSE. With the argument "hang" its thread then stops taking messages, as
// a hung program's does, until the event "KvStandInResume" is set.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "tests/viewtool/standin_windows.h"

namespace {

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETMINMAXINFO: {
        // Allow windows larger than the screen, as the product's windows can be.
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxTrackSize.x = 8000;
        info->ptMaxTrackSize.y = 8000;
        return 0;
    }
    case WM_CLOSE: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool Named(const wchar_t* word, int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i)
        if (wcscmp(argv[i], word) == 0) return true;
    return false;
}

bool Wanted(const wchar_t* key, int argc, wchar_t** argv)
{
    int named = argc - 1 - (Named(L"hang", argc, argv) ? 1 : 0);
    return named == 0 || Named(key, argc, argv);
}

void WriteLine(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (const StandInWindow& w : kStandInWindows) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = StandInProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = w.className;
        RegisterClassW(&wc);   // fails harmlessly for a class registered before
    }
    for (const StandInWindow& w : kStandInWindows) {
        if (!Wanted(w.key, argc, argv)) continue;
        HWND window = CreateWindowExW(0, w.className, w.title, WS_OVERLAPPEDWINDOW, w.x, w.y, w.width, w.height,
                                      nullptr, nullptr, instance, nullptr);
        if (!window) return 2;
        switch (w.show) {
        case kShowNormal: ShowWindow(window, SW_SHOWNA); break;
        case kShowHidden: break;
        case kShowMinimised: ShowWindow(window, SW_SHOWMINNOACTIVE); break;
        case kShowMaximised: ShowWindow(window, SW_SHOWMAXIMIZED); break;
        case kShowLost:
            ShowWindow(window, SW_SHOWMINNOACTIVE);
            ShowWindow(window, SW_HIDE);
            EnableWindow(window, FALSE);
            break;
        }
        char line[128];
        snprintf(line, sizeof(line), "%ls %08llX\r\n", w.key, (unsigned long long)(UINT_PTR)window);
        WriteLine(line);
    }
    bool hang = Named(L"hang", argc, argv);
    LocalFree(argv);
    HANDLE resume = hang ? CreateEventW(nullptr, TRUE, FALSE, L"KvStandInResume") : nullptr;
    WriteLine("ready\r\n");
    if (resume) {
        WaitForSingleObject(resume, INFINITE);
        CloseHandle(resume);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
