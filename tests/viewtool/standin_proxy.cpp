// Stand-in for the QDX server's background proxy: announces itself with the event
// "QDXProxyExitEvent", writes "ready" to its standard output and ends with exit
// code 0 as soon as the event is set (7 when it is closed by WM_CLOSE instead).
#include <windows.h>

namespace {

LRESULT CALLBACK ProxyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"QDXProxyExitEvent");
    if (!event) return 2;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 3;

    // A message-only window, so the stand-in also ends on WM_CLOSE without being listed.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ProxyProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"KvStandInProxy";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);

    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\r\n", 7, &written, nullptr);

    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            CloseHandle(event);
            return 0;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                CloseHandle(event);
                return (int)msg.wParam;
            }
            DispatchMessageW(&msg);
        }
    }
}
