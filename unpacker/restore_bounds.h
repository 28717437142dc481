// Limits a package cannot get past: members whose compressed data are shared with another
// member (one small stream written out many times), and members that together need more
// space on a target drive than it has free.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

class ArchiveReader;

// What the central directory and the local headers say about every listed member, at the
// member's place in the list (ArchiveEntry::ordinal).
struct MemberBounds {
    uint64_t uncompressedSize = 0;
    bool overlaps = false;   // its data share bytes with another member's
};
using ArchiveBounds = std::vector<MemberBounds>;

// Reads the bounds of all members of the open archive; false when the archive cannot be read.
bool ReadArchiveBounds(ArchiveReader& archive, ArchiveBounds* bounds);
// The bounds of one listed member (none for one outside the list).
MemberBounds BoundsOf(const ArchiveBounds& bounds, int ordinal);

// The free space for the caller on the drive of folder, asked of the folder itself or of its
// nearest existing parent. False when neither can be asked.
bool FreeSpaceOfFolder(const wchar_t* folder, uint64_t* freeBytes);

// The drive part of a target ("C:\" or "\\server\share\"), for grouping targets by drive.
bool DriveOfFolder(const wchar_t* folder, wchar_t* drive, size_t capacity);
