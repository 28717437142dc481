// Member times between the local time of a zone and UTC, and the origin zone that a
// package's "Timezone" value names. This computer is in Europe/Berlin.
#include <gtest/gtest.h>

#include <string>

#include "shared/zone_time.h"

namespace {

FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st = {year, month, 0, day, hour, minute, second, 0};
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

uint32_t Dos(int year, int month, int day, int hour, int minute, int second)
{
    return ((uint32_t)(year - 1980) << 25) | ((uint32_t)month << 21) | ((uint32_t)day << 16) | ((uint32_t)hour << 11) |
           ((uint32_t)minute << 5) | ((uint32_t)second / 2);
}

uint64_t Seconds(const FILETIME& ft)
{
    return (((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime) / 10000000u;
}

TEST(ZoneTime, OriginZoneOfTheTimezoneValue)
{
    const struct {
        const wchar_t* value;
        ZoneRule::Kind kind;
        int offset;
    } cases[] = {
        {nullptr, ZoneRule::kThisComputer, 0},
        {L"MEZ", ZoneRule::kThisComputer, 0},
        {L"TZ:,DST:0,NAME:Tokyo Standard Time", ZoneRule::kThisComputer, 0},
        {L"TZ:abc", ZoneRule::kThisComputer, 0},
        {L"TZ:50401", ZoneRule::kThisComputer, 0},   // further from UTC than any zone
        {L"TZ:-50401", ZoneRule::kThisComputer, 0},
        {L"TZ:50400", ZoneRule::kFixedOffset, 50400},
        {L"MEZ TZ:+3600", ZoneRule::kFixedOffset, 3600},
        {L"TZ:0", ZoneRule::kFixedOffset, 0},
        {L"TZ:-12600,DST:0,NAME:", ZoneRule::kFixedOffset, -12600},
        {L"TZ:32400,DST:0,NAME:tokyo standard time", ZoneRule::kNamedZone, 32400},
        {L"TZ:36000,DST:0,NAME:Tokyo Standard Time", ZoneRule::kFixedOffset, 36000},   // not Tokyo's offset
    };
    for (const auto& c : cases) {
        int offset = -1;
        const ZoneRule rule = OriginZoneOf(c.value, &offset);
        const std::string trace = c.value ? std::string(c.value, c.value + wcslen(c.value)) : "(none)";
        EXPECT_EQ(rule.kind, c.kind) << trace;
        EXPECT_EQ(offset, c.offset) << trace;
        if (rule.kind == ZoneRule::kFixedOffset) {
            EXPECT_EQ(rule.offsetSeconds, c.offset) << trace;
        }
    }
}

// The same instant both ways: UTC to the zone's digits and those digits back to UTC.
TEST(ZoneTime, BothWaysInEachKindOfZone)
{
    ZoneRule here{}, fixed{}, tokyo{}, sydney{};
    here.kind = ZoneRule::kThisComputer;
    fixed.kind = ZoneRule::kFixedOffset;
    fixed.offsetSeconds = -12600;
    ASSERT_TRUE(FindNamedZone(L"Tokyo Standard Time", 32400, &tokyo));
    ASSERT_TRUE(FindNamedZone(L"AUS Eastern Standard Time", 36000, &sydney));
    const FILETIME july = Utc(2024, 7, 1, 10, 0, 0), january = Utc(2024, 1, 15, 10, 0, 0);
    const struct {
        const char* zone;
        const ZoneRule* rule;
        FILETIME utc;
        uint32_t dos;
    } cases[] = {
        {"here, summer", &here, july, Dos(2024, 7, 1, 12, 0, 0)},
        {"here, winter", &here, january, Dos(2024, 1, 15, 11, 0, 0)},
        {"fixed", &fixed, july, Dos(2024, 7, 1, 6, 30, 0)},
        {"Tokyo", &tokyo, january, Dos(2024, 1, 15, 19, 0, 0)},
        {"Sydney, its winter", &sydney, july, Dos(2024, 7, 1, 20, 0, 0)},
        {"Sydney, its summer", &sydney, january, Dos(2024, 1, 15, 21, 0, 0)},
    };
    for (const auto& c : cases) {
        uint32_t dos = 0;
        EXPECT_TRUE(UtcToDosTime(c.utc, *c.rule, &dos)) << c.zone;
        EXPECT_EQ(dos, c.dos) << c.zone;
        FILETIME back{};
        EXPECT_TRUE(DosTimeToUtc(c.dos, *c.rule, &back)) << c.zone;
        EXPECT_EQ(Seconds(back), Seconds(c.utc)) << c.zone;
    }
}

// The limits of the form are the local years 1980 to 2099, not the UTC years.
TEST(ZoneTime, LocalYearsDecideWhatCanBeStored)
{
    ZoneRule here{}, west{};
    here.kind = ZoneRule::kThisComputer;
    west.kind = ZoneRule::kFixedOffset;
    west.offsetSeconds = -18000;
    const struct {
        const char* what;
        const ZoneRule* rule;
        FILETIME utc;
        bool stored;
    } cases[] = {
        {"1980 here, 1979 in UTC", &here, Utc(1979, 12, 31, 23, 0, 0), true},
        {"1979 here", &here, Utc(1979, 12, 31, 22, 59, 58), false},
        {"1980 in UTC, 1979 in the west", &west, Utc(1980, 1, 1, 4, 0, 0), false},
        {"2100 here", &here, Utc(2099, 12, 31, 23, 0, 0), false},
    };
    for (const auto& c : cases) {
        uint32_t dos = 0;
        EXPECT_EQ(UtcToDosTime(c.utc, *c.rule, &dos), c.stored) << c.what;
    }
    FILETIME utc;
    EXPECT_FALSE(DosTimeToUtc(Dos(2024, 2, 30, 12, 0, 0), here, &utc));   // no such day
}

}   // namespace
