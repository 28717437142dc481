// REGEDIT4 files: ExportRegKey writes registry keys into one, ImportRegFile reads
// one back into the registry. Writer and reader agree on this dialect:
//
//   REGEDIT4                                 header, once, followed by an empty line
//   [HKEY_CURRENT_USER\path]                 key line (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT too)
//   "name"="escaped text"                    REG_SZ and REG_EXPAND_SZ (read back as REG_SZ)
//   @="escaped text"                         default string value
//   "name"=dword:0000002a                    REG_DWORD; the default one as ""=dword:...
//   "name"=hex:01,02,...,19,\                REG_BINARY, 25 bytes per line, "\" ends a line
//   (empty line)                             after the values of every key that has any
//
// Escapes in string text: \t \n \r \" \\. Value names are written as they are.
// Other value types are not written; "hex(" lines are skipped when read.
// The file is a TextFile with CR LF line ends; a new file is UTF-16 LE with FF FE.
#pragma once
#include <windows.h>
#include <cstddef>

// Export flags.
enum : unsigned {
    ExportRecursive = 1,   // after the key's own values, every subkey, depth first
    ExportAppend = 2,      // add to the end of the file instead of starting it new
};

// Why a value or a key was left out of an export: the import could not read it back.
enum RegLeftOut : int {
    kLeftOutName = 1,   // value name over 125 characters (its "=" would stand past position 127),
                        // or holding "=" or a line break, or "@" (read back as the default value)
    kLeftOutData = 2,   // data over 1,024 bytes, or binary data over 256 bytes
    kLeftOutType = 3,   // a type without a form in this dialect (multi-string, QWORD, ...)
    kLeftOutKey = 4,    // a key with values whose key line would end past position 258, or
                        // whose path holds a line break
};
// Told of every value and key left out, with the key path and the value name (empty for a key).
typedef void (*RegExportReport)(void* context, int reason, const wchar_t* keyPath, const wchar_t* valueName,
                                DWORD type);

// Writes root\keyPath (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT)
// into the file. A key that does not exist is a success that leaves the file
// untouched; a key that cannot be read for lack of rights is a failure. Only what
// ImportRegFile reads back is written: every other value or key is left out, the
// export goes on with the next one, and report (when given) is told of each.
bool ExportRegKey(const wchar_t* path, HKEY root, const wchar_t* keyPath, unsigned flags,
                  RegExportReport report = nullptr, void* context = nullptr);

// The limits that writer and reader share.
const size_t kRegValueNameLimit = 125;   // characters of a written value name
const DWORD kRegValueDataLimit = 1024;   // bytes of a written value's data
const DWORD kRegBinaryLimit = 256;       // bytes of a binary value
const size_t kRegKeyCloseLimit = 258;    // last position of a key line's "]"

// Room, in bytes, of the data buffer that the import hands to a filter, for every
// value type. String data lies there as a zero-terminated UTF-16 text and may grow
// in place up to this room.
const DWORD kRegImportDataBytes = 4096;

// Called for every value that the import is about to write: root key, key path
// below it, value name (empty for the default value), REG_SZ / REG_DWORD /
// REG_BINARY, the data size in bytes and the data. It may change data and size in
// place (up to kRegImportDataBytes). Returns > 0 to write the value, 0 to skip it,
// < 0 to skip it as a failure. context is the caller's, passed through as given.
typedef int (*RegImportFilter)(void* context, HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD type,
                               DWORD* size, BYTE* data);

// Imports a REGEDIT4 file. lines (every line read) and valuesWritten are set to 0
// at the start and counted up; either may be null. Returns false for a missing
// file, a wrong first line, a malformed key line or a root other than the three;
// a value line that cannot be parsed or written clears the result until the next
// key line. A key is created (or opened) only when the first value is written into
// it: a key whose values are all skipped is left as it was, also when it is missing.
// See RegImportLastError for registry failures.
bool ImportRegFile(const wchar_t* path, RegImportFilter filter, void* context, int* lines, int* valuesWritten);

// Reads a REGEDIT4 file by the same rules as ImportRegFile, with the same filter calls, and
// writes nothing: no key is created and no value set. values counts the values the import
// would write. The result is the one ImportRegFile would give on a registry that takes
// every key and value.
bool CheckRegFile(const wchar_t* path, RegImportFilter filter, void* context, int* lines, int* values);

// The registry's error code of the last failed key creation or value write of the
// latest import; 0 when none failed. 5 means access denied.
LONG RegImportLastError();

// Escapes tab, line feed, carriage return, double quote and backslash. dest and
// src must not overlap. Returns dest, or nullptr (dest then empty) when the
// result does not fit capacity characters including the terminator.
wchar_t* EscapeRegString(wchar_t* dest, const wchar_t* src, size_t capacity);

// Undoes EscapeRegString. A source that begins with a double quote is read from
// behind it up to the next unescaped double quote. dest may be src itself.
// Returns dest, or nullptr (dest then empty) when the result does not fit.
wchar_t* UnescapeRegString(wchar_t* dest, const wchar_t* src, size_t capacity);

// A source that begins with a double quote loses it, then its trailing blanks,
// then one trailing double quote; any other source is copied unchanged. dest may
// be src itself. Returns dest, or nullptr (dest then empty) when it does not fit.
wchar_t* StripRegQuotes(wchar_t* dest, const wchar_t* src, size_t capacity);
