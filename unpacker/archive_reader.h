// The members of the opened package as the central directory lists them: the record of one
// member, and reaching a member again. The package is still opened into the job's minizip
// handle (package_open.h) and listed by ListCategoryMembers (engine.h); GoToEntry is defined
// in engine.cpp and LocateMember in registry_restore.cpp, beside their first users.
#pragma once
#include <cstdint>

#include "shared/package_contract.h"
#include "unpacker/time_values.h"

struct ArchiveEntry {
    int ordinal;
    TimeValue time;
    uint32_t size;
    uint32_t attributes;
    wchar_t attributeLetters[8];
    wchar_t name[kPathCapacity];
    uint64_t directoryOffset;   // where the member's central header is, to reach it again at once
    uint64_t fileNumber;
};

// Positions the archive on a listed member.
bool GoToEntry(void* zip, const ArchiveEntry& entry);
// Makes the archive's member of that whole name (case-insensitive) the current one.
bool LocateMember(const wchar_t* name);
