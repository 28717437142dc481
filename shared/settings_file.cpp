#include "shared/settings_file.h"

#include "base/guid_text.h"
#include "base/str.h"

#include <cstddef>
#include <cwchar>

#define KV_FIELD(f) offsetof(PackageSettings, f)

const SettingsKey kSettingsKeys[] = {
    {L"Backup", L"Name", kKeyText, KV_FIELD(packageName), kNameCapacity, 0, kUnpackValue, 0},
    {L"Backup", L"SysUID", kKeyGuid, KV_FIELD(projectGuid), 0, 0, kUnpackValue, 0},
    {L"Backup", L"Sysid", kKeyNumber, KV_FIELD(sysId), 0, 0, kUnpackSkip, 0},
    {L"Backup", L"Type", kKeyNumber, KV_FIELD(type), 0, 0, kUnpackValue, 0},
    {L"Backup", L"fExeFile", kKeyFlag, KV_FIELD(backup), fExeFile, 1, kUnpackSkip, 0},
    {L"Backup", L"fZipFile", kKeyFlag, KV_FIELD(backup), fZipFile, 0, kUnpackSkip, 0},
    {L"Backup", L"fDateAdd", kKeyFlag, KV_FIELD(backup), fDateAdd, 0, kUnpackSkip, 0},
    {L"Backup", L"fTimeAdd", kKeyFlag, KV_FIELD(backup), fTimeAdd, 0, kUnpackSkip, 0},
    {L"Backup", L"fPrjVerAdd", kKeyFlag, KV_FIELD(backup), fPrjVerAdd, 0, kUnpackSkip, 0},
    {L"Backup", L"fRegSave", kKeyFlag, KV_FIELD(backup), fRegSave, 0, kUnpackValue, 0},
    {L"Backup", L"fQDXAutoStart", kKeyFlag, KV_FIELD(backup), fQDXAutoStart, -1, kUnpackBit0, 0},
    {L"Backup", L"Readme", kKeyText, KV_FIELD(readmeFile), kPathCapacity, 0, kUnpackValue, 0},
    {L"Restore", L"fAutoRestore", kKeyFlag, KV_FIELD(restore), fAutoRestore, 0, kUnpackValue, 0},
    {L"Restore", L"fRegRestore", kKeyFlag, KV_FIELD(restore), fRegRestore, 0, kUnpackBit0, 0},
    {L"Restore", L"fSaveExist", kKeyFlag, KV_FIELD(restore), fSaveExist, 0, kUnpackBit0, 0},
    {L"Restore", L"fArchive", kKeyArchived, KV_FIELD(restore), kRestoreArchived, -1, kUnpackBit0, 0},
    {L"Restore", L"fOverwrite", kKeyOverwrite, KV_FIELD(restore), fOverwrite, 0, kUnpackValue, 0},
    {L"Dirs", L"Dest", kKeyText, KV_FIELD(destDir), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Project", kKeyText, KV_FIELD(projectDir), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Install", kKeyText, KV_FIELD(installDir), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Sysdir", kKeyText, KV_FIELD(sysDir), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Extdir1", kKeyText, KV_FIELD(extDir1), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Extdir2", kKeyText, KV_FIELD(extDir2), kPathCapacity, 0, kUnpackSkip, 0},
    {L"Dirs", L"Extmask1", kKeyText, KV_FIELD(extMask1), kNameCapacity, 1, kUnpackSkip, 0},
    {L"Dirs", L"Extmask2", kKeyText, KV_FIELD(extMask2), kNameCapacity, 1, kUnpackSkip, 0},
    {L"Dirs", L"fBitmap", kKeyFlag, KV_FIELD(dirs), fBitmap, 0, kUnpackValue, 0},
    {L"Dirs", L"fDll", kKeyFlag, KV_FIELD(dirs), fDll, 0, kUnpackValue, 0},
    {L"Dirs", L"fDriver", kKeyFlag, KV_FIELD(dirs), fDriver, 0, kUnpackValue, 0},
    {L"Dirs", L"fExtDir1", kKeyFlag, KV_FIELD(dirs), fExtDir1, 0, kUnpackValue, 0},
    {L"Dirs", L"fExtDir2", kKeyFlag, KV_FIELD(dirs), fExtDir2, 0, kUnpackValue, 0},
    {L"Dirs", L"fInstall", kKeyFlag, KV_FIELD(dirs), fInstall, 0, kUnpackValue, 0},
    {L"Dirs", L"fMacro", kKeyFlag, KV_FIELD(dirs), fMacro, 0, kUnpackValue, 0},
    {L"Dirs", L"fPlugin", kKeyFlag, KV_FIELD(dirs), fPlugin, 0, kUnpackValue, 0},
    {L"Dirs", L"fProject", kKeyFlag, KV_FIELD(dirs), fProject, 0, kUnpackValue, 0},
    {L"Dirs", L"fSysdir", kKeyFlag, KV_FIELD(dirs), fSysdir, 0, kUnpackValue, 0},
    {L"Dirs", L"fTemplate", kKeyFlag, KV_FIELD(dirs), fTemplate, 0, kUnpackValue, 0},
    {L"Dirs", L"fWebfiles", kKeyFlag, KV_FIELD(dirs), fWebfiles, 0, kUnpackValue, 0},
    {L"Links", L"Link1", kKeyText, KV_FIELD(link1), kPathCapacity, 0, kUnpackValue, 0},
    {L"Links", L"Link2", kKeyText, KV_FIELD(link2), kPathCapacity, 0, kUnpackValue, 0},
    {L"Links", L"Link3", kKeyText, KV_FIELD(link3), kPathCapacity, 0, kUnpackValue, 0},
    {L"Exclude", L"fAlarm", kKeyFlag, KV_FIELD(exclude), fAlarm, 1, kUnpackValue, 1},
    {L"Exclude", L"fMs", kKeyFlag, KV_FIELD(exclude), fMs, 1, kUnpackValue, 1},
    {L"Exclude", L"fLog", kKeyFlag, KV_FIELD(exclude), fLog, 1, kUnpackValue, 1},
    {L"Exclude", L"fMachine", kKeyFlag, KV_FIELD(exclude), fMachine, 1, kUnpackValue, 1},
    {L"Exclude", L"fStat", kKeyFlag, KV_FIELD(exclude), fStat, 1, kUnpackValue, 1},
    {L"Exclude", L"fCharge", kKeyFlag, KV_FIELD(exclude), fCharge, 1, kUnpackValue, 1},
    {L"Exclude", L"fWorkstat", kKeyFlag, KV_FIELD(exclude), fWorkstat, 1, kUnpackValue, 0},
    {L"Exclude", L"fContainerStat", kKeyFlag, KV_FIELD(exclude), fContainerStat, -2, kUnpackValue, 0},
    {L"Exclude", L"fRestorePoints", kKeyFlag, KV_FIELD(exclude), fRestorePoints, 1, kUnpackValue, 0},
    {L"Exclude", L"FileTypes", kKeyText, KV_FIELD(fileTypes), kPathCapacity, 0, kUnpackValue, 0},
    {L"Exclude", L"fProt", kKeyFlag, KV_FIELD(exclude), fProt, 1, kUnpackValue, 1},
};
const int kSettingsKeyCount = (int)(sizeof(kSettingsKeys) / sizeof(kSettingsKeys[0]));

namespace {

template <class T>
T& Field(PackageSettings* s, const SettingsKey& k)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(s) + k.offset);
}
template <class T>
const T& Field(const PackageSettings& s, const SettingsKey& k)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&s) + k.offset);
}

