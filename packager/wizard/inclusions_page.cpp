#include "packager/wizard/inclusions_page.h"

#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "supportlibs/kvtools.h"

namespace {

struct LinkField {
    int edit, browse;
    wchar_t (PackageSettings::*path)[kPathCapacity];
};
const LinkField kLinks[3] = {
    {kSpecLink1, kSpecLink1Browse, &PackageSettings::link1},
    {kSpecLink2, kSpecLink2Browse, &PackageSettings::link2},
    {kSpecLink3, kSpecLink3Browse, &PackageSettings::link3},
};

bool IsExistingFile(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}   // namespace

DWORD SpecialPageActivate(PageControls& c, const PackageJob& job)
{
    c.SetChecked(kSpecRegSave, job.backup & fRegSave);
    c.SetChecked(kSpecAllowEdit, job.allowEdit & 1);
    for (const LinkField& l : kLinks) c.SetText(l.edit, job.*l.path);
    bool zip = job.backup & fZipFile;
    c.Show(kSpecAllowEdit, zip);
    return zip ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_BACK | PSWIZB_NEXT;
}

PageAnswer SpecialPageNext(PageControls& c, PackageJob& job)
{
    job.backup = c.IsChecked(kSpecRegSave) ? (job.backup | fRegSave) : (job.backup & ~fRegSave);
    if (job.backup & fZipFile) job.allowEdit = c.IsChecked(kSpecAllowEdit) ? 1 : 0;
    for (const LinkField& l : kLinks)
        if (!c.GetText(l.edit, job.*l.path, kPathCapacity)) (job.*l.path)[0] = 0;
    for (const LinkField& l : kLinks) {
        const wchar_t* path = job.*l.path;
        if (path[0] && !IsExistingFile(path)) {
            MessageBoxText(c.Window(), kTextMissingShortcut, MB_ICONEXCLAMATION);
            return kPageStay;
        }
    }
    return kPageGoOn;
}

namespace {

class SpecialPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        DialogControls c(page);
        for (const LinkField& l : kLinks) c.LimitText(l.edit, kPathCapacity - 1);
    }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return SpecialPageActivate(c, *g_wizardJob);
    }
    PageAnswer OnWizNext(HWND page) override
    {
        DialogControls c(page);
        return SpecialPageNext(c, *g_wizardJob);
    }
    PageAnswer OnWizFinish(HWND page) override { return OnWizNext(page); }
    void OnCommand(HWND page, int id, int code) override
    {
        if (code != BN_CLICKED) return;
        for (const LinkField& l : kLinks) {
            if (id != l.browse) continue;
            wchar_t* path = g_wizardJob->*l.path;
            if (ChooseFileToOpen(page, path, kPathCapacity, OFN_FILEMUSTEXIST, kFileTypesShortcuts))
                DialogControls(page).SetText(l.edit, path);
        }
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpSpecialPage); }
};

}   // namespace

INT_PTR CALLBACK SpecialPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static SpecialPage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
