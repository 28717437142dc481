// The progress window (dialog 108) and its list of lines.
#pragma once
#include <windows.h>

struct PackageJob;

// Creates the modeless progress window owned by parent; sets progressWindow and progressList.
HWND CreateProgressWindow(PackageJob* job, HWND parent, bool hidden);
// Appends string id formatted with the arguments; a negative id marks the line as an error line.
void AddLine(PackageJob* job, int textId, ...);
// Appends "Ok" (text 3) or "Fehler" (text 2) to the last line.
void MarkLastLine(PackageJob* job, bool ok);
// Sets the progress bar to filesPacked * 1000 / totalFiles.
void SetProgress(PackageJob* job, int filesPacked);
