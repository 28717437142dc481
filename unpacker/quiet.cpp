// The unattended restore (/quiet): no window, no message box, no wait for a person. It
// restores the way the automatic restore does, on any computer whose targets can be
// computed, and where the interactive road would ask it takes the answer that loses nothing.
// The outcome is the exit value and the entry in "Unpack.log".
#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/member_names.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/quiet.h"
#include "unpacker/restore_ui.h"
#include "unpacker/targets.h"
#include "unpacker/unpack_job.h"
#include "unpacker/unpack_log.h"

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

namespace {

// Nobody watches a quiet run: where the interactive road would ask, it takes the answer that
// loses nothing, and it never closes a program that someone may be working in.
class QuietUi : public RestoreUi {
public:
    explicit QuietUi(const UnpackJob& job) : job_(job) {}
    // Not reached with the overwrite rule a quiet run sets, and a file is kept if it were.
    int AskOverwrite(const wchar_t*, TimeValue, TimeValue) override { return IDNO; }
    // The member's error line is in the log; the restore goes on with the next one.
    bool MemberFailed(const MemberFailure&, const wchar_t*, const wchar_t*) override { return true; }
    void MessageV(UINT, UINT, va_list) override {}
    bool ConfirmCloseProgram(UINT) override { return false; }
    void Progress(int) override {}
    bool IsCancelled() override { return false; }
    void Finished(int result, const RestoreCounts& counts) override
    {
        // The administrator who collects the logs sees the exit value of each computer.
        const int code = QuietExitCodeOf(result, counts.errors, counts.warnings, counts.programsRunning);
        AddLine(job_, code == kQuietRestored || code == kQuietWarnings ? kLineQuietResult : -kLineQuietResult, code,
                counts.files, counts.errors, counts.warnings);
    }
    // A quiet restore has no window and logs all its lines.
    bool KeepsLog() override { return true; }

private:
    const UnpackJob& job_;
};

}   // namespace

bool OnlyUnsafeMemberNames(const UnpackJob& job)
{
    int listed = 0;
    std::vector<const ArchiveEntry*> list;
    for (int c = 1; c < kArchiveRootCount; ++c) {
        // In a quiet run every category of the package is chosen.
        if (CategoryRecords(job, c, &list) <= 0) continue;
        for (const ArchiveEntry* e : list) {
            if (e->name[0] && IsSafeMemberName(e->name)) return false;
            ++listed;
        }
    }
    return listed > 0;
}

int QuietRestore(UnpackJob& job, const wchar_t* archivePath, const wchar_t* workDir)
{
    if (!OpenPackage(job, archivePath, workDir)) return kQuietUnusable;
    job.restoreMode = RestoreAll;
    job.selection = job.dirs;
    // The computer name does not matter here (the package goes to many computers), but every
    // target must be known on this one and lie on a drive that exists.
    if (!ComputeTargets(job, nullptr, nullptr) || !TargetDrivesExist(job)) return kQuietNoTargets;

    if (OnlyUnsafeMemberNames(job)) {
        AddLine(job, -kLineQuietUnsafeOnly);
        AddLine(job, kLineQuietResult, (int)kQuietUnusable, 0, 0, 0);
        WriteUnpackLog(job, -1);
        return kQuietUnusable;
    }
    // The overwrite question would be asked: only older files are replaced, and each one
    // replaced is kept in "Backup_.upk".
    if ((job.restore & fOverwrite) == kOverwriteAsk) {
        job.restore = (job.restore & ~fOverwrite) | kOverwriteOlder | fSaveExist;
        AddLine(job, kLineQuietOverwrite, kBackupFolderName);
    }

    QuietUi ui(job);
    RestoreCounts counts;
    // A failed installation is undone inside the restore, before its log entry.
    const int result = RestorePackage(job, ui, &counts);
    return QuietExitCodeOf(result, counts.errors, counts.warnings, counts.programsRunning);
}

int RunQuiet(UnpackJob& job, UnpackerOptions& options)
{
    // The shortcuts need COM; no window and no common control is made.
    ComScope com;
    int code = kQuietUnusable;
    // No archive in the program and none given: nobody could choose one.
    ArchiveCopyFailure failure;
    if (AcquireArchive(options.archivePath, options.tempDir, &failure)) {
        code = QuietRestore(job, options.archivePath, options.tempDir);
    } else if (failure.folder[0]) {
        // The package is fine; this computer's temporary folder could not take it.
        code = kQuietFailed;
        AddLine(job, -kLineTempFull, failure.folder, (unsigned)((failure.bytes + 1048575) / 1048576));
        AddLine(job, -kLineQuietResult, code, 0, 0, 0);
    }
    ClosePackage(job);
    DiscardTempDir(options.tempDir);
    if (options.logFile[0]) {
        // A run that ended before the restore has no lines yet: the named log still tells why.
        if (job.progressLog.Count() == 0) AddLine(job, -kLineQuietResult, code, 0, 0, 0);
        AppendNamedLog(options, job, L"Restore",
                       code == kQuietRestored || code == kQuietWarnings || code == kQuietErrors);
    }
    return code;
}
