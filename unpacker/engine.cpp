// The restore engine: lists the members of each chosen category, leaves out what the
// package's exclusions name, moves stale project files aside and writes every member
// under the overwrite rule, with a progress line per file.

#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/extract.h"
#include "unpacker/member_failure.h"
#include "unpacker/member_names.h"
#include "unpacker/overwrite.h"
#include "unpacker/programs_closed.h"
#include "unpacker/progress.h"
#include "unpacker/registry_restore.h"
#include "unpacker/rollback.h"
#include "unpacker/shortcuts.h"
#include "unpacker/stale_files.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/unpack_log.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/member_form.h"
#include "shared/messages.h"
#include "unpacker/restore_bounds.h"
#include "unpacker/restore_journal.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>

namespace {

bool MatchesAny(const wchar_t* name, std::initializer_list<const wchar_t*> patterns)
{
    for (const wchar_t* p : patterns)
        if (MatchFileName(name, p)) return true;
    return false;
}

bool HasLnkExtension(const wchar_t* name)
{
    size_t n = wcslen(name);
    return n >= 4 && StrEqual(name + n - 4, L".lnk");
}

// Whether bytes fit the free space of folder's drive. When they do not, the drive is named
// in a message (and an error line, with a list); a drive whose space cannot be asked is left
// to the writes themselves.
bool DriveHasSpaceFor(const UnpackJob& job, RestoreUi& ui, const wchar_t* drive, const wchar_t* folder, uint64_t bytes,
                      bool withLine)
{
    constexpr uint64_t kMb = 1024 * 1024;
    uint64_t freeBytes = 0;
    if (bytes == 0 || !FreeSpaceOfFolder(folder, &freeBytes) || bytes <= freeBytes) return true;
    // Needed rounded up and free rounded down, so the two numbers never look as if it fitted.
    const unsigned neededMb = (unsigned)((bytes + kMb - 1) / kMb), freeMb = (unsigned)(freeBytes / kMb);
    if (withLine) AddLine(job, -kLineNoSpace, drive, neededMb, freeMb);
    ui.Message(kMsgNoSpace, MB_OK | MB_ICONHAND, drive, neededMb, freeMb);
    return false;
}

// Whether the members that will be written fit the free space of their drives (the sizes the
// central directory declares, which is also the most minizip hands out). A drive that does not
// fit is named in an error line and a message; a drive whose space cannot be asked is left to
// the writes themselves.
bool MembersFitTheirDrives(const UnpackJob& job, RestoreUi& ui, const std::vector<const ArchiveEntry*>* lists,
                           const ArchiveBounds& bounds)
{
    struct Need {
        wchar_t drive[kPathCapacity];
        wchar_t folder[kPathCapacity];
        uint64_t bytes;
    };
    std::vector<Need> needs;
    for (int c = 1; c < kArchiveRootCount; ++c) {
        if (lists[c].empty()) continue;
        Need need{};
        if (CategoryFolder(job, c, need.folder, kPathCapacity) != kFolderOk ||
            !DriveOfFolder(need.folder, need.drive, kPathCapacity))
            continue;
        uint64_t bytes = 0;
        for (const ArchiveEntry* e : lists[c]) {
            const MemberBounds b = BoundsOf(bounds, e->ordinal);
            if (b.overlaps || IsExcludedOnRestore(job, c, ShortName(e->name))) continue;
            bytes += b.uncompressedSize;
        }
        auto same = std::find_if(needs.begin(), needs.end(),
                                 [&](const Need& n) { return StrEqual(n.drive, need.drive); });
        if (same != needs.end()) same->bytes += bytes;
        else need.bytes = bytes, needs.push_back(need);
    }
    for (const Need& n : needs)
        if (!DriveHasSpaceFor(job, ui, n.drive, n.folder, n.bytes, true)) return false;
    return true;
}

}   // namespace

