// Before anything is written: the main application and the QDX server must not hold the
// files of the chosen categories. A window found is asked about, then closed by WM_CLOSE.
// Every message to another program has a time limit, and the wait for a window to go keeps
// our own windows answering, so a hung program never hangs the unpacker.
#include "unpacker/programs_closed.h"
#include "unpacker/restore_ui.h"
#include "unpacker/unpack_job.h"

#include "base/guid_text.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/progress_window.h"
#include "shared/run_support.h"

namespace {

const wchar_t kServerClass[] = L"RPMODLESS";
constexpr DWORD kClosePollMs = 100;
// A window that does not answer the project query within this time is taken as not having
// the project open (a hung program answers nothing).
constexpr UINT kQueryTimeoutMs = 5000;

// The common rule of both checks: find, ask, close.
bool CheckClosed(const UnpackJob& job, RestoreUi& ui, const wchar_t* className, bool anyWindow, bool projectWindow,
                 UINT messageId)
{
    HWND found = nullptr;
    if (anyWindow) found = FindClassWindow(className, nullptr, kQueryTimeoutMs);
    if (!found && projectWindow) found = FindClassWindow(className, &job.projectGuid, kQueryTimeoutMs);
    if (!found) return true;
    // Only a yes closes the other program: no answer (a quiet run asks nobody, or the box
    // could not be shown) leaves it running, and the restore writes nothing.
    if (!ui.ConfirmCloseProgram(messageId)) return false;
    return CloseFoundWindow(found, job.closeWaitMs);
}

}   // namespace

void ProjectGuidText(const UnpackJob& job, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0) return;
    out[0] = 0;
    // Only the whole braced form is of use; a null GUID names no project.
    if (capacity < kGuidTextLength || IsNullGuid(job.projectGuid)) return;
    GuidToText(job.projectGuid, out, capacity);
}

bool CloseFoundWindow(HWND window, DWORD waitMs)
{
    if (!IsWindow(window)) return true;
    // Posted, not sent: a program that does not take its messages cannot block us here.
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DWORD start = GetTickCount();
    for (;;) {
        if (!IsWindow(window)) return true;
        if (GetTickCount() - start >= waitMs) return false;
        // Our own windows go on answering (the progress window's button among them).
        PumpPendingMessages(50);
        Sleep(kClosePollMs);
    }
}

bool CheckMainAppClosed(const UnpackJob& job, RestoreUi& ui)
{
    const unsigned s = job.selection;
    return CheckClosed(job, ui, kMainWindowClass, (s & (fInstall | fDll | fPlugin | fBitmap)) != 0, (s & fProject) != 0,
                       kMsgMainAppRuns);
}

bool CheckServerClosed(const UnpackJob& job, RestoreUi& ui)
{
    if (job.restore & kRestoreArchived) return true;
    const unsigned s = job.selection;
    return CheckClosed(job, ui, kServerClass, (s & (fInstall | fDriver)) != 0, (s & fSysdir) != 0, kMsgServerRuns);
}
