// Stale project files: the package description lists numbered project files that the
// packaged project did not have; such files in the project target would be stale after the
// restore and are moved into its subfolder "Moved_.upk" before any member is written.
#include "unpacker/unpack_job.h"
#include "unpacker/restore_journal.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <cwchar>

namespace {

// Reads a decimal integer like atoi: leading blanks and a sign; 0 when there is none.
long ReadNumber(const wchar_t* text)
{
    while (*text == L' ' || *text == L'\t') ++text;
    return wcstol(text, nullptr, 10);
}

// Walks the list in the package description. For every file that an accepted entry names
// and that lies directly in projectDir, visit (name, path) is called; it returns false to
// end the walk. refuse (value) is called for every entry that is not accepted. With
// interactive set, pending window messages are served before each entry and a cancel
// ends the walk.
template <class Visit, class Refuse>
void WalkStaleFiles(const wchar_t* projectDir, bool interactive, Visit visit, Refuse refuse)
{
    // Without a project target every name would be taken from the current folder.
    if (!projectDir || !projectDir[0]) return;
    for (int n = 1;; ++n) {
        wchar_t key[16], value[80], pattern[80];
        (void)StrFormat(key, 16, L"%d", n);   // fits: one number
        if (!ReadDescriptionValue(key, value, 80, kSectionDeleteProjectFiles)) return;
        if (interactive) {
            PumpPendingMessages(2);
            if (g_job.cancelRequested) return;
        }

        StrCopy(pattern, value);
        long first = 1, last = 1;
        if (wchar_t* semicolon = wcschr(pattern, L';')) {
            *semicolon = 0;
            first = ReadNumber(semicolon + 1);
            const wchar_t* second = wcschr(semicolon + 1, L';');
            last = second ? ReadNumber(second + 1) : 0;
        }
        // The package is data from outside: only the numbered project files that the
        // packager itself lists are ever moved, never another kind of the user's files.
        if (!IsStaleProjectFileEntry(pattern, first, last)) {
            refuse(value);
            continue;
        }

        for (long k = first; k <= last; ++k) {
            wchar_t name[kPathCapacity], path[kPathCapacity];
            // Only a plain file name directly in the project directory is ever moved.
            if (!StrFormat(name, kPathCapacity, pattern, (int)k) || wcschr(name, L'\\') || !IsSafeMemberName(name)) continue;
            if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", projectDir, name)) continue;
            DWORD attributes = GetFileAttributesW(path);
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            if (!visit(name, path)) return;
        }
    }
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

bool IsStaleProjectFileEntry(const wchar_t* pattern, long first, long last)
{
    if (!pattern || !IsSafeStalePattern(pattern)) return false;
    for (const StaleFileFamily& family : kStaleFileFamilies)
        for (int i = 0; i < family.patternCount; ++i)
            if (StrEqual(pattern, family.patterns[i])) return first >= 1 && first <= last && last <= family.highest;
    return false;
}

int CountStaleProjectFiles(const wchar_t* projectDir)
{
    int count = 0;
    WalkStaleFiles(
        projectDir, false,
        [&](const wchar_t*, const wchar_t*) {
            ++count;
            return true;
        },
        [](const wchar_t*) {});
    return count;
}

int MoveStaleProjectFiles(int* errors, int* warnings)
{
    int count = 0;
    bool folderFailed = false;
    WalkStaleFiles(
        g_job.projectDir, true,
        [&](const wchar_t* name, const wchar_t* path) {
            wchar_t moved[kPathCapacity];
            if (!StrFormat(moved, kPathCapacity, L"%ls\\%ls\\%ls", g_job.projectDir, kMovedFolderName, name)) {
                ++*errors;
                return true;
            }
            if (count == 0) {
                AddLine(-kLineMovesStale, kMovedFolderName);
                wchar_t folder[kPathCapacity];
                bool made = StrFormat(folder, kPathCapacity, L"%ls\\%ls", g_job.projectDir, kMovedFolderName);
                if (made) {
                    if (CreateDirectoryW(folder, nullptr)) JournalCreatedFolder(folder);
                    DWORD a = GetFileAttributesW(folder);
                    made = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
                }
                if (!made) {
                    AddLine(-kLineMovedFolderFailed, kMovedFolderName);
                    ++*errors;
                    folderFailed = true;
                    return false;
                }
            }
            AddLine(kLineMovesFile, name, kMovedFolderName);
            // A rename within the project folder; a file of an earlier restore already in
            // "Moved_.upk" is kept under a numbered name, and a rollback puts both back.
            bool ok = MoveFileKeepingOld(path, moved) == 0;
            MarkLastLine(ok);
            if (!ok) ++*errors;
            ++count;
            return true;
        },
        [&](const wchar_t* value) {
            AddLine(-kLineStalePatternRefused, value, kProductName);
            ++*warnings;
        });
    return folderFailed ? -1 : count;
}
