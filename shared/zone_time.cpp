// Member times between the local time of a zone and UTC, and the zone of the computer that
// made a package.
#include "shared/zone_time.h"

#include "base/raii.h"
#include "base/str.h"

#include <cwchar>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// No zone of the world is further than 14 hours from UTC.
constexpr long kLargestOffset = 14 * 3600;

const wchar_t kZoneListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

// The layout of a zone's value "TZI" in the list of zones.
struct RegistryZoneInfo {
    LONG bias;
    LONG standardBias;
    LONG daylightBias;
    SYSTEMTIME standardDate;
    SYSTEMTIME daylightDate;
};

int64_t Ticks(const FILETIME& ft)
{
    return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

FILETIME FileTimeOfTicks(int64_t ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)(uint64_t)ticks;
    ft.dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
    return ft;
}

// The name as the system reports a zone's standard name: at most 31 characters, so a longer
// name of the list is compared by its first 31.
bool SameZoneName(const wchar_t* reported, const wchar_t* listed)
{
    const size_t reportedCapacity = sizeof(TIME_ZONE_INFORMATION::StandardName) / sizeof(wchar_t);
    return StrEqual(reported, listed) || (wcslen(reported) == reportedCapacity - 1 && StrHasPrefix(listed, reported));
}

// Reads one zone of the list; true when its standard offset is offsetSeconds and one of its
// names is name. The names: the key's own (the English one), the one stored in the list
// ("Std", in the language of the installation) and the one in the user's language, which is
// the one the system reports ("MUI_Std").
bool ReadListedZone(HKEY list, const wchar_t* keyName, const wchar_t* name, int offsetSeconds,
                    TIME_ZONE_INFORMATION* zone)
{
    RegKey key;
    if (RegOpenKeyExW(list, keyName, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return false;
    RegistryZoneInfo info;
    DWORD type = 0, size = sizeof(info);
    if (RegQueryValueExW(key.get(), L"TZI", nullptr, &type, (BYTE*)&info, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != sizeof(info))
        return false;
    if (-60L * (info.bias + info.standardBias) != offsetSeconds) return false;

    wchar_t standardName[128];
    size = sizeof(standardName) - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), L"Std", nullptr, &type, (BYTE*)standardName, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    standardName[size / sizeof(wchar_t)] = 0;
    bool named = SameZoneName(name, keyName) || SameZoneName(name, standardName);
    if (!named) {
        // The names' resource library (tzres.dll) is one of the system's.
        wchar_t systemDir[MAX_PATH], userName[128];
        const UINT dirLength = GetSystemDirectoryW(systemDir, MAX_PATH);
        named = dirLength > 0 && dirLength < MAX_PATH &&
                RegLoadMUIStringW(key.get(), L"MUI_Std", userName, sizeof(userName), nullptr, 0, systemDir) ==
                    ERROR_SUCCESS &&
                SameZoneName(name, userName);
    }
    if (!named) return false;

    *zone = TIME_ZONE_INFORMATION{};
    zone->Bias = info.bias;
    zone->StandardBias = info.standardBias;
    zone->DaylightBias = info.daylightBias;
    zone->StandardDate = info.standardDate;
    zone->DaylightDate = info.daylightDate;
    (void)StrCopy(zone->StandardName, standardName);   // only shown, never compared again
    return true;
}

}   // namespace

bool DosTimeToUtc(uint32_t dosDateTime, const ZoneRule& zone, FILETIME* utc)
{
    SYSTEMTIME local{};
    local.wYear = (WORD)(((dosDateTime >> 25) & 0x7F) + 1980);
    local.wMonth = (WORD)((dosDateTime >> 21) & 0x0F);
    local.wDay = (WORD)((dosDateTime >> 16) & 0x1F);
    local.wHour = (WORD)((dosDateTime >> 11) & 0x1F);
    local.wMinute = (WORD)((dosDateTime >> 5) & 0x3F);
    local.wSecond = (WORD)((dosDateTime & 0x1F) * 2);
    FILETIME asUtc;
    if (!SystemTimeToFileTime(&local, &asUtc)) return false;   // rejects impossible dates

    switch (zone.kind) {
    case ZoneRule::kFixedOffset:
        *utc = FileTimeOfTicks(Ticks(asUtc) - (int64_t)zone.offsetSeconds * kTicksPerSecond);
        return true;
    case ZoneRule::kNamedZone:
    case ZoneRule::kThisComputer: {
        // The rule of the member's own date, not the offset in force today.
        SYSTEMTIME system;
        const TIME_ZONE_INFORMATION* rule = zone.kind == ZoneRule::kNamedZone ? &zone.zone : nullptr;
        if (!TzSpecificLocalTimeToSystemTime(const_cast<TIME_ZONE_INFORMATION*>(rule), &local, &system)) return false;
        return SystemTimeToFileTime(&system, utc) != FALSE;
    }
    }
    return false;
}

bool UtcToDosTime(const FILETIME& utc, const ZoneRule& zone, uint32_t* dosDateTime)
{
    SYSTEMTIME local;
    switch (zone.kind) {
    case ZoneRule::kFixedOffset: {
        const FILETIME shifted = FileTimeOfTicks(Ticks(utc) + (int64_t)zone.offsetSeconds * kTicksPerSecond);
        if (!FileTimeToSystemTime(&shifted, &local)) return false;
        break;
    }
    case ZoneRule::kNamedZone:
    case ZoneRule::kThisComputer: {
        SYSTEMTIME system;
        const TIME_ZONE_INFORMATION* rule = zone.kind == ZoneRule::kNamedZone ? &zone.zone : nullptr;
        if (!FileTimeToSystemTime(&utc, &system) ||
            !SystemTimeToTzSpecificLocalTime(const_cast<TIME_ZONE_INFORMATION*>(rule), &system, &local))
            return false;
        break;
    }
    default: return false;
    }
    if (local.wYear < 1980 || local.wYear >= 2100) return false;
    *dosDateTime = ((uint32_t)(local.wYear - 1980) << 25) | ((uint32_t)local.wMonth << 21) |
                   ((uint32_t)local.wDay << 16) | ((uint32_t)local.wHour << 11) | ((uint32_t)local.wMinute << 5) |
                   ((uint32_t)local.wSecond / 2);
    return true;
}

bool FindNamedZone(const wchar_t* name, int offsetSeconds, ZoneRule* out)
{
    if (!name || !name[0]) return false;
    RegKey list;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZoneListKey, 0, KEY_ENUMERATE_SUB_KEYS, list.out()) != ERROR_SUCCESS)
        return false;
    for (DWORD i = 0;; ++i) {
        wchar_t keyName[256];
        DWORD length = 256;
        LONG r = RegEnumKeyExW(list.get(), i, keyName, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return false;
        if (r != ERROR_SUCCESS) continue;   // a name too long for any zone
        TIME_ZONE_INFORMATION zone;
        if (ReadListedZone(list.get(), keyName, name, offsetSeconds, &zone)) {
            *out = ZoneRule{};
            out->kind = ZoneRule::kNamedZone;
            out->offsetSeconds = offsetSeconds;
            out->zone = zone;
            return true;
        }
    }
}

ZoneRule OriginZoneOf(const wchar_t* value, int* offsetSeconds)
{
    ZoneRule rule{};
    rule.kind = ZoneRule::kThisComputer;
    if (offsetSeconds) *offsetSeconds = 0;
    const wchar_t* tz = value ? wcsstr(value, L"TZ:") : nullptr;
    if (!tz) return rule;
    const wchar_t* number = tz + 3;
    wchar_t* end = nullptr;
    const long offset = wcstol(number, &end, 10);
    // Without digits, or further from UTC than any zone: not a zone at all.
    if (end == number || offset < -kLargestOffset || offset > kLargestOffset) return rule;
    if (offsetSeconds) *offsetSeconds = (int)offset;

    const wchar_t* name = wcsstr(end, L"NAME:");
    if (name && FindNamedZone(name + 5, (int)offset, &rule)) return rule;
    // The zone is not known here by that name (or the package names none): only its standard
    // offset is. The DST number says whether daylight saving applied when the package was
    // made, not on the dates of its files, so it cannot be used for them; the standard
    // offset is exact for every file of the standard season.
    rule.kind = ZoneRule::kFixedOffset;
    rule.offsetSeconds = (int)offset;
    return rule;
}
