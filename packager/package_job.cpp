#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<PackageJob>::value, "the wizard copies the job as a whole");

PackageJob g_job = [] {
    PackageJob j;
    j.Reset();
    return j;
}();

void PackageJob::Reset()
{
    std::memset(this, 0, sizeof(*this));
    type = kTypeNone;
    // The defaults fit their fields.
    (void)StrCopy(fileTypes, L"gid|fts|bllst|pdlst|polst|pdf|pof");
    dirs = fProject;
    backup = fExeFile;
    exclude = 0x2FF;
    (void)StrCopy(extMask1, L"*.*");
    (void)StrCopy(extMask2, L"*.*");
    ApplyPreset(kTypeBackup);
    if (!GetDefaultDestFolder(L"Kalvor-Lab", destDir, kPathCapacity)) destDir[0] = 0;
}

namespace {

// One column of the preset table: the bits a package type sets and clears.
struct Preset {
    unsigned backupSet, backupClear;
    unsigned dirsSet, dirsClear;
    unsigned excludeSet, excludeClear;
    unsigned overwrite;
    unsigned restoreSet, restoreClear;
};

constexpr unsigned kSubfolders = fBitmap | fDriver | fDll | fPlugin | fWebfiles | fMacro | fTemplate;
constexpr unsigned kExcludeKinds = fMs | fProt | fAlarm | fLog | fMachine | fStat | fCharge | fWorkstat |
                                   fRestorePoints;

const Preset kPresets[4] = {
    // Backup: everything of the project but measurements; fSysdir is handled below.
    {fExeFile | fRegSave, fZipFile, fProject, fInstall | kSubfolders, fMs, kExcludeKinds & ~fMs, kOverwriteOlder,
     fRegRestore | fSaveExist, fAutoRestore},
    // Installation
    {fExeFile | fRegSave, fZipFile, fProject | fInstall | kSubfolders, fSysdir, kExcludeKinds & ~fWorkstat, fWorkstat,
     kOverwriteAlways, fRegRestore | fSaveExist, fAutoRestore},
    // UpdatePatch
    {fExeFile, fZipFile | fRegSave, fProject, fInstall | fSysdir | kSubfolders, kExcludeKinds, 0, kOverwriteAlways,
     fSaveExist, fAutoRestore | fRegRestore},
    // Transfer: fSysdir kept
    {fExeFile, fZipFile | fRegSave, fProject | fBitmap | fWebfiles | fMacro,
     fInstall | fDriver | fDll | fPlugin | fTemplate, kExcludeKinds & ~fRestorePoints, fRestorePoints, kOverwriteAlways,
     fSaveExist, fAutoRestore | fRegRestore},
};

}   // namespace

bool PackageJob::ApplyPreset(int t)
{
    if (t == type) return true;
    if (t < 0 || t > 3) return false;
    const Preset& p = kPresets[t];
    backup = (backup & ~p.backupClear) | p.backupSet;
    dirs = (dirs & ~p.dirsClear) | p.dirsSet;
    if (t == kTypeBackup) {
        if (g_options.archiveMode) dirs &= ~fSysdir;
        else dirs |= fSysdir;
    }
    exclude = (exclude & ~p.excludeClear) | p.excludeSet;
    restore = (restore & ~(p.restoreClear | fOverwrite)) | p.restoreSet | p.overwrite;
    type = t;
    if (g_options.archiveMode) exclude &= ~(fMs | fProt | fAlarm);
    return true;
}
