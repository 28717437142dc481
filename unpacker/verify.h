// Checking a stored package without restoring it (/verify): every member read against its
// checksum, every name against the name rules, the package description, the registry data
// and the shortcut files. Nothing is written but the private temporary directory, which the
// caller removes, and the log file the administrator names with /log.
#pragma once

struct UnpackerOptions;
#include <windows.h>

struct VerifyReport {
    int members;          // members read
    int damaged;          // checksum mismatch, data cut short, unreadable
    int unsafeNames;      // names that would leave their target or that Windows refuses
    int badShortcuts;     // shortcut members missing or not shell link files
    int registryValues;   // values the registry import would write
    bool archiveOpened;   // the file is a readable ZIP archive
    bool descriptionOk;   // "Unpack.ini" there and usable as the restore needs it
    bool registryOk;      // "RegistryBackup.reg" absent or readable by the import
};

// Problems found; 0 for a good package.
int VerifyProblems(const VerifyReport& report);

// Checks the archive (workDir: where the package's own files may be extracted, the private
// temporary directory). The lines go to the progress log; the package is left open as
// OpenPackage left it. Returns kQuietRestored (0) for a good package, kQuietUnusable (3)
// for any problem.
int VerifyPackage(const wchar_t* archivePath, const wchar_t* workDir, VerifyReport* report);

// True when the REGEDIT4 file would be taken whole by the registry import; values gets the
// number of values it would write. Reads only: no key is created, no value set.
bool CheckRegistryBackup(const wchar_t* path, int* values);

// True when the first bytes are a shell link header (size 0x4C and the shell link CLSID).
bool IsShellLinkHeader(const unsigned char* bytes, size_t length);

// The whole /verify run after the command line: gets the archive, checks it, writes the
// /log file when one is named, shows the result (not with /quiet), cleans up.
int RunVerify(UnpackerOptions& options);

// Appends the progress lines as one entry to the /log file, as "Unpack.log" gets them; word
// is the header's word ("Restore", "Verify"). False when no file was named or it could not
// be written.
bool AppendNamedLog(const UnpackerOptions& options, const wchar_t* word, bool ok);
