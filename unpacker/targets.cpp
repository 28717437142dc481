// The five restore targets of the job: from the package's placeholder forms, the origin
// paths and this computer's registry; and whether this is the computer that made the package.
#include "unpacker/targets.h"
#include "unpacker/unpack_job.h"

#include "base/guid_text.h"
#include "base/raii.h"
#include "base/str.h"
#include "shared/registry.h"

#include <shlobj.h>
#include <cwchar>

namespace {

void DropOneTrailingBackslash(wchar_t* path)
{
    size_t n = wcslen(path);
    if (n > 0 && path[n - 1] == L'\\') path[n - 1] = 0;
}

const wchar_t* LastElement(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : L"";
}

// The product's 32-bit programs keep their machine-wide keys in the 32-bit view.
bool ReadMachineString32(AppIndex app, const wchar_t* valueName, wchar_t* buffer, DWORD capacity)
{
    buffer[0] = 0;
    wchar_t path[kRegKeyPathCap];
    if (!AppKeyPath(app, nullptr, path, kRegKeyPathCap)) return false;
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, key.out()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, bytes = (capacity - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = 0;
        return false;
    }
    buffer[bytes / sizeof(wchar_t)] = 0;
    return buffer[0] != 0;
}

// "Project{GUID}" of the job's project.
void ProjectValueName(const UnpackJob& job, wchar_t* name, size_t capacity)
{
    wchar_t guid[kGuidTextLength];
    GuidToText(job.projectGuid, guid, kGuidTextLength);
    // Every caller passes 64: "Project" and a GUID text of 38 fit.
    if (!StrFormat(name, capacity, L"Project%ls", guid)) name[0] = 0;
}

}   // namespace

int PathRootLength(const wchar_t* path)
{
    if (!path) return 0;
    if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':')
        return path[2] == L'\\' ? 3 : 0;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] && path[2] != L'\\') {
        const wchar_t* server = wcschr(path + 2, L'\\');
        if (!server || server[1] == 0 || server[1] == L'\\') return 0;
        const wchar_t* share = wcschr(server + 1, L'\\');
        return share ? (int)(share - path) + 1 : (int)wcslen(path);
    }
    return 0;
}

bool RootDriveExists(const wchar_t* path)
{
    int length = PathRootLength(path);
    if (length == 0 || length > kPathCapacity - 2) return false;
    wchar_t root[kPathCapacity];
    wmemcpy(root, path, (size_t)length);
    root[length] = 0;
    // A share given without its closing backslash gets one.
    if (root[length - 1] != L'\\') {
        root[length] = L'\\';
        root[length + 1] = 0;
    }
    return GetDriveTypeW(root) >= DRIVE_REMOVABLE;
}

void ResolvePlaceholderPath(const UnpackJob& job, wchar_t* out, const wchar_t* form)
{
    out[0] = 0;
    if (!form) return;
    bool ok = true;
    if (StrHasPrefix(form, kPlaceholderInstall)) {
        ok = StrFormat(out, kPathCapacity, L"%ls%ls", job.installDir, form + 8);
    } else if (StrHasPrefix(form, kPlaceholderProject)) {
        ok = StrFormat(out, kPathCapacity, L"%ls%ls", job.projectDir, form + 8);
    } else if (form[0] == L'$') {
        for (const ShellFolderWord& folder : kShellFolderWords) {
            if (!StrHasPrefix(form, folder.word)) continue;
            LPITEMIDLIST item = nullptr;
            if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder.csidl, &item)) && item) {
                wchar_t folderPath[MAX_PATH];
                if (SHGetPathFromIDListW(item, folderPath)) {
                    // Some folders come back with a trailing backslash; the rest begins with one.
                    DropOneTrailingBackslash(folderPath);
                    ok = StrFormat(out, kPathCapacity, L"%ls%ls", folderPath, form + wcslen(folder.word));
                }
                CoTaskMemFree(item);
            }
            break;
        }
    } else {
        ok = StrCopy(out, form, kPathCapacity);
    }
    // A path that does not fit is never used cut short.
    if (!ok || out[0] == L'$') out[0] = 0;
    DropOneTrailingBackslash(out);
}

bool FindInstalledDir(wchar_t* out)
{
    wchar_t fromKey[kPathCapacity];
    if (!ReadUserString(AppMain, nullptr, L"InstallDir", fromKey, kPathCapacity) || !fromKey[0])
        ReadMachineString32(AppMain, L"InstallDir", fromKey, kPathCapacity);
    DropOneTrailingBackslash(fromKey);

    wchar_t command[kPathCapacity] = L"";
    RegKey key(OpenRegKey(HKEY_CLASSES_ROOT, L"Kalvor-Project\\shell\\open\\command", false));
    if (key.valid()) {
        DWORD type = 0, bytes = (kPathCapacity - 1) * sizeof(wchar_t);
        if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(command), &bytes) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            command[bytes / sizeof(wchar_t)] = 0;
        else command[0] = 0;
    }
    wchar_t* slash = wcsrchr(command, L'\\');
    if (slash) *slash = 0;
    else command[0] = 0;
    // The command usually quotes the program: its directory begins after the quote.
    const wchar_t* commandDir = command[0] == L'"' ? command + 1 : command;

    out[0] = 0;
    if (!fromKey[0] && !commandDir[0]) return false;
    // Both were read into buffers of kPathCapacity.
    return StrCopy(out, fromKey[0] ? fromKey : commandDir, kPathCapacity);
}

