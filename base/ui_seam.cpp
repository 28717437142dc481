#include "base/ui_seam.h"

static int RealMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags, UINT)
{
    return MessageBoxW(owner, text, caption, flags);
}

UiSeam g_ui = {RealMessageBox, WinHelpW};
