// The registry of Kalvor projects: HKCU\Software\HV-Tarnik\Kalvor-Lab\Projects holds one
// string value per project, named "Project" plus the braced GUID text, whose data is the
// project directory. Archived projects live the same way under ...\ArchivedProjects.
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>
#include <vector>

extern const wchar_t kProjectsKey[];           // active projects
extern const wchar_t kArchivedProjectsKey[];   // archived projects

// A list of texts, two per project: its name (the last element of its directory) and its directory.
class StringList {
public:
    StringList() = default;
    ~StringList() = default;
    // regEnum 1 enumerates the archived projects, 0 the active ones. Returns the number of texts.
    int EnumProjects(int regEnum);
    // The text at an index, or null outside the list.
    const wchar_t* operator[](int index) const;
    // The GUID of the project whose first text has this index; false (and all zeros) otherwise.
    bool Guid(int index, GUID* guid) const;
    int Count() const { return (int)texts_.size(); }
private:
    std::vector<std::wstring> texts_;
    std::vector<GUID> guids_;
};

class SysProfile {
public:
    // Fills buffer (capacity 261) with the project directory of the GUID, or leaves it empty
    // when the GUID is not registered (or its directory does not fit the buffer).
    static void getsyspath(const GUID& guid, wchar_t* buffer, size_t capacity, bool archiveMode);
};