bool FindRegisteredProjectDir(UnpackJob& job)
{
    wchar_t name[64], dir[kPathCapacity];
    ProjectValueName(job, name, 64);
    if (!ReadUserString(AppMain, L"Projects", name, dir, kPathCapacity) || !dir[0]) return false;
    (void)StrCopy(job.projectDir, dir);   // both kPathCapacity
    return true;
}

bool FindServerProjectDir(UnpackJob& job)
{
    wchar_t name[64], base[kPathCapacity], project[kPathCapacity];
    ProjectValueName(job, name, 64);
    if (!ReadUserString(AppQdxServer, L"Base Directories", name, base, kPathCapacity) || !base[0]) return false;
    ReadUserString(AppMain, L"Projects", name, project, kPathCapacity);
    const wchar_t* registered = LastElement(project);
    if (!registered[0] || !StrEqual(registered, LastElement(job.projectDir))) return false;
    const wchar_t* slash = wcsrchr(job.sysDir, L'\\');
    wchar_t sysDir[kPathCapacity];
    if (!StrFormat(sysDir, kPathCapacity, L"%ls%ls", base, slash ? slash + 1 : job.sysDir)) return false;
    (void)StrCopy(job.sysDir, sysDir);   // both kPathCapacity
    return true;
}

bool ComputeTargets(UnpackJob& j, const wchar_t* newInstallDir, const wchar_t* newProjectDir)
{
    const bool installChosen = newInstallDir && newInstallDir[0];
    if (!newInstallDir && !newProjectDir) {
        j.projectDirChosen = false;
        if (j.originInstallDir[0]) (void)StrCopy(j.installDir, j.originInstallDir);   // both kPathCapacity
        DropOneTrailingBackslash(j.installDir);
        wchar_t found[kPathCapacity];
        if (j.type >= kTypeInstallation && j.type <= kTypeTransfer && FindInstalledDir(found))
            (void)StrCopy(j.installDir, found);
    } else {
        if (installChosen) {
            // A chosen folder that does not fit is never used cut short.
            if (!StrCopy(j.installDir, newInstallDir)) return false;
            DropOneTrailingBackslash(j.installDir);
            (void)StrCopy(j.defaultInstallDir, j.installDir);   // both kPathCapacity
        }
        if (newProjectDir && newProjectDir[0]) {
            if (!StrCopy(j.projectDir, newProjectDir)) return false;
            DropOneTrailingBackslash(j.projectDir);
            (void)StrCopy(j.defaultProjectDir, j.projectDir);   // both kPathCapacity
            j.projectDirChosen = true;
        }
    }
    // A folder the user chose stays the target even on a drive that is missing now: the
    // restore then reports it, rather than writing into another installation.
    if (PathRootLength(j.installDir) == 0 || (!installChosen && !RootDriveExists(j.installDir))) {
        if (!FindInstalledDir(j.installDir)) return false;
    }
    // A relative target would be taken from whatever the current directory is (the private
    // temporary folder): only a drive with its backslash or a share counts as a target.
    const struct {
        const wchar_t* form;
        wchar_t* target;
    } forms[] = {{j.defaultProjectDir, j.projectDir},
                 {j.defaultSysDir, j.sysDir},
                 {j.defaultExtDir1, j.extDir1},
                 {j.defaultExtDir2, j.extDir2}};
    for (const auto& f : forms) {
        wchar_t resolved[kPathCapacity];
        ResolvePlaceholderPath(j, resolved, f.form);
        if (PathRootLength(resolved) == 0) resolved[0] = 0;
        (void)StrCopy(f.target, resolved, kPathCapacity);   // both kPathCapacity
    }

    if (j.defaultSysDir[0] && (j.selection & fSysdir) && j.type != kTypeBackup) FindServerProjectDir(j);
    // The registered project is only the default: once the user has chosen a project
    // directory on the page, that one is the target.
    if ((j.selection & fProject) && j.type >= kTypeInstallation && j.type <= kTypeTransfer && !j.projectDirChosen)
        FindRegisteredProjectDir(j);

    if (!j.installDir[0] || IsNullGuid(j.projectGuid)) return false;
    const struct {
        unsigned bit;
        const wchar_t* target;
    } needed[] = {{fProject, j.projectDir}, {fSysdir, j.sysDir}, {fExtDir1, j.extDir1}, {fExtDir2, j.extDir2}};
    for (const auto& n : needed)
        if ((j.selection & n.bit) && !n.target[0]) return false;
    return true;
}

bool IsOriginMachine(const UnpackJob& job)
{
    wchar_t computer[kNameCapacity];
    DWORD size = kNameCapacity;
    if (!GetComputerNameW(computer, &size) || !StrEqual(computer, job.originMachine)) return false;
    return TargetDrivesExist(job);
}

bool TargetDrivesExist(const UnpackJob& job)
{
    if (!RootDriveExists(job.installDir)) return false;
    const struct {
        unsigned bit;
        const wchar_t* target;
    } targets[] = {{fProject, job.projectDir}, {fSysdir, job.sysDir}, {fExtDir1, job.extDir1}, {fExtDir2, job.extDir2}};
    for (const auto& t : targets)
        if ((job.selection & t.bit) && !RootDriveExists(t.target)) return false;
    return true;
}
