// Page 109: how the unpacker restores an EXE package. Taken over whenever the page loses
// activation and on Finish; the page never refuses to be left.
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

DWORD RestorePageActivate(PageControls& controls, const PackageJob& job);
PageAnswer RestorePageLeave(PageControls& controls, PackageJob& job);

INT_PTR CALLBACK RestorePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
