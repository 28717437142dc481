// One package run: temporary directory, progress window, destination check, directories,
// package description, process data alignment, archive, package file, clean-up and log.
#include "packager/run.h"
#include "packager/archive.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "shared/run_support.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

#include <shellapi.h>
#include <cwctype>

namespace {

const wchar_t kProfileApp[] = L"Packager-Lab";
const wchar_t kServerApp[] = L"QDXServ-Lab";
const wchar_t kRootMember[] = L"$ROOT";

constexpr DWORD kAlignSettleMs = 500;

bool IsRemovableMedium(const wchar_t* path)
{
    return IsDriveType(DRIVE_REMOVABLE, path) || IsDriveType(DRIVE_CDROM, path);
}

// The root of a drive path ("E:\\") answers whether a medium is in the drive, also when the
// destination folder itself is still to be made.
bool HasMedium(const wchar_t* path)
{
    if (!path || !path[0] || path[1] != L':') return PathAccessible(path, 0);
    wchar_t root[4] = {path[0], L':', L'\\', 0};
    return PathAccessible(root, 0);
}

void ShellOpen(HWND owner, const wchar_t* path)
{
    ShellExecuteW(owner, L"open", path, nullptr, nullptr, SW_SHOW);
}

// Level of every archive member of this run. An invalid value is repaired to 9 for later
// runs, while this run keeps to the moderate level 2.
void ReadCompressionLevel()
{
    int level = ProfileGetInt(kProfileApp, L"Defaults", L"CompressionLevel", -1);
    if (level < 0 || level > 9) {
        g_compressionLevel = 2;
        ProfileSetInt(kProfileApp, L"Defaults", L"CompressionLevel", 9);
    } else {
        g_compressionLevel = level;
    }
}

// What a killed run left: the package being written ("kvp*.tmp" in the destination) and
// its temporary directory with the archive.
void RemovePartialFiles(const PackageJob& job)
{
    RemoveLeftovers(job.destDir, L"kvp*.tmp", false, nullptr);
    RemoveOldPrivateTempDirs(job.tempDir);
}

}   // namespace

const RunSteps kRealRunSteps = {
    [](PackageJob& job, wchar_t* out, const wchar_t* path, bool skip) { job.MakePlaceholderPath(out, path, skip); },
    [](PackageJob& job) { job.CheckServerAutostart(); },
    [](PackageJob& job) { return job.CreateDescription(); },
    [](PackageJob& job) { return job.WritePackageInfo(); },
    [](PackageJob& job) { return job.WriteDeleteList(); },
    [](const wchar_t* path) { return OpenArchive(path); },
    [](PackageJob& job, void* zip, int* files, int* errors, int* warnings) {
        return job.PackCategories(zip, files, errors, warnings);
    },
    [](PackageJob& job, int* warnings) { job.BackupRegistry(warnings); },
    [](PackageJob& job, int* files, int* errors) { return job.StoreShortcuts(files, errors); },
    [](PackageJob& job, int* files, int* errors) { return job.StoreReadme(files, errors); },
    AddFileToZip,
    CloseArchive,
    [](PackageJob& job, wchar_t* packagePath) { return job.WritePackageFile(packagePath); },
    IsRemovableMedium,
    ShellOpen,
    HasMedium,
};
RunSteps g_runSteps = kRealRunSteps;

bool PackageJob::CreateTempDir()
{
    return CreatePrivateTempDir(tempDir);
}

bool PackageJob::RemoveTempDir()
{
    if (!tempDir[0]) return false;
    bool removed = false;
    for (int attempt = 0;; ++attempt) {
        removed = RemoveDirectoryTree(tempDir);
        // The user may have opened the archive in the temporary directory with another program.
        if (removed || attempt > 0 || !allowEdit || !(backup & fExeFile)) break;
        MessageBoxText(progressWindow, kMsgCloseTempDir, MB_ICONEXCLAMATION, tempDir);
    }
    return removed;
}

