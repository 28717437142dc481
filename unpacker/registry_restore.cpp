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
#include "shared/member_form.h"
#include "shared/messages.h"
#include "shared/regfile.h"
#include "shared/registry.h"
#include "unpacker/restore_journal.h"

#include <cwchar>

#include "unzip.h"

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
bool ArchiveHasServerProgram(const wchar_t* program)
{
    unzFile zip = static_cast<unzFile>(g_job.zipHandle);
    unz_global_info64 global;
    if (!zip || unzGetGlobalInfo64(zip, &global) != UNZ_OK || unzGoToFirstFile(zip) != UNZ_OK) return false;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        MemberForm form;
        if (ReadMemberForm(zip, &form) != UNZ_OK) return false;
        if (form.name[0]) {
            if (StrEqual(form.name, program)) return true;
            if (form.dirClass == kClassInstall && StrEqual(ShortName(form.name), program)) return true;
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) break;
    }
    return false;
}

// The text of a string value with its leading origin directory moved to its target, as
// the import writes it. False when nothing moves or the result would not fit capacity.
bool RelocatedText(const wchar_t* text, wchar_t* out, size_t capacity)
{
    const wchar_t* target = nullptr;
    size_t originLength = OriginPrefixOf(text, true, &target);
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
    return root == HKEY_CURRENT_USER && AppKeyPath(AppRun, nullptr, runKey, kRegKeyPathCap) && StrEqual(keyPath, runKey);
}

// For the project's autostart value in the user's Run key: true when its command starts a
// server program of the installation directory, as the origin computer or this one names it,
// with the project's GUID; command then gets the same command for the installation target.
bool ServerAutostartCommand(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type, const BYTE* data,
                            wchar_t* command, size_t capacity)
{
    // Without computed targets (a package only checked) the origin's folder is the one to match.
    if (!IsUserRunKey(root, keyPath) || type != REG_SZ || !data || (!g_job.installDir[0] && !g_job.originInstallDir[0]))
        return false;
    wchar_t guid[kGuidTextLength], name[64];
    ProjectGuidText(g_job, guid, kGuidTextLength);
    if (!guid[0] || !StrFormat(name, 64, L"QDXServ_%ls", guid) || !StrEqual(valueName, name)) return false;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    if (wcsnlen(text, kRegImportDataBytes / sizeof(wchar_t)) == kRegImportDataBytes / sizeof(wchar_t)) return false;
    const wchar_t* const dirs[] = {g_job.installDir, g_job.originInstallDir};
    for (const wchar_t* dir : dirs) {
        if (!dir[0]) continue;
        for (const wchar_t* program : kServerPrograms) {
            wchar_t expected[kPathCapacity + 64];
            if (StrFormat(expected, sizeof(expected) / sizeof(expected[0]), L"\"%ls\\%ls\" /ID%ls", dir, program, guid) &&
                StrEqual(text, expected))
                return StrFormat(command, capacity, L"\"%ls\\%ls\" /ID%ls", g_job.installDir, program, guid);
        }
    }
    return false;
}

// The key (or the value) last reported as left out, so that a key gets one line however many
// values it holds.
HKEY g_refusedRoot = nullptr;
wchar_t g_refusedKey[kRegKeyPathCap];
int* g_refusedWarnings = nullptr;

void ReportRefusedValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    const bool runKey = IsUserRunKey(root, keyPath);
    // In the Run key each value is told: the project's autostart value may stand beside it.
    if (!runKey && root == g_refusedRoot && StrEqual(keyPath, g_refusedKey)) return;
    g_refusedRoot = root;
    // A key path longer than the last one's room is told again with the next value: no harm.
    if (!StrCopy(g_refusedKey, keyPath)) g_refusedKey[0] = 0;
    const wchar_t* rootName = root == HKEY_CURRENT_USER    ? L"HKEY_CURRENT_USER"
                              : root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE"
                              : root == HKEY_CLASSES_ROOT  ? L"HKEY_CLASSES_ROOT"
                                                           : L"?";
    wchar_t shown[kRegKeyPathCap + 24];
    // Only shown in the line; a key path is at most kRegKeyPathCap long, and the root name fits beside it.
    (void)StrFormat(shown, sizeof(shown) / sizeof(shown[0]), L"%ls\\%ls", rootName, keyPath);
    if (runKey) AddLine(-kLineRegistryValueRefused, valueName[0] ? valueName : L"@", shown);
    else AddLine(-kLineRegistryKeyRefused, shown, kProductName);
    if (g_refusedWarnings) ++*g_refusedWarnings;
}

