// Reading a written package back through minizip's unzip side.
#include "packager/package_verify.h"

#include "shared/package_contract.h"
#include "shared/zip_file_io.h"

#include <windows.h>
#include <algorithm>
#include <cstring>
#include <vector>

#include "unzip.h"

namespace {

// Reads every member to its end: unzip checks a member's CRC only then, at its close.
bool AllMembersWhole(unzFile zip)
{
    if (!zip) return false;
    unz_global_info64 global;
    bool ok = unzGetGlobalInfo64(zip, &global) == UNZ_OK;
    std::vector<char> buffer(64 * 1024);
    // By the entry count: with exactly 65,535 members the last step does not end cleanly.
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        if (i > 0 && unzGoToNextFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        int n;
        while ((n = unzReadCurrentFile(zip, buffer.data(), (unsigned)buffer.size())) > 0) {
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) ok = false;
    }
    unzClose(zip);
    return ok;
}

// The check only reads: minizip's write and close have nothing to do.
uLong ZCALLBACK NoWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}
int ZCALLBACK NoClose(voidpf, voidpf)
{
    return 0;
}

// File functions over a stretch of a file, read in blocks through the file handle: the
// archive inside the written EXE package is checked without mapping it, so that a large
// package never becomes resident in this process.
struct FileWindow {
    HANDLE file;
    ZPOS64_T start, size, at;
    std::vector<unsigned char> block;
    ZPOS64_T blockAt;     // window offset of the block's first byte
    size_t blockLength;   // 0: the block holds nothing
    bool failed;
};
constexpr size_t kWindowBlock = 256 * 1024;

bool ReadAt(HANDLE file, ZPOS64_T offset, void* buffer, DWORD size, DWORD* got)
{
    OVERLAPPED at{};
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    return ReadFile(file, buffer, size, got, &at) != FALSE;
}

voidpf ZCALLBACK WindowOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    FileWindow* w = static_cast<FileWindow*>(opaque);
    w->at = 0;
    return w;
}

uLong ZCALLBACK WindowRead(voidpf, voidpf stream, void* buf, uLong size)
{
    FileWindow* w = static_cast<FileWindow*>(stream);
    unsigned char* out = static_cast<unsigned char*>(buf);
    uLong done = 0;
    while (done < size && w->at < w->size) {
        if (w->blockLength == 0 || w->at < w->blockAt || w->at >= w->blockAt + w->blockLength) {
            const ZPOS64_T left = w->size - w->at;
            const DWORD want = left < kWindowBlock ? (DWORD)left : (DWORD)kWindowBlock;
            DWORD got = 0;
            w->blockLength = 0;
            if (!ReadAt(w->file, w->start + w->at, w->block.data(), want, &got) || got != want) {
                w->failed = true;
                break;
            }
            w->blockAt = w->at;
            w->blockLength = got;
        }
        const size_t from = (size_t)(w->at - w->blockAt);
        const size_t n = std::min<size_t>(w->blockLength - from, size - done);
        memcpy(out + done, w->block.data() + from, n);
        done += (uLong)n;
        w->at += n;
    }
    return done;
}

ZPOS64_T ZCALLBACK WindowTell(voidpf, voidpf stream)
{
    return static_cast<FileWindow*>(stream)->at;
}

long ZCALLBACK WindowSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    FileWindow* w = static_cast<FileWindow*>(stream);
    ZPOS64_T base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = w->at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = w->size; break;
    default: return -1;
    }
    if (offset > w->size - base) return -1;
    w->at = base + offset;
    return 0;
}

int ZCALLBACK WindowError(voidpf, voidpf stream)
{
    return static_cast<FileWindow*>(stream)->failed ? -1 : 0;
}

// The system's resource functions find "ARCHIVE"/"DATA.ZIP" with the size of the archive
// at archiveOffset in the file, and its first and last bytes are the file's bytes there.
bool ResourceIsAt(const wchar_t* exePath, HANDLE file, ZPOS64_T archiveOffset, ZPOS64_T archiveSize)
{
    HMODULE module = LoadLibraryExW(exePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    bool ok = false;
    HRSRC found = FindResourceExW(module, L"ARCHIVE", L"DATA.ZIP", 0);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (bytes && SizeofResource(module, found) == archiveSize && archiveSize > 0) {
        // Only these two stretches of the mapped package are touched.
        const DWORD edge = archiveSize < 64 * 1024 ? (DWORD)archiveSize : 64 * 1024;
        std::vector<unsigned char> read(edge);
        DWORD got = 0;
        ok = ReadAt(file, archiveOffset, read.data(), edge, &got) && got == edge &&
             memcmp(read.data(), bytes, edge) == 0 &&
             ReadAt(file, archiveOffset + archiveSize - edge, read.data(), edge, &got) && got == edge &&
             memcmp(read.data(), bytes + archiveSize - edge, edge) == 0;
    }
    FreeLibrary(module);
    return ok;
}

}   // namespace

bool VerifyArchiveFile(const wchar_t* path)
{
    char utf8[kUtf8PathCapacity];
    if (!path || WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
        return false;
    ArchiveFileState state;
    zlib_filefunc64_def functions;
    FillArchiveFileFunctions(&functions, &state);
    return AllMembersWhole(unzOpen2_64(utf8, &functions));
}

bool VerifyArchiveResource(const wchar_t* exePath, unsigned long long archiveOffset, unsigned long long archiveSize)
{
    HANDLE file = CreateFileW(exePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = ResourceIsAt(exePath, file, archiveOffset, archiveSize);
    if (ok) {
        FileWindow window{file, archiveOffset, archiveSize, 0, std::vector<unsigned char>(kWindowBlock), 0, 0, false};
        zlib_filefunc64_def functions = {WindowOpen, WindowRead, NoWrite,     WindowTell,
                                         WindowSeek, NoClose,    WindowError, &window};
        ok = AllMembersWhole(unzOpen2_64("DATA.ZIP", &functions)) && !window.failed;
    }
    CloseHandle(file);
    return ok;
}
