// The registry across two computers: the origin test makes a package with the real packager
// in its own Wine prefix; the target test restores it with the real unpacker in another
// prefix where the product and the project live in other directories. String values under
// the origin's project directory come back moved (also the sibling "Alt2"), DWORD and binary
// values unchanged; the package's registry file also imports with Wine's regedit /s to the
// origin's values. The package travels in KV_REGTRIP_DIR.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <cstring>

#include "unzip.h"

namespace {

const wchar_t kGuid[] = L"{2A3B4C5D-6E7F-4081-9A2B-3C4D5E6F7081}";
const std::wstring kMain = L"Software\\HV-Tarnik\\Kalvor-Lab";
const std::wstring kKey = kMain + L"\\Project" + std::wstring(kGuid);
const std::wstring kOrigin = L"C:\\Anlagen\\Alt";
const std::wstring kNewProject = L"C:\\Neu\\Anlage";
const std::wstring kNewInstall = L"C:\\Neu\\Kalvor";
const BYTE kBytes[] = {0x43, 0x3a, 0x5c, 0x41, 0x6e, 0x6c, 0x00, 0xff};

std::wstring TripDir()
{
    return EnvVar(L"KV_REGTRIP_DIR");
}
std::wstring PackagePath()
{
    return TripDir() + L"\\Umzug.zip";
}

struct StringValue {
    const wchar_t* name;
    std::wstring origin;
    std::wstring moved;
    bool regedit;   // Wine's regedit knows no "\t" escape
};
std::vector<StringValue> Strings()
{
    return {{L"Datei", kOrigin + L"\\Daten\\x.ini", kNewProject + L"\\Daten\\x.ini", true},
            {L"Geschwister", kOrigin + L"2\\y", kNewProject + L"2\\y", true},
            {L"Fremd", L"E:\\Anderes\\z", L"E:\\Anderes\\z", true},
            {L"Mit Tab", kOrigin + L"\\a\tb", kNewProject + L"\\a\tb", false}};
}

std::string ReadBinary(const std::wstring& key, const wchar_t* name)
{
    BYTE data[64];
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, data, &size) != ERROR_SUCCESS)
        return "";
    return std::string((const char*)data, size);
}

DWORD ReadDword(const std::wstring& key, const wchar_t* name)
{
    DWORD value = 0, size = 4;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return value;
}

// Writes one member of the package to a file with minizip's unzip side.
bool ExtractFromZip(const std::wstring& zipPath, const char* member, const std::wstring& out)
{
    unzFile zip = unzOpen64(ToUtf8(zipPath).c_str());
    if (!zip) return false;
    std::string data;
    bool ok = unzLocateFile(zip, member, 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
    if (ok) {
        char buffer[4096];
        int n;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) data.append(buffer, n);
        ok = n == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
    }
    unzClose(zip);
    return ok && WriteBytes(out, data);
}

TEST(RegistryTrip, Origin)
{
    ASSERT_FALSE(TripDir().empty());
    CreateDirectoryW(TripDir().c_str(), nullptr);
    DeleteFileW(PackagePath().c_str());
    CreateDirectoryW(L"C:\\Anlagen", nullptr);
    ASSERT_TRUE(CreateDirectoryW(kOrigin.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteBytes(kOrigin + L"\\page.txt", "Seite"));
    for (const StringValue& v : Strings()) ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, v.name, v.origin));
    ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, L"Zahl", 0x2a));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegSetValueExW(key, L"Bytes", 0, REG_BINARY, kBytes, sizeof(kBytes));
    RegCloseKey(key);

    const std::wstring ini = L"[Backup]\r\nSysUID=" + std::wstring(kGuid) +
                             L"\r\nName=Umzug\r\nType=3\r\nfZipFile=1\r\nfExeFile=0\r\nfRegSave=1\r\n"
                             L"[Dirs]\r\nInstall=C:\\Kalvor\r\nProject=" +
                             kOrigin + L"\r\nDest=" + TripDir() +
                             L"\r\nfProject=1\r\n[Restore]\r\nfAutoRestore=1\r\nfOverwrite=3\r\nfRegRestore=1\r\n";
    ASSERT_TRUE(WriteUtf16File(kOrigin + L"\\Pack.ini", ini));
    ProcessResult r = RunProgram(ProgramPath(L"packager.exe"), L"/project:" + kOrigin + L" /run /quiet", 120000);
    ASSERT_EQ(r.exitCode, 1);
    // The package under a fixed name for the target test.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((TripDir() + L"\\Umzug*.zip").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    ASSERT_TRUE(
        MoveFileExW((TripDir() + L"\\" + found.cFileName).c_str(), PackagePath().c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST(RegistryTrip, Target)
{
    ASSERT_TRUE(FileExists(PackagePath())) << "the origin test makes the package";
    // This computer has the product and the project elsewhere, and none of the values.
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, L"Datei"), L"");
    for (const std::wstring& d : {std::wstring(L"C:\\Neu"), kNewInstall, kNewProject})
        ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kMain, L"InstallDir", kNewInstall));
    ASSERT_TRUE(
        RegWriteString(HKEY_CURRENT_USER, kMain + L"\\Projects", std::wstring(L"Project") + kGuid, kNewProject));

    ProcessResult r = RunProgram(ProgramPath(L"kvunpack.exe"), L"\"" + PackagePath() + L"\"", 120000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.boxes.empty());
    EXPECT_NE(r.boxes.back().text.find(L"wurde erfolgreich ausgeführt"), std::wstring::npos)
        << ToUtf8(r.boxes.back().text);
    EXPECT_EQ(ReadBytes(kNewProject + L"\\page.txt"), "Seite");
    EXPECT_FALSE(FileExists(kOrigin + L"\\page.txt"));

    for (const StringValue& v : Strings())
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, v.name), v.moved) << ToUtf8(v.name);
    EXPECT_EQ(ReadDword(kKey, L"Zahl"), 0x2au);
    EXPECT_EQ(ReadBinary(kKey, L"Bytes"), std::string((const char*)kBytes, sizeof(kBytes)));
    EXPECT_EQ(ReadDword(kKey, L"AdjustProcess"), 2u);   // a transfer with the project
    const std::string log = ReadBytes(kNewInstall + L"\\Unpack.log");
    EXPECT_EQ(log.substr(0, 2), std::string("\xFF\xFE", 2));

    // Wine's regedit reads the same file to the origin's values.
    TempDir temp;
    const std::wstring reg = temp / L"RegistryBackup.reg";
    ASSERT_TRUE(ExtractFromZip(PackagePath(), "RegistryBackup.reg", reg));
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str());
    wchar_t windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ProcessResult run = RunProgram(std::wstring(windows) + L"\\regedit.exe", L"/s \"" + reg + L"\"");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    for (const StringValue& v : Strings()) {
        if (v.regedit) {
            EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, v.name), v.origin) << ToUtf8(v.name);
        }
    }
    EXPECT_EQ(ReadDword(kKey, L"Zahl"), 0x2au);
    EXPECT_EQ(ReadBinary(kKey, L"Bytes"), std::string((const char*)kBytes, sizeof(kBytes)));
}

}   // namespace
