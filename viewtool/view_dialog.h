// Lumora's one dialog (dialog 102): two tabs, the list, four buttons.
#pragma once
#include <windows.h>
#include <commctrl.h>

// State of the dialog; lives only as long as the dialog.
struct ViewDialogState {
    int currentTab;       // 0 windows, 1 objects
    bool showAll;         // check box "&Alle anzeigen"
    HICON icon;           // class icon, freed with the dialog
    HIMAGELIST images;    // small images of the list, freed with the dialog
    bool refreshPosted;   // a refresh request waits in the queue: further ones add nothing
    bool walking;         // the objects tab's walk runs on its own thread
    bool walkAgain;       // a refresh of the objects tab came during that walk
    WPARAM walkId;        // the walk whose rows the list waits for
};

// Posted to the dialog when an object walk is done: wParam the walk's id, lParam its
// ObjectWalkResult, which the dialog deletes.
constexpr UINT WM_LUMORA_OBJECTS = WM_APP + 1;

// Dialog procedure of dialog 102; lParam of WM_INITDIALOG points to a ViewDialogState.
INT_PTR CALLBACK ShowViewDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Clears and refills the list for the tab and sets the buttons. The windows tab is
// filled at once; for the objects tab a walk starts (or, when one runs, one more is
// asked for after it) and its rows fill the list when it is done.
void FillList(HWND dialog, HWND list, int tab);

// Row parameter of the selected row, 0 when no row is selected.
LPARAM SelectedRowParam(HWND list);

// The sound for "nothing to do" (MessageBeep by default); tests put in their own to
// hear which sound was asked for. Null restores MessageBeep.
using BeepFunction = BOOL(WINAPI*)(UINT type);
void SetBeepFunction(BeepFunction beep);

// Whole program: operating-system test, then the dialog. Returns the dialog's
// result (1 OK, 2 Cancel), 0 when another instance was brought forward or the
// operating system is refused.
int RunLumora(HINSTANCE instance);
