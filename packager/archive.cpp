// The package archive and the package file: members through minizip with our own file
// functions, the ZIP or EXE package written to the destination folder.
#include "packager/archive.h"

#include "packager/exe_package.h"
#include "packager/member_deflate.h"
#include "packager/package_job.h"
#include "packager/package_verify.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "shared/member_form.h"
#include "shared/run_support.h"
#include "shared/zip_file_io.h"
#include "supportlibs/kvtools.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <share.h>
#include <vector>

#include "zip.h"

int g_compressionLevel = 2;

namespace {

// The unpacker among the packager's own resources (resources/packager/sfx.rc), of the same
// type as the archive in a package EXE.
const wchar_t kUnpackerResourceName[] = L"DATA.SFX";

ArchiveBlockHook g_blockHook = nullptr;
void* g_blockHookContext = nullptr;

struct ZipArchive {
    // The folder comes from a path of the same capacity (OpenArchive), so it fits.
    explicit ZipArchive(const wchar_t* folder) : inPlace(folder) { (void)StrCopy(this->folder, folder); }
    zipFile zip = nullptr;
    ArchiveFileState io{};
    ArchiveFileState* state = &io;   // the given file functions' own state, or io
    zlib_filefunc64_def functions{};
    wchar_t path[kPathCapacity] = L"";
    unsigned members = 0;
    wchar_t folder[kPathCapacity] = L"";
    // Reused for every member prepared on the run's own thread: one deflater, and the room
    // for one member's compressed bytes.
    MemberDeflater deflater;
    PreparedMember inPlace;
    // Sticky: once set, no further member goes in and the close fails.
    int failure = 0;
};

// The member name: P relative to the base (or P's last element without a base).
const wchar_t* MemberName(const wchar_t* path, const wchar_t* base)
{
    const wchar_t* rest;
    if (base) {
        rest = path;
        for (const wchar_t* b = base; *rest && *b; ++rest, ++b)
            if (CompareStringOrdinal(rest, 1, b, 1, TRUE) != CSTR_EQUAL) break;
        if (*rest == L'\\') ++rest;
    } else {
        const wchar_t* slash = wcsrchr(path, L'\\');
        rest = slash ? slash + 1 : path;
    }
    return rest;
}

// Where the next byte goes, through the file functions (their buffer holds the last writes).
uint64_t ArchiveOffset(const ZipArchive* a)
{
    if (!a->state->stream) return 0;
    ZPOS64_T pos = a->functions.ztell64_file(a->functions.opaque, a->state->stream);
    return pos == (ZPOS64_T)-1 ? ~0ull : (uint64_t)pos;
}

}   // namespace

void* OpenArchive(const wchar_t* path, const zlib_filefunc64_def* given)
{
    if (!path) return nullptr;
    char utf8[kUtf8PathCapacity];
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
        return nullptr;
    // A large member's compressed bytes wait in a spill file beside the archive.
    wchar_t folder[kPathCapacity];
    if (!StrCopy(folder, path)) return nullptr;
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash) *slash = 0;
    else (void)StrCopy(folder, L".");   // fits
    ZipArchive* a = new ZipArchive(folder);
    if (!StrCopy(a->path, path)) {
        delete a;
        return nullptr;
    }
    FillArchiveFileFunctions(&a->functions, &a->io);
    if (given) {
        a->functions = *given;
        a->state = static_cast<ArchiveFileState*>(given->opaque);
    }
    a->zip = zipOpen2_64(utf8, APPEND_STATUS_CREATE, nullptr, &a->functions);
    if (!a->zip) {
        int error = a->state->lastError;
        delete a;
        errno = error;
        return nullptr;
    }
    return a;
}

void SetArchiveBlockHook(ArchiveBlockHook hook, void* context)
{
    g_blockHook = hook;
    g_blockHookContext = context;
}

int CloseArchive(void* zip)
{
    ZipArchive* a = static_cast<ZipArchive*>(zip);
    if (!a) return ZIP_PARAMERROR;
    // The central directory goes behind the last member: it must stay inside the form too.
    int result = a->failure;
    if (result == 0 && ArchiveOffset(a) >= kArchiveSizeLimit) result = kZipOverLimit;
    int closed = zipClose(a->zip, nullptr);
    if (result == 0) result = closed;
    if (result == 0) {
        WIN32_FILE_ATTRIBUTE_DATA info;
        if (!GetFileAttributesExW(a->path, GetFileExInfoStandard, &info)) result = ZIP_ERRNO;
        else if (info.nFileSizeHigh != 0) result = kZipOverLimit;
    }
    if (result != 0) DeleteFileW(a->path);
    delete a;
    return result;
}

namespace {
int AddFile(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* memberName, const wchar_t* root,
            int level, PreparedMember* ready, const DirEntry* found = nullptr);
}

int AddFileToZip(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level)
{
    return AddFile(zip, filePath, baseDir, nullptr, root, level, nullptr);
}

