#include "unpacker/folder_listing.h"

#include "base/raii.h"
#include "base/str.h"
#include "shared/package_contract.h"

#include <algorithm>

namespace {

bool NameLess(const std::wstring& a, const wchar_t* b)
{
    return StrCompareNoCase(a.c_str(), (int)a.size(), b, -1) < 0;
}

}   // namespace

HANDLE FindFirstInFolder(const wchar_t* folder, WIN32_FIND_DATAW* found)
{
    wchar_t mask[kPathCapacity];
    if (!StrFormat(mask, kPathCapacity, L"%ls\\*", folder)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE first = FindFirstFileExW(mask, FindExInfoBasic, found, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        first = FindFirstFileExW(mask, FindExInfoStandard, found, FindExSearchNameMatch, nullptr, 0);
    return first;
}

void FolderListing::Begin()
{
    End();
    active_ = true;
}

void FolderListing::End()
{
    active_ = false;
    state_ = State::None;
    folder_.clear();
    entries_.clear();
    entries_.shrink_to_fit();
    seen_.clear();
}

void FolderListing::List(const wchar_t* folder)
{
    folder_ = folder;
    entries_.clear();
    // A folder met again after another one is not listed twice: its files may by now be
    // ours, and a package whose members jump between folders must not list per member.
    if (!seen_.insert(folder_).second) {
        state_ = State::Unlisted;
        return;
    }
    state_ = State::Unlisted;
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstInFolder(folder, &found));
    if (!search.valid()) {
        // Only a folder that is not there says that nothing is in it; any other failure
        // (no right to list it) leaves every member to its own look.
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) state_ = State::Missing;
        return;
    }
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        const uint64_t size = ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow;
        entries_.push_back({found.cFileName, ListedFile{found.dwFileAttributes, found.ftLastWriteTime, size}, false});
    } while (FindNextFileW(search.get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        entries_.clear();
        return;
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name.c_str()); });
    state_ = State::Listed;
}

FolderListing::Known FolderListing::Look(const wchar_t* folder, const wchar_t* name, ListedFile* file)
{
    if (!active_) return Known::Unknown;
    if (state_ == State::None || folder_ != folder) List(folder);
    if (state_ == State::Missing) return Known::Absent;
    if (state_ != State::Listed) return Known::Unknown;
    const Entry* entry = Find(name);
    if (!entry || entry->gone) return Known::Absent;
    if (file) *file = entry->file;
    return Known::Present;
}

bool FolderListing::ForEachPlainFile(const wchar_t* folder, const std::function<void(const wchar_t*)>& visit) const
{
    if (!active_ || state_ != State::Listed || folder_ != folder) return false;
    for (const Entry& e : entries_)
        if (!e.gone && !(e.file.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            visit(e.name.c_str());
    return true;
}

FolderListing::Entry* FolderListing::Find(const wchar_t* name)
{
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, const wchar_t* n) { return NameLess(e.name, n); });
    if (at == entries_.end() || StrCompareNoCase(at->name.c_str(), (int)at->name.size(), name, -1) != 0) return nullptr;
    return &*at;
}

void FolderListing::Forget(const std::wstring& name)
{
    if (state_ != State::Listed) return;
    if (Entry* entry = Find(name.c_str())) entry->gone = true;
}
