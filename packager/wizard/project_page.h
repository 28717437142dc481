// Page 103: the project, the package name and the package type.
#pragma once
#include <windows.h>

#include "shared/wizard_page.h"

struct PackageJob;

// Fills the project list from the project registry (archived projects with the option
// "archive"); the project of the command line is selected and then fixed.
void FillProjectList(PageControls& controls);
// Shows the job's name and type; returns the wizard buttons.
DWORD ProjectPageActivate(PageControls& controls, const PackageJob& job);
// Takes name, project and type into the job, or keeps the page.
PageAnswer ProjectPageLeave(PageControls& controls, PackageJob& job);
// Another project was chosen: its settings replace the job when they load; otherwise the
// job stays and only the type (Backup) and the proposed name change on the page.
void ProjectPageProjectChosen(PageControls& controls, PackageJob& job);
// A type button was clicked: the preset of that type (nothing for the type already set).
void ProjectPageTypeClicked(PackageJob& job, int buttonId);

INT_PTR CALLBACK ProjectPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
