#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// 2024-07-15 12:34:56 UTC and 2024-01-15 12:34:56 UTC.
const int64_t kSummer = 1721046896;
const int64_t kWinter = 1705322096;

TEST(KvTools, PathElementsAndExtensions)
{
    EXPECT_STREQ(LastPathElement(L"C:\\Kalvor\\Projekte\\Anlage"), L"Anlage");
    EXPECT_STREQ(LastPathElement(L"Anlage"), L"Anlage");
    EXPECT_STREQ(LastPathElement(L"C:\\Daten\\"), L"");
    EXPECT_TRUE(HasExtension(L"mess.DAT", L"dat"));
    EXPECT_FALSE(HasExtension(L"mess.dat.bak", L"dat"));
    EXPECT_FALSE(HasExtension(L"dir.d\\mess", L"d\\mess"));
    EXPECT_TRUE(IsDotEntry(L"."));
    EXPECT_TRUE(IsDotEntry(L".."));
    EXPECT_FALSE(IsDotEntry(L"...") || IsDotEntry(L".x"));
}

// The tests run with the German locale and the time zone Europe/Berlin.
TEST(KvTools, DateTimeTextInTheUsersConventions)
{
    wchar_t buf[64];
    FormatDateTime(buf, 64, kSummer, 0x7E);
    EXPECT_STREQ(buf, L"15.07.2024 14:34:56");
    FormatDateTime(buf, 64, kWinter, 0x7E);
    EXPECT_STREQ(buf, L"15.01.2024 13:34:56");
    FormatDateTime(buf, 64, kWinter, 0x70);
    EXPECT_STREQ(buf, L"15.01.2024");
    FormatDateTime(buf, 64, kWinter, 0x0E);
    EXPECT_STREQ(buf, L"13:34:56");
    FormatDateTime(buf, 64, kWinter, 0x7C);
    EXPECT_STREQ(buf, L"15.01.2024 13:34");
    FormatDateTime(buf, 64, kWinter, 0x06);
    EXPECT_STREQ(buf, L"34:56");
    FormatDateTime(buf, 64, kWinter, 0x30);
    EXPECT_STREQ(buf, L"15.01.");
    FormatDateTime(buf, 64, 0, 0x40);   // now
    EXPECT_EQ(wcslen(buf), 4u);
    EXPECT_GT(IsDaylightSaving(kSummer), 0);
    EXPECT_EQ(IsDaylightSaving(kWinter), 0);
    EXPECT_EQ(TimeZoneOffset(), -3600);
    EXPECT_EQ(TimeZoneDaylightBias(), -3600);
}

// The text may hold ":" and "/" but never a backslash, whatever the user's date separator.
TEST(KvTools, DateTextNeverHoldsABackslash)
{
    wchar_t saved[8] = L"";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, saved, 8);
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, L"\\"));
    wchar_t buf[64];
    FormatDateTime(buf, 64, kWinter, 0x7E);
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, saved);
    EXPECT_STREQ(buf, L"15.01.2024 13:34:56");
}

TEST(KvTools, FoldersAndDeletion)
{
    TempDir dir;
    std::wstring deep = dir / L"a\\b\\c";
    EXPECT_EQ(CreateFolder(deep.c_str()), 0);
    EXPECT_EQ(CreateFolder((deep + L"\\").c_str()), 0);   // exists already
    WriteBytes(dir / L"datei", "x");
    EXPECT_EQ(CreateFolder((dir / L"datei").c_str()), -1);
    EXPECT_EQ(CreateFolder((dir / L"datei\\unter").c_str()), -1);

    WriteBytes(deep + L"\\x.tmp", "1");
    WriteBytes(dir / L"a\\y.tmp", "1");
    WriteBytes(dir / L"a\\keep.txt", "1");
    SetFileAttributesW((dir / L"a\\y.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
    DeleteMatchingFiles((dir / L"a\\*.tmp").c_str(), 1, -1);
    EXPECT_FALSE(FileExists(deep + L"\\x.tmp"));
    EXPECT_FALSE(FileExists(dir / L"a\\y.tmp"));
    EXPECT_TRUE(FileExists(dir / L"a\\keep.txt"));
    EXPECT_FALSE(FileExists(dir / L"a\\b"));   // emptied folders go too

    DeleteMatchingFiles((dir / L"a\\*.*").c_str(), 1, -1);
    EXPECT_FALSE(FileExists(dir / L"a\\keep.txt"));
    EXPECT_TRUE(FileExists(dir / L"a"));
}

TEST(KvTools, AccessAndDriveType)
{
    TempDir dir;
    EXPECT_TRUE(PathAccessible(dir.path().c_str(), 6));
    EXPECT_FALSE(PathAccessible((dir / L"fehlt").c_str(), 0));
    EXPECT_TRUE(IsDriveType(DRIVE_FIXED, L"C:\\windows"));
    EXPECT_FALSE(IsDriveType(DRIVE_CDROM, L"C:\\windows"));
    EXPECT_FALSE(IsDriveType(DRIVE_FIXED, L"relativ"));
}

TEST(KvTools, PreparedSettingsFileKeepsUmlauts)
{
    TempDir dir;
    std::wstring file = dir / L"Pack.ini";
    PrepareFileForWrite(file.c_str());
    std::string bytes = ReadBytes(file);
    ASSERT_EQ(bytes, std::string("\xFF\xFE", 2));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Dirs", L"Project", L"C:\\Müller\\Łódź", file.c_str()));
    wchar_t back[64];
    GetPrivateProfileStringW(L"Dirs", L"Project", L"", back, 64, file.c_str());
    EXPECT_STREQ(back, L"C:\\Müller\\Łódź");
    // An existing file is left as it is.
    PrepareFileForWrite(file.c_str());
    GetPrivateProfileStringW(L"Dirs", L"Project", L"", back, 64, file.c_str());
    EXPECT_STREQ(back, L"C:\\Müller\\Łódź");
}

TEST(KvTools, ValidityChecks)
{
    const struct {
        const wchar_t* text;
        bool validName;
        bool validFolder;
    } cases[] = {
        {L"Anlage Süd", true, false},   {L"", false, false},           {L"a/b", false, false},
        {L"a:b", false, false},         {L"was?", false, false},       {L"ende.", false, false},
        {L"ende ", false, false},       {L"CON", false, false},        {L"lpt1.txt", false, false},
        {L"CONSOLE", true, false},      {L"tab\tname", false, false},  {L"C:\\Pakete", false, true},
        {L"C:\\Pakete\\", false, true}, {L"C:\\", false, true},        {L"\\\\Server\\Freigabe\\Pakete", false, true},
        {L"\\\\Server", false, false},  {L"C:Pakete", false, false},   {L"Pakete\\A", false, false},
        {L"C:\\Pa|kete", false, false}, {L"C:\\a\\\\b", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidFileName(c.text), c.validName) << ToUtf8(c.text);
        EXPECT_EQ(IsValidFolderPath(c.text), c.validFolder) << ToUtf8(c.text);
    }
}

TEST(KvTools, PauseDispatchesMessages)
{
    static int received = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) ++received;
        return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvPauseTest";
    RegisterClassW(&wc);
    HWND w = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    PostMessageW(w, WM_APP, 0, 0);
    DWORD start = GetTickCount();
    PauseWithMessages(100);
    EXPECT_GE(GetTickCount() - start, 90u);
    EXPECT_EQ(received, 1);
    DestroyWindow(w);
}

}   // namespace
