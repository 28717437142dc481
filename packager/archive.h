// The package archive: a ZIP written through minizip with our own 64-bit file functions.
#pragma once
#include <windows.h>
#include <cstdint>

#include "shared/package_contract.h"
#include "ioapi.h"

struct PackageJob;

// Deflate level of every member of the current run (0..9), read at the start of each run.
extern int g_compressionLevel;

// Failures of AddFileToZip besides -1 (file) and minizip's own negative results.
enum : int {
    kZipBadName = -201,     // the member name does not fit the form (over 260 bytes, not UTF-8); the file is left out
    kZipOverLimit = -202,   // the selection does not fit the form: the archive takes no more members
    kZipUnusable = -203,    // a member could not be completed: the archive takes no more members
    kZipCancelled = -204,   // the block hook stopped the member (the user cancelled): nothing of it was stored
    kZipFileTooLarge = -205,   // the file is 4 GiB or larger: it is left out, the archive goes on
};

// Creates the archive at path; null on failure. Tests pass their own file functions to
// make single writes or the close fail (their opaque value must point to an
// ArchiveFileState that they keep up to date); null takes the archive file functions.
void* OpenArchive(const wchar_t* path, const zlib_filefunc64_def* functions = nullptr);
// Closes the archive with an empty global comment; 0 on success, else a negative result.
// An archive that failed (a member not completed, over the limits, or not closed) is
// deleted here, so that no package can be made from it.
int CloseArchive(void* zip);
// Stores one file as a member: 0 on success, -1 when the file cannot be found, has a time
// stamp out of range, cannot be opened or fails to read (errno tells why), otherwise
// minizip's negative result or one of the failures above. The file is read and deflated
// whole before its member is started, so a file that fails leaves no member and the
// archive stays usable.
// Called every few blocks while a member is written (a large file takes long): the run
// keeps its window answering there. False stops the member.
using ArchiveBlockHook = bool (*)(void* context);
void SetArchiveBlockHook(ArchiveBlockHook hook, void* context);

int AddFileToZip(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level);
// The same for a member that was prepared ahead (read and deflated at level on another
// thread, see member_pipeline.h): its facts and bytes are taken instead of reading the file,
// and the result is what AddFileToZip would give for that file.
// Without a prepared member, found is the walk's directory entry of the file, whose time,
// attributes and size are taken (null: asked from the opened file).
int AddPreparedToZip(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level,
                     struct PreparedMember* ready, const struct DirEntry* found = nullptr);
// The folder the archive is written in: large members wait in spill files there.
const wchar_t* ArchiveFolder(void* zip);
// The same with the member's name given (the shortcuts are named by their placeholder form).
int AddFileToZipAs(void* zip, const wchar_t* filePath, const wchar_t* memberName, const wchar_t* root, int level);

// The package file name in the destination folder for the date and time t (seconds since
// 1970, 0 = now); false when it does not fit the capacity (the name is then never used).
bool BuildPackageFileName(const PackageJob& job, int64_t t, wchar_t* out, size_t capacity);
