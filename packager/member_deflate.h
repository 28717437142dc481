// A member's data read and compressed apart from the archive: nothing of a file enters the
// archive before all of it was read, so a source that fails half way (a dropped network
// share, a bad sector, a byte range locked by the main application) costs that one file
// and never leaves a broken member behind.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zlib.h"

// Reads up to size bytes of the source (the system's ReadFile unless a test replaces it
// to make a read fail in the middle). Null puts ReadFile back.
using SourceReadFunction = BOOL (*)(HANDLE file, void* buffer, DWORD size, DWORD* got);
void SetSourceReadFunction(SourceReadFunction read);

// The deflater is fed exactly as minizip feeds its own (input pieces of 16,000 bytes, 64 KiB
// of output space renewed when used up), so the compressed bytes are the same as when
// minizip deflates the member itself.
constexpr DWORD kSourceBlockSize = 16000;
constexpr unsigned kDeflateOutSize = 64 * 1024;

// One deflater for many members: created once per level and reset for each member (creating
// and destroying one per member costs more than packing a small file).
class MemberDeflater {
public:
    MemberDeflater() = default;
    ~MemberDeflater();
    MemberDeflater(const MemberDeflater&) = delete;
    MemberDeflater& operator=(const MemberDeflater&) = delete;
    // Ready for a new member at level; false when zlib cannot start (out of memory).
    bool Begin(int level);
    z_stream* Stream() { return &stream_; }
    // The 64 KiB of output space, kept with the deflater: allocating it per member costs
    // Wine a commit and a release of its pages for every small file.
    unsigned char* Output() { return output_.data(); }

private:
    z_stream stream_{};
    std::vector<unsigned char> output_ = std::vector<unsigned char>(kDeflateOutSize);
    int level_ = -1;
    bool ready_ = false;
};

// The compressed bytes of one member: the first part in memory, the rest of a large member
// in a spill file beside the archive, so memory stays bounded for files of any size.
class CompressedData {
public:
    static constexpr size_t kMemoryPart = 1024 * 1024;

    // folder: where the spill file goes when a member needs one (created on first need,
    // deleted when closed).
    explicit CompressedData(const wchar_t* folder);
    ~CompressedData();
    CompressedData(const CompressedData&) = delete;
    CompressedData& operator=(const CompressedData&) = delete;

    void Clear();
    // False with errno set (ENOSPC, EIO, ENOMEM) when the bytes could not be kept.
    bool Append(const unsigned char* bytes, size_t size);
    uint64_t Size() const { return spilled_ + memory_.size(); }
    // Hands every byte, in order, to sink in pieces of at most 64 KiB; false at the first
    // failing sink call or when the spill file cannot be read back.
    using Sink = bool (*)(void* context, const void* bytes, unsigned size);
    bool WriteTo(Sink sink, void* context);

private:
    bool Spill(const unsigned char* bytes, size_t size);
    wchar_t folder_[MAX_PATH + 1] = L"";
    std::vector<unsigned char> memory_;
    HANDLE spill_ = INVALID_HANDLE_VALUE;
    uint64_t spilled_ = 0;
};

struct MemberFacts {
    uint32_t crc = 0;
    uint64_t size = 0;         // bytes read from the source
    unsigned internalFa = 0;   // 1 when the deflater classed the data as text, as minizip stores it
};

enum : int {
    kDeflateOk = 0,
    kDeflateFailed = -1,      // read error, no memory or no room for the spill file: errno tells which
    kDeflateCancelled = -2,   // the block hook asked to stop
};

// Called every few blocks of a large source; false stops the member.
using DeflateHook = bool (*)(void* context);

// Reads source to its end and deflates it at level into out, with CRC and size.
int DeflateMember(HANDLE source, int level, MemberDeflater* deflater, CompressedData* out, MemberFacts* facts,
                  DeflateHook hook, void* hookContext);

// What a member's header takes from its source, and whether the source could be read at all.
struct SourceFacts {
    int missing = 0;   // -1 when the file is gone or could not be examined (errno in missingErrno)
    int missingErrno = 0;
    int openError = 0;   // errno of a failed open of a file that exists, 0 when it opened
    FILETIME writeTime{};
    DWORD attributes = 0;
    uint64_t size = 0;
};

// Opens the source for reading, shared with other readers and writers, and takes time,
// attributes and size from the walk's own directory entry when it is given, else from the
// opened handle (never a second directory search). A file that exists but does not open is
// looked up, so that the reason reported for it is the same as for one that opens (a time
// out of range comes before "cannot be opened"). INVALID_HANDLE_VALUE when not opened.
HANDLE OpenSource(const wchar_t* path, SourceFacts* facts, const struct DirEntry* found = nullptr);


enum : int {
    kDeflateNotDone = -3,   // the source was not read: it cannot be stored (see its facts)
};

// One member made ready before its turn: its source's facts and, when it can be stored, its
// compressed bytes with CRC and size.
struct PreparedMember {
    explicit PreparedMember(const wchar_t* spillFolder) : data(spillFolder) {}
    SourceFacts source;
    int deflated = kDeflateNotDone;   // kDeflateOk, kDeflateFailed, kDeflateCancelled or kDeflateNotDone
    int deflateErrno = 0;
    MemberFacts member;
    CompressedData data;
};

// Opens, reads and deflates path at level into prepared, then closes it. A source that cannot
// be stored whatever happens later (missing, not opened, time out of range, 4 GiB or more) is
// not read.
void PrepareMember(const wchar_t* path, int level, MemberDeflater* deflater, PreparedMember* prepared, DeflateHook hook,
                   void* hookContext);
