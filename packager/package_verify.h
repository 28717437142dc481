// The check of a written package before it replaces an older one: every member is read
// back from what was written and its CRC recomputed.
#pragma once

// Every member of the ZIP file at path inflates whole and matches its CRC.
bool VerifyArchiveFile(const wchar_t* path);
// The EXE form: the "ARCHIVE"/"DATA.ZIP" resource of the written package, whose writer put
// the archive's archiveSize bytes at archiveOffset in the file. The system's resource
// functions must find the resource there, with that size; the members are then read from
// the file in blocks, so that the check holds no more than a block of the archive.
bool VerifyArchiveResource(const wchar_t* exePath, unsigned long long archiveOffset, unsigned long long archiveSize);
