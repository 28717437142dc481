// The packaging wizard: a property sheet in wizard mode with six pages that edit the
// process's one PackageJob in place. Each page reads the job when it is shown and writes
// it back when it is left; the entry saves the job afterwards.
#pragma once
#include <windows.h>

struct PackageJob;

// Shows the wizard modally on the job: positive when the user finished it, 0 when
// cancelled, -1 when the sheet could not be shown.
int RunWizard(HWND owner, PackageJob* job);

// The job the pages edit while the wizard is shown.
extern PackageJob* g_wizardJob;

// Help context numbers of the pages in "main.chm".
enum WizardHelp : DWORD {
    kHelpProjectPage = 10588,
    kHelpDestinationPage = 10589,
    kHelpCategoriesPage = 10590,
    kHelpExclusionsPage = 10591,
    kHelpSpecialPage = 10592,
    kHelpRestorePage = 10593,
};
