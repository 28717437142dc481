// The one key table of "Pack.ini" and "Unpack.ini": what is saved is read back through
// the same table, in the same key order, and the unpacker reads its part of it.
#include "shared/settings_file.h"

#include "base/guid_text.h"
#include "base/str.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kGuid[] = L"{1B2C3D4E-0001-4A5B-8C7D-00000000ABCD}";

// A record with a distinct value in every text field and the given flag words.
PackageSettings Sample(unsigned flagPattern)
{
    PackageSettings s;
    memset(&s, 0, sizeof s);
    s.type = 2;
    s.sysId = 7;
    GuidFromText(kGuid, &s.projectGuid);
    EXPECT_TRUE(StrCopy(s.packageName, L"Paket Süd"));
    EXPECT_TRUE(StrCopy(s.projectDir, L"C:\\Projekte\\Anlage Süd"));
    EXPECT_TRUE(StrCopy(s.installDir, L"C:\\Kalvor"));
    EXPECT_TRUE(StrCopy(s.sysDir, L"C:\\Kalvor\\sys1.qdx"));
    EXPECT_TRUE(StrCopy(s.extDir1, L"D:\\Extra1"));
    EXPECT_TRUE(StrCopy(s.extDir2, L"D:\\Extra2"));
    EXPECT_TRUE(StrCopy(s.extMask1, L"*.txt; *.csv"));
    EXPECT_TRUE(StrCopy(s.extMask2, L"*.xls"));
    EXPECT_TRUE(StrCopy(s.link1, L"$DESKTOP\\Kalvor.lnk"));
    EXPECT_TRUE(StrCopy(s.link2, L"$PROGRAMS\\Kalvor\\Anlage.lnk"));
    EXPECT_TRUE(StrCopy(s.link3, L""));
    EXPECT_TRUE(StrCopy(s.destDir, L"E:\\Pakete"));
    EXPECT_TRUE(StrCopy(s.fileTypes, L"gid|fts"));
    EXPECT_TRUE(StrCopy(s.readmeFile, L"C:\\Projekte\\liesmich.txt"));
    s.dirs = flagPattern & 0xFFF;
    s.exclude = flagPattern & 0x3FF;
    s.backup = flagPattern & 0x7F;
    s.restore = (flagPattern & 0x70) | 2;
    return s;
}

std::wstring NewSettingsFile(const TempDir& dir)
{
    // An empty UTF-16 file: the profile functions then keep umlauts.
    std::wstring path = dir / L"Pack.ini";
    WriteUtf16File(path, L"");
    return path;
}

TEST(SettingsFile, EverySavedKeyIsReadBackThroughTheTable)
{
    for (unsigned pattern : {0u, 0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu}) {
        SCOPED_TRACE(pattern);
        TempDir dir;
        std::wstring path = NewSettingsFile(dir);
        PackageSettings saved = Sample(pattern);
        ASSERT_TRUE(WritePackageSettings(path.c_str(), saved, true));

        PackageSettings loaded;
        memset(&loaded, 0, sizeof loaded);
        SettingsReadResult read = ReadPackageSettings(path.c_str(), &loaded);
        EXPECT_FALSE(read.tooLong);
        for (int i = 0; i < kSettingsKeyCount; ++i) {
            const SettingsKey& k = kSettingsKeys[i];
            SCOPED_TRACE(k.key);
            const char* a = reinterpret_cast<const char*>(&saved) + k.offset;
            const char* b = reinterpret_cast<const char*>(&loaded) + k.offset;
            switch (k.kind) {
            case kKeyText:
                EXPECT_STREQ(reinterpret_cast<const wchar_t*>(a), reinterpret_cast<const wchar_t*>(b));
                break;
            case kKeyGuid: EXPECT_EQ(memcmp(&saved.projectGuid, &loaded.projectGuid, sizeof(GUID)), 0); break;
            case kKeyNumber:
                // The machine number is always saved as 0.
                EXPECT_EQ(*reinterpret_cast<const int*>(b),
                          k.offset == offsetof(PackageSettings, sysId) ? 0 : *reinterpret_cast<const int*>(a));
                break;
            case kKeyFlag: {
                unsigned want = *reinterpret_cast<const unsigned*>(a) & k.capacity;
                if (k.capacity == fContainerStat && k.offset == offsetof(PackageSettings, exclude))
                    want = saved.type != 0 ? (unsigned)fContainerStat : 0u;   // saved from the type
                if (k.readDefault == -1) want = 0;                            // written for the unpacker only
                EXPECT_EQ(*reinterpret_cast<const unsigned*>(b) & k.capacity, want);
                break;
            }
            case kKeyOverwrite: EXPECT_EQ(loaded.restore & fOverwrite, 2u); break;
            case kKeyArchived: EXPECT_EQ(loaded.restore & kRestoreArchived, 0u); break;
            }
        }
    }
}

