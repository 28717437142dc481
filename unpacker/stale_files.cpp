// Stale project files: the package description lists numbered project files that the
// packaged project did not have; such files in the project target would be stale after the
// restore and are moved into its subfolder "Moved_.upk" before any member is written.
#include "unpacker/folder_listing.h"
#include "unpacker/member_names.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/restore_ui.h"
#include "unpacker/stale_files.h"
#include "unpacker/unpack_job.h"
#include "unpacker/restore_journal.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Reads a decimal integer like atoi: leading blanks and a sign; 0 when there is none.
long ReadNumber(const wchar_t* text)
{
    while (*text == L' ' || *text == L'\t') ++text;
    return wcstol(text, nullptr, 10);
}

// The accepted entries of the list: per pattern, the number ranges it names.
struct StaleEntry {
    wchar_t pattern[80];
    long first, last;
};

// The number k for which pattern (one %d or %i, maybe %%) formats to name, compared without
// regard to case as the file system compares names; 0 when there is none. Only the form that
// the format gives is taken: decimal digits without a sign or leading zeros.
long NumberInName(const wchar_t* name, const wchar_t* pattern)
{
    const wchar_t* n = name;
    const wchar_t* p = pattern;
    long number = 0;
    while (*p) {
        if (p[0] == L'%' && p[1] == L'%') {
            if (*n != L'%') return 0;
            ++n, p += 2;
            continue;
        }
        if (p[0] == L'%') {
            if (*n < L'1' || *n > L'9') return 0;
            int digits = 0;
            for (; *n >= L'0' && *n <= L'9'; ++n) {
                if (++digits > 9) return 0;   // beyond any range a package may name
                number = number * 10 + (*n - L'0');
            }
            p += 2;
            continue;
        }
        if (!*n || CompareStringOrdinal(n, 1, p, 1, TRUE) != CSTR_EQUAL) return 0;
        ++n, ++p;
    }
    return *n ? 0 : number;
}

// Walks the list in the package description. For every file that an accepted entry names
// and that lies directly in projectDir, visit (name, path) is called; it returns false to
// end the walk. refuse (value) is called for every entry that is not accepted. With a ui,
// it is asked between files whether the person cancelled (which keeps its windows answering),
// and a cancel ends the walk.
//
// The project folder is listed once and each plain file in it is matched against the
// entries, so the cost follows the files that are there, not the ranges the list names.
template <class Visit, class Refuse>
void WalkStaleFiles(const UnpackJob& job, const wchar_t* projectDir, RestoreUi* ui, Visit visit, Refuse refuse)
{
    // Without a project target every name would be taken from the current folder.
    if (!projectDir || !projectDir[0]) return;
    std::vector<StaleEntry> entries;
    for (int n = 1;; ++n) {
        wchar_t key[16], value[80];
        (void)StrFormat(key, 16, L"%d", n);   // any int fits 16
        if (!ReadDescriptionValue(job, key, value, 80, kSectionDeleteProjectFiles)) break;
        if (ui && ui->IsCancelled()) return;
        StaleEntry entry{};
        (void)StrCopy(entry.pattern, value);   // both 80
        entry.first = entry.last = 1;
        if (wchar_t* semicolon = wcschr(entry.pattern, L';')) {
            *semicolon = 0;
            entry.first = ReadNumber(semicolon + 1);
            const wchar_t* second = wcschr(semicolon + 1, L';');
            entry.last = second ? ReadNumber(second + 1) : 0;
        }
        // The package is data from outside: only the numbered project files that the
        // packager itself lists are ever moved, never another kind of the user's files.
        if (!IsStaleProjectFileEntry(entry.pattern, entry.first, entry.last)) {
            refuse(value);
            continue;
        }
        entries.push_back(entry);
    }
    if (entries.empty()) return;

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstInFolder(projectDir, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    // Collected first and moved afterwards: a folder is not renamed into while it is listed.
    struct Match {
        size_t entry;
        long number;
        std::wstring name;
    };
    std::vector<Match> matches;
    unsigned listed = 0;
    do {
        if (ui && (++listed % 512) == 0 && ui->IsCancelled()) {
            FindClose(search);
            return;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Only a plain file name directly in the project directory is ever moved.
        if (!IsSafeMemberName(found.cFileName)) continue;
        for (size_t i = 0; i < entries.size(); ++i) {
            const long k = NumberInName(found.cFileName, entries[i].pattern);
            if (k > 0 && k >= entries[i].first && k <= entries[i].last) {
                matches.push_back({i, k, found.cFileName});
                break;
            }
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // In the order of the list and its numbers, whatever order the folder is listed in.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.number < b.number;
    });

    for (const Match& match : matches) {
        const std::wstring& name = match.name;
        if (ui && ui->IsCancelled()) return;
        wchar_t path[kPathCapacity];
        if (!StrFormat(path, kPathCapacity, L"%ls\\%ls", projectDir, name.c_str())) continue;
        if (!visit(name.c_str(), path)) return;
    }
}

}   // namespace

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

int CountStaleProjectFiles(const UnpackJob& job, const wchar_t* projectDir)
{
    int count = 0;
    WalkStaleFiles(
        job, projectDir, nullptr,
        [&](const wchar_t*, const wchar_t*) {
            ++count;
            return true;
        },
        [](const wchar_t*) {});
    return count;
}

int MoveStaleProjectFiles(const UnpackJob& job, RestoreUi& ui, int* errors, int* warnings)
{
    int count = 0;
    bool folderFailed = false;
    WalkStaleFiles(
        job, job.projectDir, &ui,
        [&](const wchar_t* name, const wchar_t* path) {
            wchar_t moved[kPathCapacity];
            if (!StrFormat(moved, kPathCapacity, L"%ls\\%ls\\%ls", job.projectDir, kMovedFolderName, name)) {
                ++*errors;
                return true;
            }
            if (count == 0) {
                AddLine(job, -kLineMovesStale, kMovedFolderName);
                wchar_t folder[kPathCapacity];
                bool made = StrFormat(folder, kPathCapacity, L"%ls\\%ls", job.projectDir, kMovedFolderName);
                if (made) {
                    if (CreateDirectoryW(folder, nullptr)) job.journal.CreatedFolder(folder);
                    DWORD a = GetFileAttributesW(folder);
                    made = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
                }
                if (!made) {
                    AddLine(job, -kLineMovedFolderFailed, kMovedFolderName);
                    ++*errors;
                    folderFailed = true;
                    return false;
                }
            }
            AddLine(job, kLineMovesFile, name, kMovedFolderName);
            // A rename within the project folder; a file of an earlier restore already in
            // "Moved_.upk" is kept under a numbered name, and a rollback puts both back.
            bool ok = job.journal.MoveFileKeepingOld(path, moved) == 0;
            MarkLastLine(job, ok);
            if (!ok) ++*errors;
            ++count;
            return true;
        },
        [&](const wchar_t* value) {
            AddLine(job, -kLineStalePatternRefused, value, kProductName);
            ++*warnings;
        });
    return folderFailed ? -1 : count;
}
