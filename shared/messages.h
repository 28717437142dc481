// Message boxes and texts of a program's German string table. Both programs show every
// message through MessageBoxText and the one seam of base/ui_seam.h.
#pragma once
#include <windows.h>
#include <cstdarg>

#include "base/ui_seam.h"

extern const wchar_t kProductName[];   // "Kalvor"

// Module whose string table and dialogs the program uses.
extern HINSTANCE g_instance;

// Each program defines its own rule: true while message boxes must not show (a quiet
// or unattended run). The caption of a box whose owner has no title is text 1 with the
// product name, in both programs.
bool MessagesSilenced();

// Shows string id as a message box formatted with the arguments; returns the button
// chosen, or 0 when nothing was shown (messages silenced, or no such text).
int MessageBoxText(HWND owner, UINT textId, UINT flags, ...);
int MessageBoxTextV(HWND owner, UINT textId, UINT flags, va_list args);
// The text of an id in one shared buffer of 128 characters (empty when there is none).
// Every call overwrites the previous result.
const wchar_t* LoadText(UINT textId);
// Copies the text of an id; false when there is none or it does not fit.
bool LoadTextInto(UINT textId, wchar_t* buffer, int capacity);
// Replaces up to three "%s" in a control's text (control id 0: the window title) by the product name.
void SubstituteProductName(HWND window, int controlId);
