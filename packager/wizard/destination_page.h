// Page 104: destination folder, ZIP or EXE form, and the additions to the file name.
// Its values are taken over only with Next; Back discards what was changed here.
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

DWORD DestinationPageActivate(PageControls& controls, const PackageJob& job);
PageAnswer DestinationPageNext(PageControls& controls, PackageJob& job);

INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
