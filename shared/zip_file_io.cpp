#include "shared/zip_file_io.h"
#include "shared/package_contract.h"
#include "shared/run_support.h"

#include <windows.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <share.h>

namespace {

ArchiveFileState* State(voidpf opaque)
{
    return static_cast<ArchiveFileState*>(opaque);
}

constexpr size_t kWriteBufferSize = 256 * 1024;
constexpr size_t kReadBlockSize = 64 * 1024;

voidpf ZCALLBACK ArchiveOpen(voidpf opaque, const void* filename, int mode)
{
    ArchiveFileState* state = State(opaque);
    const wchar_t* how = nullptr;
    int share = _SH_DENYWR;
    // The same choice as minizip's own stdio functions: read only, existing for update, create.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        how = L"rb";
        share = _SH_DENYNO;
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        how = L"r+b";
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        how = L"wb";
    }
    wchar_t path[kPathCapacity];
    if (!filename || !how ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(filename), -1, path,
                            kPathCapacity) == 0) {
        state->lastError = EINVAL;
        return nullptr;
    }
    FILE* file = _wfsopen(path, how, share);
    if (!file) {
        state->lastError = errno;
        return nullptr;
    }
    state->stream = file;
    state->bufferUsed = state->bufferAt = 0;
    state->bufferStart = 0;
    state->readAt = 0;
    state->blockLength[0] = state->blockLength[1] = 0;
    state->blockUsedLast = 0;
    if (how[0] == L'r' && how[1] != L'+') {
        free(state->readBlocks);
        state->readBlocks = static_cast<unsigned char*>(malloc(2 * kReadBlockSize));
    } else {
        free(state->buffer);
        state->buffer = static_cast<unsigned char*>(malloc(kWriteBufferSize));
        // An update starts where the file is; without the memory it writes unbuffered.
        if (state->buffer && mode & ZLIB_FILEFUNC_MODE_EXISTING) {
            __int64 pos = _ftelli64(file);
            state->bufferStart = pos < 0 ? 0 : pos;
        }
    }
    return file;
}

bool Flush(ArchiveFileState* state, FILE* file);

// Reads at the file offset pos; the bytes read (fewer at the end or after an error).
size_t ReadAt(ArchiveFileState* state, FILE* file, long long pos, void* buf, size_t size)
{
    if (_fseeki64(file, pos, SEEK_SET) != 0) {
        state->lastError = errno ? errno : EIO;
        return 0;
    }
    size_t n = fread(buf, 1, size, file);
    if (n != size && ferror(file)) state->lastError = errno ? errno : EIO;
    return n;
}

// A read of an archive being read, served from the two blocks where it can be.
uLong ReadThroughBlocks(ArchiveFileState* state, FILE* file, unsigned char* out, uLong size)
{
    uLong done = 0;
    while (done < size) {
        const long long at = state->readAt;
        int b = -1;
        for (int i = 0; i < 2 && b < 0; ++i)
            if (at >= state->blockStart[i] && at < state->blockStart[i] + (long long)state->blockLength[i]) b = i;
        if (b < 0) {
            if (size - done >= kReadBlockSize) {
                // A large read goes straight to the file.
                size_t n = ReadAt(state, file, at, out + done, size - done);
                state->readAt += (long long)n;
                return done + (uLong)n;
            }
            b = 1 - state->blockUsedLast;
            state->blockStart[b] = at;
            state->blockLength[b] = ReadAt(state, file, at, state->readBlocks + b * kReadBlockSize, kReadBlockSize);
            if (state->blockLength[b] == 0) break;   // the end of the file, or an error (lastError set)
        }
        size_t offset = (size_t)(at - state->blockStart[b]);
        size_t n = state->blockLength[b] - offset;
        if (n > size - done) n = size - done;
        memcpy(out + done, state->readBlocks + b * kReadBlockSize + offset, n);
        state->readAt += (long long)n;
        done += (uLong)n;
        state->blockUsedLast = b;
    }
    return done;
}

uLong ZCALLBACK ArchiveRead(voidpf opaque, voidpf stream, void* buf, uLong size)
{
    ArchiveFileState* state = State(opaque);
    if (state->readBlocks)
        return ReadThroughBlocks(state, static_cast<FILE*>(stream), static_cast<unsigned char*>(buf), size);
    if (state->buffer) {
        // What was written is read back from the file.
        if (!Flush(state, static_cast<FILE*>(stream))) return 0;
        size_t n = ReadAt(state, static_cast<FILE*>(stream), state->bufferStart, buf, size);
        state->bufferStart += (long long)n;
        return static_cast<uLong>(n);
    }
    size_t n = fread(buf, 1, size, static_cast<FILE*>(stream));
    if (n != size && ferror(static_cast<FILE*>(stream))) State(opaque)->lastError = errno;
    return static_cast<uLong>(n);
}

