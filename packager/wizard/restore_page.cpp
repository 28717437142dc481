#include "packager/wizard/restore_page.h"

#include "packager/package_job.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "supportlibs/kvtools.h"

DWORD RestorePageActivate(PageControls& c, const PackageJob& job)
{
    c.SetText(kRestReadme, job.readmeFile);
    c.SetChecked(kRestAuto, job.restore & fAutoRestore);
    // Registry data can only be restored when it is packaged.
    c.SetChecked(kRestRegistry, (job.restore & fRegRestore) && (job.backup & fRegSave));
    c.SetChecked(kRestSaveExist, job.restore & fSaveExist);
    c.SetChecked(kRestAllowEdit, job.allowEdit & 1);
    c.CheckRadio(kRestAsk, kRestAlways, kRestAsk + (int)(job.restore & fOverwrite));
    return PSWIZB_BACK | PSWIZB_FINISH;
}

static void SetBit(unsigned& word, unsigned bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

PageAnswer RestorePageLeave(PageControls& c, PackageJob& job)
{
    if (!c.GetText(kRestReadme, job.readmeFile, kPathCapacity)) job.readmeFile[0] = 0;
    SetBit(job.restore, fAutoRestore, c.IsChecked(kRestAuto));
    SetBit(job.restore, fRegRestore, c.IsChecked(kRestRegistry));
    SetBit(job.restore, fSaveExist, c.IsChecked(kRestSaveExist));
    // No button checked (a mode above 3 from the settings file) means "ask", like any
    // mode the unpacker does not know.
    int mode = c.CheckedRadio(kRestAsk, kRestAlways) - kRestAsk;
    if (mode < 0 || mode > 3) mode = kOverwriteAsk;
    job.restore = (job.restore & ~fOverwrite) | (unsigned)mode;
    job.allowEdit = c.IsChecked(kRestAllowEdit) ? 1 : 0;
    if (job.restore & fRegRestore) job.backup |= fRegSave;
    return kPageGoOn;
}

namespace {

class RestorePage : public WizardPageHandler {
public:
    void OnInit(HWND page) override { DialogControls(page).LimitText(kRestReadme, kPathCapacity - 1); }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return RestorePageActivate(c, *g_wizardJob);
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return RestorePageLeave(c, *g_wizardJob);
    }
    PageAnswer OnWizFinish(HWND page) override { return OnKillActive(page); }
    void OnCommand(HWND page, int id, int code) override
    {
        if (id != kRestReadmeBrowse || code != BN_CLICKED) return;
        PackageJob& job = *g_wizardJob;
        if (ChooseFileToOpen(page, job.readmeFile, kPathCapacity, OFN_FILEMUSTEXIST, kFileTypesReadme))
            DialogControls(page).SetText(kRestReadme, job.readmeFile);
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpRestorePage); }
};

}   // namespace

INT_PTR CALLBACK RestorePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static RestorePage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
