// Member times of a package: an MS-DOS date and time is the local time of the computer
// that made the package. The packager stores a file's time in its own zone; kvunpack turns
// it back into UTC with the zone of that computer, which the package description names.
#pragma once
#include <windows.h>
#include <cstdint>

// How the local times of one computer relate to UTC.
struct ZoneRule {
    enum Kind : int {
        kThisComputer = 0,   // the zone this computer is set to, with its daylight-saving rule
        kFixedOffset = 1,    // a constant offset; no daylight-saving rule is known
        kNamedZone = 2,      // a zone of this computer's list of zones, with its daylight-saving rule
    };
    Kind kind;
    int offsetSeconds;            // kFixedOffset: local time minus UTC (east of UTC positive)
    TIME_ZONE_INFORMATION zone;   // kNamedZone
};

// The MS-DOS date (high word) and time (low word) as local time of the zone, in UTC, with the
// daylight-saving rule of that date where the zone has one. False for a date that does not exist.
bool DosTimeToUtc(uint32_t dosDateTime, const ZoneRule& zone, FILETIME* utc);
// UTC as MS-DOS date and time in the zone. False when the local year is before 1980 or after
// 2099: such a time cannot be stored.
bool UtcToDosTime(const FILETIME& utc, const ZoneRule& zone, uint32_t* dosDateTime);

// The zone of this computer's list ("Time Zones" of the system's registry) whose standard
// offset is offsetSeconds and whose standard name is name: in English, in the language of the
// installation, or in the user's language as the system reports it. False when there is none.
bool FindNamedZone(const wchar_t* name, int offsetSeconds, ZoneRule* out);

// The zone of the computer that made a package, from the value "Timezone" of its description:
// "TZ:<seconds east of UTC>,DST:<daylight bias then>,NAME:<standard name>" as the packager
// writes it, or an older form that holds only "TZ:<seconds>". offsetSeconds (optional) gets
// the TZ number, 0 when there is none. A value without a usable TZ number gives this
// computer's own zone.
ZoneRule OriginZoneOf(const wchar_t* timezoneValue, int* offsetSeconds = nullptr);
