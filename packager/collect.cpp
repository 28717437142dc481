// File collection and exclusion rules of the package run.
#include "packager/collect.h"

#include "packager/archive.h"
#include "packager/member_pipeline.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "shared/run_support.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <cerrno>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Entries looked at between two checks of the window and of Cancel.
constexpr int kEntriesPerCheck = 64;

// "*" and "*.*" find every name.
bool MatchesEverything(const wchar_t* mask)
{
    return StrEqual(mask, L"*") || StrEqual(mask, L"*.*");
}

// Whether a search with the mask finds the name. The system's search also finds names
// without a dot for "*.*" and "name.*".
bool MaskFinds(const wchar_t* name, const wchar_t* mask)
{
    if (MatchesEverything(mask)) return true;
    if (MatchFileName(name, mask)) return true;
    size_t n = wcslen(mask);
    if (n >= 2 && mask[n - 2] == L'.' && mask[n - 1] == L'*' && !wcschr(name, L'.')) {
        wchar_t stem[kNameCapacity];
        if (n - 2 < kNameCapacity) {
            wmemcpy(stem, mask, n - 2);
            stem[n - 2] = 0;
            return MatchFileName(name, stem);
        }
    }
    return false;
}

bool MatchesAny(const wchar_t* name, std::initializer_list<const wchar_t*> patterns)
{
    for (const wchar_t* p : patterns)
        if (MatchFileName(name, p)) return true;
    return false;
}

bool EqualsAny(const wchar_t* name, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* n : names)
        if (StrEqual(name, n)) return true;
    return false;
}

// The last element of a directory path, also when it ends in a backslash.
bool EqualsLastElement(const wchar_t* name, const wchar_t* dir)
{
    wchar_t copy[kPathCapacity];
    if (!dir || !*dir || !StrCopy(copy, dir)) return false;
    DropTrailingChar(copy, L'\\');
    const wchar_t* last = LastPathElement(copy);
    return *last && StrEqual(name, last);
}

bool ProjectRules(const PackageJob& job, const wchar_t* n, bool isDir)
{
    unsigned x = job.exclude;
    if ((x & fMs) && MatchesAny(n, {L"ltms?", L"ltms??", L"ltms????", L"ltms???"})) return true;
    if ((x & fLog) && (StrEqual(n, L"logdata") || MatchFileName(n, L"*.log"))) return true;
    if ((x & fAlarm) && StrEqual(n, L"alarmlst")) return true;
    if ((x & fCharge) && StrEqual(n, L"charglst")) return true;
    if ((x & fWorkstat) && StrEqual(n, L"wksdef")) return true;
    if ((x & fProt) && isDir && StrEqual(n, L"protocol")) return true;
    if ((x & fContainerStat) && MatchFileName(n, L"cntlist_user*.sts")) return true;
    if ((x & fRestorePoints) && (MatchFileName(n, L"Respo*.bin") ||
                                 EqualsAny(n, {L"Respo_pv.page", L"Respo_pv.def", L"Respo_pv.cal", L"Respo_pv.trs"})))
        return true;
    if (StrEqual(n, L"Pack.log")) return true;
    // Only a backup keeps the project's package settings.
    if (job.type != kTypeBackup && (StrEqual(n, L"Pack.ini") || StrEqual(n, g_options.iniFileName))) return true;
    return false;
}

bool SysDirRules(const PackageJob& job, const wchar_t* n, bool isDir)
{
    unsigned x = job.exclude;
    if ((x & fMs) && MatchesAny(n, {L"ltms?", L"ltms??", L"ltms????", L"ltms???", L"ms_*.qdx"})) return true;
    if ((x & fAlarm) && StrEqual(n, L"qdxalist.bin")) return true;
    if ((x & fStat) && StrEqual(n, L"qdxstat.bin")) return true;
    if ((x & fCharge) && EqualsAny(n, {L"qdxclist.bin", L"qdxcharg.bin"})) return true;
    if ((x & fProt) && isDir && StrEqual(n, L"protocol")) return true;
    if (!(job.dirs & fWebfiles) && isDir && StrEqual(n, L"Webfiles")) return true;
    return false;
}