// Records a value of the current user's application keys before a step writes it.
void JournalAppValue(AppIndex app, const wchar_t* subkey, const wchar_t* valueName)
{
    wchar_t path[kRegKeyPathCap];
    if (AppKeyPath(app, subkey, path, kRegKeyPathCap)) JournalRegistryValue(HKEY_CURRENT_USER, path, valueName);
}

// The import's filter as the restore uses it: every value it lets through is recorded first.
int RelocateAndRecord(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type, DWORD* size, BYTE* data)
{
    int verdict = RelocateRegistryPath(root, keyPath, valueName, type, size, data);
    if (verdict > 0) JournalRegistryValue(root, keyPath, valueName);
    return verdict;
}

} // namespace

bool IsRestorableRegistryValue(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type,
                               const BYTE* data)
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
    return ServerAutostartCommand(root, keyPath, valueName, type, data, command, sizeof(command) / sizeof(command[0]));
}

bool LocateMember(const wchar_t* name)
{
    char utf8[kUtf8PathCapacity];
    if (!g_job.zipHandle || WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof(utf8), nullptr, nullptr) <= 0)
        return false;
    // 2: names compared without regard to case.
    return unzLocateFile(static_cast<unzFile>(g_job.zipHandle), utf8, 2) == UNZ_OK;
}

