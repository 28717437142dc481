// Before anything is written: the main application and the QDX server must not hold the
// files of the chosen categories.
#pragma once
#include <windows.h>

class RestoreUi;
struct UnpackJob;

// True when no main application window (class "Kalvor") or QDX server window (class
// "RPMODLESS") holds the job's chosen categories: a window found is asked about with message
// 1020 or 1021 and closed with WM_CLOSE; false on "Abbrechen" or when it is still there after
// the job's closeWaitMs (kCloseWaitMs, 12 s, unless a test shortens it).
// The question goes through ui (a quiet run never says yes).
bool CheckMainAppClosed(const UnpackJob& job, RestoreUi& ui);
bool CheckServerClosed(const UnpackJob& job, RestoreUi& ui);
// The window query itself is FindClassWindow (shared/run_support.h).
// Posts WM_CLOSE and waits up to waitMs, keeping our windows answering; true when it is gone.
bool CloseFoundWindow(HWND window, DWORD waitMs);
// The braced GUID text of the job's project (empty when it cannot be formed).
void ProjectGuidText(const UnpackJob& job, wchar_t* out, size_t capacity);
