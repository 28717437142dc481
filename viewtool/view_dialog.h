// Lumora's one dialog (dialog 102): two tabs, the list, four buttons.
#pragma once
#include <windows.h>
#include <commctrl.h>

// State of the dialog; lives only as long as the dialog.
struct ViewDialogState {
    int currentTab;          // 0 windows, 1 objects
    bool showAll;            // check box "&Alle anzeigen"
    HICON icon;              // class icon, freed with the dialog
    HIMAGELIST images;       // small images of the list, freed with the dialog
    bool filling;            // a fill is running (COM calls of the objects tab dispatch messages)
    bool refillWanted;       // a refresh arrived during that fill
};

// Dialog procedure of dialog 102; lParam of WM_INITDIALOG points to a ViewDialogState.
INT_PTR CALLBACK ShowViewDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Clears and refills the list for the tab and sets the buttons.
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
