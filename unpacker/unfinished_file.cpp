#include "unpacker/unfinished_file.h"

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
    uint32_t volume;
    uint32_t indexHigh;
    uint32_t indexLow;
    uint32_t nameLength;   // 0: no file unfinished
    wchar_t name[kPathCapacity];
};

bool WriteAt0(HANDLE file, const void* data, DWORD size)
{
    LARGE_INTEGER zero{};
    DWORD written = 0;
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && WriteFile(file, data, size, &written, nullptr) &&
           written == size;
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

bool UnfinishedFileMark::Write(const wchar_t* name, const BY_HANDLE_FILE_INFORMATION* identity)
{
    MarkRecord record{};
    record.magic = kMarkMagic;
    if (name) {
        record.volume = identity->dwVolumeSerialNumber;
        record.indexHigh = identity->nFileIndexHigh;
        record.indexLow = identity->nFileIndexLow;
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
    BY_HANDLE_FILE_INFORMATION identity;
    pending_ = GetFileInformationByHandle(file, &identity) && Write(name, &identity);
    return pending_;
}

void UnfinishedFileMark::Done()
{
    if (!pending_) return;
    pending_ = false;
    Write(nullptr, nullptr);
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
            BY_HANDLE_FILE_INFORMATION identity{};
            bool same = false;
            {
                UniqueHandle file(CreateFileW(filePath, FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
                same = file.valid() && GetFileInformationByHandle(file.get(), &identity) &&
                       !(identity.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       identity.dwVolumeSerialNumber == record.volume && identity.nFileIndexHigh == record.indexHigh &&
                       identity.nFileIndexLow == record.indexLow;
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
