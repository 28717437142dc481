// Registry access by application index: key paths, string and DWORD readers and writers.
#include <gtest/gtest.h>

#include <string>

#include "shared/registry.h"
#include "tests/support/test_support.h"

namespace {

struct RawValue {
    DWORD type = 0;
    std::string data;
    bool found = false;
};

RawValue QueryRaw(HKEY root, const std::wstring& key, const wchar_t* name)
{
    RawValue v;
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | RegTestView(root), &k) != ERROR_SUCCESS) return v;
    BYTE data[256];
    DWORD size = sizeof(data);
    if (RegQueryValueExW(k, name, nullptr, &v.type, data, &size) == ERROR_SUCCESS) {
        v.found = true;
        v.data.assign(reinterpret_cast<char*>(data), size);
    }
    RegCloseKey(k);
    return v;
}

void SetRaw(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(k);
}

TEST(Registry, KeyPaths)
{
    struct Row {
        AppIndex app;
        const wchar_t* subkey;
        const wchar_t* path;   // nullptr: no key
    };
    const Row rows[] = {
        {AppMain, nullptr, L"Software\\HV-Tarnik\\Kalvor-Lab"},
        {AppQdxServer, L"", L"Software\\HV-Tarnik\\QDXServ-Lab"},
        {AppRun, nullptr, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {AppQdxServer, L"Base Directories\\Deeper", L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories\\Deeper"},
        {3, nullptr, nullptr},
        {-1, L"x", nullptr},
    };
    for (const Row& r : rows) {
        wchar_t path[kRegKeyPathCap] = L"junk";
        EXPECT_EQ(r.path != nullptr, AppKeyPath(r.app, r.subkey, path, kRegKeyPathCap)) << r.app;
        EXPECT_STREQ(r.path ? r.path : L"", path);
    }
    // A path that does not fit is refused, never cut.
    wchar_t small[40] = L"junk";
    EXPECT_FALSE(AppKeyPath(AppMain, L"A subkey that makes it too long", small, 40));
    EXPECT_STREQ(L"", small);
    const std::wstring longSub(kRegKeyPathCap, L'a');
    EXPECT_EQ(nullptr, OpenAppKey(HKEY_CURRENT_USER, AppMain, longSub.c_str(), true));
    EXPECT_EQ(nullptr, OpenAppKey(HKEY_CURRENT_USER, 7, nullptr, true));
}

TEST(Registry, WriteAndReadValues)
{
    const std::wstring main = L"Software\\HV-Tarnik\\Kalvor-Lab";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");

    // Writers create the key and store the documented types and sizes.
    ASSERT_TRUE(WriteUserString(AppMain, L"Sub\\Deeper", L"InstallDir", L"C:\\K\u00e4lvor"));
    RawValue s = QueryRaw(HKEY_CURRENT_USER, main + L"\\Sub\\Deeper", L"InstallDir");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), s.type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(L"C:\\K\u00e4lvor"), 10 * 2), s.data);

    ASSERT_TRUE(WriteUserString(AppMain, nullptr, L"Empty", nullptr));
    RawValue e = QueryRaw(HKEY_CURRENT_USER, main, L"Empty");
    EXPECT_TRUE(e.found);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), e.type);
    EXPECT_EQ(0u, e.data.size());

    ASSERT_TRUE(WriteUserDword(AppMain, nullptr, L"AdjustProcess", 0x01020304));
    RawValue d = QueryRaw(HKEY_CURRENT_USER, main, L"AdjustProcess");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), d.type);
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), d.data);
    EXPECT_FALSE(WriteUserDword(9, nullptr, L"x", 1));
    EXPECT_FALSE(WriteUserString(-3, nullptr, L"x", L"y"));

    // Reads: the buffer holds the text with its terminator, or is emptied.
    SetRaw(main, L"Ten", REG_SZ, L"0123456789", 22);
    SetRaw(main, nullptr, REG_SZ, L"default", 16);
    SetRaw(main, L"Bare", REG_BINARY, L"abc", 6);   // no terminator stored
    struct Row {
        const wchar_t* name;
        size_t capacity;
        bool ok;
        const wchar_t* text;
    };
    const Row rows[] = {
        {L"Ten", 11, true, L"0123456789"}, {L"Ten", 10, false, L""},   // would not fit with its terminator
        {L"", 8, true, L"default"},                                    // empty name: the default value
        {L"Bare", 4, true, L"abc"},                                    // any stored type; terminated by the reader
        {L"Bare", 3, false, L""},   // fills the buffer without a terminator: refused, not cut
        {L"Missing", 20, false, L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(ToUtf8(r.name));
        wchar_t buffer[32];
        wmemset(buffer, L'#', 32);
        EXPECT_EQ(r.ok, ReadUserString(AppMain, nullptr, r.name, buffer, r.capacity));
        EXPECT_STREQ(r.text, buffer);
    }
    wchar_t buffer[16] = L"junk";
    EXPECT_FALSE(ReadUserString(AppMain, L"NoSuchKey", L"Ten", buffer, 16));
    EXPECT_STREQ(L"", buffer);
    wcscpy(buffer, L"junk");
    EXPECT_FALSE(ReadUserString(5, nullptr, L"Ten", buffer, 16));
    EXPECT_STREQ(L"", buffer);

    // The Run key under the user root, as the autostart check reads it.
    ASSERT_TRUE(WriteUserString(AppRun, nullptr, L"QDXServ_Test", L"C:\\QDX\\QDXSrvRT.exe"));
    EXPECT_TRUE(ReadUserString(AppRun, nullptr, L"QDXServ_Test", buffer, 16) == false);   // 19 characters
    wchar_t run[64];
    EXPECT_TRUE(ReadUserString(AppRun, nullptr, L"QDXServ_Test", run, 64));
    EXPECT_STREQ(L"C:\\QDX\\QDXSrvRT.exe", run);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"QDXServ_Test");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
}

