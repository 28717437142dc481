// Bounds of a package's members before anything is written: shared member data and the
// space the chosen members need on their drives.
#include "unpacker/restore_bounds.h"

#include "base/str.h"
#include "shared/package_contract.h"
#include "unpacker/archive_reader.h"
#include "unpacker/targets.h"

#include <algorithm>
#include <cwchar>
#include <vector>

bool ReadArchiveBounds(ArchiveReader& archive, ArchiveBounds* bounds)
{
    bounds->clear();
    if (!archive.IsOpen()) return false;
    const std::vector<ArchiveEntry>& members = archive.Members();
    bounds->resize(members.size());

    struct Range {
        uint64_t begin, end;
        int key;
    };
    std::vector<Range> ranges;
    ranges.reserve(members.size());
    for (const ArchiveEntry& e : members) {
        MemberBounds& b = (*bounds)[(size_t)e.ordinal];
        b.uncompressedSize = e.uncompressedSize;
        // Opened raw, the local header is checked and the start of the data is known without
        // inflating anything. A member that cannot be opened is never written, so it has no range.
        MemberReader raw(archive, e, true);
        if (raw.OpenResult() == UNZ_OK && e.compressedSize > 0) {
            const uint64_t begin = raw.DataStart();
            ranges.push_back({begin, begin + e.compressedSize, e.ordinal});
        }
    }

    // Sorted by start, a range shares bytes with another exactly when it begins before the
    // furthest end of those before it, or ends after the start of the next one.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    uint64_t furthestEnd = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const bool withEarlier = i > 0 && ranges[i].begin < furthestEnd;
        const bool withNext = i + 1 < ranges.size() && ranges[i + 1].begin < ranges[i].end;
        if (withEarlier || withNext) (*bounds)[(size_t)ranges[i].key].overlaps = true;
        furthestEnd = std::max(furthestEnd, ranges[i].end);
    }
    return true;
}

MemberBounds BoundsOf(const ArchiveBounds& bounds, int ordinal)
{
    return ordinal >= 0 && (size_t)ordinal < bounds.size() ? bounds[(size_t)ordinal] : MemberBounds{};
}

bool DriveOfFolder(const wchar_t* folder, wchar_t* drive, size_t capacity)
{
    const int length = PathRootLength(folder);
    if (length <= 0 || (size_t)length + 2 > capacity) return false;
    wmemcpy(drive, folder, (size_t)length);
    drive[length] = 0;
    if (drive[length - 1] != L'\\') drive[length] = L'\\', drive[length + 1] = 0;
    return true;
}

bool FreeSpaceOfFolder(const wchar_t* folder, uint64_t* freeBytes)
{
    wchar_t path[kPathCapacity];
    if (!StrCopy(path, folder)) return false;
    const size_t rootLength = (size_t)PathRootLength(path);
    if (rootLength == 0) return false;
    // A target that does not exist yet is created below its nearest existing parent.
    for (;;) {
        DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        wchar_t* slash = wcsrchr(path, L'\\');
        if (!slash || (size_t)(slash - path) < rootLength - 1) return false;
        if ((size_t)(slash - path) == rootLength - 1) {
            // Down to the root itself, which keeps its backslash.
            if (wcslen(path) == rootLength) return false;
            slash[1] = 0;
        } else {
            *slash = 0;
        }
    }
    // The directory form with a closing backslash is what the call documents for shares.
    if (wcslen(path) > 0 && path[wcslen(path) - 1] != L'\\' && !StrAppend(path, L"\\")) return false;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(path, &available, nullptr, nullptr)) return false;
    *freeBytes = available.QuadPart;
    return true;
}
