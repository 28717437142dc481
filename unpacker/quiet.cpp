// The unattended restore (/quiet): no window, no message box, no wait for a person. It
// restores the way the automatic restore does, on any computer whose targets can be
// computed, and where the interactive road would ask it takes the answer that loses nothing.
// The outcome is the exit value and the entry in "Unpack.log".
#include "unpacker/unpack_job.h"

#include "base/raii.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/verify.h"

int QuietExitCodeOf(int result, int errors, int warnings, bool programsRunning)
{
    if (programsRunning) return kQuietProgramsRunning;
    if (result != 0) return kQuietFailed;
    if (errors > 0) return kQuietErrors;
    if (warnings > 0) return kQuietWarnings;
    return kQuietRestored;
}

bool OnlyUnsafeMemberNames()
{
    int listed = 0;
    std::vector<ArchiveEntry> list;
    for (int c = 1; c < kArchiveRootCount; ++c) {
        // In a quiet run every category of the package is chosen.
        if (ListCategoryMembers(c, &list) <= 0) continue;
        for (const ArchiveEntry& e : list) {
            if (e.name[0] && IsSafeMemberName(e.name)) return false;
            ++listed;
        }
    }
    return listed > 0;
}

int QuietRestore(const wchar_t* archivePath, const wchar_t* workDir)
{
    if (!OpenPackage(archivePath, workDir)) return kQuietUnusable;
    g_job.restoreMode = RestoreAll;
    g_job.selection = g_job.dirs;
    // The computer name does not matter here (the package goes to many computers), but every
    // target must be known on this one and lie on a drive that exists.
    if (!ComputeTargets(nullptr, nullptr) || !TargetDrivesExist()) return kQuietNoTargets;

    if (OnlyUnsafeMemberNames()) {
        AddLine(-kLineQuietUnsafeOnly);
        AddLine(kLineQuietResult, (int)kQuietUnusable, 0, 0, 0);
        WriteUnpackLog(-1);
        return kQuietUnusable;
    }
    // The overwrite question would be asked: only older files are replaced, and each one
    // replaced is kept in "Backup_.upk".
    if ((g_job.restore & fOverwrite) == kOverwriteAsk) {
        g_job.restore = (g_job.restore & ~fOverwrite) | kOverwriteOlder | fSaveExist;
        AddLine(kLineQuietOverwrite, kBackupFolderName);
    }

    int total = 0, files = 0, errors = 0, warnings = 0;
    // A failed installation is undone inside the restore, before its log entry.
    const int result = RestorePackage(nullptr, &total, &files, &errors, &warnings);
    return QuietExitCodeOf(result, errors, warnings, g_programsStillRunning);
}

int RunQuiet()
{
    // The shortcuts need COM; no window and no common control is made.
    ComScope com;
    int code = kQuietUnusable;
    // No archive in the program and none given: nobody could choose one.
    ArchiveCopyFailure failure;
    if (AcquireArchive(&failure)) {
        code = QuietRestore(g_archivePath, g_tempDir);
    } else if (failure.folder[0]) {
        // The package is fine; this computer's temporary folder could not take it.
        code = kQuietFailed;
        AddLine(-kLineTempFull, failure.folder, (unsigned)((failure.bytes + 1048575) / 1048576));
        AddLine(-kLineQuietResult, code, 0, 0, 0);
    }
    ClosePackage();
    DiscardTempDir();
    if (g_options.logFile[0]) {
        // A run that ended before the restore has no lines yet: the named log still tells why.
        if (g_progressLog.Count() == 0) AddLine(-kLineQuietResult, code, 0, 0, 0);
        AppendNamedLog(L"Restore", code == kQuietRestored || code == kQuietWarnings || code == kQuietErrors);
    }
    return code;
}
