// Text, time and directory-search operations shared by the programs.
// Comparisons ignore case the way the file system does (ordinal, case-folded).
#pragma once
#include <windows.h>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/str.h"

// Directory search. DirFindFirst returns a handle, or -1 when nothing is found;
// DirFindNext returns 0, or -1 when no more entries exist.
struct DirEntry {
    DWORD attributes;   // 0x10 = directory
    wchar_t name[MAX_PATH];
    ULONGLONG size;
    FILETIME writeTime;
};
intptr_t DirFindFirst(const wchar_t* pattern, DirEntry* entry);
int DirFindNext(intptr_t handle, DirEntry* entry);
void DirFindClose(intptr_t handle);

// Seconds since 1970-01-01 UTC.
int64_t CurrentTime();
// Seconds west of UTC (standard time), daylight bias in seconds, standard-time name.
long TimeZoneOffset();
long TimeZoneDaylightBias();
void TimeZoneName(wchar_t* dest, size_t capacity);

// Start-up error text: the text of an error that stops a program before its window
// opens, followed by the closing sentence "Das Programm wird beendet." on its own
// paragraph. Returns false when it did not fit (the text is still terminated).
bool StartupErrorText(const wchar_t* text, wchar_t* dest, size_t capacity);
