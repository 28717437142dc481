// Pages 111 and 112: the installation subfolders to restore, and the restore options.
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "resources/unpacker/kvunpack_res.h"

namespace {

const struct {
    int id;
    unsigned bit;
} kSubfolders[] = {
    {kSubDriver, fDriver},     {kSubDll, fDll},       {kSubBitmap, fBitmap},     {kSubMacro, fMacro},
    {kSubTemplate, fTemplate}, {kSubPlugin, fPlugin}, {kSubWebfiles, fWebfiles},
};

void SetBit(unsigned& word, unsigned bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

}   // namespace

bool SubcategoriesPageActivate(PageControls& c, const UnpackJob& job)
{
    if (job.restoreMode != RestoreCategories) return false;
    for (const auto& s : kSubfolders) {
        c.SetChecked(s.id, (job.selection & s.bit) != 0);
        c.Enable(s.id, (job.dirs & s.bit) != 0);
    }
    return true;
}

PageAnswer SubcategoriesPageLeave(PageControls& c, UnpackJob& job)
{
    for (const auto& s : kSubfolders)
        if (c.IsEnabled(s.id)) SetBit(job.selection, s.bit, c.IsChecked(s.id));
    return kPageGoOn;
}

bool OptionsPageActivate(PageControls& c, const UnpackJob& job)
{
    if (job.restoreMode == ExtractFiles) return false;
    c.SetChecked(kOptSaveExist, (job.restore & fSaveExist) != 0);
    c.SetChecked(kOptRestart, (job.restore & kRestoreRestartProcess) != 0);
    c.SetChecked(kOptRegistry, (job.restore & fRegRestore) && (job.backup & fRegSave));
    c.Enable(kOptRegistry, job.restoreMode == RestoreCategories && (job.backup & fRegSave));
    c.Enable(kOptRestart, job.restoreMode != RestoreAll && !(job.restore & kRestoreArchived));
    c.Enable(kOptSaveExist, true);
    // A package made with a fixed overwrite mode keeps it when everything is restored.
    int mode = (int)(job.restore & fOverwrite);
    for (int id = kOptAsk; id <= kOptAlways; ++id) {
        c.SetChecked(id, id - kOptAsk == mode);
        c.Enable(id, mode == kOverwriteAsk || job.restoreMode != RestoreAll);
    }
    // The last page before the restore says how many files of the existing project go aside.
    wchar_t stale[160];
    bool moves = StaleFilesNote(job, stale, 160);
    c.SetText(kOptStaleNote, stale);
    c.Show(kOptStaleNote, moves);
    return true;
}

PageAnswer OptionsPageLeave(PageControls& c, UnpackJob& job)
{
    if (c.IsEnabled(kOptRegistry)) SetBit(job.restore, fRegRestore, c.IsChecked(kOptRegistry));
    if (c.IsEnabled(kOptRestart)) SetBit(job.restore, kRestoreRestartProcess, c.IsChecked(kOptRestart));
    if (c.IsEnabled(kOptSaveExist)) SetBit(job.restore, fSaveExist, c.IsChecked(kOptSaveExist));
    if (c.IsEnabled(kOptAsk)) {
        unsigned mode = c.IsChecked(kOptNever) ? 1u : c.IsChecked(kOptOlder) ? 2u : c.IsChecked(kOptAlways) ? 3u : 0u;
        job.restore = (job.restore & ~fOverwrite) | mode;
    }
    return kPageGoOn;
}

namespace {

class SubcategoriesPage : public WizardPageHandler {
public:
    bool OnSkip(HWND page) override
    {
        DialogControls c(page);
        return !SubcategoriesPageActivate(c, *PageJob(page));
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return SubcategoriesPageLeave(c, *PageJob(page));
    }
    PageAnswer OnWizFinish(HWND page) override { return OnKillActive(page); }
};

class OptionsPage : public WizardPageHandler {
public:
    bool OnSkip(HWND page) override
    {
        DialogControls c(page);
        return !OptionsPageActivate(c, *PageJob(page));
    }
    DWORD OnSetActive(HWND) override { return PSWIZB_BACK | PSWIZB_FINISH; }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return OptionsPageLeave(c, *PageJob(page));
    }
    PageAnswer OnWizFinish(HWND page) override { return OnKillActive(page); }
};

}   // namespace

INT_PTR CALLBACK SubcategoriesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static SubcategoriesPage handler;
    KeepPageJob(page, message, lParam);
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}

INT_PTR CALLBACK OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static OptionsPage handler;
    KeepPageJob(page, message, lParam);
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