bool PackageJob::LocateSysDir()
{
    if (!(dirs & fSysdir)) {
        sysDir[0] = 0;
        return true;
    }
    wchar_t guidText[kGuidTextLength];
    GuidToText(projectGuid, guidText, kGuidTextLength);
    wchar_t key[16 + kGuidTextLength];
    (void)StrFormat(key, sizeof(key) / sizeof(key[0]), L"Project%ls", guidText);   // fits: sized for the GUID text

    wchar_t base[kPathCapacity], name[kPathCapacity];
    if (!ProfileGetString(kServerApp, L"Base Directories", key, L"", base, kPathCapacity)) base[0] = 0;
    if (!ProfileGetString(kServerApp, key, L"Name", L"", name, kPathCapacity)) name[0] = 0;

    // The server's project directory is named after the project with the extension ".qdx";
    // the base directory is joined as configured (it carries its own backslash).
    if (base[0] && StrFormat(sysDir, kPathCapacity, L"%ls%ls.qdx", base, name) && PathAccessible(sysDir, 0))
        return true;
    if (StrFormat(sysDir, kPathCapacity, L"%ls\\%ls.qdx", installDir, name) && PathAccessible(sysDir, 0)) return true;
    sysDir[0] = 0;
    return false;
}

bool PackageJob::AlignProcessData()
{
    if (!(dirs & fProject) || g_options.archiveMode) return true;
    HWND window = FindProjectWindow(projectGuid, kPeerTimeoutMs);
    if (!window || !SendAlignCommand(window, kPeerTimeoutMs)) return false;
    PauseWithMessages(kAlignSettleMs);
    return true;
}

