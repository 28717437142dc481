#include "packager/wizard/project_page.h"

#include "base/str.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "shared/window_ops.h"
#include "supportlibs/kvapp.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/prjreg.h"

void FillProjectList(PageControls& c)
{
    StringList projects;
    int count = projects.EnumProjects(g_options.archiveMode ? 1 : 0);
    int chosenData = -1;
    for (int i = 0; i < count; i += 2) {
        wchar_t dir[kPathCapacity];
        const wchar_t* text = projects[i + 1];
        // A directory that does not fit is never offered cut short.
        if (!text || !StrCopy(dir, text, kPathCapacity) || !dir[0]) continue;
        if (c.AddItem(kProjectList, dir, i) < 0) continue;
        if (StrEqual(dir, g_options.projectPath)) chosenData = i;
    }
    // Select by item data once all are in: the sorted box moves items while it fills.
    int selected = -1;
    for (int k = 0; chosenData >= 0 && k < c.ItemCount(kProjectList); ++k)
        if (c.ItemData(kProjectList, k) == chosenData) selected = k;
    if (selected >= 0) c.Select(kProjectList, selected);
    // The project of the command line is fixed.
    if (selected >= 0 && g_options.projectPath[0]) c.Enable(kProjectList, false);
}

static void ShowNameAndType(PageControls& c, const PackageJob& job)
{
    c.SetText(kProjectName, job.packageName);
    c.CheckRadio(kProjectTypeBackup, kProjectTypeTransfer, kProjectTypeBackup + (job.type < 1 ? 0 : job.type));
}

DWORD ProjectPageActivate(PageControls& c, const PackageJob& job)
{
    ShowNameAndType(c, job);
    return PSWIZB_NEXT;
}

PageAnswer ProjectPageLeave(PageControls& c, PackageJob& job)
{
    if (!c.GetText(kProjectName, job.packageName, kNameCapacity)) job.packageName[0] = 0;
    job.sysId = 0;
    if (!CheckNameValid(c.Window(), job.packageName, kNamePackage)) return kPageStay;
    int selection = c.Selection(kProjectList);
    if (selection < 0) {
        job.projectDir[0] = 0;
        job.projectGuid = GUID{};
        MessageBoxText(c.Window(), kTextNoProject, MB_ICONASTERISK);
        return kPageStay;
    }
    StringList projects;
    projects.EnumProjects(g_options.archiveMode ? 1 : 0);
    if (!c.ItemText(kProjectList, selection, job.projectDir, kPathCapacity)) job.projectDir[0] = 0;
    job.projectGuid = GUID{};
    projects.Guid((int)c.ItemData(kProjectList, selection), &job.projectGuid);
    if (job.destDir[0]) CharLowerBuffW(job.destDir, 1);
    int type = c.CheckedRadio(kProjectTypeBackup, kProjectTypeTransfer) - kProjectTypeBackup;
    job.type = type < 0 ? 0 : type;
    return kPageGoOn;
}

void ProjectPageProjectChosen(PageControls& c, PackageJob& job)
{
    int selection = c.Selection(kProjectList);
    wchar_t dir[kPathCapacity];
    if (selection < 0 || !c.ItemText(kProjectList, selection, dir, kPathCapacity)) return;
    // Tried on a scratch job, so a project without usable settings leaves the job alone.
    static PackageJob scratch;
    if (scratch.LoadSettings(dir)) {
        job = scratch;
        ShowNameAndType(c, job);
        return;
    }
    c.CheckRadio(kProjectTypeBackup, kProjectTypeTransfer, kProjectTypeBackup);
    c.SetText(kProjectName, LastPathElement(dir));
}

void ProjectPageTypeClicked(PackageJob& job, int buttonId)
{
    job.ApplyPreset(buttonId - kProjectTypeBackup);
}

namespace {

class ProjectPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override
    {
        HWND sheet = GetParent(page);
        CenterOnWorkArea(sheet);
        BringWindowToTop(sheet);
        if (g_options.topmost) MakeTopmost(sheet);
        SubstituteProductName(page, kProjectIntro);
        DialogControls c(page);
        c.LimitText(kProjectName, kNameCapacity - 1);
        FillProjectList(c);
    }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return ProjectPageActivate(c, *g_wizardJob);
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return ProjectPageLeave(c, *g_wizardJob);
    }
    void OnCommand(HWND page, int id, int code) override
    {
        if (id == kProjectList && code == CBN_SELCHANGE) {
            DialogControls c(page);
            ProjectPageProjectChosen(c, *g_wizardJob);
        } else if (id >= kProjectTypeBackup && id <= kProjectTypeTransfer && code == BN_CLICKED) {
            ProjectPageTypeClicked(*g_wizardJob, id);
        } else if (id == kProjectInfoCommand) {
            KvShowProductInfo(page);
        }
    }
    void OnLeftButtonUp(HWND page, LPARAM position) override
    {
        ClickTest(page, kProjectIcon, kProjectInfoCommand, position);
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpProjectPage); }
};

}   // namespace

INT_PTR CALLBACK ProjectPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static ProjectPage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
