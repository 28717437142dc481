#include "packager/messages.h"
#include "packager/start_options.h"
#include "supportlibs/strutil.h"

#include <cstdarg>

const wchar_t kProductName[] = L"Kalvor";

static int RealMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags, UINT)
{
    return MessageBoxW(owner, text, caption, flags);
}

UiSeam g_ui = {RealMessageBox, WinHelpW};

static bool LoadString(UINT id, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    return LoadStringW(g_instance, id, buffer, capacity) > 0;
}

int MessageBoxText(HWND owner, UINT textId, UINT flags, ...)
{
    if (g_options.suppressMessages || g_options.quiet) return 0;
    wchar_t format[512];
    if (!LoadString(textId, format, 512)) return 0;

    wchar_t caption[80] = L"";
    if (owner && IsWindow(owner)) GetWindowTextW(owner, caption, 80);
    if (!caption[0]) {
        wchar_t captionFormat[128];
        LoadString(1, captionFormat, 128);
        StrFormat(caption, 80, captionFormat, kProductName);
    }

    wchar_t text[800];
    va_list args;
    va_start(args, flags);
    StrFormatV(text, 800, format, args);   // longer messages are cut, always terminated
    va_end(args);
    return g_ui.messageBox(owner, text, caption, flags | MB_SETFOREGROUND, textId);
}

const wchar_t* LoadText(UINT textId)
{
    static wchar_t buffer[128];
    LoadString(textId, buffer, 128);
    return buffer;
}

void SubstituteProductName(HWND window, int controlId)
{
    HWND target = controlId == 0 ? window : GetDlgItem(window, controlId);
    if (!target) return;
    wchar_t format[240];
    GetWindowTextW(target, format, 240);
    wchar_t text[300];
    StrFormat(text, 300, format, kProductName, kProductName, kProductName);
    SetWindowTextW(target, text);
}
