// Helpers of the package description, registry backup and shortcut tests: reading
// profile files and archives with clients that are not ours (the Win32 profile
// functions, minizip's unzip side).
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// A value of a profile file, or "<fehlt>" when the key is missing.
std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key);
// Key names of a section in file order.
std::vector<std::wstring> IniKeys(const std::wstring& file, const wchar_t* section);

struct ZipMember {
    std::wstring name;     // UTF-8 name converted back
    std::string comment;   // as stored
    std::string data;
};
// Every member in archive order; empty when the archive cannot be read.
std::vector<ZipMember> ReadZip(const std::wstring& path);
// Lines of the list box of the progress window.
std::vector<std::wstring> ListLines(HWND list);
