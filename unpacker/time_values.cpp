// The unpacker's time values (seconds since 1970 UTC) and their text in the user's
// conventions.
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"

#include "base/str.h"
#include "shared/member_form.h"

#include <cwchar>
#include <initializer_list>

namespace {

constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

}   // namespace

TimeValue TimeValueOfFileTime(const FILETIME& ft)
{
    uint64_t ticks = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    if (ticks < kFileTimeOf1970) return kNoTime;
    uint64_t seconds = (ticks - kFileTimeOf1970) / kTicksPerSecond;
    return seconds > kLastTimeValue ? kNoTime : (TimeValue)seconds;
}

bool FileTimeOfTimeValue(TimeValue t, FILETIME* ft)
{
    if (t > kLastTimeValue) return false;
    uint64_t ticks = kFileTimeOf1970 + (uint64_t)t * kTicksPerSecond;
    ft->dwLowDateTime = (DWORD)ticks;
    ft->dwHighDateTime = (DWORD)(ticks >> 32);
    return true;
}

bool DosTimeToFileTime(uint32_t dosDateTime, const ZoneRule& origin, FILETIME* utc)
{
    return MemberTimeToUtc(dosDateTime, origin, utc);
}

TimeValue TimeValueOfDosTime(uint32_t dosDateTime, const ZoneRule& origin)
{
    FILETIME utc;
    return DosTimeToFileTime(dosDateTime, origin, &utc) ? TimeValueOfFileTime(utc) : kNoTime;
}

TimeConventions MakeTimeConventions(wchar_t dateSeparator, wchar_t timeSeparator, bool monthFirst)
{
    TimeConventions c;
    if (dateSeparator && wcschr(L"\\/.-", dateSeparator)) c.dateSeparator = dateSeparator;
    if (timeSeparator && wcschr(L":.,", timeSeparator)) c.timeSeparator = timeSeparator;
    c.monthFirst = monthFirst;
    return c;
}

TimeConventions ReadTimeConventions()
{
    wchar_t time[8] = L"", date[8] = L"", shortDate[80] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, time, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, date, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, shortDate, 80);
    return MakeTimeConventions(date[0], time[0], shortDate[0] == L'm' || shortDate[0] == L'M');
}

wchar_t* FormatTime(wchar_t* out, size_t capacity, TimeValue t, int ms, int flags, const TimeConventions& conventions)
{
    if (!out || capacity == 0) return out;
    out[0] = 0;
    if (t == kNoTime) {
        // The callers' buffers hold the longest text; a smaller one gets a shown text cut.
        (void)StrCopy(out, L"---", capacity);
        return out;
    }
    FILETIME ft;
    SYSTEMTIME utc, local;
    if (t == 0 || !FileTimeOfTimeValue(t, &ft) || !FileTimeToSystemTime(&ft, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return out;

    // Each part is a number of at most four digits and a separator; the whole text is only
    // shown, so a caller's buffer that is too small shows it cut.
    wchar_t part[16];
    const int dateBits = 0x70, timeBits = 0x0E;
    int first = conventions.monthFirst ? 0x20 : 0x10, second = conventions.monthFirst ? 0x10 : 0x20;
    for (int bit : {first, second}) {
        if (!(flags & bit)) continue;
        (void)StrFormat(part, 16, L"%02u%lc", bit == 0x10 ? local.wDay : local.wMonth, conventions.dateSeparator);
        (void)StrAppend(out, part, capacity);
    }
    if (flags & 0x40) {
        (void)StrFormat(part, 16, L"%04u", local.wYear);
        (void)StrAppend(out, part, capacity);
    }
    if ((flags & dateBits) && (flags & timeBits)) (void)StrAppend(out, L" ", capacity);
    if (flags & 0x08) {
        (void)StrFormat(part, 16, L"%02u%lc", local.wHour, conventions.timeSeparator);
        (void)StrAppend(out, part, capacity);
    }
    if (flags & 0x04) {
        (void)StrFormat(part, 16, L"%02u%lc", local.wMinute, conventions.timeSeparator);
        (void)StrAppend(out, part, capacity);
    }
    if (flags & 0x02) {
        (void)StrFormat(part, 16, L"%02u", local.wSecond);
        (void)StrAppend(out, part, capacity);
    }
    if (flags & 0x01) {
        (void)StrFormat(part, 16, L"%03d", ms);
        (void)StrAppend(out, part, capacity);
    }
    return out;
}
