// Settings profile, project registry and GUID texts.
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/prjreg.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(Profile, ValuesLiveUnderTheProductKey)
{
    EXPECT_EQ(ProfileGetInt(L"Packager-Lab", L"Defaults", L"CompressionLevel", -1), -1);
    EXPECT_TRUE(ProfileSetInt(L"Packager-Lab", L"Defaults", L"CompressionLevel", 9));
    EXPECT_EQ(ProfileGetInt(L"Packager-Lab", L"Defaults", L"CompressionLevel", -1), 9);

    RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\QDXServ-Lab\\Base Directories", L"ProjectX", L"D:\\QDX\\");
    wchar_t buf[261];
    ProfileGetString(L"QDXServ-Lab", L"Base Directories", L"ProjectX", L"", buf, 261);
    EXPECT_STREQ(buf, L"D:\\QDX\\");
    ProfileGetString(L"QDXServ-Lab", L"Base Directories", L"fehlt", L"vorgabe", buf, 261);
    EXPECT_STREQ(buf, L"vorgabe");
    // A value that does not fit is not handed out cut short.
    wchar_t small[4];
    EXPECT_FALSE(ProfileGetString(L"QDXServ-Lab", L"Base Directories", L"ProjectX", L"", small, 4));
    EXPECT_STREQ(small, L"");

    EXPECT_TRUE(ProfileSetString(L"Kalvor-Lab", L"Directories", L"Packages", L"E:\\Pakete"));
    GetDefaultDestFolder(L"Kalvor-Lab", buf, 261);
    EXPECT_STREQ(buf, L"E:\\Pakete");
}

TEST(Profile, DefaultDestinationIsInTheDocuments)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\Directories", L"Packages");
    wchar_t buf[261];
    ASSERT_TRUE(GetDefaultDestFolder(L"Kalvor-Lab", buf, 261));
    EXPECT_TRUE(wcsstr(buf, L"\\Kalvor-Pakete") != nullptr) << ToUtf8(buf);
    EXPECT_EQ(buf[1], L':');
}

TEST(Guid, TextForms)
{
    GUID g;
    EXPECT_TRUE(GuidFromText(L"{6b1f2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}", &g));
    wchar_t text[kGuidTextLength];
    GuidToText(g, text, kGuidTextLength);
    EXPECT_STREQ(text, L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    // The text reads back with the system's own conversion, as the unpacker reads it.
    CLSID c;
    ASSERT_EQ(CLSIDFromString(text, &c), S_OK);
    EXPECT_TRUE(IsEqualGUID(c, g));

    for (const wchar_t* bad :
         {L"", L"6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4}",
          L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G}", L"{6B1F2C3D+4E5F-4A6B-8C7D-9E0F1A2B3C4D}", L"Paint.Picture"}) {
        EXPECT_FALSE(GuidFromText(bad, &g)) << ToUtf8(bad);
        EXPECT_TRUE(IsNullGuid(g));
    }
}

TEST(ProjectRegistry, EnumerationAndLookup)
{
    const wchar_t* key = L"Software\\HV-Tarnik\\Kalvor-Lab\\Projects";
    RegWriteString(HKEY_CURRENT_USER, key, L"Project{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}",
                   L"C:\\Projekte\\Anlage Süd\\");
    RegWriteString(HKEY_CURRENT_USER, key, L"Project{11111111-2222-3333-4444-555555555555}", L"D:\\Linie2");
    RegWriteString(HKEY_CURRENT_USER, key, L"Anderes", L"E:\\nicht");
    RegWriteString(HKEY_CURRENT_USER, key, L"Project{kaputt}", L"E:\\nicht");
    RegWriteString(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab\\ArchivedProjects",
                   L"Project{AAAAAAAA-2222-3333-4444-555555555555}", L"F:\\Archiv\\Alt");

    StringList list;
    ASSERT_EQ(list.EnumProjects(0), 4);
    std::vector<std::wstring> names;
    for (int i = 0; i < 4; i += 2) {
        names.push_back(list[i]);
        GUID g;
        EXPECT_TRUE(list.Guid(i, &g));
        wchar_t dir[261];
        SysProfile::getsyspath(g, dir, 261, false);
        EXPECT_STREQ(list[i + 1], names.back() == L"Linie2" ? L"D:\\Linie2" : L"C:\\Projekte\\Anlage Süd");
        EXPECT_STREQ(dir, names.back() == L"Linie2" ? L"D:\\Linie2" : L"C:\\Projekte\\Anlage Süd\\");
    }
    EXPECT_TRUE((names == std::vector<std::wstring>{L"Anlage Süd", L"Linie2"}) ||
                (names == std::vector<std::wstring>{L"Linie2", L"Anlage Süd"}));
    EXPECT_EQ(list[4], nullptr);
    GUID g;
    EXPECT_FALSE(list.Guid(1, &g));

    ASSERT_EQ(list.EnumProjects(1), 2);
    EXPECT_STREQ(list[0], L"Alt");

    GuidFromText(L"{AAAAAAAA-2222-3333-4444-555555555555}", &g);
    wchar_t dir[261];
    SysProfile::getsyspath(g, dir, 261, false);
    EXPECT_STREQ(dir, L"");
    SysProfile::getsyspath(g, dir, 261, true);
    EXPECT_STREQ(dir, L"F:\\Archiv\\Alt");
}

}   // namespace
