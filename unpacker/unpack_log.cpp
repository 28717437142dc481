// "Unpack.log" in the installation target: one entry per restore with the progress lines as
// the user saw them, written through the shared log writer.
#include "unpacker/progress.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/unpack_log.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/log_writer.h"

void WriteUnpackLog(const UnpackJob& job, int result)
{
    wchar_t path[kPathCapacity];
    // A path that does not fit would name another file: nothing is written or recorded.
    if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", job.installDir, kUnpackLogName)) {
        AddLine(job, kLineLogFailed, kUnpackLogName);
        return;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    wchar_t when[64];
    FormatTime(when, 64, TimeValueOfFileTime(now), 0, 0x1FE, job.timeConventions);

    bool createdNew = false;
    // Written after a rollback, so the entry says what was undone; the log itself is never
    // part of a rollback: it is the account of what happened on this computer.
    int written = AppendLogEntry(path, L"Restore", job.packageName, when, job.progressLog, result == 0, &createdNew);
    if (written == kLogNotOpened) AddLine(job, kLineLogFailed, path);
}
