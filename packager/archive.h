// The package archive: a ZIP written through minizip with our own 64-bit file functions.
#pragma once
#include <windows.h>

// Deflate level of every member of the current run (0..9), read at the start of each run.
extern int g_compressionLevel;

// Creates the archive at path; null on failure.
void* OpenArchive(const wchar_t* path);
// Closes the archive with an empty global comment; 0 on success, else minizip's negative result.
int CloseArchive(void* zip);
// Stores one file as a member: 0 on success, -1 when the file cannot be found, has a time
// stamp out of range or cannot be opened (errno tells why), otherwise minizip's negative result.
int AddFileToZip(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level);
