// Reading a written package back through minizip's unzip side.
#include "packager/package_verify.h"

#include "shared/package_contract.h"
#include "shared/zip_file_io.h"

#include <windows.h>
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

// File functions over bytes in memory, for the archive inside the EXE form.
struct MemoryArchive {
    const unsigned char* bytes;
    ZPOS64_T size;
    ZPOS64_T at;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    MemoryArchive* m = static_cast<MemoryArchive*>(opaque);
    m->at = 0;
    return m;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buf, uLong size)
{
    MemoryArchive* m = static_cast<MemoryArchive*>(stream);
    ZPOS64_T left = m->size - m->at;
    uLong n = left < size ? (uLong)left : size;
    memcpy(buf, m->bytes + m->at, n);
    m->at += n;
    return n;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryArchive*>(stream)->at; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    MemoryArchive* m = static_cast<MemoryArchive*>(stream);
    ZPOS64_T base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = m->size; break;
    default: return -1;
    }
    // minizip only seeks forward from these bases.
    if (offset > m->size - base) return -1;
    m->at = base + offset;
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

} // namespace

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

bool VerifyArchiveBytes(const void* bytes, size_t size)
{
    if (!bytes || size == 0) return false;
    MemoryArchive memory{static_cast<const unsigned char*>(bytes), size, 0};
    zlib_filefunc64_def functions = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell,
                                     MemorySeek, MemoryClose, MemoryError, &memory};
    return AllMembersWhole(unzOpen2_64("DATA.ZIP", &functions));
}

bool VerifyArchiveResource(const wchar_t* exePath)
{
    HMODULE module = LoadLibraryExW(exePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    DWORD size = 0;
    const void* bytes = FindPackageArchiveResource(module, &size);
    const bool ok = bytes && VerifyArchiveBytes(bytes, size);
    FreeLibrary(module);
    return ok;
}
