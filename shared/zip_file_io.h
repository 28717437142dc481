// minizip's file functions for the package archive: the path comes in as UTF-8 and is
// opened with the wide-character C runtime open, and every offset is 64 bits wide, so
// archive paths with any characters work and an archive past 2 GiB is written correctly.
#pragma once
#include <cstdio>

#include "ioapi.h"

// One per open archive; minizip hands it back to every file function as its opaque value.
struct ArchiveFileState {
    FILE* stream;     // the archive file while minizip has it open
    int lastError;    // errno of the last failed open, read, write or seek (0: none)
};

void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFileState* state);
