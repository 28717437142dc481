// What a restore wrote, and undoing it after a failed or cancelled installation.
#include "unpacker/unpack_job.h"

#include "base/str.h"

#include <algorithm>
#include <cwchar>

std::vector<RestoredFile> g_restoredFiles;

void RecordRestoredFile(const wchar_t* dir, const wchar_t* name, bool existedBefore)
{
    wchar_t path[kPathCapacity];
    bool fits = (name[0] && name[1] == L':') || (name[0] == L'\\' && name[1] == L'\\')
                    ? StrCopy(path, name)
                    : StrFormat(path, kPathCapacity, L"%ls\\%ls", dir, name);
    // A path that does not fit would name another file: it is not recorded.
    if (fits) g_restoredFiles.push_back({path, existedBefore});
}

void RollBackInstallation()
{
    if (g_job.type != kTypeInstallation) return;
    std::vector<RestoredFile> files = g_restoredFiles;
    std::stable_sort(files.begin(), files.end(),
                     [](const RestoredFile& a, const RestoredFile& b) { return a.path.size() < b.path.size(); });
    const bool saveExist = (g_job.restore & fSaveExist) != 0;
    for (const RestoredFile& f : files) {
        const wchar_t* path = f.path.c_str();
        const wchar_t* slash = wcsrchr(path, L'\\');
        if (!slash) continue;
        std::wstring dir(path, slash);
        if (!saveExist) {
            // Only what this restore created is deleted. A file that was there before (an
            // "Unpack.log" with the history of earlier restores, or any file of the user's)
            // has no backup to come back from: deleting it would lose it for good.
            if (!f.existedBefore) {
                SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path);
            }
        } else {
            wchar_t backup[kPathCapacity], folder[kPathCapacity];
            if (StrFormat(folder, kPathCapacity, L"%ls\\%ls", dir.c_str(), kBackupFolderName) &&
                StrFormat(backup, kPathCapacity, L"%ls%ls", folder, slash)) {
                SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
                if (CopyFileW(backup, path, FALSE)) {
                    SetFileAttributesW(backup, FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(backup);
                }
                RemoveDirectoryW(folder);   // only when empty
            }
        }
        RemoveDirectoryW(dir.c_str());   // only when empty
    }
}