namespace {

// Steps 6 to 26 of the run, from the first progress line to the mark of the package line.
int BuildPackage(PackageJob& job, HWND parent, int* filesPacked, int* errorCount, int* warningCount)
{
    const RunSteps& steps = g_runSteps;
    AddLine(&job, kLineInit);

    // The destination medium: a removable or CD drive may need one inserted first.
    for (;;) {
        if (PathAccessible(job.destDir, 6)) break;
        if (!steps.isRemovableMedium(job.destDir)) break;
        // With a medium in the drive a missing folder is simply made below.
        if (steps.hasMedium(job.destDir)) break;
        int answer = MessageBoxText(job.progressWindow, kMsgInsertMedium, MB_OKCANCEL, (int)towupper(job.destDir[0]));
        if (answer != IDOK) return kRunNoMedium;   // the line stays without a mark
    }
    if (CreateFolder(job.destDir) == -1) {
        MarkLastLine(&job, false);
        return kRunNoDestDir;
    }
    RemovePartialFiles(job);

    // From here on the packager's own directory is the installation directory.
    if (!GetProgramDir(job.installDir, kPathCapacity)) job.installDir[0] = 0;

    if (!job.LocateSysDir()) {
        MarkLastLine(&job, false);
        return kRunNoSysDir;
    }

    steps.makePlaceholderPath(job, job.projectDirRef, job.projectDir, !(job.dirs & fProject));
    steps.makePlaceholderPath(job, job.sysDirRef, job.sysDir, !(job.dirs & fSysdir));
    steps.makePlaceholderPath(job, job.extDir1Ref, job.extDir1, !(job.dirs & fExtDir1));
    steps.makePlaceholderPath(job, job.extDir2Ref, job.extDir2, !(job.dirs & fExtDir2));
    steps.checkServerAutostart(job);

    if (!steps.createDescription(job)) {
        MarkLastLine(&job, false);
        if (job.settingsSaveFailed) AddLine(&job, -kMsgSaveFailed, job.projectDir);
        return kRunNoDescription;
    }
    MarkLastLine(&job, true);
    steps.writePackageInfo(job);
    if ((job.dirs & fProject) && (job.backup & fExeFile)) {
        AddLine(&job, kLineStaleList);
        MarkLastLine(&job, steps.writeDeleteList(job));
    }

    AddLine(&job, kLineAlign);
    if (!job.AlignProcessData()) {
        ++*warningCount;
        AddLine(&job, -kLineAlignFailed);
    }

    int result = kRunOk;
    AddLine(&job, kLineMakePackage);
    job.zipHandle = steps.openArchive(job.zipPath);
    MarkLastLine(&job, job.zipHandle != nullptr);
    if (!job.zipHandle) return kRunNoArchive;

    // From now on the user can cancel; the file collection looks at the request.
    EnableControl(job.progressWindow, kProgressButton, true);
    result = steps.packCategories(job, job.zipHandle, filesPacked, errorCount, warningCount);
    if (result == kRunOk) {
        steps.backupRegistry(job, warningCount);
        result = steps.storeShortcuts(job, filesPacked, errorCount);
    }
    if (result == kRunOk) result = steps.storeReadme(job, filesPacked, errorCount);

    // The package description is always the archive's last member.
    if (steps.addFileToZip(job.zipHandle, job.unpackIniPath, job.tempDir, kRootMember, g_compressionLevel) != 0)
        result = kRunFilesFailed;
    // An archive that did not close completely is no package.
    if (steps.closeArchive(job.zipHandle) != 0 && result == kRunOk) result = kRunNoArchive;
    job.zipHandle = nullptr;

    const bool exePackage = (job.backup & fExeFile) != 0;
    if (job.allowEdit && !g_options.quiet && !g_options.suppressMessages && exePackage && result == kRunOk) {
        if (MessageBoxText(job.progressWindow, kMsgEditArchive, MB_OKCANCEL | MB_ICONASTERISK, L"DATA.ZIP",
                           job.tempDir) == IDOK) {
            steps.shellOpen(job.progressWindow, job.zipPath);
            MessageBoxText(job.progressWindow, kMsgEditDone, MB_ICONASTERISK);
        }
    }

    if (result == kRunOk) {
        wchar_t packagePath[kPathCapacity] = L"";
        if (!steps.writePackageFile(job, packagePath)) {
            result = kRunNoDestFile;
        } else if (job.allowEdit && !g_options.quiet && !exePackage) {
            steps.shellOpen(parent, packagePath);
        }
        // The mark of the package line; a step that failed before has marked its own line.
        MarkLastLine(&job, result == kRunOk);
        if (job.packageDamaged) AddLine(&job, -kLinePackageDamaged);
    }
    return result;
}

}   // namespace

int PackageJob::Run(HWND parent, int* filesPacked, int* errorCount, int* warningCount)
{
    ComScope com(COINIT_APARTMENTTHREADED);
    *filesPacked = *errorCount = *warningCount = 0;
    ReadCompressionLevel();

    if (!CreateTempDir()) return kRunNoTempDir;
    if (!StrFormat(zipPath, kPathCapacity, L"%ls\\DATA.ZIP", tempDir)) {
        // The archive path would not fit: the directory cannot be used.
        RemoveDirectoryW(tempDir);
        return kRunNoTempDir;
    }

    CreateProgressWindow(this, parent, g_options.quiet);
    // A large file keeps the window answering and can be cancelled in the middle.
    SetArchiveBlockHook([](void* job) { return KeepAnswering(static_cast<PackageJob*>(job)); }, this);
    EnableControl(progressWindow, kProgressButton, false);
    ShowPendingLines(this);

    int result = BuildPackage(*this, parent, filesPacked, errorCount, warningCount);
    SetArchiveBlockHook(nullptr, nullptr);

    AddLine(this, kLineRemoveTemp);
    MarkLastLine(this, RemoveTempDir());
    AddLine(this, -kLineSummary, *errorCount, *warningCount);
    ShowPendingLines(this);
    AppendPackLog(result);
    return result;
}
