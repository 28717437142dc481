#include "viewtool/show_window.h"

namespace {

// The window enabled, restored, placed inside the primary screen at the top of the
// z-order and shown. Each call returns only when the window's thread has taken it.
bool PlaceWindow(HWND window)
{
    EnableWindow(window, TRUE);
    // The position to give is the restored one, only known once it is restored.
    if (IsIconic(window)) ShowWindow(window, SW_SHOWNORMAL);
    RECT rect;
    if (!GetWindowRect(window, &rect)) return false;
    RECT placed = ClampToScreen(rect, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return SetWindowPos(window, HWND_TOP, placed.left, placed.top, placed.right - placed.left,
                        placed.bottom - placed.top, SWP_SHOWWINDOW) != FALSE;
}

DWORD WINAPI PlaceWindowProc(void* window)
{
    return PlaceWindow(static_cast<HWND>(window)) ? 0 : 1;
}

// Waits at most timeoutMs for the thread. Messages that other threads send to this
// one are taken meanwhile: placing a window changes the activation, and the window
// being deactivated may be one of this thread's.
bool WaitTakingSentMessages(HANDLE thread, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, timeoutMs - elapsed, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) return true;
        if (woken != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}   // namespace

RECT ClampToScreen(const RECT& rect, int screenWidth, int screenHeight)
{
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width > screenWidth) width = screenWidth;
    if (height > screenHeight) height = screenHeight;
    int left = rect.left;
    int top = rect.top;
    if (left + width > screenWidth) left = screenWidth - width;
    if (top + height > screenHeight) top = screenHeight - height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    return RECT{left, top, left + width, top + height};
}

bool WindowAnswers(HWND window, DWORD timeoutMs)
{
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return true;
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
}

int ShowWindowAgain(HWND window)
{
    if (!IsWindow(window)) return kShowNoWindow;
    HANDLE thread = CreateThread(nullptr, 0, PlaceWindowProc, window, 0, nullptr);
    if (!thread) return kShowFailed;
    bool finished = WaitTakingSentMessages(thread, kWindowAnswerTimeoutMs);
    DWORD placed = 1;
    if (finished) GetExitCodeThread(thread, &placed);
    CloseHandle(thread);
    if (!finished) return kShowNotAnswering;
    if (placed != 0) return kShowNoWindow;
    SetForegroundWindow(window);
    return kShown;
}
