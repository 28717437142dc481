// Stale project files: the package description lists numbered project files that the
// packaged project did not have; such files in the project target would be stale after the
// restore and are moved into its subfolder "Moved_.upk" before any member is written.
#include "unpacker/unpack_job.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cstdint>
#include <cwchar>

namespace {

// A stale-file range may not keep the restore busy for ever.
constexpr long kStaleRangeLimit = 100000;

// Reads a decimal integer like atoi: leading blanks and a sign; 0 when there is none.
long ReadNumber(const wchar_t* text)
{
    while (*text == L' ' || *text == L'\t') ++text;
    return wcstol(text, nullptr, 10);
}

} // namespace

bool IsSafeStalePattern(const wchar_t* pattern)
{
    int conversions = 0;
    for (const wchar_t* p = pattern; *p; ++p) {
        if (*p != L'%') continue;
        if (p[1] == L'%') {
            ++p;
            continue;
        }
        if (p[1] != L'd' && p[1] != L'i') return false;
        ++conversions;
        ++p;
    }
    return conversions == 1;
}

int MoveStaleProjectFiles(int* errors)
{
    int count = 0;
    for (int n = 1;; ++n) {
        wchar_t key[16], value[80];
        StrFormat(key, 16, L"%d", n);
        if (!ReadDescriptionValue(key, value, 80, kSectionDeleteProjectFiles)) return count;
        PumpPendingMessages(2);
        if (g_job.cancelRequested) return count;

        long first = 1, last = 1;
        if (wchar_t* semicolon = wcschr(value, L';')) {
            *semicolon = 0;
            first = ReadNumber(semicolon + 1);
            const wchar_t* second = wcschr(semicolon + 1, L';');
            last = second ? ReadNumber(second + 1) : 0;
        }
        if (first > last || first == 0 || last == 0 || (int64_t)last - first >= kStaleRangeLimit) continue;
        // The pattern is a format from the package: one number and nothing else.
        if (!IsSafeStalePattern(value)) continue;

        for (long k = first; k <= last; ++k) {
            wchar_t name[kPathCapacity], path[kPathCapacity], moved[kPathCapacity];
            // Only a plain file name directly in the project directory is ever moved.
            if (!StrFormat(name, kPathCapacity, value, (int)k) || wcschr(name, L'\\') || !IsSafeMemberName(name)) continue;
            if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", g_job.projectDir, name)) continue;
            if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) continue;
            if (!StrFormat(moved, kPathCapacity, L"%ls\\%ls\\%ls", g_job.projectDir, kMovedFolderName, name)) {
                ++*errors;
                continue;
            }
            if (count == 0) {
                AddLine(-kLineMovesStale, kMovedFolderName);
                wchar_t folder[kPathCapacity];
                bool made = StrFormat(folder, kPathCapacity, L"%ls\\%ls", g_job.projectDir, kMovedFolderName);
                if (made) {
                    CreateDirectoryW(folder, nullptr);
                    DWORD a = GetFileAttributesW(folder);
                    made = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
                }
                if (!made) {
                    AddLine(-kLineMovedFolderFailed, kMovedFolderName);
                    ++*errors;
                    return -1;
                }
            }
            AddLine(kLineMovesFile, name, kMovedFolderName);
            bool ok = MoveFileExW(path, moved, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
            MarkLastLine(ok);
            if (!ok) ++*errors;
            ++count;
        }
    }
}