int AddPreparedToZip(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* root, int level,
                     PreparedMember* ready, const DirEntry* found)
{
    return AddFile(zip, filePath, baseDir, nullptr, root, level, ready, found);
}

int AddFileToZipAs(void* zip, const wchar_t* filePath, const wchar_t* memberName, const wchar_t* root, int level)
{
    if (!memberName) return ZIP_PARAMERROR;
    return AddFile(zip, filePath, nullptr, memberName, root, level, nullptr);
}

const wchar_t* ArchiveFolder(void* zip)
{
    ZipArchive* a = static_cast<ZipArchive*>(zip);
    return a ? a->folder : L".";
}

namespace {

bool WriteToMember(void* zip, const void* bytes, unsigned size)
{
    return zipWriteInFileInZip(zip, bytes, size) == ZIP_OK;
}

int AddFile(void* zip, const wchar_t* filePath, const wchar_t* baseDir, const wchar_t* memberName, const wchar_t* root,
            int level, PreparedMember* ready, const DirEntry* found)
{
    ZipArchive* a = static_cast<ZipArchive*>(zip);
    if (!a || !filePath || !root) return ZIP_PARAMERROR;
    if (a->failure) return a->failure;

    // A member prepared ahead brings its facts and bytes; otherwise the file is opened here.
    // Either way the checks below run in the same order, so a file fails for the same reason.
    PreparedMember* p = ready ? ready : &a->inPlace;
    if (!ready) {
        p->deflated = kDeflateNotDone;
        p->data.Clear();
    }
    UniqueHandle file(ready ? INVALID_HANDLE_VALUE : OpenSource(filePath, &p->source, found));
    const SourceFacts& facts = p->source;
    if (facts.missing) {
        errno = facts.missingErrno;
        return -1;
    }

    MemberHeader header;
    const int formed = WriteMemberForm(memberName ? MemberName(memberName, L"") : MemberName(filePath, baseDir), root,
                                       facts.writeTime, facts.attributes, &header);
    if (formed == kFormBadTime) {
        errno = EINVAL;
        return -1;
    }
    // A file the form cannot hold is that file's failure; minizip would otherwise finish it
    // with ZIP64 records that the form does not have.
    if (facts.size >= kArchiveSizeLimit) return kZipFileTooLarge;
    if (a->members >= kArchiveMemberLimit) {
        a->failure = kZipOverLimit;
        return a->failure;
    }

    if (formed == kFormBadName) return kZipBadName;
    if (formed == kFormBadRoot) return ZIP_PARAMERROR;
    if (facts.openError) {
        errno = facts.openError;
        return -1;
    }

    // The whole file is read and deflated before anything of it enters the archive: a read
    // that fails costs this file, never the archive.
    if (!ready) {
        p->deflated = DeflateMember(file.get(), level, &a->deflater, &p->data, &p->member, g_blockHook,
                                    g_blockHookContext);
        p->deflateErrno = p->deflated == kDeflateFailed ? errno : 0;
        file.reset();
    }
    if (p->deflated == kDeflateCancelled) {
        p->data.Clear();
        errno = 0;
        return kZipCancelled;
    }
    if (p->deflated != kDeflateOk) {
        p->data.Clear();
        errno = p->deflateErrno ? p->deflateErrno : EIO;   // from the read or the spill
        return -1;
    }
    const MemberFacts& member = p->member;
    // A file that grew past the form's limit while it was read.
    if (member.size >= kArchiveSizeLimit || p->data.Size() >= kArchiveSizeLimit) {
        p->data.Clear();
        return kZipFileTooLarge;
    }

    header.internalAttributes = member.internalFa;
    // Raw mode: minizip writes the bytes deflated above as they are; the header's flags for
    // the level, CRC and sizes are the same as when minizip deflates the member itself.
    int result = OpenFormedMember(a->zip, header, level, true);
    bool started = result == ZIP_OK;
    int savedErrno = started ? 0 : a->state->lastError;
    // Past its argument checks minizip may have written part of a local header: an archive
    // whose member could not even be started is no longer whole.
    if (!started && result != ZIP_PARAMERROR) a->failure = kZipUnusable;
    bool incomplete = false;
    if (started) {
        a->state->lastError = 0;
        if (!p->data.WriteTo(WriteToMember, a->zip)) {
            savedErrno = a->state->lastError ? a->state->lastError : EIO;
            result = ZIP_ERRNO;
            incomplete = true;
        }
    }
    p->data.Clear();
    int closed = zipCloseFileInZipRaw64(a->zip, member.size, member.crc);
    if (started) {
        ++a->members;
        if (ArchiveOffset(a) >= kArchiveSizeLimit) {
            a->failure = kZipOverLimit;
            result = a->failure;
        } else if (closed != ZIP_OK || incomplete) {
            // The member is in the archive's directory but not whole: such an archive must
            // never become a package.
            a->failure = kZipUnusable;
            if (result == ZIP_OK) result = closed;
            if (savedErrno == 0) savedErrno = a->state->lastError;
        }
    }
    errno = savedErrno;
    return result;
}
}   // namespace

