// Writes one archive member below a target directory. The data go to a temporary file
// beside the target, which takes the target's place only after the member was read whole
// and its checksum matched, so a broken member never damages an existing file.
#include "unpacker/extract.h"
#include "unpacker/folder_listing.h"
#include "unpacker/archive_reader.h"
#include "shared/package_contract.h"
#include "unpacker/member_names.h"
#include "unpacker/overwrite.h"
#include "unpacker/targets.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "shared/member_form.h"
#include "shared/run_support.h"
#include "unpacker/member_failure.h"
#include "unpacker/restore_journal.h"

#include "base/raii.h"
#include "base/str.h"

#include <cerrno>
#include <cwchar>
#include <utility>

#include "unzip.h"
#include "zlib.h"

namespace {

constexpr DWORD kBlockSize = 16000;
constexpr DWORD kKeptAttributes = kMemberAttributes;
// A file with one of these refuses to be replaced by a rename over its name (read-only for
// certain; hidden and system are treated alike, as the file functions treat them elsewhere).
constexpr DWORD kGuardedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// A file with one of these is looked at by its path before anything is decided on it, not
// opened at once to compare its bytes.
constexpr DWORD kLookedAtFirst = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// The system's error of the step that failed goes to the job, so that the cause shown can be
// told more exactly than errno tells it (a file in use, a folder in the way).
int Fail(const UnpackJob& job, int error)
{
    errno = error;
    job.extract.systemError = 0;
    return kExtractFailed;
}

int FailSystem(const UnpackJob& job, DWORD error)
{
    errno = ErrnoOfSystemError(error);
    job.extract.systemError = error;
    return kExtractFailed;
}

// minizip's own read error would look like our -1 with a stale errno.
int UnzipResult(int r)
{
    return r == UNZ_ERRNO ? kExtractPackageRead : r;
}

bool IsDirectory(const wchar_t* path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates every missing folder of dir below its root: the folders that exist are found from
// the deepest up, so a new folder beside existing ones costs one look and one create. The
// drive is asked for (a request to the volume manager under some systems) only when a create
// fails, to tell a missing drive from other failures.
int CreateDirectoryPath(const UnpackJob& job, const wchar_t* dir)
{
    if (wcslen(dir) < 3) return Fail(job, ENODEV);
    int rootLength = PathRootLength(dir);
    if (rootLength == 0) return Fail(job, ENOENT);
    wchar_t partial[kPathCapacity];
    size_t length = wcslen(dir);
    if (length >= kPathCapacity) return Fail(job, ENAMETOOLONG);
    size_t from = length;
    for (;;) {
        wmemcpy(partial, dir, from);
        partial[from] = 0;
        if (from <= (size_t)rootLength || IsDirectory(partial)) break;
        do --from;
        while (from > (size_t)rootLength && dir[from] != L'\\');
    }
    for (size_t i = from + 1; i <= length; ++i) {
        if (dir[i] != L'\\' && dir[i] != 0) continue;
        wmemcpy(partial, dir, i);
        partial[i] = 0;
        if (CreateDirectoryW(partial, nullptr)) {
            job.journal.CreatedFolder(partial);
        } else if (!IsDirectory(partial)) {
            DWORD error = GetLastError();
            if (!RootDriveExists(dir)) return Fail(job, ENODEV);
            return FailSystem(job, error);
        }
    }
    return 0;
}

// Gives file a new name of ours beside it ("<prefix><number>.tmp"), never over an existing
// file: by renaming it, or (link) by adding that name as a second name of the same file, so
// that the file keeps its own name too. 0 or the system's error (a volume without links, such
// as FAT, refuses a link).
DWORD GiveOwnName(const wchar_t* file, const wchar_t* folder, const wchar_t* prefix, bool link, wchar_t* kept)
{
    static DWORD next = GetTickCount() ^ (GetCurrentProcessId() << 12) ^ 0x80000;
    for (int tries = 0; tries < 1000; ++tries) {
        if (!StrFormat(kept, kPathCapacity, L"%ls\\%ls%X.tmp", folder, prefix, (unsigned)(++next & 0xFFFFF)))
            return ERROR_FILENAME_EXCED_RANGE;
        if (link ? CreateHardLinkW(kept, file, nullptr) : MoveFileExW(file, kept, 0)) return 0;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
}

// Reads the open member into file; 0 or a negative result (minizip's, or -1 with errno).
int CopyMemberData(const UnpackJob& job, MemberReader& data, HANDLE file, uint64_t expectedSize)
{
    char buffer[kBlockSize];   // on the stack, not shared between calls
    uint64_t total = 0;
    for (;;) {
        int n = data.Read(buffer, kBlockSize);
        if (n < 0) return UnzipResult(n);
        if (n == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, buffer, (DWORD)n, &written, nullptr) || written != (DWORD)n) {
            DWORD error = GetLastError();
            return error == ERROR_SUCCESS ? Fail(job, ENOSPC) : FailSystem(job, error);
        }
        total += (uint64_t)n;
    }
    // A member whose data end before its stored size is never checked by minizip's
    // checksum test, so the size is compared here.
    return total == expectedSize ? 0 : UNZ_BADZIPFILE;
}

// The member's time as creation, access and write time, in one call on the open handle.
void SetMemberTime(HANDLE file, const unz_file_info64& info, const ZoneRule& origin)
{
    FILE_BASIC_INFO basic{};
    FILETIME ft;
    if (!DosTimeToFileTime((uint32_t)info.dosDate, origin, &ft)) return;
    basic.CreationTime.LowPart = basic.LastAccessTime.LowPart = basic.LastWriteTime.LowPart = ft.dwLowDateTime;
    basic.CreationTime.HighPart = basic.LastAccessTime.HighPart = basic.LastWriteTime.HighPart = (LONG)
                                                                                                     ft.dwHighDateTime;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic));
}