// Reads a text value into its field. A value that does not fit is never kept cut short:
// the field is left empty and false is returned. The profile functions cut a long value
// to the buffer, so the buffer is one character larger than the field.
bool ReadTextKey(const wchar_t* file, const SettingsKey& k, const wchar_t* def, wchar_t* field)
{
    wchar_t value[kPathCapacity + 1];
    DWORD room = k.capacity + 1;
    DWORD n = GetPrivateProfileStringW(k.section, k.key, def, value, room, file);
    if (n >= k.capacity) {
        field[0] = 0;
        return false;
    }
    return StrCopy(field, value, k.capacity);   // measured above; a cut value is refused all the same
}

void SetBit(unsigned& word, unsigned bit, bool set)
{
    if (set) word |= bit;
    else word &= ~bit;
}

SettingsReadResult ReadKeys(const wchar_t* file, PackageSettings* s, bool unpacker)
{
    SettingsReadResult result{false, nullptr};
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKey& k = kSettingsKeys[i];
        if (unpacker ? k.unpackRead == kUnpackSkip : k.readDefault == -1) continue;
        switch (k.kind) {
        case kKeyText: {
            // Only the two masks have a default text.
            const wchar_t* def = (!unpacker && k.readDefault == 1) ? L"*.*" : L"";
            if (!ReadTextKey(file, k, def, &Field<wchar_t>(s, k)) && !result.tooLong) {
                result.tooLong = true;
                result.tooLongKey = k.key;
            }
            break;
        }
        case kKeyGuid: {
            wchar_t text[128];
            GetPrivateProfileStringW(k.section, k.key, L"", text, 128, file);
            GuidFromText(text, &s->projectGuid);
            break;
        }
        case kKeyNumber: Field<int>(s, k) = (int)GetPrivateProfileIntW(k.section, k.key, 0, file); break;
        case kKeyFlag:
        case kKeyArchived: {
            int def = unpacker ? k.unpackDefault : (k.readDefault == -2 ? (s->type != 0 ? 1 : 0) : k.readDefault);
            unsigned value = GetPrivateProfileIntW(k.section, k.key, def, file);
            bool set = (unpacker && k.unpackRead == kUnpackBit0) ? (value & 1) != 0 : value != 0;
            SetBit(Field<unsigned>(s, k), k.capacity, set);
            break;
        }
        case kKeyOverwrite: {
            unsigned value = GetPrivateProfileIntW(k.section, k.key, 0, file);
            s->restore = (s->restore & ~fOverwrite) | (value & fOverwrite);
            break;
        }
        }
    }
    return result;
}

}   // namespace

