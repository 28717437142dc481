// The end of a restore: undoing a failed or cancelled installation, or letting a restore stand.
#include "unpacker/progress.h"
#include "unpacker/rollback.h"
#include "unpacker/unpack_job.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/restore_journal.h"

bool FinishRestoreJournal(const UnpackJob& job, int result)
{
    // Only an installation is undone: the other kinds of package add to what is there, and
    // what they wrote before a failure is still the user's choice.
    if (result == 0 || job.type != kTypeInstallation || job.journal.Entries().empty()) {
        job.journal.Commit();
        return false;
    }
    // The installation folder stays for the log that tells what happened.
    wchar_t logFolder[kPathCapacity];
    if (!StrCopy(logFolder, job.installDir)) logFolder[0] = 0;
    size_t length = wcslen(logFolder);
    if (length > 3 && logFolder[length - 1] == L'\\') logFolder[length - 1] = 0;
    const RollbackCounts counts = job.journal.RollBack(logFolder);
    AddLine(job, kLineRolledBack, counts.filesDeleted, counts.filesPutBack, counts.valuesReset);
    if (counts.failed) AddLine(job, -kLineRollbackFailed, counts.failed);
    return true;
}
