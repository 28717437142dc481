// Reading and deflating one member before it enters the archive.
#include "packager/member_deflate.h"

#include "shared/package_contract.h"
#include "shared/run_support.h"
#include "shared/member_form.h"
#include "supportlibs/strutil.h"
#include "base/raii.h"
#include "base/str.h"

#include <cerrno>

namespace {

SourceReadFunction g_read = nullptr;

constexpr int kBlocksPerHook = 64;   // about 1 MB of source

// Fills the block unless the source ends, so a block that is not full was read up to the
// end of the file; false on a read error (errno set).
bool ReadBlock(HANDLE source, unsigned char* block, DWORD* got)
{
    *got = 0;
    while (*got < kSourceBlockSize) {
        DWORD n = 0;
        BOOL ok = g_read ? g_read(source, block + *got, kSourceBlockSize - *got, &n)
                         : ReadFile(source, block + *got, kSourceBlockSize - *got, &n, nullptr);
        if (!ok) {
            errno = ErrnoOfSystemError(GetLastError());
            return false;
        }
        if (n == 0) break;
        *got += n;
    }
    return true;
}

}   // namespace

void SetSourceReadFunction(SourceReadFunction read)
{
    g_read = read;
}

MemberDeflater::~MemberDeflater()
{
    if (ready_) deflateEnd(&stream_);
}

bool MemberDeflater::Begin(int level)
{
    if (ready_ && level == level_) return deflateReset(&stream_) == Z_OK;
    if (ready_) deflateEnd(&stream_);
    ready_ = false;
    stream_ = z_stream{};
    // The parameters of every package member: raw deflate, window bits 15, memory level 8.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    ready_ = true;
    level_ = level;
    return true;
}

CompressedData::CompressedData(const wchar_t* folder)
{
    // A folder that does not fit is not used cut: the spill file then goes to Temp.
    if (folder && !StrCopy(folder_, folder)) folder_[0] = 0;
    memory_.reserve(kMemoryPart);
}

CompressedData::~CompressedData()
{
    if (spill_ != INVALID_HANDLE_VALUE) CloseHandle(spill_);
}

void CompressedData::Clear()
{
    memory_.clear();
    spilled_ = 0;
}

bool CompressedData::Spill(const unsigned char* bytes, size_t size)
{
    if (spill_ == INVALID_HANDLE_VALUE) {
        wchar_t name[MAX_PATH + 1];
        if (!folder_[0] || !GetTempFileNameW(folder_, L"kvm", 0, name)) {
            wchar_t temp[MAX_PATH + 1];
            DWORD n = GetTempPathW(MAX_PATH + 1, temp);
            if (n == 0 || n > MAX_PATH || !GetTempFileNameW(temp, L"kvm", 0, name)) {
                errno = ErrnoOfSystemError(GetLastError());
                return false;
            }
        }
        // Deleted by the system when closed, also when the program ends abruptly.
        spill_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (spill_ == INVALID_HANDLE_VALUE) {
            errno = ErrnoOfSystemError(GetLastError());
            DeleteFileW(name);
            return false;
        }
    }
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)spilled_;
    if (!SetFilePointerEx(spill_, at, nullptr, FILE_BEGIN)) {
        errno = ErrnoOfSystemError(GetLastError());
        return false;
    }
    while (size > 0) {
        DWORD piece = size > (1u << 30) ? (1u << 30) : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(spill_, bytes, piece, &written, nullptr)) {
            errno = ErrnoOfSystemError(GetLastError());
            return false;
        }
        if (written != piece) {
            // A disk file takes all of a write unless it is full.
            errno = ENOSPC;
            return false;
        }
        spilled_ += written;
        bytes += written;
        size -= written;
    }
    return true;
}

bool CompressedData::Append(const unsigned char* bytes, size_t size)
{
    if (spilled_ == 0 && memory_.size() + size <= kMemoryPart) {
        try {
            memory_.insert(memory_.end(), bytes, bytes + size);
        } catch (...) {
            errno = ENOMEM;
            return false;
        }
        return true;
    }
    // Past the memory part everything goes to the spill file, the memory part first.
    if (!memory_.empty()) {
        if (!Spill(memory_.data(), memory_.size())) return false;
        memory_.clear();
    }
    return Spill(bytes, size);
}

bool CompressedData::WriteTo(Sink sink, void* context)
{
    if (spilled_ > 0) {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(spill_, start, nullptr, FILE_BEGIN)) return false;
        std::vector<unsigned char> piece(kDeflateOutSize);
        uint64_t left = spilled_;
        while (left > 0) {
            DWORD want = left > kDeflateOutSize ? kDeflateOutSize : (DWORD)left;
            DWORD got = 0;
            if (!ReadFile(spill_, piece.data(), want, &got, nullptr) || got != want) return false;
            if (!sink(context, piece.data(), got)) return false;
            left -= got;
        }
    }
    for (size_t at = 0; at < memory_.size(); at += kDeflateOutSize) {
        size_t n = memory_.size() - at < kDeflateOutSize ? memory_.size() - at : kDeflateOutSize;
        if (!sink(context, memory_.data() + at, (unsigned)n)) return false;
    }
    return true;
}

