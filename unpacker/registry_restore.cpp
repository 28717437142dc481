// After the categories: the registry. The server learns where the project's server
// directory now is, the package's registry data is imported with directory values moved
// from the origin computer's paths to the targets, and the values for the main application
// and the server's autostart are written.
#include "unpacker/archive_reader.h"
#include "unpacker/extract.h"
#include "unpacker/member_names.h"
#include "unpacker/programs_closed.h"
#include "unpacker/progress.h"
#include "unpacker/registry_restore.h"
#include "unpacker/restore_ui.h"
#include "unpacker/unpack_job.h"

#include "base/guid_text.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "shared/regfile.h"
#include "shared/registry.h"
#include "unpacker/restore_journal.h"

#include <cwchar>

namespace {

const wchar_t* const kServerPrograms[] = {L"QDXSrvRT.exe", L"QDXSrv32.exe"};

struct OriginPair {
    const wchar_t* origin;
    const wchar_t* target;
    unsigned selectionBit;   // 0: always
};

bool HasPrefixNoCase(const wchar_t* text, const wchar_t* prefix, size_t length)
{
    return length > 0 && wcslen(text) >= length &&
           CompareStringOrdinal(text, (int)length, prefix, (int)length, TRUE) == CSTR_EQUAL;
}

// True when the archive carries the server program: a member of that whole name, or a member
// of the installation category whose name below the category's folder is the program. (The
// installation's members begin with the installation directory's own name, so a member
// named by the file name alone does not occur in a package of the packager.)
bool ArchiveHasServerProgram(const UnpackJob& job, const wchar_t* program)
{
    if (!job.archive) return false;
    for (const ArchiveEntry& e : job.archive->Members()) {
        if (!e.name[0]) continue;
        if (StrEqual(e.name, program)) return true;
        if (e.dirClass == kClassInstall && StrEqual(ShortName(e.name), program)) return true;
    }
    return false;
}

// The text of a string value with its leading origin directory moved to its target, as
// the import writes it. False when nothing moves or the result would not fit capacity.
bool RelocatedText(const UnpackJob& job, const wchar_t* text, wchar_t* out, size_t capacity)
{
    const wchar_t* target = nullptr;
    size_t originLength = OriginPrefixOf(job, text, true, &target);
    if (originLength == 0 || !target[0]) return false;
    const size_t restLength = wcslen(text + originLength), targetLength = wcslen(target);
    if (targetLength + restLength + 1 > capacity) return false;
    wmemcpy(out, target, targetLength);
    wmemcpy(out + targetLength, text + originLength, restLength + 1);
    return true;
}

// True when keyPath is the key path of that application or lies below it.
bool IsAppKeyOrBelow(AppIndex app, const wchar_t* keyPath)
{
    wchar_t appKey[kRegKeyPathCap];
    if (!AppKeyPath(app, nullptr, appKey, kRegKeyPathCap)) return false;
    const size_t length = wcslen(appKey);
    return HasPrefixNoCase(keyPath, appKey, length) && (keyPath[length] == 0 || keyPath[length] == L'\\');
}

// True when keyPath is the user's Run key itself.
bool IsUserRunKey(HKEY root, const wchar_t* keyPath)
{
    wchar_t runKey[kRegKeyPathCap];
    return root == HKEY_CURRENT_USER && AppKeyPath(AppRun, nullptr, runKey, kRegKeyPathCap) &&
           StrEqual(keyPath, runKey);
}

// For the project's autostart value in the user's Run key: true when its command starts a
// server program of the installation directory, as the origin computer or this one names it,
// with the project's GUID; command then gets the same command for the installation target.
bool ServerAutostartCommand(const UnpackJob& job, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                            DWORD type, const BYTE* data, wchar_t* command, size_t capacity)
{
    // Without computed targets (a package only checked) the origin's folder is the one to match.
    if (!IsUserRunKey(root, keyPath) || type != REG_SZ || !data || (!job.installDir[0] && !job.originInstallDir[0]))
        return false;
    wchar_t guid[kGuidTextLength], name[64];
    ProjectGuidText(job, guid, kGuidTextLength);
    if (!guid[0] || !StrFormat(name, 64, L"QDXServ_%ls", guid) || !StrEqual(valueName, name)) return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    if (wcsnlen(text, kRegImportDataBytes / sizeof(wchar_t)) == kRegImportDataBytes / sizeof(wchar_t)) return false;
    const wchar_t* const dirs[] = {job.installDir, job.originInstallDir};
    for (const wchar_t* dir : dirs) {
        if (!dir[0]) continue;
        for (const wchar_t* program : kServerPrograms) {
            wchar_t expected[kPathCapacity + 64];
            if (StrFormat(expected, sizeof(expected) / sizeof(expected[0]), L"\"%ls\\%ls\" /ID%ls", dir, program,
                          guid) &&
                StrEqual(text, expected))
                return StrFormat(command, capacity, L"\"%ls\\%ls\" /ID%ls", job.installDir, program, guid);
        }
    }
    return false;
}

void ReportRefusedValue(RegistryImport& import, HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    const bool runKey = IsUserRunKey(root, keyPath);
    // In the Run key each value is told: the project's autostart value may stand beside it.
    if (!runKey && root == import.refusedRoot && StrEqual(keyPath, import.refusedKey)) return;
    import.refusedRoot = root;
    // A key path longer than the last one's room is told again with the next value: no harm.
    if (!StrCopy(import.refusedKey, keyPath)) import.refusedKey[0] = 0;
    const wchar_t* rootName = root == HKEY_CURRENT_USER    ? L"HKEY_CURRENT_USER"
                              : root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE"
                              : root == HKEY_CLASSES_ROOT  ? L"HKEY_CLASSES_ROOT"
                                                           : L"?";
    wchar_t shown[kRegKeyPathCap + 24];
    // Only shown in the line; a key path is at most kRegKeyPathCap long, and the root name fits beside it.
    (void)StrFormat(shown, sizeof(shown) / sizeof(shown[0]), L"%ls\\%ls", rootName, keyPath);
    if (runKey) AddLine(import.job, -kLineRegistryValueRefused, valueName[0] ? valueName : L"@", shown);
    else AddLine(import.job, -kLineRegistryKeyRefused, shown, kProductName);
    if (import.warnings) ++*import.warnings;
}

// Records a value of the current user's application keys before a step writes it.
void JournalAppValue(const UnpackJob& job, AppIndex app, const wchar_t* subkey, const wchar_t* valueName)
{
    wchar_t path[kRegKeyPathCap];
    if (AppKeyPath(app, subkey, path, kRegKeyPathCap)) job.journal.RegistryValue(HKEY_CURRENT_USER, path, valueName);
}

// The import's filter as the restore uses it: every value it lets through is recorded first.
int RelocateAndRecord(void* context, HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type,
                      DWORD* size, BYTE* data)
{
    RegistryImport& import = *static_cast<RegistryImport*>(context);
    int verdict = RelocateRegistryPath(import, root, keyPath, valueName, type, size, data);
    if (verdict > 0) import.job.journal.RegistryValue(root, keyPath, valueName);
    return verdict;
}

}   // namespace