// The member's attributes, set on the closed file (where every system takes read-only) and
// only when the file does not have them already (a new file has just the archive bit).
void SetMemberAttributes(const wchar_t* path, const unz_file_info64& info, DWORD current)
{
    DWORD attributes = (DWORD)info.external_fa & kKeptAttributes;
    if (!attributes) attributes = FILE_ATTRIBUTE_NORMAL;
    if ((current & (kKeptAttributes | FILE_ATTRIBUTE_NORMAL)) != attributes) SetFileAttributesW(path, attributes);
}

void SetMemberTimeAndAttributes(const wchar_t* path, const unz_file_info64& info, const ZoneRule& origin, DWORD current)
{
    if (current & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL), current = FILE_ATTRIBUTE_NORMAL;
    {
        UniqueHandle file(CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        if (file.valid()) SetMemberTime(file.get(), info, origin);
    }
    SetMemberAttributes(path, info, current);
}

// True when the open file has that size and that CRC-32.
bool HoldsMemberData(HANDLE file, uint64_t size, uint32_t crc)
{
    LARGE_INTEGER length;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &length) || (uint64_t)length.QuadPart != size)
        return false;
    static unsigned char buffer[65536];
    uLong sum = crc32(0L, Z_NULL, 0);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &n, nullptr)) return false;
        if (n == 0) break;
        sum = crc32(sum, buffer, n);
    }
    return (uint32_t)sum == crc;
}

