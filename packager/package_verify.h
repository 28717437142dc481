// The check of a written package before it replaces an older one: every member is read
// back from what was written and its CRC recomputed.
#pragma once
#include <cstddef>

// Every member of the ZIP file at path inflates whole and matches its CRC.
bool VerifyArchiveFile(const wchar_t* path);
// The same for the archive held in memory (the EXE form's resource as written).
bool VerifyArchiveBytes(const void* bytes, size_t size);
// The EXE form: the archive resource of the written package.
bool VerifyArchiveResource(const wchar_t* exePath);
