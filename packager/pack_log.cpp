// "Pack.log" in the project directory: one numbered entry per run with the run's lines
// and the outcome.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "shared/log_writer.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

bool PackageJob::AppendPackLog(int runResult)
{
    // Only a run whose window still shows its lines writes them.
    if (!log || !progressList || !IsWindow(progressList)) return false;

    // Without a project directory there is no place for the log (never the drive's root).
    wchar_t path[kPathCapacity];
    (void)StrCopy(path, kPackLogName);   // fits: a short name, shown if the full path does not fit
    bool pathFits = projectDir[0] && StrFormat(path, kPathCapacity, L"%ls\\%ls", projectDir, kPackLogName);
    if (!pathFits) {
        AddLine(this, kLineLogFailed, path);
        return false;
    }
    wchar_t now[64];
    FormatDateTime(now, 64, 0, 510);
    int written = AppendLogEntry(path, L"Backup", packageName, now, *log, runResult == 0, nullptr);
    if (written == kLogNotOpened) AddLine(this, kLineLogFailed, path);
    return written == kLogWritten;
}
