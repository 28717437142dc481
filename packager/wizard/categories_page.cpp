#include "packager/wizard/categories_page.h"

#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "shared/window_ops.h"
#include "supportlibs/kvtools.h"

namespace {

struct BoxBit {
    int id;
    unsigned bit;
};
// Every check box of the page and its bit of `dirs`.
const BoxBit kBoxes[] = {
    {kCatProject, fProject}, {kCatSysdir, fSysdir},     {kCatInstall, fInstall}, {kCatDriver, fDriver},
    {kCatDll, fDll},         {kCatBitmap, fBitmap},     {kCatMacro, fMacro},     {kCatTemplate, fTemplate},
    {kCatPlugin, fPlugin},   {kCatWebfiles, fWebfiles}, {kCatExtDir1, fExtDir1}, {kCatExtDir2, fExtDir2},
};

// The controls of one extra directory and its job fields.
struct ExtraFields {
    int box, path, browse, mask;
    unsigned bit;
    wchar_t (PackageSettings::*dir)[kPathCapacity];
    wchar_t (PackageSettings::*maskText)[kNameCapacity];
};
const ExtraFields kExtra[2] = {
    {kCatExtDir1, kCatExtDir1Path, kCatExtDir1Browse, kCatExtMask1, fExtDir1, &PackageSettings::extDir1,
     &PackageSettings::extMask1},
    {kCatExtDir2, kCatExtDir2Path, kCatExtDir2Browse, kCatExtMask2, fExtDir2, &PackageSettings::extDir2,
     &PackageSettings::extMask2},
};

void EnableExtra(PageControls& c, const ExtraFields& e, bool on)
{
    c.Enable(e.path, on);
    c.Enable(e.browse, on);
    c.Enable(e.mask, on);
}

}   // namespace

DWORD CategoriesPageActivate(PageControls& c, const PackageJob& job)
{
    for (const ExtraFields& e : kExtra) {
        c.SetText(e.path, job.*e.dir);
        c.SetText(e.mask, job.*e.maskText);
        EnableExtra(c, e, job.dirs & e.bit);
    }
    // Archived projects have no server directory and no drivers of their own.
    bool archive = g_options.archiveMode;
    c.Enable(kCatSysdir, !archive);
    c.Enable(kCatDriver, !archive);
    for (const BoxBit& b : kBoxes) {
        bool on = job.dirs & b.bit;
        if (archive && (b.id == kCatSysdir || b.id == kCatDriver)) on = false;
        c.SetChecked(b.id, on);
    }
    return PSWIZB_BACK | PSWIZB_NEXT;
}

void CategoriesPageExtraToggled(PageControls& c, int checkBoxId)
{
    for (const ExtraFields& e : kExtra)
        if (e.box == checkBoxId) EnableExtra(c, e, c.IsChecked(e.box));
}

PageAnswer CategoriesPageNext(PageControls& c, PackageJob& job)
{
    for (const BoxBit& b : kBoxes) {
        bool on = c.IsChecked(b.id);
        if (g_options.archiveMode && (b.id == kCatSysdir || b.id == kCatDriver)) on = false;
        job.dirs = on ? (job.dirs | b.bit) : (job.dirs & ~b.bit);
    }
    bool refused = false;
    for (const ExtraFields& e : kExtra) {
        if (!(job.dirs & e.bit)) continue;
        wchar_t* dir = job.*e.dir;
        wchar_t* mask = job.*e.maskText;
        if (!c.GetText(e.path, dir, kPathCapacity)) dir[0] = 0;
        if (!c.GetText(e.mask, mask, kNameCapacity)) mask[0] = 0;
        if (!CheckNameValid(c.Window(), dir, kNameFolderPath)) {
            refused = true;
        } else if (!mask[0]) {
            MessageBoxText(c.Window(), kTextEmptyMask, MB_ICONASTERISK);
            refused = true;
        }
    }
    return refused ? kPageStay : kPageGoOn;
}

namespace {

class CategoriesPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        SubstituteProductName(page, kCatProject);
        SubstituteProductName(page, kCatInstall);
        SubstituteProductName(page, kCatGroup);
        DialogControls c(page);
        c.LimitText(kCatExtDir1Path, kPathCapacity - 1);
        c.LimitText(kCatExtDir2Path, kPathCapacity - 1);
        c.LimitText(kCatExtMask1, kNameCapacity - 1);
        c.LimitText(kCatExtMask2, kNameCapacity - 1);
    }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return CategoriesPageActivate(c, *g_wizardJob);
    }
    PageAnswer OnWizNext(HWND page) override
    {
        DialogControls c(page);
        return CategoriesPageNext(c, *g_wizardJob);
    }
    PageAnswer OnWizFinish(HWND page) override { return OnWizNext(page); }
    void OnCommand(HWND page, int id, int code) override
    {
        if (code != BN_CLICKED) return;
        DialogControls c(page);
        if (id == kCatExtDir1 || id == kCatExtDir2) {
            CategoriesPageExtraToggled(c, id);
            return;
        }
        // The folder dialog starts from the stored directory, not from what is typed.
        for (const ExtraFields& e : kExtra) {
            if (id != e.browse) continue;
            wchar_t* dir = g_wizardJob->*e.dir;
            if (BrowseForFolder(page, dir)) c.SetText(e.path, dir);
        }
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpCategoriesPage); }
};

}   // namespace

INT_PTR CALLBACK CategoriesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static CategoriesPage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