int DeflateMember(HANDLE source, int level, MemberDeflater* deflater, CompressedData* out, MemberFacts* facts,
                  DeflateHook hook, void* hookContext)
{
    *facts = MemberFacts{};
    out->Clear();
    if (!deflater->Begin(level)) {
        errno = ENOMEM;
        return kDeflateFailed;
    }
    z_stream* s = deflater->Stream();
    unsigned char* output = deflater->Output();
    unsigned char block[kSourceBlockSize];
    uLong crc = crc32(0, nullptr, 0);
    uint64_t size = 0;
    s->next_out = output;
    s->avail_out = kDeflateOutSize;
    // Output space that is used up is handed on and renewed before the next call, exactly
    // where minizip renews its own buffer.
    auto renew = [&]() {
        if (s->avail_out != 0) return true;
        if (!out->Append(output, kDeflateOutSize)) return false;
        s->next_out = output;
        s->avail_out = kDeflateOutSize;
        return true;
    };

    for (int blockNumber = 1;; ++blockNumber) {
        if (hook && blockNumber % kBlocksPerHook == 0 && !hook(hookContext)) return kDeflateCancelled;
        DWORD got = 0;
        if (!ReadBlock(source, block, &got)) return kDeflateFailed;
        if (got == 0) break;
        // A block that is not full ended at the end of the file: no further read is needed.
        const bool atEnd = got < kSourceBlockSize;
        crc = crc32(crc, block, got);
        size += got;
        s->next_in = block;
        s->avail_in = got;
        while (s->avail_in > 0) {
            if (!renew()) return kDeflateFailed;
            if (deflate(s, Z_NO_FLUSH) != Z_OK) {
                errno = ENOMEM;
                return kDeflateFailed;
            }
        }
        if (atEnd) break;
    }
    int err = Z_OK;
    s->avail_in = 0;
    while (err == Z_OK) {
        if (!renew()) return kDeflateFailed;
        err = deflate(s, Z_FINISH);
    }
    if (err != Z_STREAM_END) {
        errno = ENOMEM;
        return kDeflateFailed;
    }
    size_t last = kDeflateOutSize - s->avail_out;
    if (last > 0 && !out->Append(output, last)) return kDeflateFailed;
    facts->crc = (uint32_t)crc;
    facts->size = size;
    facts->internalFa = s->data_type == Z_TEXT ? 1 : 0;
    return kDeflateOk;
}

HANDLE OpenSource(const wchar_t* path, SourceFacts* facts, const DirEntry* found)
{
    *facts = SourceFacts{};
    // The system call itself: the C runtime's open also asks for the file's type and status,
    // which under Wine costs more than reading a small file.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const DWORD openFailure = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE && found) {
        // The walk has just read them from the directory: asking the handle again costs
        // more than opening and reading a small file.
        facts->writeTime = found->writeTime;
        facts->attributes = found->attributes;
        facts->size = found->size;
        return file;
    }
    if (file != INVALID_HANDLE_VALUE) {
        // Only the basic facts and the size: GetFileInformationByHandle also asks for the
        // volume's serial number, which costs more than the whole rest of a small file.
        FILE_BASIC_INFO basic;
        LARGE_INTEGER size;
        if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) || !GetFileSizeEx(file, &size)) {
            CloseHandle(file);
            facts->missing = -1;
            facts->missingErrno = EIO;
            return INVALID_HANDLE_VALUE;
        }
        facts->writeTime.dwLowDateTime = (DWORD)basic.LastWriteTime.QuadPart;
        facts->writeTime.dwHighDateTime = (DWORD)((uint64_t)basic.LastWriteTime.QuadPart >> 32);
        facts->attributes = basic.FileAttributes;
        facts->size = (uint64_t)size.QuadPart;
        return file;
    }
    facts->openError = ErrnoOfSystemError(openFailure);
    DirEntry entry;
    intptr_t find = facts->openError == ENOENT ? -1 : DirFindFirst(path, &entry);
    if (find == -1) {
        facts->missing = -1;
        facts->missingErrno = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    DirFindClose(find);
    facts->writeTime = entry.writeTime;
    facts->attributes = entry.attributes;
    facts->size = entry.size;
    return INVALID_HANDLE_VALUE;
}

void PrepareMember(const wchar_t* path, int level, MemberDeflater* deflater, PreparedMember* prepared, DeflateHook hook,
                   void* hookContext)
{
    prepared->deflated = kDeflateNotDone;
    prepared->deflateErrno = 0;
    prepared->member = MemberFacts{};
    prepared->data.Clear();
    UniqueHandle file(OpenSource(path, &prepared->source));
    if (!file.valid()) return;
    uint32_t dosTime = 0;
    if (MemberDosTime(prepared->source.writeTime, &dosTime) && prepared->source.size < kArchiveSizeLimit) {
        prepared->deflated = DeflateMember(file.get(), level, deflater, &prepared->data, &prepared->member, hook,
                                           hookContext);
        prepared->deflateErrno = prepared->deflated == kDeflateFailed ? errno : 0;
    }
}
