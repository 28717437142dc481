// Writes one archive member below a target directory. The data go to a temporary file
// beside the target, which takes the target's place only after the member was read whole
// and its checksum matched, so a broken member never damages an existing file.
#include "unpacker/unpack_job.h"
#include "shared/run_support.h"
#include "unpacker/restore_journal.h"

#include "base/raii.h"
#include "base/str.h"

#include <cerrno>
#include <cwchar>

#include "unzip.h"
#include "zlib.h"

namespace {

constexpr DWORD kBlockSize = 16000;
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE;

int Fail(int error)
{
    errno = error;
    return kExtractFailed;
}

bool IsDirectory(const wchar_t* path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates every missing folder of dir below its root.
int CreateDirectoryPath(const wchar_t* dir)
{
    if (wcslen(dir) < 3) return Fail(ENODEV);
    int rootLength = PathRootLength(dir);
    if (rootLength == 0) return Fail(ENOENT);
    if (!RootDriveExists(dir)) return Fail(ENODEV);
    wchar_t partial[kPathCapacity];
    size_t length = wcslen(dir);
    for (size_t i = (size_t)rootLength; i <= length; ++i) {
        if (dir[i] != L'\\' && dir[i] != 0) continue;
        wmemcpy(partial, dir, i);
        partial[i] = 0;
        if (IsDirectory(partial)) continue;
        if (CreateDirectoryW(partial, nullptr)) JournalCreatedFolder(partial);
        else if (!IsDirectory(partial)) return Fail(ErrnoOfSystemError(GetLastError()));
    }
    return 0;
}

TimeValue LastWriteTime(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return kNoTime;
    return TimeValueOfFileTime(data.ftLastWriteTime);
}

// Reads the open member into file; 0 or a negative result (minizip's, or -1 with errno).
int CopyMemberData(unzFile zip, HANDLE file, uint64_t expectedSize)
{
    static char buffer[kBlockSize];
    uint64_t total = 0;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer, kBlockSize);
        if (n < 0) return n;
        if (n == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, buffer, (DWORD)n, &written, nullptr) || written != (DWORD)n) {
            DWORD error = GetLastError();
            return Fail(written != (DWORD)n && error == ERROR_SUCCESS ? ENOSPC : ErrnoOfSystemError(error));
        }
        total += (uint64_t)n;
    }
    // A member whose data end before its stored size is never checked by minizip's
    // checksum test, so the size is compared here.
    return total == expectedSize ? 0 : UNZ_BADZIPFILE;
}

// True when the file has that size and that CRC-32.
bool HoldsMemberData(const wchar_t* path, uint64_t size, uint32_t crc)
{
    UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER length;
    if (!file.valid() || !GetFileSizeEx(file.get(), &length) || (uint64_t)length.QuadPart != size) return false;
    static unsigned char buffer[65536];
    uLong sum = crc32(0L, Z_NULL, 0);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), buffer, sizeof(buffer), &n, nullptr)) return false;
        if (n == 0) break;
        sum = crc32(sum, buffer, n);
    }
    return (uint32_t)sum == crc;
}

