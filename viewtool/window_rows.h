// The windows tab: which top-level windows are listed and what their rows show.
#pragma once
#include <windows.h>

#include "viewtool/list_row.h"

constexpr int kMaxCollectedWindows = 2000;

// Top-level windows that passed the filter, in enumeration order. Further windows
// beyond the capacity are ignored; the enumeration still runs to its end.
struct WindowCollection {
    bool showAll;   // any window with a title, whatever its class
    int count;
    HWND windows[kMaxCollectedWindows];
};

// True when the class name is one of the product's window classes (case ignored).
bool IsProductWindowClass(const wchar_t* className);

// Callback of EnumWindows; lParam points to a WindowCollection. Always continues.
BOOL CALLBACK CollectWindow(HWND window, LPARAM collection);

// Clears the collection's windows (keeps showAll) and enumerates the top-level windows.
void CollectWindows(WindowCollection& collection);

// Fills the row of one window. The placement column reads "#Undefined?" when the
// window's placement cannot be read. False, and no row to show, when the window no
// longer exists (it may close while the list is filled).
bool BuildWindowRow(HWND window, ListRow& row);

// Fills the background proxy's row when its event exists; false when it does not.
bool BuildProxyRow(ListRow& row);

// All rows of the windows tab: the collected windows, then the proxy row.
void AddWindowRows(bool showAll, RowSink& sink);
