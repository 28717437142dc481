// The progress lines of the restore (marks "Ok"/"Fehler" of the unpacker's table) and the
// window that shows them (dialog 108).
#pragma once
#include <windows.h>

#include "shared/progress_log.h"
#include "shared/progress_window.h"

struct UnpackJob;

// Progress lines of the job's restore (shown while the progress window exists).
void AddLine(const UnpackJob& job, int textId, ...);
void MarkLastLine(const UnpackJob& job, bool ok);
// Opens window over the lines; its "Abbrechen" sets job.cancelRequested, and while it is
// open job.progressWindow and job.progressList name it. Whoever shows the restore owns the
// window (InteractiveUi); destroying it closes the window.
HWND CreateProgressWindow(ProgressWindow& window, UnpackJob& job, HWND owner, bool topmost);
void SetProgressBar(ProgressWindow& window, const UnpackJob& job, int permille);