bool IsRestorableRegistryValue(const UnpackJob& job, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                               DWORD type, const BYTE* data)
{
    if (!keyPath || !valueName) return false;
    // The keys that the packager exports: the main application's and the server's, from
    // both roots; never the classes root, never another program's key.
    if ((root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE) &&
        (IsAppKeyOrBelow(AppMain, keyPath) || IsAppKeyOrBelow(AppQdxServer, keyPath)))
        return true;

    // The one Run value that the restore itself writes: the project's server, started from
    // the installation directory with the project's GUID, exactly as the autostart step has it.
    wchar_t command[kPathCapacity + 64];
    return ServerAutostartCommand(job, root, keyPath, valueName, type, data, command,
                                  sizeof(command) / sizeof(command[0]));
}

size_t OriginPrefixOf(const UnpackJob& j, const wchar_t* text, bool registryOrder, const wchar_t** target)
{
    const OriginPair registryPairs[] = {{j.originSysDir, j.sysDir, fSysdir},
                                        {j.originExtDir2, j.extDir2, fExtDir2},
                                        {j.originExtDir1, j.extDir1, fExtDir1},
                                        {j.originProjectDir, j.projectDir, fProject},
                                        {j.originInstallDir, j.installDir, 0}};
    const OriginPair shortcutPairs[] = {{j.originExtDir2, j.extDir2, 0},
                                        {j.originExtDir1, j.extDir1, 0},
                                        {j.originSysDir, j.sysDir, 0},
                                        {j.originProjectDir, j.projectDir, 0},
                                        {j.originInstallDir, j.installDir, 0}};
    for (const OriginPair& p : registryOrder ? registryPairs : shortcutPairs) {
        if (p.selectionBit && !(j.selection & p.selectionBit)) continue;
        size_t length = wcslen(p.origin);
        if (HasPrefixNoCase(text, p.origin, length)) {
            *target = p.target;
            return length;
        }
    }
    return 0;
}

int RelocateRegistryPath(RegistryImport& import, HKEY root, const wchar_t* keyPath, const wchar_t* valueName,
                         DWORD type, DWORD* size, BYTE* data)
{
    const UnpackJob& job = import.job;
    // The package is data from outside: it may set the product's own keys and nothing else.
    if (!IsRestorableRegistryValue(job, root, keyPath, valueName, type, data)) {
        ReportRefusedValue(import, root, keyPath ? keyPath : L"", valueName ? valueName : L"");
        return 0;
    }
    if (type != REG_SZ || !size || !data) return 1;
    wchar_t* text = reinterpret_cast<wchar_t*>(data);
    const size_t capacity = kRegImportDataBytes / sizeof(wchar_t);
    wchar_t moved[kRegImportDataBytes / sizeof(wchar_t)];
    // The autostart value starts the server of the installation target, wherever it was.
    if (ServerAutostartCommand(job, root, keyPath, valueName, type, data, moved, capacity)) {
        const size_t length = wcslen(moved);
        wmemcpy(text, moved, length + 1);
        *size = (DWORD)((length + 1) * sizeof(wchar_t));
        return 1;
    }
    // A value that would not fit the import's buffer is written unchanged, never cut.
    if (!RelocatedText(job, text, moved, capacity)) return 1;
    const size_t length = wcslen(moved);
    wmemcpy(text, moved, length + 1);
    *size = (DWORD)((length + 1) * sizeof(wchar_t));
    return 1;
}