// True when the existing file already holds the member's bytes; its time and attributes then
// become the member's. The time is set on the handle that read the file where that handle may
// write attributes (one open instead of two); a read-only file is made writable first, as
// before setting its time on a handle of its own.
// file: the file already opened by OpenToCompare, or not valid; it is closed here either way.
bool KeepSameFile(const wchar_t* path, const unz_file_info64& info, const ZoneRule& origin,
                  const WIN32_FILE_ATTRIBUTE_DATA& old, UniqueHandle file)
{
    // A file of another size cannot hold the member: known without opening it.
    if ((((uint64_t)old.nFileSizeHigh << 32) | old.nFileSizeLow) != info.uncompressed_size) return false;
    const DWORD current = old.dwFileAttributes;
    if (!(current & FILE_ATTRIBUTE_READONLY) && !file.valid())
        file.reset(CreateFileW(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    const bool timeOnHandle = file.valid();
    if (!timeOnHandle)
        file.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                               nullptr));
    if (!HoldsMemberData(file.get(), info.uncompressed_size, (uint32_t)info.crc)) return false;
    if (timeOnHandle) {
        SetMemberTime(file.get(), info, origin);
        file.reset();
        SetMemberAttributes(path, info, current);
    } else {
        file.reset();
        SetMemberTimeAndAttributes(path, info, origin, current);
    }
    return true;
}

