// The new file a restore is writing under its own name, marked in its folder so that a run
// after a kill or a power cut finds it: a file cut short there would have a newer time than
// its member and would be kept as the user's own under "only older".
#pragma once

#include <windows.h>

#include <string>

#include "shared/package_contract.h"

// The mark is a file of ours, "kvw<hex>.tmp", one in the folder the restore is writing new
// files into. It holds the name and the index on the volume of the file being
// written, or nothing between two files. It is held open without sharing, so that another
// run never takes a live mark for one a killed run left.
class UnfinishedFileMark {
public:
    UnfinishedFileMark() = default;
    ~UnfinishedFileMark();
    UnfinishedFileMark(const UnfinishedFileMark&) = delete;
    UnfinishedFileMark& operator=(const UnfinishedFileMark&) = delete;
    // A job record given a fresh state closes its mark first.
    UnfinishedFileMark& operator=(UnfinishedFileMark&& other) noexcept;

    // Before the first byte of the new file name in folder, open as file. False when no mark
    // could be kept: the restore goes on without this protection.
    bool Begin(const wchar_t* folder, const wchar_t* name, HANDLE file);
    // The file begun last was written whole, or deleted.
    void Done();
    // The mark goes (the pass over the members ended).
    void Close();
    // What a kill leaves: the mark closed as it stands (for tests).
    void Abandon();

private:
    bool Write(const wchar_t* name, HANDLE file);

    std::wstring folder_;
    wchar_t path_[kPathCapacity] = {};
    HANDLE mark_ = INVALID_HANDLE_VALUE;
    bool pending_ = false;
};

// A mark a killed run left (markName in folder): the file it names is deleted when it is still
// that same file, then the mark. cleared gets the deleted file's name ("" for none). False when
// the mark is in use by a running restore or cannot be read; it then stays.
bool ClearUnfinishedFile(const wchar_t* folder, const wchar_t* markName, std::wstring* cleared);
