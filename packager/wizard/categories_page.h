// Page 105: which directories and subcategories go into the package, and the two extra
// directories with their file masks. Taken over with Next; Back stores nothing.
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

DWORD CategoriesPageActivate(PageControls& controls, const PackageJob& job);
// Check box of an extra directory clicked: its path, browse button and mask follow it.
void CategoriesPageExtraToggled(PageControls& controls, int checkBoxId);
// Stores the boxes; an extra directory that is refused (path check, or empty mask with
// message 1003) keeps the page. Both extra directories are checked.
PageAnswer CategoriesPageNext(PageControls& controls, PackageJob& job);

INT_PTR CALLBACK CategoriesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