// Folders of the installation that other categories pack.
bool InstallRules(const PackageJob& job, const wchar_t* n, bool isDir)
{
    if (!isDir) return false;
    for (const Category& c : kCategories)
        if (c.subfolder && StrEqual(n, c.subfolder)) return true;
    return EqualsLastElement(n, job.sysDir) || EqualsLastElement(n, job.projectDir) ||
           EqualsLastElement(n, job.extDir1) || EqualsLastElement(n, job.extDir2);
}

bool HasExcludedType(const wchar_t* name, const wchar_t* types)
{
    const wchar_t* p = types;
    while (*p) {
        const wchar_t* bar = wcschr(p, L'|');
        size_t len = bar ? (size_t)(bar - p) : wcslen(p);
        if (len > 0 && len < kPathCapacity) {
            wchar_t ext[kPathCapacity];
            wmemcpy(ext, p, len);
            ext[len] = 0;
            if (HasExtension(name, ext)) return true;
        }
        p += len;
        if (*p == L'|') ++p;
    }
    return false;
}

// While the walk waits for a prepared member the window answers and Cancel is seen.
bool WaitAnswering(void* job)
{
    return KeepAnswering(static_cast<PackageJob*>(job));
}

void ReportLongDirectory(PackageJob* job, int* errorCount, const wchar_t* name, unsigned flags)
{
    if (flags & WalkCountOnly) return;
    AddLine(job, -kLineDirTooLong, name);
    ++*errorCount;
}

}   // namespace

bool IsExcluded(const PackageJob& job, const wchar_t* name, int dirClass, bool isDirectory)
{
    if (dirClass == kClassProject && ProjectRules(job, name, isDirectory)) return true;
    if (dirClass == kClassSysDir && SysDirRules(job, name, isDirectory)) return true;
    if (dirClass == kClassInstall && InstallRules(job, name, isDirectory)) return true;

    // Where a restore keeps backup copies and the stale files it moved aside.
    if (isDirectory) return StrHasPrefix(name, L"Backup_") || StrEqual(name, kMovedFolderName);
    if (job.exclude & fMachine) {
        // Machine-dependent files are named like "*@Computername.*".
        const wchar_t* at = wcsrchr(name, L'@');
        if (at && at[1] != 0 && at[1] != L'.') return true;
    }
    if (StrEqual(name, L"Unpack.ini") || StrEqual(name, L"Unpack.log")) return true;
    // What a killed restore left beside its files is never the project's data.
    if (IsRestoreLeftoverName(name)) return true;
    if ((job.exclude & fLog) && HasExtension(name, L"log")) return true;
    return job.fileTypes[0] && HasExcludedType(name, job.fileTypes);
}

bool ParentDir(const wchar_t* path, wchar_t* parent, size_t capacity)
{
    if (!path || !StrCopy(parent, path, capacity)) return false;
    size_t n = wcslen(parent);
    if (n > 0 && parent[n - 1] == L'\\') parent[n - 1] = 0;
    wchar_t* slash = wcsrchr(parent, L'\\');
    if (!slash) return false;
    *slash = 0;
    return true;
}

int FailureLine(int result, int error)
{
    switch (result) {
    case -1:
        switch (error) {
        case ENOENT: return -kLineNotFound;
        case ENOMEM: return -kLineNoMemory;
        case EACCES: return -kLineCannotOpen;
        case ENOSPC: return -kLineDiskFull;
        default: return -kLinePackFailed;
        }
    case kZipOverLimit: return -kLineOverLimits;
    case kZipUnusable: return -kLineArchiveIncomplete;
    case kZipBadName: return -kLineNameTooLong;
    case kZipFileTooLarge: return -kLineFileTooLarge;
    default: return -kLinePackFailed;
    }
}