SettingsReadResult ReadPackageSettings(const wchar_t* file, PackageSettings* settings)
{
    return ReadKeys(file, settings, false);
}

SettingsReadResult ReadUnpackSettings(const wchar_t* file, PackageSettings* settings)
{
    return ReadKeys(file, settings, true);
}

namespace {

// The text a key is written with. value points into text or at the record's own field.
const wchar_t* KeyValueText(const SettingsKey& k, const PackageSettings& settings, bool archiveMode, wchar_t* text)
{
    switch (k.kind) {
    case kKeyText: return &Field<wchar_t>(settings, k);
    case kKeyGuid: GuidToText(settings.projectGuid, text, kPathCapacity); return text;
    case kKeyNumber:
        // The machine number is not kept: every package is made for machine 0.
        (void)StrFormat(text, kPathCapacity, L"%d",
                        k.offset == offsetof(PackageSettings, sysId) ? 0 : Field<int>(settings, k));
        return text;
    case kKeyFlag: {
        unsigned word = Field<unsigned>(settings, k);
        if (k.capacity == fContainerStat && k.offset == offsetof(PackageSettings, exclude))
            SetBit(word, fContainerStat, settings.type != 0);
        return (word & k.capacity) ? L"1" : L"0";
    }
    case kKeyArchived: return archiveMode ? L"1" : L"0";
    case kKeyOverwrite: (void)StrFormat(text, kPathCapacity, L"%u", settings.restore & fOverwrite); return text;
    }
    return L"";
}

// A value as the profile functions give it back: without surrounding blanks and without
// one pair of enclosing quotes.
void AsReadBack(const wchar_t* value, wchar_t* out, size_t capacity)
{
    while (*value == L' ' || *value == L'\t') ++value;
    size_t n = wcslen(value);
    while (n > 0 && (value[n - 1] == L' ' || value[n - 1] == L'\t')) --n;
    if (n >= 2 && value[0] == L'"' && value[n - 1] == L'"') {
        ++value;
        n -= 2;
    }
    if (n >= capacity) n = capacity - 1;
    wmemcpy(out, value, n);
    out[n] = 0;
}

}   // namespace

bool WritePackageSettings(const wchar_t* file, const PackageSettings& settings, bool archiveMode)
{
    bool last = false;
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKey& k = kSettingsKeys[i];
        wchar_t text[kPathCapacity];
        const wchar_t* value = KeyValueText(k, settings, archiveMode, text);
        last = WritePrivateProfileStringW(k.section, k.key, value, file) != FALSE;
        if (i == 0 && !last) return false;
    }
    return last;
}

bool SettingsFileHolds(const wchar_t* file, const PackageSettings& settings, bool archiveMode)
{
    // The profile functions may keep a file in memory: write it out and forget it, so that
    // what is read below comes from the disk.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        const SettingsKey& k = kSettingsKeys[i];
        wchar_t text[kPathCapacity];
        const wchar_t* expected = KeyValueText(k, settings, archiveMode, text);
        wchar_t found[kPathCapacity + 1];
        // A missing key reads as the marker, which no written value equals.
        GetPrivateProfileStringW(k.section, k.key, L"\x01", found, kPathCapacity + 1, file);
        wchar_t wanted[kPathCapacity + 1];
        AsReadBack(expected, wanted, kPathCapacity + 1);
        if (wcscmp(found, wanted) != 0) return false;
    }
    return true;
}
