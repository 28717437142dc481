// The progress window (dialog 108) and its list of lines.
//
// The list is the run's log: every line stays in the list box (the pack log reads them
// back from there). Lines may come once per packed file, so the list is not repainted
// per line: it is scrolled to the newest line and repainted at most about four times a
// second, whenever the run pauses (a timer of the window), and at once by ShowPendingLines.
// AddLine and MarkLastLine dispatch the thread's pending messages (at most every 25 ms),
// which keeps the window painted and its button working while the run goes on.
#pragma once
#include <windows.h>

struct PackageJob;

enum ProgressControl : int {
    kProgressDialog = 108,
    kProgressButton = 1033,   // "Abbrechen", later "Schließen"
    kProgressList = 1034,
    kProgressBar = 1035,
};
constexpr int kProgressLineCapacity = 512;   // a line holds at most 511 characters

// Creates the modeless progress window owned by parent; sets progressWindow and progressList
// and clears cancelRequested. The window stays hidden when hidden is true. Null on failure.
HWND CreateProgressWindow(PackageJob* job, HWND parent, bool hidden);
// Appends string id formatted with the arguments; a negative id marks the line as an error line.
void AddLine(PackageJob* job, int textId, ...);
// Appends "Ok" (text 3) or "Fehler" (text 2) to the last line.
void MarkLastLine(PackageJob* job, bool ok);
// Sets the progress bar to filesPacked * 1000 / totalFiles.
void SetProgress(PackageJob* job, int filesPacked);
// Shows the lines added since the last repaint now and dispatches pending messages.
void ShowPendingLines(PackageJob* job);