int PackDirectory(PackageJob* job, void* zip, int* filesPacked, int* errorCount, const wchar_t* directory,
                  const wchar_t* masks, const wchar_t* baseDir, int dirClass, unsigned flags)
{
    const bool countOnly = (flags & WalkCountOnly) != 0;
    const wchar_t* root = (dirClass >= 0 && dirClass < kArchiveRootCount) ? kArchiveRoots[dirClass] : L"";
    bool announced = false;
    // A directory too long to search is one failure, however many masks fail to fit.
    bool longReported = false;
    auto reportLong = [&]() {
        if (!longReported) ReportLongDirectory(job, errorCount, LastPathElement(directory), flags);
        longReported = true;
    };

    // The window keeps answering and Cancel works in the counting pass too.
    if (!KeepAnswering(job)) return kRunCancelled;
    int sinceCheck = 0;

    // Only what the walk into a subfolder needs, not the whole directory entry.
    struct Subdir {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<Subdir> subdirs;
    bool subdirsListed = false;

    wchar_t list[kNameCapacity];
    // A cut list would select other files: it selects none.
    if (!StrCopy(list, masks ? masks : L"")) list[0] = 0;
    // Masks searched before the current one: a file they found is not stored again.
    const wchar_t* searched[kNameCapacity / 2 + 1];
    int searchedCount = 0;
    wchar_t* next = list;
    while (*next && !job->cancelRequested) {
        while (*next == L';' || *next == L' ') ++next;
        if (!*next) break;
        wchar_t* mask = next;
        while (*next && *next != L';' && *next != L' ') ++next;
        if (*next) *next++ = 0;
        const int earlier = searchedCount;
        searched[searchedCount++] = mask;
        // A mask that finds everything lists the subdirectories too: they are kept for the
        // walk below, so the directory is not listed a second time (under Wine every entry
        // listed costs a file status and an attribute read).
        const bool keepSubdirs = (flags & WalkRecurse) && !subdirsListed && MatchesEverything(mask);

        wchar_t pattern[kPathCapacity];
        if (!StrFormat(pattern, kPathCapacity, L"%ls\\%ls", directory, mask)) {
            reportLong();
            continue;
        }
        DirEntry entry;
        intptr_t find = DirFindFirst(pattern, &entry);
        if (find == -1) {
            // No match is normal; a folder found by the walk that cannot be searched is not.
            DWORD error = GetLastError();
            if ((flags & WalkListed) && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
                if (!countOnly) {
                    AddLine(job, -kLineDirUnsearchable, directory);
                    ++*errorCount;
                }
                return job->cancelRequested ? kRunCancelled : 0;
            }
            continue;
        }
        bool more = true;
        do {
            if (++sinceCheck >= kEntriesPerCheck) {
                sinceCheck = 0;
                KeepAnswering(job);
            }
            if (job->cancelRequested) break;
            if (!announced && !countOnly) {
                AddLine(job, kLineDirectory, directory);
                announced = true;
            }
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (keepSubdirs && !IsDotEntry(entry.name)) subdirs.push_back({entry.name, entry.attributes});
                continue;
            }
            if (IsExcluded(*job, entry.name, dirClass, false)) continue;
            bool foundBefore = false;
            for (int i = 0; i < earlier && !foundBefore; ++i) foundBefore = MaskFinds(entry.name, searched[i]);
            if (foundBefore) continue;
            ++*filesPacked;
            wchar_t file[kPathCapacity];
            if (countOnly) {
                // Workers start on the counted files while the count goes on. The path is
                // only formed for a file they take.
                if (job->pipeline && entry.size >= MemberPipeline::kSmallestAhead &&
                    StrFormat(file, kPathCapacity, L"%ls\\%ls", directory, entry.name))
                    job->pipeline->Plan(file);
                continue;
            }
            const bool fits = StrFormat(file, kPathCapacity, L"%ls\\%ls", directory, entry.name);

            AddLine(job, kLinePackFile, entry.name);
            int result = kZipBadName, error = 0;
            if (fits) {
                PreparedMember* ready = nullptr;
                int took = job->pipeline ? job->pipeline->Take(file, g_compressionLevel, &ready, WaitAnswering, job)
                                         : MemberPipeline::kNotPlanned;
                if (took == MemberPipeline::kTakeCancelled) {
                    result = kZipCancelled;
                } else {
                    result = AddPreparedToZip(zip, file, baseDir, root, g_compressionLevel, ready, &entry);
                    error = errno;
                }
                if (ready) job->pipeline->Release();
            }
            MarkLastLine(job, result == 0);
            if (result == kZipCancelled) {
                // Stopped by the user in the middle of the file: not stored, no error of its own.
                --*filesPacked;
                break;
            }
            if (result != 0) {
                AddLine(job, FailureLine(result, error));
                ++*errorCount;
                --*filesPacked;
            }
            if (job->progressWindow && job->totalFiles != 0) SetProgress(job, *filesPacked);
        } while ((more = DirFindNext(find, &entry) == 0));
        // Only a listing that went to its end stands for the directory's subdirectories.
        if (keepSubdirs && !more && GetLastError() == ERROR_NO_MORE_FILES) subdirsListed = true;
        else if (keepSubdirs) subdirs.clear();
        DirFindClose(find);
    }

    if ((flags & WalkRecurse) && !job->cancelRequested) {
        auto visit = [&](const wchar_t* name, DWORD attributes) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(name)) return;
            if (IsExcluded(*job, name, dirClass, true)) return;
            // A directory link or junction is not followed: it may lead back up the
            // tree (a loop) or out of the category. It is named once, as skipped.
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                if (!countOnly) {
                    AddLine(job, -kLineDirLinked, name);
                    ++*errorCount;
                }
                return;
            }
            wchar_t sub[kPathCapacity];
            if (!StrFormat(sub, kPathCapacity, L"%ls\\%ls", directory, name)) {
                ReportLongDirectory(job, errorCount, name, flags);
                return;
            }
            PackDirectory(job, zip, filesPacked, errorCount, sub, masks, baseDir, dirClass, flags | WalkListed);
        };
        if (subdirsListed) {
            for (const Subdir& subdir : subdirs) {
                if (job->cancelRequested) break;
                visit(subdir.name.c_str(), subdir.attributes);
            }
        } else {
            wchar_t pattern[kPathCapacity];
            DirEntry entry;
            intptr_t find = -1;
            if (!StrFormat(pattern, kPathCapacity, L"%ls\\*.*", directory)) reportLong();
            else find = DirFindFirst(pattern, &entry);
            if (find != -1) {
                do {
                    if (job->cancelRequested) break;
                    visit(entry.name, entry.attributes);
                } while (DirFindNext(find, &entry) == 0);
                DirFindClose(find);
            }
        }
    }
    return job->cancelRequested ? kRunCancelled : 0;
}

