// Page 107: registry data and up to three shortcuts. A ZIP package ends here (Finish);
// an EXE package goes on to the restore options. Taken over with Next or Finish.
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

DWORD SpecialPageActivate(PageControls& controls, const PackageJob& job);
// Stores the page; a shortcut that names no existing file shows message 1004 and keeps it.
PageAnswer SpecialPageNext(PageControls& controls, PackageJob& job);

INT_PTR CALLBACK SpecialPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
