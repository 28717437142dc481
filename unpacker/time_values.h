// Time values of the unpacker: seconds since 1970 UTC, member times read in the zone of the
// computer that made the package, and their texts in the user's conventions.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "shared/zone_time.h"

// Seconds since 1970 UTC, valid up to 2099-12-31 23:59:59; kNoTime for a missing time.
using TimeValue = uint32_t;
constexpr TimeValue kNoTime = 0xFFFFFFFFu;
constexpr TimeValue kLastTimeValue = 4102444799u;
TimeValue TimeValueOfFileTime(const FILETIME& ft);
bool FileTimeOfTimeValue(TimeValue t, FILETIME* ft);
// A member's MS-DOS date and time as UTC: it is local time of the computer that made the
// package (the job's originZone, with the daylight-saving rule of that date).
bool DosTimeToFileTime(uint32_t dosDateTime, const ZoneRule& origin, FILETIME* utc);
TimeValue TimeValueOfDosTime(uint32_t dosDateTime, const ZoneRule& origin);
// How the user writes dates and times: the separators and whether the month comes first.
// Read once at the start and kept in the job; the German form until then.
struct TimeConventions {
    wchar_t dateSeparator = L'.';
    wchar_t timeSeparator = L':';
    bool monthFirst = false;
};
// The conventions of these separators; one that is not a known separator falls back to the
// German one.
TimeConventions MakeTimeConventions(wchar_t dateSeparator, wchar_t timeSeparator, bool monthFirst);
// The user's conventions, as the locale gives them.
TimeConventions ReadTimeConventions();
// Text of t by the flag bits (0x10/0x20 day and month, 0x40 year, 0x08/0x04/0x02 hour,
// minute, second, 0x01 milliseconds); "---" for kNoTime, empty for 0 or an invalid time.
wchar_t* FormatTime(wchar_t* out, size_t capacity, TimeValue t, int ms, int flags, const TimeConventions& conventions);
