// Page 103: restore everything, chosen categories, single files, or save the archive.
#include "unpacker/options.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

namespace {

const int kChoices[] = {kModeAll, kModeCategories, kModeFiles, kModeSave};
const RestoreMode kModes[] = {RestoreAll, RestoreCategories, ExtractFiles, SaveArchive};

void EnableSavePath(PageControls& c, bool on)
{
    c.Enable(kModeSavePath, on);
    c.Enable(kModeSaveBrowse, on);
}

}   // namespace

void ModePageInit(PageControls& c, const UnpackJob& job, bool shiftHeld)
{
    wchar_t format[120], text[160];
    if (c.GetText(kModeIntro, format, 120) && StrFormat(text, 160, format, kProductName)) c.SetText(kModeIntro, text);
    c.SetText(kModeName, job.packageName);
    if (job.type == kTypeInstallation) {
        // An installation offers only the first two choices, unless started with Shift.
        if (!shiftHeld)
            for (int id : {kModeFiles, kModeSave, kModeSavePath, kModeSaveBrowse, kModeInfo}) c.Show(id, false);
    } else {
        c.SetText(kModeChoiceLabel, LoadText(kTextRestoreChoice));
        c.SetText(kModeAll, LoadText(kTextRestoreAll));
        c.SetText(kModeCategories, LoadText(kTextRestoreCategories));
    }
}

DWORD ModePageActivate(PageControls& c, const UnpackJob& job)
{
    // SaveArchive ends the wizard on this page, so it never comes back checked.
    for (int i = 0; i < 4; ++i) c.SetChecked(kChoices[i], i < 3 && job.restoreMode == kModes[i]);
    bool save = job.restoreMode == SaveArchive;
    EnableSavePath(c, save);
    return save ? PSWIZB_FINISH : PSWIZB_NEXT;
}

DWORD ModePageChoice(PageControls& c, int choiceId)
{
    bool save = choiceId == kModeSave;
    EnableSavePath(c, save);
    return save ? PSWIZB_FINISH : PSWIZB_NEXT;
}

PageAnswer ModePageLeave(PageControls& c, UnpackJob& job)
{
    int chosen = -1;
    for (int i = 0; i < 4 && chosen < 0; ++i)
        if (c.IsChecked(kChoices[i])) chosen = i;
    if (chosen < 0) return kPageStay;
    job.restoreMode = kModes[chosen];
    if (job.restoreMode == SaveArchive) {
        if (!c.GetText(kModeSavePath, job.destDir, kPathCapacity) || !job.destDir[0]) {
            job.destDir[0] = 0;
            c.Beep();
            return kPageStay;
        }
    }
    return kPageGoOn;
}

namespace {

class ModePage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        HWND sheet = GetParent(page);
        CenterOnWorkArea(sheet);
        SetWindowPos(sheet, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(sheet);
        const UnpackerOptions& options = *PageOptions(page);
        if (options.topmost) MakeTopmost(sheet);
        DialogControls c(page);
        c.LimitText(kModeSavePath, kPathCapacity - 1);
        ModePageInit(c, *PageJob(page), options.shiftHeld);
    }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return ModePageActivate(c, *PageJob(page));
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return ModePageLeave(c, *PageJob(page));
    }
    PageAnswer OnWizFinish(HWND page) override { return OnKillActive(page); }
    void OnCommand(HWND page, int id, int code) override
    {
        if (code != BN_CLICKED) return;
        DialogControls c(page);
        switch (id) {
        case kModeAll:
        case kModeCategories:
        case kModeFiles:
        case kModeSave: PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, (LPARAM)ModePageChoice(c, id)); break;
        case kModeSaveBrowse: {
            wchar_t path[kPathCapacity];
            if (!c.GetText(kModeSavePath, path, kPathCapacity)) path[0] = 0;
            if (ChooseSaveFile(page, *PageJob(page), PageOptions(page)->tempDir, path)) c.SetText(kModeSavePath, path);
            break;
        }
        case kModeInfo:
            DialogBoxParamW(g_instance, MAKEINTRESOURCEW(kPackageInfoDialog), page, PackageInfoDialog,
                            reinterpret_cast<LPARAM>(PageJob(page)));
            break;
        }
    }
};

}   // namespace

INT_PTR CALLBACK ModePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static ModePage handler;
    KeepPageJob(page, message, lParam);
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
