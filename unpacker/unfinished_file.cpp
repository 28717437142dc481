#include "unpacker/unfinished_file.h"

#include <winternl.h>

#include "base/raii.h"
#include "base/str.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

constexpr uint32_t kMarkMagic = 0x3157564B;   // "KVW1"

// Written whole at the start of the mark every time: a mark is one record.
struct MarkRecord {
    uint32_t magic;
    uint32_t nameLength;   // 0: no file unfinished
    uint64_t volume;
    unsigned char id[16];
    wchar_t name[kPathCapacity];
};

bool WriteAt0(HANDLE file, const void* data, DWORD size)
{
    LARGE_INTEGER zero{};
    DWORD written = 0;
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && WriteFile(file, data, size, &written, nullptr) &&
           written == size;
}

// What tells one file from another that took its name later: its index on the volume (on NTFS
// with the sequence number of its record, so a reused record differs). The mark and the file
// are in the same folder and a folder or link is never taken, so the volume is the same.
// The index is asked for alone (FileInternalInformation): GetFileInformationByHandle also asks
// for the volume's serial number, which costs Wine a request to its mount manager per file.
struct FileIdentity {
    uint64_t volume;   // kept 0: implied by the folder
    unsigned char id[16];
};

bool IdentityOf(HANDLE file, FileIdentity* identity)
{
    IO_STATUS_BLOCK io{};
    FILE_INTERNAL_INFORMATION index{};
    *identity = FileIdentity{};
    if (NtQueryInformationFile(file, &io, &index, sizeof index, FileInternalInformation) < 0) return false;
    memcpy(identity->id, &index.IndexNumber, sizeof index.IndexNumber);
    return true;
}

// A name in the folder itself: a mark never names a file elsewhere.
bool IsPlainName(const wchar_t* name)
{
    return name[0] && !wcschr(name, L'\\') && !wcschr(name, L'/') && !wcschr(name, L':') && wcscmp(name, L".") != 0 &&
           wcscmp(name, L"..") != 0;
}

}   // namespace

UnfinishedFileMark::~UnfinishedFileMark()
{
    Close();
}

UnfinishedFileMark& UnfinishedFileMark::operator=(UnfinishedFileMark&& other) noexcept
{
    if (this != &other) {
        Close();
        folder_ = std::move(other.folder_);
        (void)StrCopy(path_, other.path_);   // both kPathCapacity
        mark_ = other.mark_;
        pending_ = other.pending_;
        other.mark_ = INVALID_HANDLE_VALUE;
        other.pending_ = false;
        other.folder_.clear();
    }
    return *this;
}

bool UnfinishedFileMark::Write(const wchar_t* name, HANDLE file)
{
    MarkRecord record{};
    record.magic = kMarkMagic;
    if (name) {
        FileIdentity identity;
        if (!IdentityOf(file, &identity)) return false;
        record.volume = identity.volume;
        memcpy(record.id, identity.id, sizeof record.id);
        if (!StrCopy(record.name, name)) return false;
        record.nameLength = (uint32_t)wcslen(record.name);
    }
    return WriteAt0(mark_, &record, sizeof record);
}

bool UnfinishedFileMark::Begin(const wchar_t* folder, const wchar_t* name, HANDLE file)
{
    if (mark_ == INVALID_HANDLE_VALUE || folder_ != folder) {
        Close();
        static DWORD next = GetTickCount() ^ (GetCurrentProcessId() << 8) ^ 0x40000;
        for (int tries = 0; tries < 100 && mark_ == INVALID_HANDLE_VALUE; ++tries) {
            if (!StrFormat(path_, kPathCapacity, L"%ls\\kvw%X.tmp", folder, (unsigned)(++next & 0xFFFFF))) return false;
            mark_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
            if (mark_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
        if (mark_ == INVALID_HANDLE_VALUE) return false;
        folder_ = folder;
    }
    pending_ = Write(name, file);
    return pending_;
}

void UnfinishedFileMark::Done()
{
    if (!pending_) return;
    pending_ = false;
    Write(nullptr, INVALID_HANDLE_VALUE);
}

void UnfinishedFileMark::Close()
{
    if (mark_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(mark_);
    mark_ = INVALID_HANDLE_VALUE;
    // A file still unfinished at the end was deleted or finished by the caller; the mark only
    // served a run that does not end.
    DeleteFileW(path_);
    folder_.clear();
    pending_ = false;
}

void UnfinishedFileMark::Abandon()
{
    if (mark_ != INVALID_HANDLE_VALUE) CloseHandle(mark_);
    mark_ = INVALID_HANDLE_VALUE;
    folder_.clear();
    pending_ = false;
}

bool ClearUnfinishedFile(const wchar_t* folder, const wchar_t* markName, std::wstring* cleared)
{
    cleared->clear();
    wchar_t markPath[kPathCapacity];
    if (!StrFormat(markPath, kPathCapacity, L"%ls\\%ls", folder, markName)) return false;
    MarkRecord record{};
    {
        // Without sharing writes: a running restore holds its mark without any sharing.
        UniqueHandle mark(CreateFileW(markPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!mark.valid()) return false;
        DWORD read = 0;
        if (!ReadFile(mark.get(), &record, sizeof record, &read, nullptr)) return false;
        record.name[kPathCapacity - 1] = 0;
        const bool names = read == sizeof record && record.magic == kMarkMagic && record.nameLength > 0 &&
                           record.nameLength < kPathCapacity && record.name[record.nameLength] == 0 &&
                           IsPlainName(record.name);
        wchar_t filePath[kPathCapacity];
        if (names && StrFormat(filePath, kPathCapacity, L"%ls\\%ls", folder, record.name)) {
            bool same = false;
            {
                UniqueHandle file(CreateFileW(filePath, FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                FILE_BASIC_INFO basic{};
                FileIdentity identity;
                same = file.valid() && GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) &&
                       !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       IdentityOf(file.get(), &identity) && identity.volume == record.volume &&
                       memcmp(identity.id, record.id, sizeof record.id) == 0;
            }
            // The file this mark's run created and did not finish: nothing of the user's is in it.
            if (same) {
                SetFileAttributesW(filePath, FILE_ATTRIBUTE_NORMAL);
                if (DeleteFileW(filePath)) *cleared = record.name;
            }
        }
    }
    DeleteFileW(markPath);
    return true;
}
