#include "shared/zip_file_io.h"
#include "shared/package_contract.h"

#include <windows.h>
#include <cerrno>
#include <io.h>
#include <share.h>

namespace {

ArchiveFileState* State(voidpf opaque) { return static_cast<ArchiveFileState*>(opaque); }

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
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(filename), -1, path, kPathCapacity) == 0) {
        state->lastError = EINVAL;
        return nullptr;
    }
    FILE* file = _wfsopen(path, how, share);
    if (!file) {
        state->lastError = errno;
        return nullptr;
    }
    state->stream = file;
    return file;
}

uLong ZCALLBACK ArchiveRead(voidpf opaque, voidpf stream, void* buf, uLong size)
{
    size_t n = fread(buf, 1, size, static_cast<FILE*>(stream));
    if (n != size && ferror(static_cast<FILE*>(stream))) State(opaque)->lastError = errno;
    return static_cast<uLong>(n);
}

// errno for the system's error of a failed write.
int WriteErrno(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

// Writes through the system call rather than the C runtime, whose error for a short write
// depends on its block size (a full disk can come out as EINVAL): the system's error is
// what tells a full disk from other failures.
uLong ZCALLBACK ArchiveWrite(voidpf opaque, voidpf stream, const void* buf, uLong size)
{
    FILE* file = static_cast<FILE*>(stream);
    // Flushes the runtime's buffer and puts the system's file position where the stream is.
    __int64 pos = _ftelli64(file);
    if (pos < 0 || _fseeki64(file, pos, SEEK_SET) != 0) {
        State(opaque)->lastError = errno ? errno : EIO;
        return 0;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    DWORD written = 0;
    if (!WriteFile(handle, buf, size, &written, nullptr)) {
        State(opaque)->lastError = WriteErrno(GetLastError());
    } else if (written != size) {
        // A disk file takes all of a write unless it is full.
        State(opaque)->lastError = ENOSPC;
    }
    return static_cast<uLong>(written);
}

ZPOS64_T ZCALLBACK ArchiveTell(voidpf opaque, voidpf stream)
{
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
    // fclose flushes the last buffered bytes: a full disk may only show here.
    if (fclose(static_cast<FILE*>(stream)) != 0) {
        state->lastError = errno;
        return EOF;
    }
    return 0;
}

int ZCALLBACK ArchiveError(voidpf, voidpf stream)
{
    return ferror(static_cast<FILE*>(stream));
}

} // namespace

void FillArchiveFileFunctions(zlib_filefunc64_def* functions, ArchiveFileState* state)
{
    state->stream = nullptr;
    state->lastError = 0;
    functions->zopen64_file = ArchiveOpen;
    functions->zread_file = ArchiveRead;
    functions->zwrite_file = ArchiveWrite;
    functions->ztell64_file = ArchiveTell;
    functions->zseek64_file = ArchiveSeek;
    functions->zclose_file = ArchiveClose;
    functions->zerror_file = ArchiveError;
    functions->opaque = state;
}
