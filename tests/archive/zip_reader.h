// Reads an archive back through minizip's unzip side (a reader we did not write), so
// the tests see what any unzip program sees: names, header fields, comments and data.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

struct ZipMember {
    std::string name;   // as stored (UTF-8 bytes)
    std::string comment;
    uint32_t versionMadeBy = 0;
    uint32_t versionNeeded = 0;
    uint32_t flag = 0;
    uint32_t method = 0;
    uint32_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t centralExtra = 0;
    int localExtra = -1;
    uint32_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::string data;
    bool crcOk = false;
};

struct ZipContents {
    bool opened = false;
    uint64_t entries = 0;
    uint32_t globalCommentSize = 0;
    std::vector<ZipMember> members;
};

// readData false skips the member data (and the CRC check).
ZipContents ReadZip(const std::wstring& path, bool readData = true);
// The MS-DOS date and time word of a local time.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);