// A file the listing shows with the member's size is opened at once to compare its bytes, and
// what the replace needs is read from that handle: one open instead of a look at the path and
// an open after it. Its state comes from the handle, never from the listing. False (nothing
// open) for a file that is read-only, a folder or a link, or that cannot be opened so: the
// look at its path then decides as for any other file.
bool OpenToCompare(const wchar_t* path, UniqueHandle* file, WIN32_FILE_ATTRIBUTE_DATA* state)
{
    UniqueHandle opened(CreateFileW(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER size{};
    if (!opened.valid() || !GetFileInformationByHandleEx(opened.get(), FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & kLookedAtFirst) || !GetFileSizeEx(opened.get(), &size))
        return false;
    state->dwFileAttributes = basic.FileAttributes;
    state->ftCreationTime = {basic.CreationTime.LowPart, (DWORD)basic.CreationTime.HighPart};
    state->ftLastAccessTime = {basic.LastAccessTime.LowPart, (DWORD)basic.LastAccessTime.HighPart};
    state->ftLastWriteTime = {basic.LastWriteTime.LowPart, (DWORD)basic.LastWriteTime.HighPart};
    state->nFileSizeHigh = (DWORD)((uint64_t)size.QuadPart >> 32);
    state->nFileSizeLow = (DWORD)size.QuadPart;
    *file = std::move(opened);
    return true;
}

// The finished temporary file takes the name of the file there in one rename, on the temporary
// file's own handle: a rename by path opens the file again (under Wine three requests to its
// server more per file). A system or volume that refuses the rename on a handle gets the rename
// by path. The handle is closed either way. 0 or the system's error.
DWORD RenameOver(UniqueHandle& temp, const wchar_t* tempPath, const wchar_t* file)
{
    if (temp.valid()) {
        const size_t length = wcslen(file);
        if (length >= kPathCapacity) {
            temp.reset();
            return ERROR_FILENAME_EXCED_RANGE;
        }
        union {
            FILE_RENAME_INFO info;
            unsigned char bytes[sizeof(FILE_RENAME_INFO) + kPathCapacity * sizeof(wchar_t)];
        } rename{};
        rename.info.ReplaceIfExists = TRUE;
        rename.info.RootDirectory = nullptr;
        // An absolute path: a plain name would be taken from the current folder.
        rename.info.FileNameLength = (DWORD)(length * sizeof(wchar_t));
        wmemcpy(rename.info.FileName, file, length + 1);
        const BOOL renamed = SetFileInformationByHandle(temp.get(), FileRenameInfo, &rename, sizeof rename);
        const DWORD error = renamed ? 0 : GetLastError();
        temp.reset();
        if (renamed) return 0;
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
            return error;
    }
    return MoveFileExW(tempPath, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
}

// Moves the finished temporary file (still open as out, closed here) over the existing target.
// The user's version is kept: in "Backup_.upk" when backups are asked for, else beside it under
// a name of ours, so that a rollback can rename it back; a restore that stands deletes that
// second kind at its end. Without a journal (single files) the target is simply replaced.
int PutInPlace(const UnpackJob& job, UniqueHandle& out, const wchar_t* temp, const wchar_t* file,
               const wchar_t* fileDir, const wchar_t* fileName, int flags, DWORD current)
{
    // A file this restore wrote already has its user's version kept from the first write.
    const bool backup = (flags & ExtractKeepBackup) && !job.journal.WasWritten(file);
    if (!backup && (!job.journal.Active() || (flags & ExtractStands))) {
        // Nothing will ask for the old version back: one rename over the existing name, which
        // holds the old or the new bytes whole at every moment. A guarded target has its
        // attributes cleared first, and back if the rename fails.
        const bool guarded = (current & kGuardedAttributes) != 0;
        if (guarded) SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL);
        if (DWORD error = RenameOver(out, temp, file)) {
            if (guarded) SetFileAttributesW(file, current);
            return FailSystem(job, error);
        }
        job.journal.NoteWritten(file);
        return 0;
    }
    wchar_t kept[kPathCapacity] = L"";
    // The usual way: the user's version gets a second name of ours (a hard link), and the new
    // file is renamed over the existing name in one step. The name holds the old or the new
    // bytes whole at every moment, the second name serves the rollback, and the replace is
    // one rename onto a name that exists instead of two renames onto new ones. A guarded file
    // (clearing its attributes would clear them on the kept version too) and a volume without
    // links keep the old version by two renames below.
    if (!backup && !(current & kGuardedAttributes) && GiveOwnName(file, fileDir, L"kvk", true, kept) == 0) {
        if (DWORD error = RenameOver(out, temp, file)) {
            // Only the second name goes: the file under its own name was not touched. A file
            // held open without delete sharing refuses that too (the name belongs to the same
            // file): then it goes at the end of the restore, or the next one clears it.
            if (!DeleteFileW(kept)) job.journal.SecondName(kept);
            return FailSystem(job, error);
        }
        job.journal.MovedFile(file, kept, true);
        job.journal.NoteWritten(file);
        return 0;
    }
    out.reset();   // the old version is renamed away first, and the new file by its path
    const size_t mark = job.journal.Mark();
    if (backup) {
        wchar_t folder[kPathCapacity];
        if (!StrFormat(folder, kPathCapacity, L"%ls\\%ls", fileDir, kBackupFolderName) ||
            !StrFormat(kept, kPathCapacity, L"%ls\\%ls", folder, fileName))
            return Fail(job, ENAMETOOLONG);
        if (!IsDirectory(folder)) {
            if (!CreateDirectoryW(folder, nullptr)) return FailSystem(job, GetLastError());
            job.journal.CreatedFolder(folder);
        }
        if (DWORD error = job.journal.MoveFileKeepingOld(file, kept)) {
            job.journal.RollBackTo(mark);
            return FailSystem(job, error);
        }
    } else {
        // A rename on the same volume: the user's version stays whole until the restore ends.
        if (DWORD error = GiveOwnName(file, fileDir, L"kvk", false, kept)) return FailSystem(job, error);
        job.journal.MovedFile(file, kept, true);
    }
    if (!MoveFileExW(temp, file, MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        // The old version goes straight back.
        job.journal.RollBackTo(mark);
        return FailSystem(job, error);
    }
    // Undone by renaming the old version back over it.
    job.journal.NoteWritten(file);
    return 0;
}

}   // namespace

FolderListingPass::FolderListingPass(const UnpackJob& job) : job_(job)
{
    job_.extract.listing.Begin();
}

FolderListingPass::~FolderListingPass()
{
    job_.extract.unfinished.Close();
    job_.extract.listing.End();
}

int ExtractMember(const UnpackJob& job, ArchiveReader& archive, const ArchiveEntry& member, const wchar_t* dir,
                  OverwriteRule* overwrite, int flags, wchar_t* writtenPath)
{
    job.extract.systemError = 0;
    if (writtenPath) writtenPath[0] = 0;
    if (!archive.IsOpen() || !dir || !dir[0]) return Fail(job, ENOENT);

    wchar_t target[kPathCapacity];
    if (!StrCopy(target, dir)) return Fail(job, ENAMETOOLONG);
    size_t dirLength = wcslen(target);
    if (dirLength > 0 && target[dirLength - 1] == L'\\') target[dirLength - 1] = 0;
    auto ensureTarget = [&]() -> int {
        if (!IsDirectory(target)) {
            if (!(flags & ExtractCreateDirs)) return Fail(job, ENOENT);
            if (int r = CreateDirectoryPath(job, target)) return r;
        }
        (void)StrCopy(job.extract.knownTarget, target);   // both kPathCapacity
        return 0;
    };
    if (!StrEqual(target, job.extract.knownTarget)) {
        if (int r = ensureTarget()) return r;
    }

    // The fields of the member's record that the steps below take, as minizip names them.
    unz_file_info64 info{};
    info.dosDate = member.dosTime;
    info.crc = member.crc;
    info.compression_method = (uLong)member.method;
    info.compressed_size = member.compressedSize;
    info.uncompressed_size = member.uncompressedSize;
    info.external_fa = member.attributes;
    const wchar_t* name = member.name;   // empty when too long or not UTF-8: refused below

    // The whole name must be plain, its dropped first element too: a name such as "..\x"
    // or "\\server\share\x" is refused as a whole, not repaired.
    if (!IsSafeMemberName(name)) return kExtractBadName;
    // minizip hands out the data of any other method unpacked and unchecked.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return kExtractBadMethod;
    const wchar_t* rest = (flags & ExtractDropRoot) ? ShortName(name) : name;

    // Folders of the name, then the file itself.
    wchar_t file[kPathCapacity];
    if (!StrJoinPath(file, kPathCapacity, target, rest)) return Fail(job, ENAMETOOLONG);
    wchar_t fileDir[kPathCapacity];
    (void)StrCopy(fileDir, file);   // the same capacity as file
    wchar_t* lastSlash = wcsrchr(fileDir, L'\\');
    *lastSlash = 0;
    const wchar_t* fileName = lastSlash + 1;

    // A new file is written under its own name at once (and deleted again if the member
    // fails); only a file that is there already gets the member beside it first, so that it
    // is replaced by nothing but a member read whole and checked. The folders of the name are
    // looked for only when the create finds its path missing, not for every member.
    // The folder's listing, where the pass has one, tells without a look of the member's own
    // whether its file is there: a name it does not hold goes straight to the create, and
    // under "only older" a file it shows at least as new as the member is kept. The listing is
    // taken first, what a killed restore left in the folder is removed with its help, and only
    // then is the member's own name looked up (a file a killed run did not finish is gone by then).
    ListedFile listed{};
    (void)job.extract.listing.Look(fileDir, fileName, nullptr);
    job.journal.PrepareFolder(fileDir, &job.extract.listing);
    const FolderListing::Known known = job.extract.listing.Look(fileDir, fileName, &listed);
    const TimeValue memberTime = TimeValueOfDosTime((uint32_t)info.dosDate, job.originZone);
    if (known == FolderListing::Known::Present && overwrite && overwrite->mode == kOverwriteOlder &&
        !(listed.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        DecideOverwrite(*overwrite, fileDir, fileName, memberTime, TimeValueOfFileTime(listed.lastWrite)) == 0)
        return 1;
    // Where the rule may keep a file that is there (never, only older, asked), one look at it
    // tells whether it is there and how old it is: a file that is kept costs no failed create.
    bool decided = false;
    WIN32_FILE_ATTRIBUTE_DATA old{};
    bool tried = false, looked = false;
    if (overwrite && overwrite->mode != kOverwriteAlways && known != FolderListing::Known::Absent) {
        tried = true;
        looked = GetFileAttributesExW(file, GetFileExInfoStandard, &old) != 0;
        if (looked && !(old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            int k = DecideOverwrite(*overwrite, fileDir, fileName, memberTime,
                                    TimeValueOfFileTime(old.ftLastWriteTime));
            if (k == 0) return 1;
            if (k < 0) return Fail(job, EIO);
            decided = true;
        }
    }
    // A file the listing shows needs no create that fails first, once a look found it still there.
    bool exists = false;
    UniqueHandle compared;
    if (known == FolderListing::Known::Present) {
        if (!tried && listed.size == info.uncompressed_size && !(listed.attributes & kLookedAtFirst))
            looked = OpenToCompare(file, &compared, &old);
        if (!tried && !looked) looked = GetFileAttributesExW(file, GetFileExInfoStandard, &old) != 0;
        exists = looked;
    }
    UniqueHandle out;
    if (!exists) {
        out.reset(
            CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.valid() && GetLastError() == ERROR_PATH_NOT_FOUND) {
            job.extract.knownTarget[0] = 0;
            if (int r2 = ensureTarget()) return r2;
            if (int r2 = CreateDirectoryPath(job, fileDir)) return r2;
            out.reset(
                CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        exists = !out.valid();
        // A new file under its own name is marked until it is whole: a kill would leave it
        // cut, with a time newer than its member's.
        if (!exists && job.journal.Active() && job.extract.listing.Active())
            (void)job.extract.unfinished.Begin(fileDir, fileName, out.get());
        if (exists) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
                return FailSystem(job, error);
            looked = GetFileAttributesExW(file, GetFileExInfoStandard, &old) != 0;
        }
    }
    wchar_t temp[kPathCapacity] = L"";
    DWORD oldAttributes = 0;
    if (exists) {
        // Access denied: a folder of that name, or a folder we may not write into.
        if (!looked || (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(job, EACCES);
        if (overwrite && !decided) {
            int k = DecideOverwrite(*overwrite, fileDir, fileName, memberTime,
                                    TimeValueOfFileTime(old.ftLastWriteTime));
            if (k == 0) return 1;
            if (k < 0) return Fail(job, EIO);
        }
        // A file that already holds the member's bytes is left alone: rewriting it would only
        // take a backup of the same content, over an older backup that may be the user's own.
        // Its time and attributes still become the member's.
        oldAttributes = old.dwFileAttributes;
        if (KeepSameFile(file, info, job.originZone, old, std::move(compared))) {
            if (writtenPath) (void)StrCopy(writtenPath, file, kPathCapacity);   // file's own capacity
            return 0;
        }
        out.reset(CreateOwnFile(fileDir, L"kvu", FILE_SHARE_READ, temp));
        if (!out.valid()) return FailSystem(job, GetLastError());
    }
    const wchar_t* written = exists ? temp : file;

    MemberReader data(archive, member);
    int r = UnzipResult(data.OpenResult());
    if (r == UNZ_OK) {
        r = CopyMemberData(job, data, out.get(), info.uncompressed_size);
        int closed = data.Close();   // checks the CRC of a member read to its end
        if (r == 0) r = UnzipResult(closed);
    }
    if (r == 0) SetMemberTime(out.get(), info, job.originZone);
    // A temporary file stays open for its rename over the file there.
    if (!exists || r != 0) out.reset();
    if (r == 0 && !exists) SetMemberAttributes(file, info, FILE_ATTRIBUTE_ARCHIVE);
    if (r != 0) {
        SetFileAttributesW(written, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(written);
        job.extract.unfinished.Done();
        return r;
    }
    if (!exists) {
        job.journal.CreatedFile(file);
        job.journal.NoteWritten(file);
        job.extract.unfinished.Done();
    } else if (int r3 = PutInPlace(job, out, temp, file, fileDir, fileName, flags, oldAttributes)) {
        SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp);
        return r3;
    } else {
        SetMemberAttributes(file, info, FILE_ATTRIBUTE_ARCHIVE);
    }
    if (writtenPath) (void)StrCopy(writtenPath, file, kPathCapacity);   // file's own capacity
    return 0;
}
