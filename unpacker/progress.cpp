// The unpacker's progress window (dialog 108): the shared progress window over the
// restore's lines, with the unpacker's own dialog, marks and a fixed size.
#include "unpacker/progress.h"
#include "unpacker/unpack_job.h"

#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cstdarg>

UnpackProgressLog::UnpackProgressLog() : ProgressLog(kTextOk, kTextFailed) {}

namespace {

void ProgressWindowGone(void* context)
{
    auto* job = static_cast<UnpackJob*>(context);
    job->progressWindow = nullptr;
    job->progressList = nullptr;
}

}   // namespace

void AddLine(const UnpackJob& job, int textId, ...)
{
    va_list args;
    va_start(args, textId);
    job.progressLog.AddTextV(textId, args);
    va_end(args);
}

void MarkLastLine(const UnpackJob& job, bool ok)
{
    job.progressLog.MarkLast(ok);
}

HWND CreateProgressWindow(ProgressWindow& window, UnpackJob& job, HWND owner, bool topmost)
{
    const ProgressWindowStyle style{kProgressDialog, kProgressButton, kProgressList, kProgressBar, false, 230};
    HWND created = window.Create(style, owner, false, topmost, &job.progressLog, &job.cancelRequested, job.packageName,
                                 kProductName);
    window.OnDestroyedCall(ProgressWindowGone, &job);
    job.progressWindow = created;
    job.progressList = window.List();
    return created;
}

void SetProgressBar(ProgressWindow& window, const UnpackJob& job, int permille)
{
    if (job.progressWindow) window.SetPosition(permille);
}
