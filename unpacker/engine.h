// The restore engine: the members of each chosen category written under the overwrite rule,
// with the steps before and after the categories. It works on the job it is given and shows
// nothing itself: what a person sees goes through the RestoreUi (restore_ui.h).
#pragma once
#include <functional>
#include <vector>

#include "unpacker/archive_reader.h"
#include "unpacker/overwrite.h"
#include "unpacker/restore_ui.h"
#include "unpacker/unpack_job.h"

// The records of one category's members, taken from the job's reader (none when the job did not
// choose the category; their time is left kNoTime); -1 when no archive is open.
int ListCategoryMembers(const UnpackJob& job, int category, std::vector<ArchiveEntry>* list);
// The same members as pointers into the reader's list, which outlives them: a restore of
// 20,000 members would otherwise copy records of most of a kilobyte each.
int CategoryRecords(const UnpackJob& job, int category, std::vector<const ArchiveEntry*>* list);
bool IsExcludedOnRestore(const UnpackJob& job, int category, const wchar_t* shortName);

// The steps around the categories (programs closed before, registry import, shortcuts,
// autostart and the log after), each given the restore's job. RealPostRestoreSteps gives the
// real ones; tests stand in for some of them.
struct PostRestoreSteps {
    std::function<bool(UnpackJob& job, RestoreUi& ui)> checkMainAppClosed;
    std::function<bool(UnpackJob& job, RestoreUi& ui)> checkServerClosed;
    std::function<bool(UnpackJob& job, RestoreUi& ui, int* errors, int* warnings)> restoreRegistry;
    std::function<bool(UnpackJob& job, OverwriteRule& overwrite, int* errors, int* warnings)> restoreShortcuts;
    std::function<void(UnpackJob& job, int* warnings)> enableServerAutostart;
    std::function<void(UnpackJob& job, int* errors)> writeAdjustProcess;
    std::function<void(UnpackJob& job, int* warnings)> registerInstallDir;
    std::function<bool(UnpackJob& job, const wchar_t* dir, const wchar_t* name, int* warnings)> adjustShortcut;
    std::function<void(UnpackJob& job, int result)> writeUnpackLog;
};
PostRestoreSteps RealPostRestoreSteps();

// Restores the chosen categories of the job's open package: 0 done (counts tell of errors),
// -1 failed, -2 cancelled (a failed or cancelled installation is undone before it returns).
int RestorePackage(UnpackJob& job, RestoreUi& ui, RestoreCounts* counts,
                   const PostRestoreSteps& steps = RealPostRestoreSteps());
// Writes the listed members into dir (the files page); returns how many were written. The
// person is asked before a file is replaced; "Abbrechen" there, in a member's message or
// through IsCancelled stops after the member in hand.
int ExtractSelectedFiles(UnpackJob& job, RestoreUi& ui, int count, const ArchiveEntry* entries, const wchar_t* dir);
