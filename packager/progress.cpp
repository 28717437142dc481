// The packager's progress window: the shared window with the packager's dialog, showing
// the run's log.
#include "packager/progress.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "shared/progress_window.h"

#include <cstdarg>

namespace {

const ProgressWindowStyle kPackagerProgress = {
    kProgressDialog,
    kProgressButton,
    kProgressList,
    kProgressBar,
    true,   // resizable
    244,    // tab stop in dialog units
};

// The one progress window of the process and the log of the current run.
ProgressWindow g_progressView;
ProgressLog g_runLog(kTextOk, kTextFailed);

}   // namespace

HWND CreateProgressWindow(PackageJob* job, HWND parent, bool hidden)
{
    job->progressWindow = nullptr;
    job->progressList = nullptr;
    g_progressView.Destroy();
    g_runLog.Clear();
    job->log = &g_runLog;
    g_progressView.OnDestroyedCall(
        [](void* context) {
            auto* owner = static_cast<PackageJob*>(context);
            owner->progressWindow = nullptr;
            owner->progressList = nullptr;
        },
        job);
    // "%s-Paketerstellung für '%s'": the product, then the package.
    HWND window = g_progressView.Create(kPackagerProgress, parent, hidden, g_options.topmost, &g_runLog,
                                        &job->cancelRequested, kProductName, job->packageName);
    if (!window) return nullptr;
    job->progressWindow = window;
    job->progressList = g_progressView.List();
    return window;
}

void PackageJob::CloseProgressWindow()
{
    if (progressWindow && progressWindow == g_progressView.Window()) g_progressView.Destroy();
    else if (progressWindow && IsWindow(progressWindow)) DestroyWindow(progressWindow);
    progressWindow = nullptr;
    progressList = nullptr;
}

void AddLine(PackageJob* job, int textId, ...)
{
    if (!job || !job->log) return;
    va_list args;
    va_start(args, textId);
    job->log->AddTextV(textId, args);
    va_end(args);
}

void MarkLastLine(PackageJob* job, bool ok)
{
    if (job && job->log) job->log->MarkLast(ok);
}

void SetProgress(PackageJob* job, int filesPacked)
{
    if (!job || !job->progressWindow || job->progressWindow != g_progressView.Window()) return;
    long long position = job->totalFiles > 0 ? (long long)filesPacked * 1000 / job->totalFiles : 0;
    if (position < 0) position = 0;
    if (position > 1000) position = 1000;
    g_progressView.SetPosition((int)position);
}

void ShowPendingLines(PackageJob* job)
{
    if (job && job->progressWindow == g_progressView.Window()) g_progressView.ShowPending();
}

bool KeepAnswering(PackageJob* job)
{
    if (!job) return true;
    ShowPendingLines(job);
    return !job->cancelRequested;
}
