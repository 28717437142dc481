// Writing one archive member below a target directory.
#pragma once

#include "unpacker/time_values.h"

class ArchiveReader;
struct ArchiveEntry;
struct UnpackJob;

// ExtractKeepBackup: a replaced file's old version goes to "Backup_.upk" beside it (shortcuts
// too); without it, a restore with a journal keeps it under a name of ours until its end.
// ExtractStands: the restore is never undone (a package that is not an installation), so a
// replaced file's old version is not kept for it.
enum ExtractFlags : int { ExtractDropRoot = 1, ExtractCreateDirs = 2, ExtractKeepBackup = 4, ExtractStands = 8 };
// Failures of ExtractMember besides minizip's own negative results.
enum : int {
    kExtractFailed = -1,          // errno tells why (ENOENT, ENODEV, ENOSPC, EACCES, ...)
    kExtractBadName = -301,       // the member's name would leave the target directory
    kExtractBadMethod = -302,     // the member is compressed by a method other than stored or deflated
    kExtractSharedData = -303,    // the member's data overlap another member's; it is not written
    kExtractPackageRead = -304,   // the package could not be read (minizip's read error)
};
struct OverwriteRule;

// One pass over members (a restore, a choice of single files): while it lasts, each target
// folder is listed once instead of each member's file being looked at.
class FolderListingPass {
public:
    explicit FolderListingPass(const UnpackJob& job);
    ~FolderListingPass();
    FolderListingPass(const FolderListingPass&) = delete;
    FolderListingPass& operator=(const FolderListingPass&) = delete;

private:
    const UnpackJob& job_;
};

// Writes the archive's member of that record below dir: 0 written, 1 skipped by the overwrite rule
// (none: a file that is there is replaced),
// -1 failure (errno), kExtractBadName, or minizip's negative result. The data go to a
// temporary file beside the target, which replaces it only when the member was read whole
// and its checksum matched. writtenPath (optional, kPathCapacity) gets the file's path.
// The job gives the zone the member times are read in.
int ExtractMember(const UnpackJob& job, ArchiveReader& archive, const ArchiveEntry& member, const wchar_t* dir,
                  OverwriteRule* overwrite, int flags, wchar_t* writtenPath = nullptr);
