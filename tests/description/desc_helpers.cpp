#include "tests/description/desc_helpers.h"

#include "tests/support/test_support.h"

#include <unzip.h>

std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buf[1024];
    GetPrivateProfileStringW(section, key, L"<fehlt>", buf, 1024, file.c_str());
    return buf;
}

std::vector<std::wstring> IniKeys(const std::wstring& file, const wchar_t* section)
{
    std::vector<wchar_t> buf(65536);
    DWORD n = GetPrivateProfileStringW(section, nullptr, L"", buf.data(), (DWORD)buf.size(), file.c_str());
    std::vector<std::wstring> keys;
    for (DWORD i = 0; i < n;) {
        std::wstring key(&buf[i]);
        if (key.empty()) break;
        keys.push_back(key);
        i += (DWORD)key.size() + 1;
    }
    return keys;
}

std::vector<ZipMember> ReadZip(const std::wstring& path)
{
    std::vector<ZipMember> out;
    // The test folders have ASCII paths: the ANSI path suits minizip's own file functions.
    unzFile zip = unzOpen64(ToUtf8(path).c_str());
    if (!zip) return out;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) == UNZ_OK) {
        for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
            if (i > 0 && unzGoToNextFile(zip) != UNZ_OK) break;
            unz_file_info64 info;
            char name[1024], comment[256];
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, comment, sizeof comment) != UNZ_OK)
                break;
            ZipMember m;
            m.name = FromUtf8(name);
            m.comment = comment;
            if (unzOpenCurrentFile(zip) == UNZ_OK) {
                char buf[16384];
                int got;
                while ((got = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) m.data.append(buf, got);
                if (unzCloseCurrentFile(zip) != UNZ_OK) m.data = "<crc>";
            }
            out.push_back(m);
        }
    }
    unzClose(zip);
    return out;
}

std::vector<std::wstring> ListLines(HWND list)
{
    std::vector<std::wstring> lines;
    int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        wchar_t buf[1024] = L"";
        if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < 1024) SendMessageW(list, LB_GETTEXT, i, (LPARAM)buf);
        lines.push_back(buf);
    }
    return lines;
}