size_t OriginPrefixOf(const wchar_t* text, bool registryOrder, const wchar_t** target)
{
    const UnpackJob& j = g_job;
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

int RelocateRegistryPath(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type, DWORD* size,
                         BYTE* data)
{
    // The package is data from outside: it may set the product's own keys and nothing else.
    if (!IsRestorableRegistryValue(root, keyPath, valueName, type, data)) {
        ReportRefusedValue(root, keyPath ? keyPath : L"", valueName ? valueName : L"");
        return 0;
    }
    if (type != REG_SZ || !size || !data) return 1;
    wchar_t* text = reinterpret_cast<wchar_t*>(data);
    const size_t capacity = kRegImportDataBytes / sizeof(wchar_t);
    wchar_t moved[kRegImportDataBytes / sizeof(wchar_t)];
    // The autostart value starts the server of the installation target, wherever it was.
    if (ServerAutostartCommand(root, keyPath, valueName, type, data, moved, capacity)) {
        const size_t length = wcslen(moved);
        wmemcpy(text, moved, length + 1);
        *size = (DWORD)((length + 1) * sizeof(wchar_t));
        return 1;
    }
    // A value that would not fit the import's buffer is written unchanged, never cut.
    if (!RelocatedText(text, moved, capacity)) return 1;
    const size_t length = wcslen(moved);
    wmemcpy(text, moved, length + 1);
    *size = (DWORD)((length + 1) * sizeof(wchar_t));
    return 1;
}

bool RestoreRegistry(RestoreUi& ui, int* errors, int* warnings)
{
    bool ok = true;
    wchar_t guid[kGuidTextLength], name[64];
    ProjectGuidText(g_job, guid, kGuidTextLength);
    (void)StrFormat(name, 64, L"Project%ls", guid);   // "Project" and a GUID text of 38 fit 64

    if ((g_job.selection & fSysdir) && g_job.sysDir[0]) {
        wchar_t dir[kPathCapacity];
        (void)StrCopy(dir, g_job.sysDir);   // both kPathCapacity
        // The server keeps the folder that holds its "sys<x>.qdx" directory.
        if (StrHasSuffix(dir, L".qdx"))
            if (wchar_t* slash = wcsrchr(dir, L'\\')) slash[1] = 0;
        JournalAppValue(AppQdxServer, L"Base Directories", name);
        ok = WriteUserString(AppQdxServer, L"Base Directories", name, dir);
        if (!ok) ++*errors;
    }

    if ((g_job.restore & fRegRestore) && LocateMember(kRegistryFileName)) {
        AddLine(kLineImportsRegistry, kRegistryFileName);
        wchar_t path[kPathCapacity];
        int written = 0;
        g_refusedRoot = nullptr;
        g_refusedKey[0] = 0;
        g_refusedWarnings = warnings;
        bool imported = StrFormat(path, kPathCapacity, L"%ls\\%ls", g_job.workDir, kRegistryFileName) &&
                        ExtractMember(g_job.zipHandle, g_job.workDir, nullptr, 0) == 0 &&
                        ImportRegFile(path, RelocateAndRecord, nullptr, &written);
        g_refusedWarnings = nullptr;
        MarkLastLine(imported);
        if (imported) {
            AddLine(kLineValuesImported, (unsigned)written, L"");
        } else {
            ++*errors;
            if (RegImportLastError() == ERROR_ACCESS_DENIED)
                ui.Message(kMsgRegistryDenied, MB_ICONHAND);
        }
        ok = ok && imported;
    }
    return ok;
}

void EnableServerAutostart(int* warnings)
{
    if (!(g_job.restore & kRestoreAutostartServer) || !(g_job.selection & fInstall) || (g_job.restore & kRestoreArchived))
        return;
    wchar_t program[kPathCapacity] = L"";
    for (const wchar_t* name : kServerPrograms) {
        wchar_t path[kPathCapacity];
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", g_job.installDir, name)) continue;
        DWORD a = GetFileAttributesW(path);
        if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) continue;
        if (!ArchiveHasServerProgram(name)) continue;
        (void)StrCopy(program, path);   // both kPathCapacity
        break;
    }
    if (!program[0]) return;

    AddLine(kLineEnablesAutostart);
    wchar_t guid[kGuidTextLength], name[64], command[kPathCapacity + 64];
    ProjectGuidText(g_job, guid, kGuidTextLength);
    bool ok = guid[0] && StrFormat(name, 64, L"QDXServ_%ls", guid) &&
              StrFormat(command, sizeof(command) / sizeof(command[0]), L"\"%ls\" /ID%ls", program, guid);
    if (ok) JournalAppValue(AppRun, nullptr, name);
    ok = ok && WriteUserString(AppRun, nullptr, name, command);
    MarkLastLine(ok);
    if (!ok) ++*warnings;
}

void WriteAdjustProcess(int* errors)
{
    if (g_job.restore & kRestoreArchived) return;
    AddLine(kLineEnablesAdjust);
    wchar_t guid[kGuidTextLength], subkey[64];
    ProjectGuidText(g_job, guid, kGuidTextLength);
    bool ok = guid[0] && StrFormat(subkey, 64, L"Project%ls", guid);
    if (ok) JournalAppValue(AppMain, subkey, L"AdjustProcess");
    ok = ok && WriteUserDword(AppMain, subkey, L"AdjustProcess", (DWORD)g_job.adjustProcessMode);
    MarkLastLine(ok);
    if (!ok) ++*errors;
}

void RegisterInstallDir(int* warnings)
{
    // The value tells the main application where the product is: only a restore that put
    // the installation into that folder may say so. A project restored alone (a backup on
    // another computer) leaves the product's registration as it is.
    if (g_job.type > kTypeUpdatePatch || !(g_job.selection & fProject) || !(g_job.selection & g_job.dirs & fInstall))
        return;
    JournalAppValue(AppMain, nullptr, L"InstallDir");
    if (WriteUserString(AppMain, nullptr, L"InstallDir", g_job.installDir)) return;
    AddLine(kLineInstallDirFailed);
    ++*warnings;
}
