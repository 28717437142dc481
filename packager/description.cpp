// The package description "Unpack.ini": a copy of the settings file plus the default
// restore locations, the facts about the machine that made the package, and the list of
// stale project files the unpacker may remove.
#include "shared/package_contract.h"

#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvapp.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <cwchar>
#include <cwctype>
#include <io.h>

namespace {


// The packager's own version as the unpacker shows it.
const wchar_t kOwnVersion[] = L"8.0.E";
const wchar_t kOwnBuild[] = L"1730, x86, Release";

const unsigned kDateTimeFlags = 124;   // day, month, year, hour, minute

// The number of a file of a family: the lower-case name read with the family's first
// pattern ("%i" also takes octal and hex prefixes, so bat010.rcb is 8). 0 when the
// name does not give exactly one number.
int NumberOfFile(const wchar_t* fileName, const wchar_t* pattern)
{
    wchar_t lower[MAX_PATH];
    if (!StrCopy(lower, fileName, MAX_PATH)) return 0;
    for (wchar_t* p = lower; *p; ++p) *p = (wchar_t)towlower(*p);
    int number = 0;
    if (swscanf(lower, pattern, &number) != 1) return 0;
    return number;
}

}   // namespace


bool PackageJob::CreateDescription()
{
    // The description is a copy of the saved settings: settings that could not be saved
    // would give a package that describes something else.
    settingsSaveFailed = !SaveSettings();
    if (settingsSaveFailed) return false;

    if (!StrFormat(unpackIniPath, kPathCapacity, L"%ls\\%ls", tempDir, kDescriptionFileName)) {
        unpackIniPath[0] = 0;
        return false;
    }
    wchar_t settingsFile[kPathCapacity];
    if (!StrFormat(settingsFile, kPathCapacity, L"%ls\\%ls", projectDir, g_options.iniFileName)) return false;
    return CopyFileW(settingsFile, unpackIniPath, FALSE) != FALSE;
}

bool PackageJob::WriteDescriptionValue(const wchar_t* key, const wchar_t* value, int sectionCode)
{
    if (sectionCode < kSectionRestore || sectionCode > kSectionDeleteProjectFiles) return false;
    if (!unpackIniPath[0]) return false;
    PrepareFileForWrite(unpackIniPath);
    return WritePrivateProfileStringW(DescriptionSectionName(sectionCode), key, value, unpackIniPath) != FALSE;
}