PostRestoreSteps RealPostRestoreSteps()
{
    PostRestoreSteps steps;
    steps.checkMainAppClosed = [](UnpackJob& job, RestoreUi& ui) { return CheckMainAppClosed(job, ui); };
    steps.checkServerClosed = [](UnpackJob& job, RestoreUi& ui) { return CheckServerClosed(job, ui); };
    steps.restoreRegistry = [](UnpackJob& job, RestoreUi& ui, int* errors, int* warnings) {
        return RestoreRegistry(job, ui, errors, warnings);
    };
    steps.restoreShortcuts = [](UnpackJob& job, OverwriteRule& overwrite, int* errors, int* warnings) {
        return RestoreShortcuts(job, overwrite, errors, warnings);
    };
    steps.enableServerAutostart = [](UnpackJob& job, int* warnings) { EnableServerAutostart(job, warnings); };
    steps.writeAdjustProcess = [](UnpackJob& job, int* errors) { WriteAdjustProcess(job, errors); };
    steps.registerInstallDir = [](UnpackJob& job, int* warnings) { RegisterInstallDir(job, warnings); };
    steps.adjustShortcut = [](UnpackJob& job, const wchar_t* dir, const wchar_t* name, int* warnings) {
        return AdjustShortcut(job, dir, name, warnings);
    };
    steps.writeUnpackLog = [](UnpackJob& job, int result) { WriteUnpackLog(job, result); };
    return steps;
}

int CategoryRecords(const UnpackJob& job, int category, std::vector<const ArchiveEntry*>* list)
{
    list->clear();
    if (category < 1 || category >= kArchiveRootCount || !(job.dirs & CategoryFlag(category))) return 0;
    if (!job.archive || !job.archive->IsOpen()) return -1;
    for (const ArchiveEntry& member : job.archive->Members())
        if (member.dirClass == category) list->push_back(&member);
    return (int)list->size();
}

int ListCategoryMembers(const UnpackJob& job, int category, std::vector<ArchiveEntry>* list)
{
    list->clear();
    std::vector<const ArchiveEntry*> records;
    const int count = CategoryRecords(job, category, &records);
    list->reserve(records.size());
    for (const ArchiveEntry* record : records) list->push_back(*record);
    return count;
}

bool IsExcludedOnRestore(const UnpackJob& job, int category, const wchar_t* n)
{
    const unsigned x = job.exclude;
    if (category == kClassInstall && StrEqual(n, kUnpackLogName)) return true;
    if (category == kClassProject) {
        if ((x & fMs) && MatchesAny(n, {L"ltms?", L"ltms??", L"ltms????", L"ltms???"})) return true;
        if ((x & fLog) && StrEqual(n, L"logdata")) return true;
        if ((x & fAlarm) && StrEqual(n, L"alarmlst")) return true;
        if ((x & fProt) && StrEqual(n, L"protocol")) return true;
        if ((x & fCharge) && StrEqual(n, L"charglst")) return true;
        if ((x & fWorkstat) && StrEqual(n, L"wksdef")) return true;
        if ((x & fContainerStat) && MatchFileName(n, L"cntlist_user*.sts")) return true;
        if ((x & fRestorePoints) &&
            MatchesAny(n, {L"Respo*.bin", L"Respo_pv.page", L"Respo_pv.def", L"Respo_pv.cal", L"Respo_pv.trs"}))
            return true;
        if (StrEqual(n, kPackLogName)) return true;
    }
    if (category == kClassSysDir) {
        if ((x & fMs) && MatchesAny(n, {L"ltms?", L"ltms??", L"ltms????", L"ltms???", L"ms_???.qdx"})) return true;
        if ((x & fAlarm) && StrEqual(n, L"qdxalist.bin")) return true;
        if ((x & fStat) && StrEqual(n, L"qdxstat.bin")) return true;
        if ((x & fCharge) && StrEqual(n, L"qdxclist.bin")) return true;
        if ((x & fProt) && StrEqual(n, L"protocol")) return true;
        if (!(job.dirs & fWebfiles) && StrEqual(n, L"Webfiles")) return true;
    }
    if (x & fMachine) {
        const wchar_t* at = wcsrchr(n, L'@');
        wchar_t computer[kNameCapacity];
        DWORD size = kNameCapacity;
        if (at && GetComputerNameW(computer, &size) && computer[0] && StrHasPrefix(at + 1, computer)) return true;
    }
    if (job.fileTypes[0]) {
        size_t length = wcslen(n);
        const wchar_t* part = job.fileTypes;
        while (*part) {
            const wchar_t* end = wcschr(part, L'|');
            size_t partLength = end ? (size_t)(end - part) : wcslen(part);
            const wchar_t* type = part;
            size_t typeLength = partLength;
            if (typeLength && type[0] == L'.') ++type, --typeLength;
            if (typeLength && length > typeLength && wcschr(n, L'.') && n[length - typeLength - 1] == L'.' &&
                CompareStringOrdinal(n + length - typeLength, (int)typeLength, type, (int)typeLength, TRUE) ==
                    CSTR_EQUAL)
                return true;
            if (!end) break;
            part = end + 1;
        }
    }
    return false;
}