namespace {

struct SubfolderWalk {
    int dirClass;
    unsigned walk;
};

// The installation subfolders that are categories of their own (flag and folder name in
// kCategories), in the order they are packed.
const SubfolderWalk kSubfolderWalks[] = {
    {kClassBitmap, WalkRecurse}, {kClassMacro, WalkRecurse},  {kClassTemplate, WalkRecurse}, {kClassDll, 0},
    {kClassDriver, 0},           {kClassPlugin, WalkRecurse}, {kClassWebfiles, WalkRecurse},
};

// Documentation and extra folders that belong to the installation itself.
const wchar_t* const kInstallFolders[] = {L"Help",  L"Extras",   L"Docu-EN", L"OPCore",
                                          L"OPDoc", L"PrintDoc", L"VBSample"};

}   // namespace

namespace {

int WalkCategories(PackageJob* job, void* zip, int* filesPacked, int* errorCount, unsigned passFlags)
{
    int result = 0;
    auto walk = [&](const wchar_t* dir, const wchar_t* masks, const wchar_t* base, int dirClass, unsigned flags) {
        // The walked path is formed without a trailing backslash, so member names never hold "\\".
        wchar_t path[kPathCapacity];
        (void)StrCopy(path, dir);   // fits: every walked directory has this capacity
        DropTrailingChar(path, L'\\');
        int r = PackDirectory(job, zip, filesPacked, errorCount, path, masks, base, dirClass, flags | passFlags);
        if (r != 0) result = r;
    };
    auto sub = [&](const wchar_t* dir, const wchar_t* name, wchar_t* out) {
        wchar_t trimmed[kPathCapacity];
        (void)StrCopy(trimmed, dir);   // fits: a directory of the settings
        DropTrailingChar(trimmed, L'\\');
        if (StrFormat(out, kPathCapacity, L"%ls\\%ls", trimmed, name)) return true;
        ReportLongDirectory(job, errorCount, name, passFlags);
        return false;
    };

    wchar_t parent[kPathCapacity], dir[kPathCapacity];
    if ((job->dirs & fInstall) && ParentDir(job->installDir, parent, kPathCapacity)) {
        walk(job->installDir, L"*.*", parent, kClassInstall, 0);
        for (const wchar_t* folder : kInstallFolders)
            if (sub(job->installDir, folder, dir)) walk(dir, L"*.*", parent, kClassInstall, WalkRecurse);
    }
    if ((job->dirs & fProject) && ParentDir(job->projectDir, parent, kPathCapacity))
        walk(job->projectDir, L"*.*", parent, kClassProject, WalkRecurse);
    if ((job->dirs & fSysdir) && ParentDir(job->sysDir, parent, kPathCapacity) && !g_options.archiveMode)
        walk(job->sysDir, L"*.*", parent, kClassSysDir, WalkRecurse);
    for (const SubfolderWalk& s : kSubfolderWalks) {
        if (!(job->dirs & CategoryFlag(s.dirClass))) continue;
        wchar_t base[kPathCapacity];
        (void)StrCopy(base, job->installDir);   // fits: the same capacity
        DropTrailingChar(base, L'\\');
        // The same folder that kvunpack writes the category's members into.
        const int folder = CategoryFolder(*job, s.dirClass, dir, kPathCapacity);
        if (folder == kFolderOk) walk(dir, L"*.*", base, s.dirClass, s.walk);
        else if (folder == kFolderTooLong)
            ReportLongDirectory(job, errorCount, CategorySubfolder(s.dirClass), passFlags);
    }
    if ((job->dirs & fExtDir1) && ParentDir(job->extDir1, parent, kPathCapacity))
        walk(job->extDir1, job->extMask1, parent, kClassExtDir1, WalkRecurse);
    if ((job->dirs & fExtDir2) && ParentDir(job->extDir2, parent, kPathCapacity))
        walk(job->extDir2, job->extMask2, parent, kClassExtDir2, WalkRecurse);
    return result;
}

}   // namespace

int PackageJob::PackCategories(void* zip, int* filesPacked, int* errorCount, int* warningCount)
{
    (void)warningCount;
    // Workers read and deflate the files ahead of the walk; the walk itself, every line and
    // the archive stay on this thread. On a single processor they would only take turns
    // with the walk, so it does everything itself.
    const int processors = ProcessorCount();
    const int threads = prepareThreads < 0 ? 0 : prepareThreads > 0 ? prepareThreads : processors > 1 ? processors : 0;
    std::unique_ptr<MemberPipeline> ahead;
    if (threads > 0 && zip) ahead = std::make_unique<MemberPipeline>(ArchiveFolder(zip), g_compressionLevel, threads);
    pipeline = ahead.get();
    // The first pass only counts, so that the progress bar has its total.
    WalkCategories(this, zip, filesPacked, errorCount, WalkCountOnly);
    totalFiles = *filesPacked;
    *filesPacked = 0;
    int result = WalkCategories(this, zip, filesPacked, errorCount, 0);
    // Joined here, before anyone can close the archive; after a cancel their results are dropped.
    pipeline = nullptr;
    ahead.reset();
    return result;
}
