#include "shared/messages.h"

#include "base/str.h"

#include <cstdarg>

const wchar_t kProductName[] = L"Kalvor";
HINSTANCE g_instance = nullptr;

bool LoadTextInto(UINT textId, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return false;
    buffer[0] = 0;
    int n = LoadStringW(g_instance, textId, buffer, capacity);
    return n > 0 && n < capacity - 1;
}

int MessageBoxText(HWND owner, UINT textId, UINT flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int answer = MessageBoxTextV(owner, textId, flags, args);
    va_end(args);
    return answer;
}

int MessageBoxTextV(HWND owner, UINT textId, UINT flags, va_list args)
{
    if (MessagesSilenced()) return 0;
    wchar_t format[1024];
    if (!LoadTextInto(textId, format, 1024)) return 0;

    wchar_t caption[80] = L"";
    if (owner && IsWindow(owner)) GetWindowTextW(owner, caption, 80);
    if (!caption[0]) {
        wchar_t captionFormat[128];
        LoadTextInto(1, captionFormat, 128);
        (void)StrFormat(caption, 80, captionFormat, kProductName);   // only shown
    }

    wchar_t text[800];
    (void)StrFormatV(text, 800, format, args);   // only shown: longer messages are cut, always terminated
    return g_ui.messageBox(owner, text, caption, flags | MB_SETFOREGROUND, textId);
}

const wchar_t* LoadText(UINT textId)
{
    static wchar_t buffer[128];
    LoadTextInto(textId, buffer, 128);
    return buffer;
}

void SubstituteProductName(HWND window, int controlId)
{
    HWND target = controlId == 0 ? window : GetDlgItem(window, controlId);
    if (!target) return;
    wchar_t format[240];
    GetWindowTextW(target, format, 240);
    wchar_t text[300];
    (void)StrFormat(text, 300, format, kProductName, kProductName, kProductName);   // only shown
    SetWindowTextW(target, text);
}