int RestorePackage(UnpackJob& job, RestoreUi& ui, RestoreCounts* counts, const PostRestoreSteps& steps)
{
    *counts = RestoreCounts{};
    int* const errors = &counts->errors;
    int* const warnings = &counts->warnings;
    std::vector<const ArchiveEntry*> lists[kArchiveRootCount];
    ArchiveBounds bounds;
    for (int c = 1; c < kArchiveRootCount; ++c) {
        if (!(job.selection & CategoryFlag(c))) continue;
        int count = CategoryRecords(job, c, &lists[c]);
        counts->total += count > 0 ? count : 0;
    }

    ui.BeginProgress();
    // Everything written from here on is recorded, so a failed installation can be undone.
    job.journal.Begin();
    int result = 0;
    if (!steps.checkMainAppClosed(job, ui)) {
        AddLine(job, -kLineMainAppRuns, kProductName);
        ++*errors;
        result = -1;
        counts->programsRunning = true;
    } else if (!steps.checkServerClosed(job, ui)) {
        AddLine(job, -kLineServerRuns);
        ++*errors;
        result = -1;
        counts->programsRunning = true;
    }
    OverwriteRule overwrite{(int)(job.restore & fOverwrite), (job.restore & fSaveExist) != 0, &ui};
    if (result == 0) {
        // Checked before anything is moved or written: a package whose members share one
        // stream, or that does not fit its drives, must not fill them.
        if (!job.archive || !ReadArchiveBounds(*job.archive, &bounds) ||
            !MembersFitTheirDrives(job, ui, lists, bounds)) {
            ++*errors;
            result = -1;
        }
    }
    if (result == 0) {
        if (!lists[kClassProject].empty() && MoveStaleProjectFiles(job, ui, errors, warnings) < 0) result = -1;
    }
    if (result == 0) {
        FolderListingPass listings(job);
        int done = 0;
        const int totalForBar = counts->total > 1 ? counts->total : 1;
        for (int c = 1; c < kArchiveRootCount && overwrite.mode >= 0; ++c) {
            if (lists[c].empty()) continue;
            wchar_t target[kPathCapacity];
            // A cut target is never used (it stays empty): every member fails.
            CategoryFolder(job, c, target, kPathCapacity);
            wchar_t categoryName[64];
            LoadTextInto(kTextCategoryBase + c, categoryName, 64);
            AddLine(job, kLineInstallsCategory, categoryName, target);

            for (const ArchiveEntry* record : lists[c]) {
                const ArchiveEntry& e = *record;
                const wchar_t* shortName = ShortName(e.name);
                if (!IsExcludedOnRestore(job, c, shortName)) {
                    // Two categories may name the same file (an extra directory inside the project).
                    wchar_t path[kPathCapacity];
                    const bool pathFits = StrJoinPath(path, kPathCapacity, target, shortName);
                    const bool writtenBefore = pathFits && job.journal.WasWritten(path);
                    const bool shared = BoundsOf(bounds, e.ordinal).overlaps;
                    int r = shared ? kExtractSharedData
                                   : ExtractMember(job, *job.archive, e, target, &overwrite,
                                                   ExtractDropRoot | ExtractCreateDirs |
                                                       (overwrite.saveExisting ? ExtractKeepBackup : 0) |
                                                       (job.type != kTypeInstallation ? ExtractStands : 0));
                    int error = errno;
                    const DWORD systemError = shared ? 0 : job.extract.systemError;
                    if (r != 1) {
                        AddLine(job, r == 0 ? kLineCopiesFile : -kLineCopiesFile, e.name[0] ? shortName : L"?",
                                LoadText(r == 0 ? kTextOk : kTextFailed));
                        if (r == 0) {
                            ++counts->files;
                            if (writtenBefore) {
                                AddLine(job, -kLineWrittenTwice, path);
                                ++*warnings;
                            }
                            if (HasLnkExtension(shortName)) steps.adjustShortcut(job, target, e.name, warnings);
                        } else {
                            // The line names the member, its target and the cause; the person
                            // is told through the callback, whose answer may stop the restore.
                            const wchar_t* member = e.name[0] ? shortName : L"?";
                            const wchar_t* shownTarget = pathFits ? path : target;
                            const MemberFailure failure = ClassifyMemberFailure(r, error, systemError, shownTarget);
                            AddFailureLine(job, failure, member, shownTarget);
                            if (!ui.MemberFailed(failure, member, shownTarget)) overwrite.mode = -1;
                            ++*errors;
                        }
                    }
                }
                ++done;
                ui.Progress((int)((int64_t)done * 1000 / totalForBar));
                if (ui.IsCancelled()) overwrite.mode = -1;
                if (overwrite.mode < 0) {
                    result = -2;
                    break;
                }
            }
            AddLine(job, kLineSeparator);
        }
        ui.MembersDone();
    }
    if (result == 0 && overwrite.mode >= 0) {
        // A cancel is honoured before each step after the categories too: what was done is
        // then undone like any cancelled installation. A failed shortcut ends nothing, but the
        // installation folder is only registered after a clean run.
        auto goOn = [&]() {
            if (result == 0 && ui.IsCancelled()) result = -2;
            return result == 0;
        };
        bool shortcutsOk = true;
        if (goOn() && !steps.restoreRegistry(job, ui, errors, warnings)) result = -1;
        if (goOn()) shortcutsOk = steps.restoreShortcuts(job, overwrite, errors, warnings);
        if (goOn()) steps.enableServerAutostart(job, warnings);
        if (goOn()) steps.writeAdjustProcess(job, errors);
        if (result == 0 && !shortcutsOk) result = -1;
        if (goOn()) steps.registerInstallDir(job, warnings);
        // Pressed during the last step: nothing is left to stop, and the log says so.
        if (result == 0 && ui.IsCancelled()) AddLine(job, kLineCancelTooLate);
    }
    const bool rolledBack = FinishRestoreJournal(job, result);
    ui.Progress(1000);
    if ((job.restore & fSaveExist) && !rolledBack) {
        AddLine(job, kLineSeparator);
        AddLine(job, kLineBackupNote, kBackupFolderName);
    }
    ui.Finished(result, *counts);
    // Files that failed make the entry one of a restore with errors, whatever the result.
    if (ui.KeepsLog()) steps.writeUnpackLog(job, result == 0 && *errors > 0 ? -1 : result);
    return result;
}

