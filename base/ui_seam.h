// Everything a program shows modally goes through this one seam, so that tests can
// answer message boxes and see which text was asked for.
#pragma once
#include <windows.h>

// Text ids of the messages that have no string table entry (the validity checks of
// the support library show their own texts).
enum : UINT {
    kSeamTextInvalidName = 0xF005,
    kSeamTextInvalidFolder = 0xF003,
    kSeamTextProductInfo = 0xF0A0,   // the product information box
};

struct UiSeam {
    int (*messageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags, UINT textId);
    BOOL (*winHelp)(HWND owner, const wchar_t* file, UINT command, ULONG_PTR data);
};
extern UiSeam g_ui;