// Moves the finished temporary file to its target. An existing file is not overwritten but
// renamed out of the way first: into "Backup_.upk" when backups are asked for, else beside it
// under a name of ours, so that a rollback can rename it back; a restore that stands deletes
// that second kind at its end. Without a journal (single files) the target is simply replaced.
int PutInPlace(const wchar_t* temp, const wchar_t* file, const wchar_t* fileDir, const wchar_t* fileName, bool exists,
               int flags)
{
    // A file this restore wrote already has its user's version kept from the first write.
    const bool backup = exists && (flags & ExtractKeepBackup) && !JournalWasWritten(file);
    if (exists && !backup && !JournalActive()) {
        // A read-only target would refuse to be replaced.
        SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Fail(ErrnoOfSystemError(GetLastError()));
        return 0;
    }
    const size_t mark = JournalMark();
    wchar_t kept[kPathCapacity] = L"";
    if (backup) {
        wchar_t folder[kPathCapacity];
        if (!StrFormat(folder, kPathCapacity, L"%ls\\%ls", fileDir, kBackupFolderName) ||
            !StrFormat(kept, kPathCapacity, L"%ls\\%ls", folder, fileName))
            return Fail(ENAMETOOLONG);
        if (!IsDirectory(folder)) {
            if (!CreateDirectoryW(folder, nullptr)) return Fail(ErrnoOfSystemError(GetLastError()));
            JournalCreatedFolder(folder);
        }
        if (DWORD error = MoveFileKeepingOld(file, kept)) {
            RollBackJournalTo(mark);
            return Fail(ErrnoOfSystemError(error));
        }
    } else if (exists) {
        if (!GetTempFileNameW(fileDir, L"kvk", 0, kept)) return Fail(ErrnoOfSystemError(GetLastError()));
        // A rename on the same volume: the user's version stays whole until the restore ends.
        if (!MoveFileExW(file, kept, MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            DeleteFileW(kept);
            return Fail(ErrnoOfSystemError(error));
        }
        JournalMovedFile(file, kept, true);
    }
    if (!MoveFileExW(temp, file, MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        // The old version goes straight back.
        RollBackJournalTo(mark);
        return Fail(ErrnoOfSystemError(error));
    }
    // A replaced file is undone by renaming its old version over it; only a new one is deleted.
    if (!exists) JournalCreatedFile(file);
    JournalNoteWritten(file);
    return 0;
}

} // namespace

int ExtractMember(void* archive, const wchar_t* dir, OverwriteCallback callback, int flags, wchar_t* writtenPath)
{
    unzFile zip = static_cast<unzFile>(archive);
    if (writtenPath) writtenPath[0] = 0;
    if (!zip || !dir || !dir[0]) return Fail(ENOENT);

    wchar_t target[kPathCapacity];
    if (!StrCopy(target, dir)) return Fail(ENAMETOOLONG);
    size_t dirLength = wcslen(target);
    if (dirLength > 0 && target[dirLength - 1] == L'\\') target[dirLength - 1] = 0;
    if (!IsDirectory(target)) {
        if (!(flags & ExtractCreateDirs)) return Fail(ENOENT);
        if (int r = CreateDirectoryPath(target)) return r;
    }

    unz_file_info64 info;
    char utf8Name[kUtf8PathCapacity];
    int r = unzGetCurrentFileInfo64(zip, &info, utf8Name, sizeof(utf8Name), nullptr, 0, nullptr, 0);
    if (r != UNZ_OK) return r;
    if (info.size_filename >= sizeof(utf8Name)) return kExtractBadName;
    wchar_t name[kPathCapacity];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, name, kPathCapacity) <= 0)
        return kExtractBadName;

    // The whole name must be plain, its dropped first element too: a name such as "..\x"
    // or "\\server\share\x" is refused as a whole, not repaired.
    if (!IsSafeMemberName(name)) return kExtractBadName;
    // minizip hands out the data of any other method unpacked and unchecked.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return kExtractBadMethod;
    const wchar_t* rest = (flags & ExtractDropRoot) ? ShortName(name) : name;

    // Folders of the name, then the file itself.
    wchar_t file[kPathCapacity];
    if (!StrFormat(file, kPathCapacity, L"%ls\\%ls", target, rest)) return Fail(ENAMETOOLONG);
    wchar_t fileDir[kPathCapacity];
    StrCopy(fileDir, file);
    wchar_t* lastSlash = wcsrchr(fileDir, L'\\');
    *lastSlash = 0;
    const wchar_t* fileName = lastSlash + 1;
    if (!IsDirectory(fileDir)) {
        if (int r2 = CreateDirectoryPath(fileDir)) return r2;
    }

    DWORD oldAttributes = GetFileAttributesW(file);
    bool exists = oldAttributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (oldAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(EACCES);
    if (exists && callback) {
        int k = callback(1, fileDir, fileName, TimeValueOfDosTime((uint32_t)info.dosDate), LastWriteTime(file));
        if (k == 0) return 1;
        if (k < 0) return Fail(EIO);
    }
    // A file that already holds the member's bytes is left alone: rewriting it would only
    // take a backup of the same content, over an older backup that may be the user's own.
    if (exists && HoldsMemberData(file, info.uncompressed_size, (uint32_t)info.crc)) {
        if (writtenPath) StrCopy(writtenPath, file, kPathCapacity);
        return 0;
    }

    PrepareFolder(fileDir);
    wchar_t temp[MAX_PATH];
    if (!GetTempFileNameW(fileDir, L"kvu", 0, temp)) return Fail(ErrnoOfSystemError(GetLastError()));
    r = unzOpenCurrentFile(zip);
    if (r != UNZ_OK) {
        DeleteFileW(temp);
        return r;
    }
    {
        UniqueHandle out(CreateFileW(temp, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.valid()) r = Fail(ErrnoOfSystemError(GetLastError()));
        else r = CopyMemberData(zip, out.get(), info.uncompressed_size);
        int closed = unzCloseCurrentFile(zip);   // checks the CRC of a member read to its end
        if (r == 0) r = closed;
        if (r == 0) {
            FILETIME ft;
            if (DosTimeToFileTime((uint32_t)info.dosDate, &ft)) SetFileTime(out.get(), &ft, &ft, &ft);
        }
    }
    if (r != 0) {
        DeleteFileW(temp);
        return r;
    }

    if (int r3 = PutInPlace(temp, file, fileDir, fileName, exists, flags)) {
        DeleteFileW(temp);
        return r3;
    }
    DWORD attributes = (DWORD)info.external_fa & kKeptAttributes;
    SetFileAttributesW(file, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (writtenPath) StrCopy(writtenPath, file, kPathCapacity);
    return 0;
}