bool PackageJob::WritePackageInfo()
{
    wchar_t machine[64];
    DWORD machineSize = 64;
    if (!GetComputerNameW(machine, &machineSize)) machine[0] = 0;

    WriteDescriptionValue(L"InstallDir", installDir, kSectionRestore);
    WriteDescriptionValue(L"ProjectDir", projectDirRef, kSectionRestore);
    WriteDescriptionValue(L"Sysdir", sysDirRef, kSectionRestore);
    WriteDescriptionValue(L"Extdir1", extDir1Ref, kSectionRestore);
    WriteDescriptionValue(L"Extdir2", extDir2Ref, kSectionRestore);

    WriteDescriptionValue(L"Machine", machine, kSectionOrigin);
    WriteDescriptionValue(L"InstallDir", installDir, kSectionOrigin);
    WriteDescriptionValue(L"ProjectDir", projectDir, kSectionOrigin);
    WriteDescriptionValue(L"Sysdir", sysDir, kSectionOrigin);
    WriteDescriptionValue(L"Extdir1", extDir1, kSectionOrigin);
    WriteDescriptionValue(L"Extdir2", extDir2, kSectionOrigin);

    wchar_t text[260];
    text[0] = 0;
    if (g_options.projectVersion != 0)
        // Two numbers fit.
        (void)StrFormat(text, 260, L"%u.%u", (unsigned)(g_options.projectVersion >> 16),
                        (unsigned)(g_options.projectVersion & 0xFFFF));
    WriteDescriptionValue(L"ProjectVersion", text, kSectionOrigin);

    text[0] = 0;
    if (g_options.projectTime != -1) FormatDateTime(text, 260, g_options.projectTime, kDateTimeFlags);
    WriteDescriptionValue(L"LastModification", text, kSectionOrigin);

    int64_t now = CurrentTime();
    FormatDateTime(text, 260, now, kDateTimeFlags);
    WriteDescriptionValue(L"Time", text, kSectionOrigin);

    // Offsets east of UTC in seconds; the daylight bias only while daylight saving applies.
    wchar_t zoneName[64];
    TimeZoneName(zoneName, 64);
    long daylight = IsDaylightSaving(now) > 0 ? -TimeZoneDaylightBias() : 0;
    // Fits: two numbers and a name of at most 63 characters.
    (void)StrFormat(text, 260, L"TZ:%i,DST:%i,NAME:%ls", (int)-TimeZoneOffset(), (int)daylight, zoneName);
    WriteDescriptionValue(L"Timezone", text, kSectionOrigin);

    wchar_t osName[128], osServicePack[128], osVersion[64];
    GetOsText(0, osName, 128);
    GetOsText(5, osServicePack, 128);
    GetOsText(1, osVersion, 64);
    // Only shown on the package information page: a long system name may be cut there.
    (void)StrFormat(text, 260, L"%ls %ls %ls (%u.%u)", osName, osServicePack, osVersion, (unsigned)GetOsNumber(3),
                    (unsigned)GetOsNumber(4));
    WriteDescriptionValue(L"Windows", text, kSectionOrigin);

    (void)StrFormat(text, 260, L"%ls (Build %ls)", kOwnVersion, kOwnBuild);   // fits: our own short texts
    WriteDescriptionValue(L"KVVer", text, kSectionOrigin);

    (void)StrFormat(text, 260, L"%lc", (wint_t)(KvEditionNumber() + 55));   // one letter
    WriteDescriptionValue(L"KVEdition", text, kSectionOrigin);

    wchar_t product[200];
    KvProductText(product, 200);
    return WriteDescriptionValue(L"Product", product, kSectionOrigin);
}

bool PackageJob::WriteDeleteList()
{
    if (!unpackIniPath[0]) return false;
    PrepareFileForWrite(unpackIniPath);
    // A copied settings file may hold an old list.
    WritePrivateProfileStringW(DescriptionSectionName(kSectionDeleteProjectFiles), nullptr, nullptr, unpackIniPath);
    if (!(dirs & fProject)) return true;

    int counter = 1;
    bool present[kStaleHighestNumber + 1];
    for (const StaleFileFamily& family : kStaleFileFamilies) {
        for (bool& p : present) p = false;

        // A search pattern that does not fit would look in the wrong folder: no list then.
        wchar_t search[kPathCapacity + 16];
        if (!StrFormat(search, kPathCapacity + 16, L"%ls\\%ls", projectDir, family.search)) return false;
        _wfinddata64_t entry;
        intptr_t find = _wfindfirst64(search, &entry);
        if (find != -1) {
            do {
                int n = NumberOfFile(entry.name, family.patterns[0]);
                if (n >= 1 && n <= family.highest) present[n] = true;
            } while (_wfindnext64(find, &entry) == 0);
            _findclose(find);
        }

        for (int n = 1; n <= family.highest;) {
            if (present[n]) {
                ++n;
                continue;
            }
            int m = n + 1;
            while (m <= family.highest && !present[m]) ++m;
            for (int i = 0; i < family.patternCount; ++i) {
                wchar_t key[16], value[64];
                // A cut range would name other files: it is never written.
                if (!StrFormat(key, 16, L"%d", counter) ||
                    !StrFormat(value, 64, L"%ls;%i;%i", family.patterns[i], n, m - 1))
                    return false;
                PrepareFileForWrite(unpackIniPath);
                if (!WritePrivateProfileStringW(DescriptionSectionName(kSectionDeleteProjectFiles), key, value,
                                                unpackIniPath))
                    return false;
                ++counter;
            }
            n = m;
        }
    }
    return true;
}
