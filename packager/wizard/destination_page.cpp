#include "packager/wizard/destination_page.h"

#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "shared/window_ops.h"
#include "supportlibs/kvtools.h"

DWORD DestinationPageActivate(PageControls& c, const PackageJob& job)
{
    c.SetText(kDestFolder, job.destDir);
    // An installation package is always an EXE: it restores itself.
    bool installation = job.type == kTypeInstallation;
    c.Enable(kDestZip, !installation);
    c.Enable(kDestExe, !installation);
    bool zip = !installation && (job.backup & fZipFile);
    c.CheckRadio(kDestZip, kDestExe, zip ? kDestZip : kDestExe);
    c.SetChecked(kDestDateAdd, job.backup & fDateAdd);
    c.SetChecked(kDestTimeAdd, job.backup & fTimeAdd);
    c.SetChecked(kDestPrjVerAdd, job.backup & fPrjVerAdd);
    c.Enable(kDestPrjVerAdd, g_options.projectVersion != 0);
    return PSWIZB_BACK | PSWIZB_NEXT;
}

static void SetBit(unsigned& word, unsigned bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

PageAnswer DestinationPageNext(PageControls& c, PackageJob& job)
{
    if (!c.GetText(kDestFolder, job.destDir, kPathCapacity)) job.destDir[0] = 0;
    if (!CheckNameValid(c.Window(), job.destDir, kNameFolderPath)) return kPageStay;
    bool zip = c.IsChecked(kDestZip);
    SetBit(job.backup, fZipFile, zip);
    SetBit(job.backup, fExeFile, !zip);
    SetBit(job.backup, fDateAdd, c.IsChecked(kDestDateAdd));
    SetBit(job.backup, fTimeAdd, c.IsChecked(kDestTimeAdd));
    SetBit(job.backup, fPrjVerAdd, c.IsChecked(kDestPrjVerAdd));
    return kPageGoOn;
}

namespace {

class DestinationPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override { DialogControls(page).LimitText(kDestFolder, kPathCapacity - 1); }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return DestinationPageActivate(c, *g_wizardJob);
    }
    PageAnswer OnWizNext(HWND page) override
    {
        DialogControls c(page);
        return DestinationPageNext(c, *g_wizardJob);
    }
    void OnCommand(HWND page, int id, int code) override
    {
        if (id != kDestBrowse || code != BN_CLICKED) return;
        DialogControls c(page);
        PackageJob& job = *g_wizardJob;
        if (!c.GetText(kDestFolder, job.destDir, kPathCapacity)) job.destDir[0] = 0;
        if (BrowseForFolder(page, job.destDir)) c.SetText(kDestFolder, job.destDir);
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpDestinationPage); }
};

}   // namespace

INT_PTR CALLBACK DestinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static DestinationPage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
