// Page 110: the installation directory and, for each packaged directory, whether it is
// restored and where to.
#include "unpacker/targets.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/window_ops.h"

#include <cwchar>

namespace {

struct DirRow {
    unsigned bit;
    int check, label, edit, button;
    wchar_t (UnpackJob::*target)[kPathCapacity];
    wchar_t (UnpackJob::*fallback)[kPathCapacity];   // the row's default; none for the installation
};

const DirRow kRows[] = {
    {fInstall, kDirInstallCheck, kDirInstallLabel, kDirInstallEdit, kDirInstallBrowse, &UnpackJob::installDir, nullptr},
    {fProject, kDirProjectCheck, kDirProjectLabel, kDirProjectEdit, kDirProjectBrowse, &UnpackJob::projectDir,
     &UnpackJob::defaultProjectDir},
    {fSysdir, kDirSysCheck, kDirSysLabel, kDirSysEdit, kDirSysBrowse, &UnpackJob::sysDir, &UnpackJob::defaultSysDir},
    {fExtDir1, kDirExt1Check, kDirExt1Label, kDirExt1Edit, kDirExt1Browse, &UnpackJob::extDir1,
     &UnpackJob::defaultExtDir1},
    {fExtDir2, kDirExt2Check, kDirExt2Label, kDirExt2Edit, kDirExt2Browse, &UnpackJob::extDir2,
     &UnpackJob::defaultExtDir2},
};
enum { kRowInstall, kRowProject, kRowSys, kRowExt1, kRowExt2 };

// Paths that name the same directory with or without one final backslash.
bool SameDirectory(const wchar_t* a, const wchar_t* b)
{
    wchar_t x[kPathCapacity], y[kPathCapacity];
    if (!StrCopy(x, a) || !StrCopy(y, b)) return false;
    for (wchar_t* p : {x, y}) {
        size_t n = wcslen(p);
        if (n > 3 && p[n - 1] == L'\\') p[n - 1] = 0;
    }
    return StrEqual(x, y);
}

// The row's text when it may be a target: message 1004 for an empty text or a root.
bool ReadDirectory(PageControls& c, const DirRow& row, wchar_t* text)
{
    if (!c.GetText(row.edit, text, kPathCapacity) || !text[0] || IsDriveRoot(text)) {
        MessageBoxText(c.Window(), kMsgDriveRoot, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool RowChosen(PageControls& c, const DirRow& row)
{
    return c.IsChecked(row.check) && c.IsEnabled(row.edit);
}

void ShowRowTargets(PageControls& c, const UnpackJob& job)
{
    for (int r = kRowProject; r <= kRowExt2; ++r)
        if (job.dirs & kRows[r].bit) c.SetText(kRows[r].edit, job.*kRows[r].target);
}

}   // namespace

void DirectoriesPageInit(PageControls& c)
{
    wchar_t format[120], text[160];
    if (c.GetText(kDirInstallLabel, format, 120) && StrFormat(text, 160, format, kProductName))
        c.SetText(kDirInstallLabel, text);
    for (const DirRow& row : kRows) c.LimitText(row.edit, kPathCapacity - 1);
}

bool DirectoriesPageActivate(PageControls& c, const UnpackJob& job)
{
    if (job.restoreMode == ExtractFiles) return false;
    c.SetText(kDirInstallEdit, job.installDir);
    ShowRowTargets(c, job);
    for (const DirRow& row : kRows) c.SetChecked(row.check, (job.selection & job.dirs & row.bit) != 0);
    DirectoriesPageRefresh(c, job);
    return true;
}

void DirectoriesPageRefresh(PageControls& c, const UnpackJob& job)
{
    for (int r = 0; r < 5; ++r) {
        const DirRow& row = kRows[r];
        bool packaged = (job.dirs & row.bit) != 0;
        c.Show(row.check, packaged);
        c.Enable(row.check, packaged && job.restoreMode != RestoreAll);
        if (r == kRowInstall) {
            c.Enable(row.edit, true);
            c.Enable(row.button, true);
            continue;
        }
        bool shown = (job.*row.fallback)[0] != 0;
        for (int id : {row.label, row.edit, row.button}) c.Show(id, shown);
        bool usable = c.IsChecked(row.check) && packaged && (job.*row.target)[0];
        c.Enable(row.edit, usable);
        c.Enable(row.button, usable);
    }
}

PageAnswer DirectoriesPageLeave(PageControls& c, UnpackJob& job)
{
    wchar_t text[kPathCapacity];
    if (!ReadDirectory(c, kRows[kRowInstall], text)) return kPageStay;
    ComputeTargets(job, text, nullptr);

    for (int r = kRowProject; r <= kRowSys; ++r) {
        if (!RowChosen(c, kRows[r])) continue;
        if (!ReadDirectory(c, kRows[r], text)) return kPageStay;
        if (SameDirectory(text, job.installDir)) {
            MessageBoxText(c.Window(), kMsgSameDirs, MB_ICONEXCLAMATION);
            return kPageStay;
        }
        if (r == kRowProject) ComputeTargets(job, nullptr, text);
        else (void)StrCopy(job.sysDir, text);   // ReadDirectory reads kPathCapacity
    }
    for (int r = kRowExt1; r <= kRowExt2; ++r) {
        if (!RowChosen(c, kRows[r])) continue;
        if (!ReadDirectory(c, kRows[r], text)) return kPageStay;
        (void)StrCopy(job.*kRows[r].target, text);   // ReadDirectory reads kPathCapacity
    }
    if (job.restoreMode == RestoreCategories) {
        for (const DirRow& row : kRows) {
            bool on = c.IsChecked(row.check) && (job.dirs & row.bit) && (job.*row.target)[0];
            job.selection = on ? (job.selection | row.bit) : (job.selection & ~row.bit);
        }
    }
    return kPageGoOn;
}

void DirectoriesPageEditLeft(PageControls& c, UnpackJob& job, int editId)
{
    wchar_t text[kPathCapacity];
    if (!c.GetText(editId, text, kPathCapacity)) return;
    if (editId == kDirInstallEdit) ComputeTargets(job, text, nullptr);
    else ComputeTargets(job, nullptr, text);
    ShowRowTargets(c, job);
}

namespace {

class DirectoriesPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        DialogControls c(page);
        DirectoriesPageInit(c);
    }
    bool OnSkip(HWND page) override
    {
        DialogControls c(page);
        return !DirectoriesPageActivate(c, *PageJob(page));
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return DirectoriesPageLeave(c, *PageJob(page));
    }
    PageAnswer OnWizFinish(HWND page) override { return OnKillActive(page); }
    void OnCommand(HWND page, int id, int code) override
    {
        DialogControls c(page);
        if (code == EN_KILLFOCUS && (id == kDirInstallEdit || id == kDirProjectEdit)) {
            DirectoriesPageEditLeft(c, *PageJob(page), id);
            return;
        }
        if (code != BN_CLICKED) return;
        for (const DirRow& row : kRows) {
            if (row.button != id) continue;
            wchar_t path[kPathCapacity];
            if (!c.GetText(row.edit, path, kPathCapacity)) path[0] = 0;
            if (!BrowseForFolder(page, path)) return;
            c.SetText(row.edit, path);
            if (id == kDirInstallBrowse || id == kDirProjectBrowse)
                DirectoriesPageEditLeft(c, *PageJob(page), row.edit);
            return;
        }
    }
};

}   // namespace

INT_PTR CALLBACK DirectoriesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static DirectoriesPage handler;
    KeepPageJob(page, message, lParam);
    if (message == WM_USER + 1) {
        DialogControls c(page);
        DirectoriesPageRefresh(c, *PageJob(page));
        return TRUE;
    }
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
