// The one key table of the settings file ("Pack.ini") and of the settings part of the
// package description ("Unpack.ini"): section, key, field or bit, read defaults and
// write order. Loading, saving and the unpacker's reading all go through it.
#pragma once
#include <windows.h>
#include <cstddef>

#include "shared/package_contract.h"

enum SettingsKeyKind : int {
    kKeyText,        // text field of the record
    kKeyGuid,        // projectGuid as the braced registry text
    kKeyNumber,      // int field in decimal
    kKeyFlag,        // one bit of a flag word, "1" or "0"
    kKeyOverwrite,   // the overwrite mode: the low four bits of restore
    kKeyArchived,    // "fArchive": written from the caller's archive mode
};

// How the unpacker reads a key of the package description.
enum UnpackRead : int {
    kUnpackSkip = 0,   // not read
    kUnpackValue,      // text, number, or a flag that is set by any nonzero number
    kUnpackBit0,       // a flag of which only the lowest bit counts
};

struct SettingsKey {
    const wchar_t* section;
    const wchar_t* key;
    SettingsKeyKind kind;
    size_t offset;       // of the field in PackageSettings
    unsigned capacity;   // characters of a text field; the bit of a flag
    int readDefault;     // flags and numbers when the key is missing; -1: not read by the packager,
                         // -2: fContainerStat (set when the type just read is not 0)
    UnpackRead unpackRead;
    int unpackDefault;
};

// In the order the settings are written.
extern const SettingsKey kSettingsKeys[];
extern const int kSettingsKeyCount;

// Outcome of reading the keys of a file.
struct SettingsReadResult {
    bool tooLong;   // a text value did not fit its field (the field is then empty)
    const wchar_t* tooLongKey;
};

// Reads every key the packager reads, in table order, with the packager's defaults.
// Text values that do not fit are never kept cut short.
SettingsReadResult ReadPackageSettings(const wchar_t* file, PackageSettings* settings);
// Reads every key the unpacker reads, with the unpacker's defaults.
SettingsReadResult ReadUnpackSettings(const wchar_t* file, PackageSettings* settings);
// Writes every key in table order. fContainerStat is written as (type != 0); "Sysid" is
// always "0"; "fArchive" is the given archive mode. False when the first write failed
// (nothing usable was written); otherwise whether the last write succeeded.
bool WritePackageSettings(const wchar_t* file, const PackageSettings& settings, bool archiveMode);
// True when the file holds every key with exactly the text WritePackageSettings writes
// for these settings. The profile functions do not always report a failed write (a full
// disk can leave the file cut short), so a written file is checked this way.
bool SettingsFileHolds(const wchar_t* file, const PackageSettings& settings, bool archiveMode);
