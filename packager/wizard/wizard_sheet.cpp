// The sheet: six pages in order, each with its title from the string table.
#include "packager/wizard/wizard.h"

#include "base/str.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/wizard/categories_page.h"
#include "packager/wizard/destination_page.h"
#include "packager/wizard/exclusions_page.h"
#include "packager/wizard/project_page.h"
#include "packager/wizard/restore_page.h"
#include "packager/wizard/inclusions_page.h"
#include "resources/packager/packager_res.h"

#include <commctrl.h>
#include <prsht.h>

PackageJob* g_wizardJob = nullptr;

namespace {

struct PageEntry {
    int templateId;
    UINT titleId;
    DLGPROC procedure;
};

const PageEntry kPages[] = {
    {kPageProject, kTextTitleProject, ProjectPageProc},
    {kPageDestination, kTextTitleDestination, DestinationPageProc},
    {kPageCategories, kTextTitleCategories, CategoriesPageProc},
    {kPageExclusions, kTextTitleExclusions, ExclusionsPageProc},
    {kPageSpecial, kTextTitleSpecial, SpecialPageProc},
    {kPageRestore, kTextTitleRestore, RestorePageProc},
};
constexpr int kPageCount = sizeof(kPages) / sizeof(kPages[0]);

}   // namespace

int RunWizard(HWND owner, PackageJob* job)
{
    if (!job) return -1;
    g_wizardJob = job;

    // The titles carry the product name; they must live until the sheet is closed.
    wchar_t titles[kPageCount][80];
    WizardSheetPage pages[kPageCount];
    for (int i = 0; i < kPageCount; ++i) {
        wchar_t format[80];
        if (!LoadTextInto(kPages[i].titleId, format, 80)) format[0] = 0;
        (void)StrFormat(titles[i], 80, format, kProductName, kProductName, kProductName);   // only shown
        pages[i] = {kPages[i].templateId, titles[i], kPages[i].procedure};
    }
    int result = (int)ShowWizardSheet(owner, pages, kPageCount, PSP_HASHELP);
    g_wizardJob = nullptr;
    return result;
}