int ExtractSelectedFiles(UnpackJob& job, RestoreUi& ui, int count, const ArchiveEntry* entries, const wchar_t* dir)
{
    OverwriteRule overwrite{kOverwriteAsk, false, &ui};
    if (!job.archive || !job.archive->IsOpen() || count <= 0) return 0;
    ArchiveReader& archive = *job.archive;

    // The bounds of a whole restore, checked before anything is written: members that share
    // their data are refused one by one, and the rest must fit the target's drive.
    ArchiveBounds bounds;
    if (!ReadArchiveBounds(archive, &bounds)) {
        ui.Message(kMsgBrokenPackage, MB_OK | MB_ICONHAND);
        return 0;
    }
    uint64_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const MemberBounds b = BoundsOf(bounds, entries[i].ordinal);
        if (!b.overlaps) bytes += b.uncompressedSize;
    }
    wchar_t drive[kPathCapacity];
    if (DriveOfFolder(dir, drive, kPathCapacity) && !DriveHasSpaceFor(job, ui, drive, dir, bytes, false)) return 0;

    int written = 0;
    FolderListingPass listings(job);
    for (int i = 0; i < count; ++i) {
        // Straight to the member by its record: walking from the first member for each
        // choice makes a long selection take minutes.
        const ArchiveEntry& e = entries[i];
        const wchar_t* name = e.name[0] ? e.name : L"?";
        const bool shared = BoundsOf(bounds, e.ordinal).overlaps;
        int r = shared ? kExtractSharedData
                       : ExtractMember(job, archive, e, dir, &overwrite, ExtractDropRoot | ExtractCreateDirs);
        int error = errno;
        const DWORD systemError = shared ? 0 : job.extract.systemError;
        if (r == 0) {
            ++written;
        } else if (r != 1) {
            wchar_t target[kPathCapacity];
            // Only named in the message: the folder stands in for a path that does not fit.
            if (!StrFormat(target, kPathCapacity, L"%ls\\%ls", dir, ShortName(name))) (void)StrCopy(target, dir);
            const MemberFailure failure = ClassifyMemberFailure(r, error, systemError, target);
            if (!ui.MemberFailed(failure, name, target)) overwrite.mode = -1;
        }
        if (ui.IsCancelled()) overwrite.mode = -1;
        if (overwrite.mode == -1) break;
    }
    return written;
}
