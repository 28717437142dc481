// Before anything is written: the main application and the QDX server must not hold the
// files of the chosen categories.
#pragma once
#include <windows.h>

class RestoreUi;

// True when no main application window (class "Kalvor") or QDX server window (class
// "RPMODLESS") holds the chosen categories: a window found is asked about with message 1020
// or 1021 and closed with WM_CLOSE; false on "Abbrechen" or when it is still there after
// g_closeWaitMs (kCloseWaitMs, 12 s; tests shorten it so as not to wait the real time).
constexpr DWORD kCloseWaitMs = 12000;
extern DWORD g_closeWaitMs;
// The question goes through ui (a quiet run never says yes).
bool CheckMainAppClosed(RestoreUi& ui);
bool CheckServerClosed(RestoreUi& ui);
// The window query itself is FindClassWindow (shared/run_support.h).
// Posts WM_CLOSE and waits up to waitMs, keeping our windows answering; true when it is gone.
bool CloseFoundWindow(HWND window, DWORD waitMs);
// The braced GUID text of the project (empty when it cannot be formed).
void ProjectGuidText(wchar_t* out, size_t capacity);
