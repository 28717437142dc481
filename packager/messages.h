// Message boxes and texts of the packager's German string table.
#pragma once
#include <windows.h>

extern const wchar_t kProductName[];   // "Kalvor"

// Shows string id as a message box formatted with the arguments; returns the button
// chosen, or 0 when nothing was shown (messages suppressed, quiet, or no such text).
int MessageBoxText(HWND owner, UINT textId, UINT flags, ...);
// The text of an id in one shared buffer of 128 characters (empty when there is none).
// Every call overwrites the previous result.
const wchar_t* LoadText(UINT textId);
// Replaces up to three "%s" in a control's text (control id 0: the window title) by the product name.
void SubstituteProductName(HWND window, int controlId);

// Everything the packager shows modally goes through this seam, so tests can answer
// message boxes and see which text was asked for.
struct UiSeam {
    int (*messageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags, UINT textId);
    BOOL (*winHelp)(HWND owner, const wchar_t* file, UINT command, ULONG_PTR data);
};
extern UiSeam g_ui;