// Writes through the system call rather than the C runtime, whose error for a short write
// depends on its block size (a full disk can come out as EINVAL): the system's error is
// what tells a full disk from other failures.
// Writes at the file offset pos (-1: where the stream is); the bytes written.
uLong WriteAt(ArchiveFileState* state, FILE* file, long long pos, const void* buf, uLong size)
{
    // Flushes the runtime's buffer and puts the system's file position where it belongs.
    if (pos < 0) pos = _ftelli64(file);
    if (pos < 0 || _fseeki64(file, pos, SEEK_SET) != 0) {
        state->lastError = errno ? errno : EIO;
        return 0;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    DWORD written = 0;
    if (!WriteFile(handle, buf, size, &written, nullptr)) {
        state->lastError = ErrnoOfSystemError(GetLastError());
    } else if (written != size) {
        // A disk file takes all of a write unless it is full.
        state->lastError = ENOSPC;
    }
    return static_cast<uLong>(written);
}

// Writes the buffer out; afterwards the buffer starts empty at minizip's position.
bool Flush(ArchiveFileState* state, FILE* file)
{
    if (state->bufferUsed > 0) {
        uLong size = static_cast<uLong>(state->bufferUsed);
        if (WriteAt(state, file, state->bufferStart, state->buffer, size) != size) return false;
    }
    state->bufferStart += (long long)state->bufferAt;
    state->bufferUsed = state->bufferAt = 0;
    return true;
}

uLong ZCALLBACK ArchiveWrite(voidpf opaque, voidpf stream, const void* buf, uLong size)
{
    ArchiveFileState* state = State(opaque);
    FILE* file = static_cast<FILE*>(stream);
    if (!state->buffer) return WriteAt(state, file, -1, buf, size);
    if (state->bufferAt + size > kWriteBufferSize) {
        if (!Flush(state, file)) return 0;
        if (size >= kWriteBufferSize) {
            uLong written = WriteAt(state, file, state->bufferStart, buf, size);
            state->bufferStart += written;
            return written;
        }
    }
    memcpy(state->buffer + state->bufferAt, buf, size);
    state->bufferAt += size;
    if (state->bufferAt > state->bufferUsed) state->bufferUsed = state->bufferAt;
    return size;
}

ZPOS64_T ZCALLBACK ArchiveTell(voidpf opaque, voidpf stream)
{
    ArchiveFileState* state = State(opaque);
    if (state->readBlocks) return static_cast<ZPOS64_T>(state->readAt);
    if (state->buffer) return static_cast<ZPOS64_T>(state->bufferStart + (long long)state->bufferAt);
    __int64 pos = _ftelli64(static_cast<FILE*>(stream));
    if (pos < 0) {
        State(opaque)->lastError = errno;
        return static_cast<ZPOS64_T>(-1);
    }
    return static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK ArchiveSeek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    int how;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: how = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: how = SEEK_END; break;
    case ZLIB_FILEFUNC_SEEK_SET: how = SEEK_SET; break;
    default: return -1;
    }
    ArchiveFileState* state = State(opaque);
    if (state->readBlocks) {
        // Only the position moves; the next read fetches what is not in a block.
        long long target = static_cast<long long>(offset);
        if (how == SEEK_CUR) target += state->readAt;
        if (how == SEEK_END) {
            FILE* file = static_cast<FILE*>(stream);
            if (_fseeki64(file, target, SEEK_END) != 0 || (target = _ftelli64(file)) < 0) {
                state->lastError = errno ? errno : EIO;
                return -1;
            }
        }
        if (target < 0) {
            state->lastError = EINVAL;
            return -1;
        }
        state->readAt = target;
        return 0;
    }
    if (state->buffer) {
        FILE* file = static_cast<FILE*>(stream);
        long long target = static_cast<long long>(offset);
        if (how == SEEK_CUR) target += state->bufferStart + (long long)state->bufferAt;
        // Back to a local header still in the buffer: the header is mended there.
        if (how != SEEK_END && target >= state->bufferStart &&
            target <= state->bufferStart + (long long)state->bufferUsed) {
            state->bufferAt = static_cast<size_t>(target - state->bufferStart);
            return 0;
        }
        if (!Flush(state, file)) return -1;
        if (how == SEEK_END) {
            if (_fseeki64(file, target, SEEK_END) != 0) {
                state->lastError = errno;
                return -1;
            }
            target = _ftelli64(file);
        }
        if (target < 0) {
            state->lastError = EINVAL;
            return -1;
        }
        state->bufferStart = target;
        return 0;
    }
    if (_fseeki64(static_cast<FILE*>(stream), static_cast<__int64>(offset), how) != 0) {
        State(opaque)->lastError = errno;
        return -1;
    }
    return 0;
}

int ZCALLBACK ArchiveClose(voidpf opaque, voidpf stream)
{
    ArchiveFileState* state = State(opaque);
    if (state->stream == stream) state->stream = nullptr;
    // The last buffered bytes go out here: a full disk may only show at the close.
    bool flushed = !state->buffer || Flush(state, static_cast<FILE*>(stream));
    free(state->buffer);
    state->buffer = nullptr;
    free(state->readBlocks);
    state->readBlocks = nullptr;
    if (fclose(static_cast<FILE*>(stream)) != 0) {
        state->lastError = errno;
        return EOF;
    }
    return flushed ? 0 : EOF;
}

int ZCALLBACK ArchiveError(voidpf, voidpf stream)
{
    return ferror(static_cast<FILE*>(stream));
}

}   // namespace

void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFileState* state)
{
    state->stream = nullptr;
    state->lastError = 0;
    state->buffer = nullptr;
    state->bufferUsed = state->bufferAt = 0;
    state->bufferStart = 0;
    state->readBlocks = nullptr;
    state->blockStart[0] = state->blockStart[1] = 0;
    state->blockLength[0] = state->blockLength[1] = 0;
    state->blockUsedLast = 0;
    state->readAt = 0;
    functions->zopen64_file = ArchiveOpen;
    functions->zread_file = ArchiveRead;
    functions->zwrite_file = ArchiveWrite;
    functions->ztell64_file = ArchiveTell;
    functions->zseek64_file = ArchiveSeek;
    functions->zclose_file = ArchiveClose;
    functions->zerror_file = ArchiveError;
    functions->opaque = state;
}