bool BuildPackageFileName(const PackageJob& job, int64_t t, wchar_t* out, size_t capacity)
{
    wchar_t dest[kPathCapacity];
    if (!StrCopy(dest, job.destDir)) return false;
    DropTrailingChar(dest, L'\\');
    if (!StrFormat(out, capacity, L"%ls\\%ls", dest, job.packageName)) return false;
    if (job.backup & (fDateAdd | fTimeAdd)) {
        unsigned flags = 0;
        if (job.backup & fDateAdd) flags |= kDtDay | kDtMonth | kDtYear;
        if (job.backup & fTimeAdd) flags |= kDtHour | kDtMinute | kDtSecond;
        wchar_t when[64];
        FormatDateTime(when, 64, t, flags);
        for (wchar_t* p = when; *p; ++p)
            if (*p == L':' || *p == L'/') *p = L'-';
        if (!StrAppend(out, L" ", capacity) || !StrAppend(out, when, capacity)) return false;
    }
    if ((job.backup & fPrjVerAdd) && g_options.projectVersion != 0) {
        wchar_t version[32];
        // Two numbers of 16 bits fit.
        (void)StrFormat(version, 32, L" V%u.%u", (unsigned)(g_options.projectVersion >> 16) & 0xFFFF,
                        (unsigned)g_options.projectVersion & 0xFFFF);
        if (!StrAppend(out, version, capacity)) return false;
    }
    return StrAppend(out, (job.backup & fExeFile) ? L".exe" : L".zip", capacity);
}

namespace {

// The unpacker program that the EXE package is made from: the "kvunpack.exe" beside the
// packager when it is there and not write-protected, else the copy among the packager's own
// resources. The image is small; only the archive must never be held in memory.
bool LoadUnpacker(std::vector<BYTE>* own, const void** bytes, size_t* size)
{
    wchar_t dir[kPathCapacity], beside[kPathCapacity];
    if (GetProgramDir(dir, kPathCapacity) && StrFormat(beside, kPathCapacity, L"%ls\\kvunpack.exe", dir)) {
        DWORD attributes = GetFileAttributesW(beside);
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
            UniqueHandle in(CreateFileW(beside, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            LARGE_INTEGER length;
            if (!in.valid() || !GetFileSizeEx(in.get(), &length) || length.QuadPart <= 0 ||
                length.QuadPart > 0x7FFFFFFF)
                return false;
            own->resize((size_t)length.QuadPart);
            DWORD got = 0;
            if (!ReadFile(in.get(), own->data(), (DWORD)own->size(), &got, nullptr) || got != own->size()) return false;
            *bytes = own->data();
            *size = own->size();
            return true;
        }
    }
    HRSRC found = FindResourceW(g_instance, kUnpackerResourceName, kPackageResourceType);
    if (!found) return false;
    *size = SizeofResource(g_instance, found);
    HGLOBAL loaded = LoadResource(g_instance, found);
    *bytes = loaded ? LockResource(loaded) : nullptr;
    return *bytes && *size > 0;
}

// The unpacker with the archive as resource "ARCHIVE"/"DATA.ZIP", language 0, at path.
bool WriteExe(const wchar_t* path, const wchar_t* zipPath, ExeArchivePlace* place)
{
    std::vector<BYTE> own;
    const void* unpacker = nullptr;
    size_t size = 0;
    return LoadUnpacker(&own, &unpacker, &size) && WriteExePackage(unpacker, size, zipPath, path, place) == kExeOk;
}

bool WritePackageTo(const wchar_t* temp, void* context)
{
    PackageJob& job = *static_cast<PackageJob*>(context);
    const bool exe = (job.backup & fExeFile) != 0;
    ExeArchivePlace place;
    if (exe ? !WriteExe(temp, job.zipPath, &place) : !CopyFileW(job.zipPath, temp, FALSE)) return false;
    // Read back from what was written, before it can replace an older package: a package
    // damaged on its way to the disk must never be the only one left.
    if (!(exe ? VerifyArchiveResource(temp, place.offset, place.size) : VerifyArchiveFile(temp))) {
        job.packageDamaged = 1;
        return false;
    }
    return true;
}

}   // namespace

bool PackageJob::WritePackageFile(wchar_t* packagePath)
{
    wchar_t name[kPathCapacity];
    bool fits = BuildPackageFileName(*this, 0, name, kPathCapacity);
    // A name that did not fit is shown as far as it went, but never used.
    (void)StrCopy(packagePath, fits ? name : L"", kPathCapacity);   // fits: name has the same capacity
    AddLine(this, kLineSavePackage, name);
    packageDamaged = 0;
    if (!fits) return false;

    // The package is made under a temporary name beside its final place and replaces an
    // older package of the same name only once it is complete.
    return WriteThenReplace(name, WritePackageTo, this) == kReplaceOk;
}
