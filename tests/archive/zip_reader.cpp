#include "tests/archive/zip_reader.h"

#include "tests/support/test_support.h"
#include "unzip.h"

ZipContents ReadZip(const std::wstring& path, bool readData)
{
    ZipContents out;
    // minizip's own stdio functions take a narrow path: the tests keep archive paths ASCII.
    std::string narrow = ToUtf8(path);
    unzFile zip = unzOpen64(narrow.c_str());
    if (!zip) return out;
    out.opened = true;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) == UNZ_OK) {
        out.entries = global.number_entry;
        out.globalCommentSize = global.size_comment;
    }
    // By the entry count: with exactly 65,535 members the last step does not end with
    // the usual "end of list" result.
    for (uint64_t i = 0; i < out.entries; ++i) {
        if (i > 0 && unzGoToNextFile(zip) != UNZ_OK) break;
        if (i == 0 && unzGoToFirstFile(zip) != UNZ_OK) break;
        unz_file_info64 info;
        char name[1024] = "", comment[256] = "";
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, comment, sizeof comment) != UNZ_OK)
            break;
        ZipMember m;
        m.name = name;
        m.comment = comment;
        m.versionMadeBy = info.version;
        m.versionNeeded = info.version_needed;
        m.flag = info.flag;
        m.method = info.compression_method;
        m.dosDate = info.dosDate;
        m.crc = info.crc;
        m.compressedSize = info.compressed_size;
        m.size = info.uncompressed_size;
        m.centralExtra = info.size_file_extra;
        m.internalAttributes = info.internal_fa;
        m.externalAttributes = info.external_fa;
        if (readData && unzOpenCurrentFile(zip) == UNZ_OK) {
            m.localExtra = unzGetLocalExtrafield(zip, nullptr, 0);
            char buf[65536];
            int n;
            while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) m.data.append(buf, n);
            // The CRC is only checked at the close, after the member was read to its end.
            m.crcOk = n == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
        }
        out.members.push_back(m);
    }
    unzClose(zip);
    return out;
}

uint32_t DosTime(int year, int month, int day, int hour, int minute, int second)
{
    return ((uint32_t)(year - 1980) << 25) | ((uint32_t)month << 21) | ((uint32_t)day << 16) | ((uint32_t)hour << 11) |
           ((uint32_t)minute << 5) | ((uint32_t)second / 2);
}