TEST(SettingsFile, NewFileHasTheKeysInTableOrder)
{
    TempDir dir;
    std::wstring path = NewSettingsFile(dir);
    ASSERT_TRUE(WritePackageSettings(path.c_str(), Sample(0x1234), false));

    std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    std::vector<std::wstring> keys, sections;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        if (line[0] == L'[') sections.push_back(line);
        else keys.push_back(line.substr(0, line.find(L'=')));
    }
    std::vector<std::wstring> expected;
    for (int i = 0; i < kSettingsKeyCount; ++i) expected.push_back(kSettingsKeys[i].key);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(sections, (std::vector<std::wstring>{L"[Backup]", L"[Restore]", L"[Dirs]", L"[Links]", L"[Exclude]"}));
    EXPECT_NE(text.find(L"fArchive=0"), std::wstring::npos);
    EXPECT_NE(text.find(L"Sysid=0"), std::wstring::npos);
}

// Missing keys: the packager and the unpacker have their own defaults for some flags.
TEST(SettingsFile, DefaultsOfMissingKeysForBothReaders)
{
    TempDir dir;
    std::wstring path = NewSettingsFile(dir);
    WritePrivateProfileStringW(L"Backup", L"Type", L"1", path.c_str());

    PackageSettings pack, unpack;
    memset(&pack, 0, sizeof pack);
    memset(&unpack, 0, sizeof unpack);
    ReadPackageSettings(path.c_str(), &pack);
    ReadUnpackSettings(path.c_str(), &unpack);
    EXPECT_EQ(pack.exclude, 0x3FFu);   // every data kind out; fContainerStat since the type is not 0
    EXPECT_EQ(unpack.exclude, (unsigned)(fAlarm | fMs | fProt | fLog | fMachine | fStat | fCharge));
    EXPECT_EQ(pack.backup, (unsigned)fExeFile);
    EXPECT_EQ(unpack.backup, 0u);
    EXPECT_STREQ(pack.extMask1, L"*.*");
    EXPECT_STREQ(unpack.extMask1, L"");   // not read by the unpacker
}

// The unpacker takes only the lowest bit of a few flags, and never reads the folders of
// the computer that made the package into its targets.
TEST(SettingsFile, UnpackerReadsItsPart)
{
    TempDir dir;
    std::wstring path = NewSettingsFile(dir);
    ASSERT_TRUE(WritePackageSettings(path.c_str(), Sample(0xFFFFFFFF), true));
    WritePrivateProfileStringW(L"Restore", L"fSaveExist", L"2", path.c_str());
    WritePrivateProfileStringW(L"Restore", L"fOverwrite", L"18", path.c_str());

    PackageSettings s;
    memset(&s, 0, sizeof s);
    ReadUnpackSettings(path.c_str(), &s);
    EXPECT_EQ(s.type, 2);
    EXPECT_STREQ(s.packageName, L"Paket Süd");
    EXPECT_STREQ(s.link2, L"$PROGRAMS\\Kalvor\\Anlage.lnk");
    EXPECT_STREQ(s.projectDir, L"");
    EXPECT_STREQ(s.destDir, L"");
    EXPECT_EQ(s.restore & fSaveExist, 0u);   // "2": the lowest bit is clear
    EXPECT_EQ(s.restore & fOverwrite, 2u);   // 18: the low four bits
    EXPECT_EQ(s.restore & kRestoreArchived, (unsigned)kRestoreArchived);
    EXPECT_EQ(s.backup & fQDXAutoStart, (unsigned)fQDXAutoStart);
    EXPECT_EQ(s.dirs, 0xFFFu);
}

// A value longer than its field is never kept cut short.
TEST(SettingsFile, TooLongValuesAreNotCut)
{
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        size_t length;
        bool tooLong;
    };
    const Case cases[] = {
        {L"Backup", L"Name", 63, false},  {L"Backup", L"Name", 64, true}, {L"Backup", L"Name", 70, true},
        {L"Dirs", L"Extmask1", 65, true}, {L"Dirs", L"Dest", 260, false}, {L"Dirs", L"Dest", 261, true},
        {L"Dirs", L"Dest", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.key) + L" " + std::to_wstring(c.length));
        TempDir dir;
        std::wstring path = NewSettingsFile(dir);
        std::wstring value(c.length, L'x');
        WritePrivateProfileStringW(c.section, c.key, value.c_str(), path.c_str());
        PackageSettings s;
        memset(&s, 0, sizeof s);
        SettingsReadResult read = ReadPackageSettings(path.c_str(), &s);
        EXPECT_EQ(read.tooLong, c.tooLong);
        if (c.tooLong) {
            EXPECT_STREQ(read.tooLongKey, c.key);
        }
        const wchar_t* field = std::wstring(c.key) == L"Name"   ? s.packageName
                               : std::wstring(c.key) == L"Dest" ? s.destDir
                                                                : s.extMask1;
        EXPECT_EQ(std::wstring(field), c.tooLong ? L"" : value);
    }
}

}   // namespace
