// The members of the opened package as the central directory lists them.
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
