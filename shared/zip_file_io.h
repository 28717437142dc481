// minizip's file functions for the package archive: the path comes in as UTF-8 and is
// opened with the wide-character C runtime open, and every offset is 64 bits wide, so
// archive paths with any characters work and an archive past 2 GiB is written correctly.
#pragma once
#include <cstdio>

#include "ioapi.h"

// One per open archive; minizip hands it back to every file function as its opaque value.
struct ArchiveFileState {
    FILE* stream;    // the archive file while minizip has it open
    int lastError;   // errno of the last failed open, read, write or seek (0: none)
    // An archive opened for writing collects minizip's many small writes, and its seek back
    // to each local header, in this buffer; it goes to the file when full, before a read
    // and at the close, where a failed write still shows. Null for an archive being read.
    unsigned char* buffer;
    size_t bufferUsed;       // bytes held
    size_t bufferAt;         // minizip's position inside the buffer
    long long bufferStart;   // the file offset of the buffer's first byte
    // An archive being read keeps the last two blocks it read: minizip steps through the
    // central directory and through the members at the same time, with a seek and a small
    // read for every header, which would otherwise each go to the file. Null: no blocks
    // (an archive being written, or no memory), reads go straight to the file.
    unsigned char* readBlocks;
    long long blockStart[2];
    size_t blockLength[2];
    int blockUsedLast;   // the block that served the last read; the other one is replaced
    long long readAt;    // minizip's position in an archive being read
};

void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFileState* state);
