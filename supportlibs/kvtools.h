// Settings profile, file-system checks, date and time texts and small helpers.
//
// The settings profile of application A, section S, key K is the registry value K
// under HKEY_CURRENT_USER\Software\HV-Tarnik\A\S, so the packager, kvunpack and
// the product's own programs see the same values.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

extern const wchar_t kProfileRoot[];   // L"Software\\HV-Tarnik"

int ProfileGetInt(const wchar_t* app, const wchar_t* section, const wchar_t* key, int defaultValue);
bool ProfileSetInt(const wchar_t* app, const wchar_t* section, const wchar_t* key, int value);
// Copies the value, or the default when the value is missing or not a string.
// Returns false when the value did not fit the buffer (the default is used then), or the
// default itself did not fit (the buffer is then empty).
bool ProfileGetString(const wchar_t* app, const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                      wchar_t* buffer, size_t capacity);
bool ProfileSetString(const wchar_t* app, const wchar_t* section, const wchar_t* key, const wchar_t* value);

// Default destination folder of packages for an application: the profile value
// "Directories"/"Packages" of that application when set, otherwise the folder
// "Kalvor-Pakete" in the user's documents. Empty when neither can be had.
bool GetDefaultDestFolder(const wchar_t* app, wchar_t* buffer, size_t capacity);

// Access test like _waccess: mode 0 exists, 2 write, 4 read, 6 read and write.
bool PathAccessible(const wchar_t* path, int mode);
// True when the drive of the path has the given GetDriveType value (2 removable, 5 CD).
bool IsDriveType(UINT driveType, const wchar_t* path);
// Creates the folder and any missing parents. 0 on success (also when it exists), -1 on failure.
int CreateFolder(const wchar_t* path);
// Deletes every file matching the pattern (folder\mask). With subfolders != 0 it
// descends into the folders below the pattern's folder, at most maxDepth levels
// (-1: no limit), and removes those folders when they end up empty.
void DeleteMatchingFiles(const wchar_t* pattern, int subfolders, int maxDepth);

// Pointer into path at its last element (after the last backslash or slash).
const wchar_t* LastPathElement(const wchar_t* path);
// True when the file name has that extension (given without dot); case is ignored.
bool HasExtension(const wchar_t* name, const wchar_t* ext);
// True for "." and "..".
bool IsDotEntry(const wchar_t* name);

// Date and time text selection flags.
enum : unsigned {
    kDtMillis = 0x01,
    kDtSecond = 0x02,
    kDtMinute = 0x04,
    kDtHour = 0x08,
    kDtDay = 0x10,
    kDtMonth = 0x20,
    kDtYear = 0x40,
};
// Local date and time of t (seconds since 1970, 0 = now) in the user's conventions:
// day and month each two digits followed by the date separator in the user's order,
// the year in four digits, then (after a blank when both date and time parts are
// chosen) hour and minute each followed by the time separator, then the second.
void FormatDateTime(wchar_t* buffer, size_t capacity, int64_t t, unsigned flags);
// Greater than 0 when daylight saving time applies at t (seconds since 1970), 0 when not.
int IsDaylightSaving(int64_t t);

// Makes a settings file ready for the Win32 profile functions: a file that does not
// exist yet is created empty as UTF-16 (with byte order mark) so that the profile
// functions keep umlauts and other characters outside the ANSI code page.
void PrepareFileForWrite(const wchar_t* path);

// Pauses for the given time while dispatching window messages of this thread.
void PauseWithMessages(DWORD milliseconds);

// Validity checks with their own German message box (owner may be null).
enum NameKind { kNameFolderPath = 3, kNamePackage = 5 };
bool IsValidFileName(const wchar_t* name);
bool IsValidFolderPath(const wchar_t* path);
bool CheckNameValid(HWND owner, const wchar_t* text, int kind);

// Help: opens the help file "main.chm" beside the program at a context number (through
// the message seam, so tests see the context). The window owns the help viewer.
bool ShowHelpContext(HWND window, DWORD context);

// A click on a control that lets mouse input through to its dialog (a static icon): when
// the mouse position (lParam of the dialog's mouse message) lies on the control, the
// dialog receives WM_COMMAND with commandId. True when the click hit the control.
bool ClickTest(HWND dialog, int controlId, int commandId, LPARAM mousePosition);

// The common file-open dialog. path (capacity characters) holds the initial name and, when
// the user chose a file, the chosen path. flags are OFN_ flags (0x1000: the file must
// exist). fileTypes selects the offered types: 49 shortcuts (the shortcut file itself is
// returned, not its target), 50 readme files. True when a file was chosen and fitted.
enum FileTypeSelector { kFileTypesShortcuts = 49, kFileTypesReadme = 50 };
bool ChooseFileToOpen(HWND owner, wchar_t* path, size_t capacity, DWORD flags, int fileTypes);
