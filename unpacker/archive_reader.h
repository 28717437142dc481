// The opened package archive: its central directory read once into a list of member records,
// a member found by name through that list, and a member's data read by its record. Nothing
// in here has a "current member": every read names the member it reads.
#pragma once
#include <cstdint>
#include <vector>

#include "shared/package_contract.h"
#include "shared/zip_file_io.h"
#include "unpacker/time_values.h"
#include "unzip.h"

struct ArchiveEntry {
    int ordinal;           // place in the central directory, from 0
    TimeValue time;        // the member's time as the files page shows it (LoadFilesRows), else kNoTime
    uint32_t size;         // the uncompressed size as the files page shows it
    uint32_t attributes;   // kMemberAttributes only
    wchar_t attributeLetters[8];
    wchar_t name[kPathCapacity];   // "" when too long or not UTF-8 (refused when written)
    uint64_t directoryOffset;      // where the member's central header is, to reach it again at once
    uint64_t fileNumber;
    wchar_t root[kMemberCommentLimit + 1];   // the archive root of the member comment, "" for none
    int dirClass;                            // the class of root, -1 for none
    uint32_t dosTime;                        // MS-DOS date and time, local on the computer that made the package
    uint32_t crc;
    int method;   // 0 stored, 8 deflated, anything else is refused when written
    uint64_t compressedSize;
    uint64_t uncompressedSize;
};

class ArchiveReader {
public:
    ArchiveReader() = default;
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the archive file and lists its members. False when it is no readable archive; a
    // central directory that breaks off after some members keeps those (Complete() is false).
    bool Open(const wchar_t* path);
    void Close();
    bool IsOpen() const { return zip_ != nullptr; }
    // False when the central directory could not be read to its end.
    bool Complete() const { return complete_; }
    const std::vector<ArchiveEntry>& Members() const { return members_; }
    // The first member of that whole name, without regard to case; null when there is none.
    const ArchiveEntry* Find(const wchar_t* name) const;

private:
    friend class MemberReader;
    ArchiveFileState state_{};
    unzFile zip_ = nullptr;
    bool complete_ = false;
    bool memberOpen_ = false;
    std::vector<ArchiveEntry> members_;
    std::vector<uint32_t> byName_;   // indices of named members, ordered by name without case
};

// One member's data, from its start. minizip reads one member of an archive at a time: while a
// MemberReader is open, another one of the same archive fails to open (UNZ_PARAMERROR).
class MemberReader {
public:
    // raw: the stored bytes as they are, not inflated (for the place of the data).
    MemberReader(ArchiveReader& archive, const ArchiveEntry& entry, bool raw = false);
    ~MemberReader();
    MemberReader(const MemberReader&) = delete;
    MemberReader& operator=(const MemberReader&) = delete;

    // UNZ_OK when the member was opened, else minizip's failure.
    int OpenResult() const { return openResult_; }
    // Bytes read into buffer, 0 at the end, or minizip's negative failure.
    int Read(void* buffer, unsigned capacity);
    // Where the member's stored data begin in the archive file (after its local header).
    uint64_t DataStart() const;
    // Ends the read: UNZ_CRCERROR when a member read to its end does not match its checksum.
    int Close();

private:
    ArchiveReader& archive_;
    int openResult_;
    bool open_ = false;
};
