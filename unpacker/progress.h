// The progress lines of the restore (marks "Ok"/"Fehler" of the unpacker's table) and the
// window that shows them (dialog 108).
#pragma once
#include <windows.h>

#include "shared/progress_log.h"
#include "shared/progress_window.h"

struct UnpackJob;

extern ProgressLog g_progressLog;
extern ProgressWindow g_progress;

// Progress lines of the restore (shown while the progress window exists).
void AddLine(int textId, ...);
void MarkLastLine(bool ok);
// Opens the window over the lines; its "Abbrechen" sets job.cancelRequested.
HWND CreateProgressWindow(UnpackJob& job, HWND owner, bool topmost);
void CloseProgressWindow();
void SetProgressBar(const UnpackJob& job, int permille);
