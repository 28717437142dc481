// Registry access for the product's applications: the settings keys of the
// main application and of the QDX server and the Windows Run key, under
// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, each optionally extended by a subkey.
#pragma once
#include <windows.h>
#include <cstddef>

// Which application key: an index into a small fixed table. Any other value
// names no key, and every operation given it fails.
using AppIndex = int;
enum : AppIndex {
    AppMain = 0,        // Software\HV-Tarnik\Kalvor-Lab
    AppQdxServer = 1,   // Software\HV-Tarnik\QDXServ-Lab
    AppRun = 2,         // Software\Microsoft\Windows\CurrentVersion\Run
};

// The registry view of a root: HKEY_LOCAL_MACHINE is always used in its 32-bit view, where
// the product's 32-bit programs keep their keys and the machine Run entry on 64-bit
// Windows; HKEY_CURRENT_USER\Software is the same in both views.
inline REGSAM RegistryView(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? KEY_WOW64_32KEY : 0;
}

// Longest key path (below the root) that these operations build, terminator included.
const size_t kRegKeyPathCap = 512;

// Opens root\path for reading, or with create set creates it if missing
// (non-volatile, no class, default security) and opens it for reading, setting
// values and creating subkeys. Returns the key (the caller closes it, e.g. with
// RegKey) or nullptr.
HKEY OpenRegKey(HKEY root, const wchar_t* path, bool create);

// The key path of an application index with an optional subkey (none or empty:
// the table's path alone). False, with path empty, for an unknown index or a
// path that does not fit the capacity.
bool AppKeyPath(AppIndex app, const wchar_t* subkey, wchar_t* path, size_t capacity);

// OpenRegKey on the application's key path.
HKEY OpenAppKey(HKEY root, AppIndex app, const wchar_t* subkey, bool create);

// Read a value of any stored type as text, up to capacity characters including
// the terminator. On any failure (no key, no value, value does not fit with its
// terminator) the buffer holds the empty string and the result is false.
bool ReadMachineString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, wchar_t* buffer, size_t capacity);
bool ReadUserString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, wchar_t* buffer, size_t capacity);

// Write REG_SZ with its terminating zero (a null text writes 0 bytes); the key is
// created if missing.
bool WriteMachineString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text);
bool WriteUserString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text);

// Write REG_DWORD (4 bytes); the key is created if missing.
bool WriteMachineDword(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, DWORD value);
bool WriteUserDword(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, DWORD value);
