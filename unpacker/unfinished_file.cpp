#include "unpacker/unfinished_file.h"
#include "unpacker/restore_journal.h"

#include <winternl.h>

#include "base/raii.h"
#include "base/str.h"

#include <cstdint>
#include <cwchar>
#include <utility>

namespace {

constexpr uint32_t kMarkMagic = 0x3157564B;   // "KVW1"

// Written whole at the start of the mark every time: a mark is one record.
struct MarkRecord {
    uint32_t magic;
    uint32_t nameLength;   // 0: no file unfinished
    uint64_t index;        // the file's index on the volume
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
bool IndexOf(HANDLE file, uint64_t* index)
{
    IO_STATUS_BLOCK io{};
    FILE_INTERNAL_INFORMATION info{};
    if (NtQueryInformationFile(file, &io, &info, sizeof info, FileInternalInformation) < 0) return false;
    *index = (uint64_t)info.IndexNumber.QuadPart;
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
        if (!IndexOf(file, &record.index)) return false;
        if (!StrCopy(record.name, name)) return false;
        record.nameLength = (uint32_t)wcslen(record.name);
    }
    return WriteAt0(mark_, &record, sizeof record);
}

bool UnfinishedFileMark::Begin(const wchar_t* folder, const wchar_t* name, HANDLE file)
{
    if (mark_ == INVALID_HANDLE_VALUE || folder_ != folder) {
        Close();
        // Written only by this run and never shared: another run cannot open a live mark.
        mark_ = CreateOwnFile(folder, L"kvw", 0, path_);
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
                uint64_t index = 0;
                same = file.valid() && GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) &&
                       !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       IndexOf(file.get(), &index) && index == record.index;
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
