#include "supportlibs/strutil.h"

#include <cwchar>
#include <cstdio>

static void FillEntry(const WIN32_FIND_DATAW& fd, DirEntry* e)
{
    e->attributes = fd.dwFileAttributes;
    (void)StrCopy(e->name, fd.cFileName, MAX_PATH);   // fits: the same capacity
    e->size = ((ULONGLONG)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
    e->writeTime = fd.ftLastWriteTime;
}

intptr_t DirFindFirst(const wchar_t* pattern, DirEntry* entry)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    FillEntry(fd, entry);
    return (intptr_t)h;
}

int DirFindNext(intptr_t handle, DirEntry* entry)
{
    WIN32_FIND_DATAW fd;
    if (handle == -1 || !FindNextFileW((HANDLE)handle, &fd)) return -1;
    FillEntry(fd, entry);
    return 0;
}

void DirFindClose(intptr_t handle)
{
    if (handle != -1) FindClose((HANDLE)handle);
}

int64_t CurrentTime()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULONGLONG t = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return (int64_t)(t / 10000000ULL) - 11644473600LL;
}

long TimeZoneOffset()
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    return (tz.Bias + tz.StandardBias) * 60L;
}

long TimeZoneDaylightBias()
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    return tz.DaylightBias * 60L;
}

void TimeZoneName(wchar_t* dest, size_t capacity)
{
    TIME_ZONE_INFORMATION tz;
    GetTimeZoneInformation(&tz);
    // A cut name would match another zone: it is empty instead.
    if (!StrCopy(dest, tz.StandardName, capacity) && capacity > 0) dest[0] = 0;
}

bool StartupErrorText(const wchar_t* text, wchar_t* dest, size_t capacity)
{
    if (!StrCopy(dest, text, capacity)) return false;
    if (dest[0] && !StrAppend(dest, L"\n\n", capacity)) return false;
    return StrAppend(dest, L"Das Programm wird beendet.", capacity);
}
