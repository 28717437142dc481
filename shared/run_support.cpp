#include "shared/run_support.h"

#include "base/guid_text.h"
#include "base/raii.h"
#include "base/str.h"
#include "shared/package_contract.h"

#include <cwchar>
#include <cerrno>

int ErrnoOfSystemError(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return ENOENT;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENODEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

const wchar_t kPrivateTempPrefix[] = L"kvt";

bool CreatePrivateTempDir(wchar_t* tempDir)
{
    tempDir[0] = 0;
    wchar_t tempPath[kPathCapacity];
    DWORD n = GetTempPathW(kPathCapacity, tempPath);
    if (n == 0 || n >= kPathCapacity) return false;
    // A fresh unique name from the system; the file it creates gives way to our directory.
    if (!GetTempFileNameW(tempPath, kPrivateTempPrefix, 0, tempDir)) {
        tempDir[0] = 0;
        return false;
    }
    if (!SetCurrentDirectoryW(tempPath)) {
        DeleteFileW(tempDir);
        tempDir[0] = 0;
        return false;
    }
    DeleteFileW(tempDir);
    if (!CreateDirectoryW(tempDir, nullptr)) {
        tempDir[0] = 0;
        return false;
    }
    return true;
}

namespace {

void DeleteBelow(const wchar_t* dir)
{
    wchar_t pattern[kPathCapacity + 4];
    if (!StrFormat(pattern, kPathCapacity + 4, L"%ls\\*", dir)) return;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.valid()) return;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
        wchar_t path[kPathCapacity];
        // A path that does not fit is never used cut short: that entry stays.
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", dir, entry.cFileName)) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A linked folder is removed as a link; what it points to is not ours.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteBelow(path);
            SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            RemoveDirectoryW(path);
        } else {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path);
        }
    } while (FindNextFileW(find.get(), &entry));
}

}   // namespace

bool RemoveDirectoryTree(const wchar_t* dir)
{
    if (!dir || !dir[0]) return false;
    DeleteBelow(dir);
    // The directory cannot go while it is the current one.
    wchar_t parent[kPathCapacity];
    if (StrCopy(parent, dir, kPathCapacity)) {
        wchar_t* slash = wcsrchr(parent, L'\\');
        if (slash) {
            if (slash == parent + 2 && parent[1] == L':') slash[1] = 0;
            else *slash = 0;
            SetCurrentDirectoryW(parent);
        }
    }
    return RemoveDirectoryW(dir) != FALSE;
}

SingleInstance::Result SingleInstance::Acquire()
{
    Release();
    HANDLE existing = OpenMutexW(SYNCHRONIZE, TRUE, kMutexName);
    if (existing) {
        CloseHandle(existing);
        return kOtherInstance;
    }
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    if (!mutex) return kFailed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance created it between our two calls.
        CloseHandle(mutex);
        return kOtherInstance;
    }
    mutex_ = mutex;
    return kOwned;
}

void SingleInstance::Release()
{
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
}

int WriteThenReplace(const wchar_t* target, bool (*write)(const wchar_t* tempPath, void* context), void* context)
{
    wchar_t folder[kPathCapacity], temp[MAX_PATH + 1];
    if (!target || !StrCopy(folder, target, kPathCapacity)) return kReplaceBadTarget;
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (!slash) return kReplaceBadTarget;
    slash[slash == folder + 2 && folder[1] == L':' ? 1 : 0] = 0;
    if (!GetTempFileNameW(folder, L"kvp", 0, temp)) return kReplaceNoTempName;
    if (!write(temp, context)) {
        DeleteFileW(temp);
        return kReplaceWriteFailed;
    }
    if (!MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp);
        return kReplaceMoveFailed;
    }
    return kReplaceOk;
}

namespace {

struct ClassWindowSearch {
    const wchar_t* className;
    const wchar_t* guidText;   // null: any window of the class
    UINT timeoutMs;
    HWND found;
};

BOOL CALLBACK CheckClassWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<ClassWindowSearch*>(param);
    // Class names are compared without regard to case, as the system itself does.
    wchar_t className[256];
    if (GetClassNameW(window, className, 256) <= 0 || !StrEqual(className, search->className)) return TRUE;
    if (!search->guidText) {
        search->found = window;
        return FALSE;
    }
    ATOM atom = GlobalAddAtomW(search->guidText);
    if (!atom) return TRUE;
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(window, kMsgProjectQuery, 0, (LPARAM)atom, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                       search->timeoutMs, &answer);
    GlobalDeleteAtom(atom);
    if (sent && answer != 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}   // namespace

HWND FindClassWindow(const wchar_t* className, const GUID* project, UINT timeoutMs)
{
    if (!className) return nullptr;
    wchar_t guidText[kGuidTextLength] = L"";
    if (project) {
        GuidToText(*project, guidText, kGuidTextLength);
        if (!guidText[0]) return nullptr;
    }
    ClassWindowSearch search{className, project ? guidText : nullptr, timeoutMs, nullptr};
    EnumWindows(CheckClassWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindProjectWindow(const GUID& project, UINT timeoutMs)
{
    return FindClassWindow(kMainWindowClass, &project, timeoutMs);
}

bool SendAlignCommand(HWND window, UINT timeoutMs)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, kMsgAlign, kAlignWParam, kAlignLParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs,
                               &answer) != 0;
}

// Deletes the files matching folder\mask that no other process holds (a held file cannot be
// deleted). With directories, the matches are our temporary directories, and one goes
// only when its archive is not held.
void RemoveLeftovers(const wchar_t* folder, const wchar_t* mask, bool directories, const wchar_t* keep)
{
    wchar_t pattern[kPathCapacity];
    if (!StrFormat(pattern, kPathCapacity, L"%ls\\%ls", folder, mask)) return;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(pattern, &entry));
    if (!find.valid()) return;
    do {
        const bool isDir = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDir != directories || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        wchar_t path[kPathCapacity], archive[kPathCapacity];
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", folder, entry.cFileName)) continue;
        if (keep && StrEqual(path, keep)) continue;
        if (!directories) {
            DeleteFileW(path);
            continue;
        }
        // Only a directory that holds an archive of a run is ours to remove.
        if (!StrFormat(archive, kPathCapacity, L"%ls\\%ls", path, kPackageArchiveName)) continue;
        if (GetFileAttributesW(archive) == INVALID_FILE_ATTRIBUTES) continue;
        if (DeleteFileW(archive)) RemoveDirectoryTree(path);
    } while (FindNextFileW(find.get(), &entry));
}

void RemoveOldPrivateTempDirs(const wchar_t* keep)
{
    wchar_t tempPath[kPathCapacity];
    DWORD n = GetTempPathW(kPathCapacity, tempPath);
    if (n == 0 || n >= kPathCapacity) return;
    if (n > 3 && tempPath[n - 1] == L'\\') tempPath[n - 1] = 0;
    wchar_t mask[16];
    (void)StrFormat(mask, 16, L"%ls*.tmp", kPrivateTempPrefix);   // fits: "kvt*.tmp"
    RemoveLeftovers(tempPath, mask, true, keep);
}

bool IsRestoreLeftoverName(const wchar_t* name)
{
    return MatchFileName(name, L"kvu*.tmp") || MatchFileName(name, L"kvk*.tmp");
}
