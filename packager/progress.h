// The packager's progress window (dialog 108) and the run's log of lines.
//
// The lines live in the run's ProgressLog (job->log); the window shows them while it
// exists, and "Pack.log" is written from the log. Without a log nothing is recorded.
#pragma once
#include <windows.h>

#include "resources/packager/packager_res.h"
#include "shared/progress_log.h"

struct PackageJob;

// Creates the modeless progress window owned by parent; starts the run's log (job->log),
// sets progressWindow and progressList and clears cancelRequested. The window stays
// hidden when hidden is true. Null on failure.
HWND CreateProgressWindow(PackageJob* job, HWND parent, bool hidden);
// Appends string id formatted with the arguments; a negative id marks the line as an error line.
void AddLine(PackageJob* job, int textId, ...);
// Appends "Ok" (text 3) or "Fehler" (text 2) to the last line.
void MarkLastLine(PackageJob* job, bool ok);
// Sets the progress bar to filesPacked * 1000 / totalFiles.
void SetProgress(PackageJob* job, int filesPacked);
// Shows the lines added since the last repaint now and dispatches pending messages.
void ShowPendingLines(PackageJob* job);
// Lets the progress window answer (new lines shown, pending messages dispatched) during
// long steps without lines; false once the user asked to cancel.
bool KeepAnswering(PackageJob* job);
