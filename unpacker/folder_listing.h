// What a target folder held when a restore first came to it, read in one listing instead of
// a look at each member's file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Starts a listing of every entry of folder (FindFirstFileExW on "folder\\*"): only names,
// attributes, times and sizes, fetched in large blocks; systems before Windows 7 know neither
// and get the standard search. INVALID_HANDLE_VALUE with the system's error on failure.
HANDLE FindFirstInFolder(const wchar_t* folder, WIN32_FIND_DATAW* found);

struct ListedFile {
    DWORD attributes;
    FILETIME lastWrite;
    uint64_t size;
};

// Used only between Begin and End (one pass over a package's members); outside them every
// answer is Unknown. A listing is a hint taken at one moment: a name listed as absent is
// still made with a create that fails when a file is there after all, and a decision that
// writes over a file is taken on a fresh look at it, never on the listing.
class FolderListing {
public:
    enum class Known { Unknown, Absent, Present };

    void Begin();
    void End();
    // What the listing of folder says of the file name in it (case-insensitive, as the file
    // system compares). Each folder is listed once per pass: one that the members come back
    // to after another folder answers Unknown from then on.
    Known Look(const wchar_t* folder, const wchar_t* name, ListedFile* file);
    // Calls visit with the name of each plain file (no folder, no link) of the listing, when
    // folder is the folder listed last and its listing is whole; false otherwise.
    bool ForEachPlainFile(const wchar_t* folder, const std::function<void(const wchar_t*)>& visit) const;
    // The file name of the folder listed last was deleted since: it is absent from now on.
    void Forget(const std::wstring& name);
    bool Active() const { return active_; }

private:
    struct Entry {
        std::wstring name;
        ListedFile file;
        bool gone;
    };
    enum class State { None, Listed, Missing, Unlisted };
    void List(const wchar_t* folder);
    // The entry of that name in the listing (without regard to case), or null.
    Entry* Find(const wchar_t* name);

    bool active_ = false;
    State state_ = State::None;
    std::wstring folder_;
    std::vector<Entry> entries_;              // sorted case-insensitively
    std::unordered_set<std::wstring> seen_;   // the folders listed in this pass
};
