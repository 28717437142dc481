// The EXE package: the unpacker's image with the archive added as its resource
// "ARCHIVE"/"DATA.ZIP" (language neutral), written by us rather than by the system's resource
// update, so that the archive streams from its file into the package in blocks and is never
// held in memory.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// Results of WriteExePackage.
enum : int {
    kExeOk = 0,
    kExeBadImage = -1,        // the unpacker image is not a PE image whose resources we can read
    kExeNoRoom = -2,          // the image's headers have no room for one more section header
    kExeTooLarge = -3,        // the archive is empty, or it would take the image past 4 GiB
    kExeArchiveUnread = -4,   // the archive cannot be opened or read whole
    kExeWriteFailed = -5,     // the package file cannot be created or written
};

// Where the archive's bytes lie in the written package file.
struct ExeArchivePlace {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Writes to outPath (created or replaced) the image of imageSize bytes with every resource it
// holds plus the file at archivePath, byte for byte, as resource "ARCHIVE"/"DATA.ZIP",
// language 0; an archive resource of that type, name and language in the image is replaced.
// The headers (section table, image size, resource directory, checksum) are set for the new
// image. Returns kExeOk or one of the failures above, and on success where the archive went
// (place may be null); a failed write leaves a partial file, which the caller removes.
int WriteExePackage(const void* image, size_t imageSize, const wchar_t* archivePath, const wchar_t* outPath,
                    ExeArchivePlace* place = nullptr);

// The image checksum as the system's CheckSumMappedFile computes it, fed in pieces: a
// 16-bit one's complement sum of the file (the checksum field counted as zero) plus its length.
class ImageChecksum {
public:
    void Add(const void* bytes, size_t size);
    uint32_t Value() const;
private:
    uint64_t sum_ = 0;
    uint64_t length_ = 0;
};
