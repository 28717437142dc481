// The sheet: six pages in order, each titled from the string table with the package name;
// the readme page lives here too, it only shows the package's notes.
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <commctrl.h>
#include <prsht.h>

INT_PTR CALLBACK ModePageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DirectoriesPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK SubcategoriesPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK OptionsPageProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK FilesPageProc(HWND, UINT, WPARAM, LPARAM);

namespace {

class ReadmePage : public WizardPageHandler {
public:
    bool OnSkip(HWND page) override
    {
        UnpackJob& job = *PageJob(page);
        return job.restoreMode == ExtractFiles || !ShowReadme(job, GetDlgItem(page, kReadmeEdit));
    }
};

INT_PTR CALLBACK ReadmePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static ReadmePage handler;
    KeepPageJob(page, message, lParam);
    if ((message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT) && GetDlgCtrlID((HWND)lParam) == kReadmeEdit)
        return ReadmeColours((HDC)wParam);
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}

struct PageEntry {
    int templateId;
    UINT titleId;
    DLGPROC procedure;
};

const PageEntry kPages[] = {
    {kPageMode, kTextTitleMode, ModePageProc},
    {kPageReadme, kTextTitleReadme, ReadmePageProc},
    {kPageDirectories, kTextTitleDirectories, DirectoriesPageProc},
    {kPageSubcategories, kTextTitleSubcategories, SubcategoriesPageProc},
    {kPageOptions, kTextTitleOptions, OptionsPageProc},
    {kPageFiles, kTextTitleFiles, FilesPageProc},
};
constexpr int kPageCount = sizeof(kPages) / sizeof(kPages[0]);
constexpr int kTitleCapacity = 160;

}   // namespace

void KeepPageJob(HWND page, UINT message, LPARAM lParam)
{
    if (message != WM_INITDIALOG || !lParam) return;
    const LPARAM shared = reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam;
    SetWindowLongPtrW(page, GWLP_USERDATA, (LONG_PTR)shared);
}

namespace {

const WizardShared* SharedOf(HWND page)
{
    return reinterpret_cast<const WizardShared*>(GetWindowLongPtrW(page, GWLP_USERDATA));
}

}   // namespace

UnpackJob* PageJob(HWND page)
{
    const WizardShared* shared = SharedOf(page);
    return shared ? shared->job : nullptr;
}

FilesPageState* FilesPageOf(HWND page)
{
    const WizardShared* shared = SharedOf(page);
    return shared ? shared->files : nullptr;
}

const UnpackerOptions* PageOptions(HWND page)
{
    const WizardShared* shared = SharedOf(page);
    return shared ? shared->options : nullptr;
}

int RunUnpackWizard(HWND owner, UnpackJob* job, const UnpackerOptions& options)
{
    if (!job) return 0;
    FilesPageState files;
    WizardShared shared{job, &files, &options};

    // The first title names the product, then the package; the others name the package.
    wchar_t titles[kPageCount][kTitleCapacity];
    WizardSheetPage pages[kPageCount];
    for (int i = 0; i < kPageCount; ++i) {
        wchar_t format[kTitleCapacity];
        if (!LoadTextInto(kPages[i].titleId, format, kTitleCapacity)) format[0] = 0;
        // A page title: shown cut at worst.
        if (i == 0) (void)StrFormat(titles[i], kTitleCapacity, format, kProductName, job->packageName);
        else (void)StrFormat(titles[i], kTitleCapacity, format, job->packageName, kProductName);
        pages[i] = {kPages[i].templateId, titles[i], kPages[i].procedure, reinterpret_cast<LPARAM>(&shared)};
    }
    INT_PTR result = ShowWizardSheet(owner, pages, kPageCount, 0);
    return result > 0 ? (int)result : 0;
}
