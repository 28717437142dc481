// Page 106: data kinds and file types that stay out of the package. Taken over whenever
// the page loses activation (Next and Back).
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

DWORD ExclusionsPageActivate(PageControls& controls, const PackageJob& job);
// "Hinzufügen": the extension typed (one leading dot dropped) is added in lower case at the
// end of the list unless it is there already; an empty one or one with . \ ? < > ~ | beeps.
void ExclusionsPageAdd(PageControls& controls);
// "Entfernen": removes the selected entry; beeps without a selection.
void ExclusionsPageRemove(PageControls& controls);
PageAnswer ExclusionsPageLeave(PageControls& controls, PackageJob& job);

INT_PTR CALLBACK ExclusionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
