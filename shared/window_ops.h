// Small window operations that the packager and kvunpack both use: centring in the
// work area, the topmost band, and the shell's folder dialog.
#pragma once
#include <windows.h>

// Centres the window in the desktop work area without sizing it or changing its Z order.
void CenterOnWorkArea(HWND window);
// Puts the window into the topmost band without moving or sizing it.
void MakeTopmost(HWND window);
// The shell's folder dialog, starting at the folder in path (261 characters). True when a
// file-system folder was chosen: its path is then in the buffer. Otherwise (cancelled, or a
// choice that is no file-system folder) the buffer is left as it was.
bool BrowseForFolder(HWND owner, wchar_t* path);
