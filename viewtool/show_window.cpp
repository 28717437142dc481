#include "viewtool/show_window.h"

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

bool ShowWindowAgain(HWND window)
{
    if (!IsWindow(window)) return false;
    EnableWindow(window, TRUE);
    if (IsIconic(window)) ShowWindow(window, SW_SHOWNORMAL);
    RECT rect;
    if (!GetWindowRect(window, &rect)) return false;
    RECT placed = ClampToScreen(rect, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(window, HWND_TOP, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    return true;
}