bool RestoreRegistry(const UnpackJob& job, RestoreUi& ui, int* errors, int* warnings)
{
    bool ok = true;
    wchar_t guid[kGuidTextLength], name[64];
    ProjectGuidText(job, guid, kGuidTextLength);
    (void)StrFormat(name, 64, L"Project%ls", guid);   // "Project" and a GUID text of 38 fit 64

    if ((job.selection & fSysdir) && job.sysDir[0]) {
        wchar_t dir[kPathCapacity];
        (void)StrCopy(dir, job.sysDir);   // both kPathCapacity
        // The server keeps the folder that holds its "sys<x>.qdx" directory.
        if (StrHasSuffix(dir, L".qdx"))
            if (wchar_t* slash = wcsrchr(dir, L'\\')) slash[1] = 0;
        JournalAppValue(job, AppQdxServer, L"Base Directories", name);
        ok = WriteUserString(AppQdxServer, L"Base Directories", name, dir);
        if (!ok) ++*errors;
    }

    const ArchiveEntry* data = job.archive ? job.archive->Find(kRegistryFileName) : nullptr;
    if ((job.restore & fRegRestore) && data) {
        AddLine(job, kLineImportsRegistry, kRegistryFileName);
        wchar_t path[kPathCapacity];
        int written = 0;
        RegistryImport import{job, warnings};
        bool imported = StrFormat(path, kPathCapacity, L"%ls\\%ls", job.workDir, kRegistryFileName) &&
                        ExtractMember(job, *job.archive, *data, job.workDir, nullptr, 0) == 0 &&
                        ImportRegFile(path, RelocateAndRecord, &import, nullptr, &written);
        MarkLastLine(job, imported);
        if (imported) {
            AddLine(job, kLineValuesImported, (unsigned)written, L"");
        } else {
            ++*errors;
            if (RegImportLastError() == ERROR_ACCESS_DENIED) ui.Message(kMsgRegistryDenied, MB_ICONHAND);
        }
        ok = ok && imported;
    }
    return ok;
}

void EnableServerAutostart(const UnpackJob& job, int* warnings)
{
    if (!(job.restore & kRestoreAutostartServer) || !(job.selection & fInstall) || (job.restore & kRestoreArchived))
        return;
    wchar_t program[kPathCapacity] = L"";
    for (const wchar_t* name : kServerPrograms) {
        wchar_t path[kPathCapacity];
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", job.installDir, name)) continue;
        DWORD a = GetFileAttributesW(path);
        if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) continue;
        if (!ArchiveHasServerProgram(job, name)) continue;
        (void)StrCopy(program, path);   // both kPathCapacity
        break;
    }
    if (!program[0]) return;

    AddLine(job, kLineEnablesAutostart);
    wchar_t guid[kGuidTextLength], name[64], command[kPathCapacity + 64];
    ProjectGuidText(job, guid, kGuidTextLength);
    bool ok = guid[0] && StrFormat(name, 64, L"QDXServ_%ls", guid) &&
              StrFormat(command, sizeof(command) / sizeof(command[0]), L"\"%ls\" /ID%ls", program, guid);
    if (ok) JournalAppValue(job, AppRun, nullptr, name);
    ok = ok && WriteUserString(AppRun, nullptr, name, command);
    MarkLastLine(job, ok);
    if (!ok) ++*warnings;
}

void WriteAdjustProcess(const UnpackJob& job, int* errors)
{
    if (job.restore & kRestoreArchived) return;
    AddLine(job, kLineEnablesAdjust);
    wchar_t guid[kGuidTextLength], subkey[64];
    ProjectGuidText(job, guid, kGuidTextLength);
    bool ok = guid[0] && StrFormat(subkey, 64, L"Project%ls", guid);
    if (ok) JournalAppValue(job, AppMain, subkey, L"AdjustProcess");
    ok = ok && WriteUserDword(AppMain, subkey, L"AdjustProcess", (DWORD)job.adjustProcessMode);
    MarkLastLine(job, ok);
    if (!ok) ++*errors;
}

void RegisterInstallDir(const UnpackJob& job, int* warnings)
{
    // The value tells the main application where the product is: only a restore that put
    // the installation into that folder may say so. A project restored alone (a backup on
    // another computer) leaves the product's registration as it is.
    if (job.type > kTypeUpdatePatch || !(job.selection & fProject) || !(job.selection & job.dirs & fInstall)) return;
    JournalAppValue(job, AppMain, nullptr, L"InstallDir");
    if (WriteUserString(AppMain, nullptr, L"InstallDir", job.installDir)) return;
    AddLine(job, kLineInstallDirFailed);
    ++*warnings;
}