// The product's programs are 32-bit: on 64-bit Windows their machine keys and the machine
// Run entry live in the 32-bit view. The machine readers and writers use that view.
TEST(Registry, MachineKeysAreInThe32BitView)
{
    const std::wstring main = L"Software\\HV-Tarnik\\Kalvor-Lab";
    auto present = [](REGSAM view, const std::wstring& key, const wchar_t* name) {
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
        bool found = RegQueryValueExW(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(k);
        return found;
    };
    // As "reg add ... /reg:32" writes it.
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, main.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, L"InstallDir32", 0, REG_SZ, (const BYTE*)L"C:\\K32", 16), ERROR_SUCCESS);
    RegCloseKey(k);
    // The two views are apart here, so the checks below can tell them apart.
    ASSERT_FALSE(present(KEY_WOW64_64KEY, main, L"InstallDir32"));

    wchar_t buffer[32];
    EXPECT_TRUE(ReadMachineString(AppMain, nullptr, L"InstallDir32", buffer, 32));
    EXPECT_STREQ(L"C:\\K32", buffer);

    ASSERT_TRUE(WriteMachineString(AppRun, nullptr, L"QDXServ_View", L"C:\\QDX\\QDXSrvRT.exe"));
    ASSERT_TRUE(WriteMachineDword(AppMain, L"Sub", L"Zahl", 7));
    const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    EXPECT_TRUE(present(KEY_WOW64_32KEY, run, L"QDXServ_View"));
    EXPECT_FALSE(present(KEY_WOW64_64KEY, run, L"QDXServ_View"));
    EXPECT_TRUE(present(KEY_WOW64_32KEY, main + L"\\Sub", L"Zahl"));
    EXPECT_FALSE(present(KEY_WOW64_64KEY, main + L"\\Sub", L"Zahl"));

    // The user root has one view: its keys are found as they are.
    ASSERT_TRUE(WriteUserString(AppMain, nullptr, L"Benutzer", L"ja"));
    EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, main, L"Benutzer").found, true);

    RegDeleteTreeIn(HKEY_LOCAL_MACHINE, L"Software\\HV-Tarnik");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik");
    HKEY r;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, run.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &r) == ERROR_SUCCESS) {
        RegDeleteValueW(r, L"QDXServ_View");
        RegCloseKey(r);
    }
}

}   // namespace
