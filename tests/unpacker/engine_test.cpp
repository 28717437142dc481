// The restore engine on small packages written here: the overwrite modes with dialog 115
// answered through its seam, backups, stale project files, and a cancelled installation
// rolled back.
#include "tests/unpacker/restore_fixture.h"
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"

#include "base/raii.h"
#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/extract.h"
#include "unpacker/folder_listing.h"
#include "unpacker/interactive_ui.h"
#include "unpacker/options.h"
#include "unpacker/overwrite.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/restore_journal.h"
#include "unpacker/stale_files.h"
#include "unpacker/time_values.h"
#include "unpacker/unfinished_file.h"
#include "unpacker/unpack_job.h"

#include <gtest/gtest.h>
#include "unzip.h"

namespace {

const uint32_t kMemberDate = DosDate(2025, 4, 12, 12, 0, 0);

void SetWriteTime(const std::wstring& path, TimeValue t)
{
    FILETIME ft;
    ASSERT_TRUE(FileTimeOfTimeValue(t, &ft));
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

class UnpackEngine : public RestoreTest {
protected:
    void SetUp() override
    {
        ResetUnpacker();
        ui = RecordingUi{};
        steps = RealPostRestoreSteps();
    }
};

std::vector<TestMember> ThreeProjectFiles()
{
    return {{"Anlage1\\a.txt", "$PROJECT", "neu a", kMemberDate},
            {"Anlage1\\b.txt", "$PROJECT", "neu b", kMemberDate},
            {"Anlage1\\sub\\c.txt", "$PROJECT", "neu c", kMemberDate}};
}

TEST_F(UnpackEngine, AskingAnswersChangeTheModeForTheRest)
{
    const struct {
        int answer;
        size_t questions;
        const char* content;
    } cases[] = {
        {9, 1, "alt"},                        // "Nein, &niemals": asked once, nothing replaced
        {kOverwriteAlwaysButton, 1, "neu"},   // "Ja, &immer": asked once, everything replaced
        {IDNO, 3, "alt"},                     // "&Nein": asked for every file
        {IDYES, 3, "neu"},
    };
    for (const auto& c : cases) {
        SetUp();
        CreateDirectoryW((project / L"sub").c_str(), nullptr);
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"sub\\c.txt"}) ASSERT_TRUE(WriteBytes(project / name, "alt"));
        Open(ThreeProjectFiles(), "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=0\r\n");
        ui.overwriteAnswer = c.answer;
        EXPECT_EQ(Restore(), 0);
        EXPECT_EQ(ui.questions.size(), c.questions) << c.answer;
        EXPECT_EQ(ui.questions[0], project / L"a.txt");
        EXPECT_EQ(ReadBytes(project / L"b.txt").substr(0, 3), c.content) << c.answer;
        EXPECT_EQ(ReadBytes(project / L"sub\\c.txt").substr(0, 3), c.content) << c.answer;
        EXPECT_EQ(errors, 0);
        TearDown();
    }
}

TEST_F(UnpackEngine, CancelInTheQuestionStopsTheRestore)
{
    ASSERT_TRUE(WriteBytes(project / L"a.txt", "alt"));
    Open(ThreeProjectFiles(), "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=0\r\n");
    ui.overwriteAnswer = IDCANCEL;
    EXPECT_EQ(Restore(), -2);
    EXPECT_EQ(ReadBytes(project / L"a.txt"), "alt");
    EXPECT_FALSE(FileExists(project / L"b.txt"));
}

TEST_F(UnpackEngine, OnlyOlderFilesAreReplaced)
{
    const TimeValue member = TimeValueOfDosTime(kMemberDate, g_job.originZone);
    ASSERT_NE(member, kNoTime);
    const struct {
        const wchar_t* name;
        int64_t existing;
        bool replaced;
    } cases[] = {
        {L"same.txt", member, false},
        {L"older.txt", member - 1, true},
        {L"newer.txt", member + 60, false},
        {L"unreadable.txt", -1, true},   // a time before 1970 cannot be read as a time value
    };
    std::vector<TestMember> members;
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(project / c.name, "alt"));
        if (c.existing >= 0) {
            SetWriteTime(project / c.name, (TimeValue)c.existing);
        } else {
            FILETIME old = {0, 0x01000000};   // 1656
            HANDLE h = CreateFileW((project / c.name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            SetFileTime(h, nullptr, nullptr, &old);
            CloseHandle(h);
        }
        members.push_back({"Anlage1\\" + ToUtf8(c.name), "$PROJECT", "neu", kMemberDate});
    }
    Open(members, "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=2\r\n");
    EXPECT_EQ(Restore(), 0);
    for (const auto& c : cases) EXPECT_EQ(ReadBytes(project / c.name), c.replaced ? "neu" : "alt") << ToUtf8(c.name);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(files, 2);
}

// A zone of this computer's list as a language other than English names it: the value "Std"
// differs from the key's name. Its rule: two hours east, three in summer (last Sunday of
// March 02:00 to last Sunday of October 03:00).
void AddListedZone()
{
    struct {
        LONG bias, standardBias, daylightBias;
        SYSTEMTIME standardDate, daylightDate;
    } tzi = {-120, 0, -60, {0, 10, 0, 5, 3, 0, 0, 0}, {0, 3, 0, 5, 2, 0, 0, 0}};
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\Probe Standard Time", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t name[] = L"Probezeit Ost";
    RegSetValueExW(key, L"Std", 0, REG_SZ, (const BYTE*)name, sizeof name);
    RegSetValueExW(key, L"TZI", 0, REG_BINARY, (const BYTE*)&tzi, sizeof tzi);
    RegCloseKey(key);
}

// Member times are local time of the computer that made the package: in UTC, a file here
// that is newer than the member stays and one that is older is replaced, whatever the two
// zones are. This computer is in Europe/Berlin (one hour east, two in summer).
TEST_F(UnpackEngine, OnlyOlderComparesInUtcWhateverTheOriginZone)
{
    AddListedZone();
    const uint32_t summer = DosDate(2024, 7, 1, 12, 0, 0), winter = DosDate(2024, 1, 15, 12, 0, 0);
    const int64_t summerNoonUtc = 1719835200, winterNoonUtc = 1705320000;   // the same digits as UTC
    // What the packager writes here: the standard name as the system reports it, in the
    // user's language (the description file is in the ANSI code page).
    TIME_ZONE_INFORMATION here;
    GetTimeZoneInformation(&here);
    char reportedName[64];
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, here.StandardName, -1, reportedName, 64, nullptr, nullptr), 0);
    const std::string thisComputer = "TZ:3600,DST:0,NAME:" + std::string(reportedName);
    // The origin's "Timezone" and its offset from UTC in seconds on the two dates.
    const struct {
        const char* timezone;
        int summerOffset, winterOffset;
    } cases[] = {
        {nullptr, 7200, 3600},                                                // none: this computer's zone
        {thisComputer.c_str(), 7200, 3600},                                   // the same zone
        {"TZ:3600,DST:0,NAME:Central Europe Standard Time", 7200, 3600},      // by its English name
        {"TZ:7200,DST:0,NAME:FLE Standard Time", 10800, 7200},                // east, daylight saving
        {"TZ:7200,DST:0,NAME:Probezeit Ost", 10800, 7200},                    // east, by its "Std"
        {"TZ:32400,DST:0,NAME:Tokyo Standard Time", 32400, 32400},            // east, none
        {"TZ:36000,DST:3600,NAME:AUS Eastern Standard Time", 36000, 39600},   // summer in January
        {"TZ:0,DST:3600,NAME:GMT Standard Time", 3600, 0},                    // west, daylight saving
        {"TZ:-18000,DST:0,NAME:Eastern Standard Time", -14400, -18000},
        {"TZ:-25200,DST:0,NAME:US Mountain Standard Time", -25200, -25200},   // west, none
        {"MEZ TZ:7200", 7200, 7200},                                          // older form: a fixed offset
        {"TZ:0", 0, 0},
        {"TZ:-12600,DST:0,NAME:Nirgendwo", -12600, -12600},           // a name not known here
        {"TZ:7200,DST:0,NAME:W. Europe Standard Time", 7200, 7200},   // the name's offset differs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timezone ? c.timezone : "(none)");
        SetUp();
        const struct {
            const wchar_t* name;
            uint32_t date;
            int64_t utc;
            int shift;
            bool replaced;
        } files[] = {
            {L"s_older.txt", summer, summerNoonUtc - c.summerOffset, -1, true},
            {L"s_newer.txt", summer, summerNoonUtc - c.summerOffset, +1, false},
            {L"w_older.txt", winter, winterNoonUtc - c.winterOffset, -1, true},
            {L"w_newer.txt", winter, winterNoonUtc - c.winterOffset, +1, false},
        };
        std::vector<TestMember> members;
        for (const auto& f : files) {
            ASSERT_TRUE(WriteBytes(project / f.name, "alt"));
            SetWriteTime(project / f.name, (TimeValue)(f.utc + f.shift));
            members.push_back({"Anlage1\\" + ToUtf8(f.name), "$PROJECT", "neu", f.date});
        }
        Open(members, "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=2\r\n", "",
             c.timezone ? "Timezone=" + std::string(c.timezone) + "\r\n" : "");
        EXPECT_EQ(Restore(), 0);
        EXPECT_EQ(errors, 0);
        for (const auto& f : files) {
            EXPECT_EQ(ReadBytes(project / f.name), f.replaced ? "neu" : "alt") << ToUtf8(f.name);
            // A replaced file gets the member's own time.
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExW((project / f.name).c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ((int64_t)TimeValueOfFileTime(data.ftLastWriteTime), f.utc + (f.replaced ? 0 : f.shift))
                << ToUtf8(f.name);
        }
        TearDown();
    }
}

TEST_F(UnpackEngine, BackupsOfReplacedFilesShortcutsToo)
{
    ASSERT_TRUE(WriteBytes(project / L"x.dat", "alt x"));
    ASSERT_TRUE(WriteBytes(project / L"Start.lnk", "alt lnk"));
    Open({{"Anlage1\\x.dat", "$PROJECT", "neu x", kMemberDate},
          {"Anlage1\\Start.lnk", "$PROJECT", "neu lnk", kMemberDate},
          {"Anlage1\\y.dat", "$PROJECT", "neu y", kMemberDate}},
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nfSaveExist=1\r\n");
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"x.dat"), "neu x");
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\x.dat"), "alt x");
    EXPECT_EQ(ReadBytes(project / L"Start.lnk"), "neu lnk");
    // A user's own shortcut is a file like any other.
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\Start.lnk"), "alt lnk");
    EXPECT_FALSE(FileExists(project / L"Backup_.upk\\y.dat"));
    std::vector<std::wstring> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(),
              L"Hinweis: Sicherungsdateien wurden in den Unterverzeichnissen \"Backup_.upk\" gespeichert.");
}

TEST_F(UnpackEngine, StaleProjectFilesAreMovedAsideFirst)
{
    for (const wchar_t* name : {L"page5.blk", L"page7.blk", L"page10.blk", L"other3.x"})
        ASSERT_TRUE(WriteBytes(project / name, "alt"));
    Open({{"Anlage1\\page4.blk", "$PROJECT", "neu", kMemberDate}},
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n"
         "[DeleteProjectFiles]\r\n1=page%d.blk;4;9\r\n3=other%d.x;1;5\r\n");
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"Moved_.upk\\page5.blk"), "alt");
    EXPECT_EQ(ReadBytes(project / L"Moved_.upk\\page7.blk"), "alt");
    EXPECT_FALSE(FileExists(project / L"page5.blk"));
    EXPECT_TRUE(FileExists(project / L"page10.blk"));   // outside the range
    EXPECT_TRUE(FileExists(project / L"other3.x"));     // key 3 without a key 2 is never read
    EXPECT_EQ(ReadBytes(project / L"page4.blk"), "neu");
    std::vector<std::wstring> lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"Nicht im Archiv vorhandene unbeabsichtigte Dateien aus bestehendem Projekt werden entfernt "
                        L"(Sicherung im Verzeichnis 'Moved_.upk').");
    EXPECT_TRUE(g_job.progressLog.At(0).error);
    EXPECT_EQ(lines[1], L"Verschiebt Datei 'page5.blk' nach 'Moved_.upk'...\tOk");
    EXPECT_EQ(lines[3], L"Installiert Kategorie \"Projekt\" nach \"" + project.path() + L"\".");
}

// The project folder is matched against the list as the file system names files: case is
// ignored, only the number form the format gives counts, and a file that two entries name
// is one file, counted and moved once.
TEST_F(UnpackEngine, StaleFilesAreTheFilesThatAreThere)
{
    for (const wchar_t* name :
         {L"Page6.BLK", L"page06.blk", L"page6.blk.bak", L"page+8.blk", L"page8.obc", L"page3.blk"})
        ASSERT_TRUE(WriteBytes(project / name, "alt"));
    ASSERT_TRUE(CreateDirectoryW((project / L"page7.blk").c_str(), nullptr));
    Open({{"Anlage1\\neu.txt", "$PROJECT", "neu", kMemberDate}},
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n"
         "[DeleteProjectFiles]\r\n1=page%d.blk;4;9\r\n2=PAGE%d.BLK;5;7\r\n3=page%d.obc;1;500\r\n");
    EXPECT_EQ(CountStaleProjectFiles(g_job, project.path().c_str()), 2);
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"Moved_.upk\\Page6.BLK"), "alt");
    EXPECT_EQ(ReadBytes(project / L"Moved_.upk\\page8.obc"), "alt");
    for (const wchar_t* name : {L"page06.blk", L"page6.blk.bak", L"page+8.blk", L"page3.blk", L"page7.blk"})
        EXPECT_TRUE(FileExists(project / name)) << ToUtf8(name);
    EXPECT_TRUE(HasLine(L"Verschiebt Datei 'Page6.BLK' nach 'Moved_.upk'...\tOk"));
    EXPECT_EQ(warnings, 0);
}

TEST_F(UnpackEngine, TimesAttributesAndExclusions)
{
    const uint32_t summer = DosDate(2024, 7, 1, 12, 0, 0), winter = DosDate(2024, 1, 15, 12, 0, 0);
    Open({{"Anlage1\\sommer.txt", "$PROJECT", "s", summer, 0x21},
          {"Anlage1\\winter.txt", "$PROJECT", "w", winter, 0x20 | 0x02},
          {"Anlage1\\Pack.log", "$PROJECT", "log", winter},
          {"Anlage1\\sub\\Pack.log", "$PROJECT", "log", winter},
          {"Anlage1\\ltms12", "$PROJECT", "ms", winter},
          {"Kalvor\\Unpack.log", "$INSTALL", "x", winter},
          {"Bitmap\\bild.bmp", "$BITMAP", "bmp", winter},
          {"Anlage1\\fremd.txt", "$EXDIR1", "fremd", winter},
          // Shortcut members belong to no category: only the shortcut step writes them.
          {"$PROJECT\\Anlage1\\verkn.lnk", "", "lnk", winter},
          {"$DESKTOP\\Anlage1.lnk", "", "lnk", winter}},
         "[Dirs]\r\nfProject=1\r\nfInstall=1\r\nfBitmap=1\r\n[Exclude]\r\nfMs=1\r\n[Restore]\r\nfOverwrite=3\r\n");
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(files, 4);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((project / L"sommer.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(TimeValueOfFileTime(data.ftLastWriteTime), 1719828000u);   // 10:00 UTC
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(GetFileAttributesExW((project / L"winter.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(TimeValueOfFileTime(data.ftLastWriteTime), 1705316400u);   // 11:00 UTC
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(FileExists(project / L"Pack.log"));
    EXPECT_TRUE(FileExists(project / L"sub\\Pack.log"));
    EXPECT_FALSE(FileExists(project / L"ltms12"));
    // The member "Unpack.log" is not restored: the file there is the restore's own log.
    EXPECT_EQ(ReadBytes(install / L"Unpack.log").substr(0, 4), std::string("\xFF\xFE[\0", 4));
    EXPECT_EQ(ReadBytes(install / L"Bitmap\\bild.bmp"), "bmp");
    EXPECT_FALSE(FileExists(project / L"fremd.txt"));   // a category the package does not hold
    EXPECT_FALSE(FileExists(project / L"verkn.lnk"));
    EXPECT_FALSE(FileExists(project / L"Anlage1\\verkn.lnk"));
    EXPECT_FALSE(FileExists(project / L"Anlage1.lnk"));
}

// Every version the user had is still somewhere afterwards: in its place or in "Backup_.upk".
TEST_F(UnpackEngine, RestoresKeepEveryVersionTheUserHad)
{
    const std::string always = "[Restore]\r\nfOverwrite=3\r\nfSaveExist=1\r\n";
    // An extra directory inside the project: one file, written by two categories.
    ASSERT_TRUE(WriteBytes(project / L"x.txt", "user"));
    Open({{"Anlage1\\x.txt", "$PROJECT", "aus Projekt"}, {"Extra\\x.txt", "$EXDIR1", "aus Zusatz"}},
         "[Dirs]\r\nfProject=1\r\nfExtDir1=1\r\n" + always);
    wcscpy(g_job.extDir1, project.path().c_str());
    ASSERT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"x.txt"), "aus Zusatz");
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\x.txt"), "user");
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(HasLine(L"*** Die Datei \"" + project / L"x.txt" +
                        L"\" wurde in dieser Wiederherstellung schon einmal geschrieben und wird ersetzt; gesichert "
                        L"bleibt die Fassung von vorher. ***"));
    TearDown();

    // The same package twice: the second restore finds the member's bytes in place and
    // touches neither the file nor its backup. A newer package then keeps both backups.
    for (const char* version : {"neu", "neu", "neuer"}) {
        SCOPED_TRACE(version);
        ResetUnpacker();
        Open({{"Anlage1\\x.txt", "$PROJECT", version}}, "[Dirs]\r\nfProject=1\r\n" + always);
        ASSERT_EQ(Restore(), 0);
        EXPECT_EQ(ReadBytes(project / L"x.txt"), version);
        TearDown();
    }
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\x.txt"), "neu");
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\x.txt.1"), "user");
    EXPECT_EQ(ReadBytes(project / L"Backup_.upk\\x.txt.2"), "aus Zusatz");
    EXPECT_FALSE(FileExists(project / L"Backup_.upk\\x.txt.3"));
}

// A file that is there and differs is replaced whole, whatever its attributes. Its old
// version is kept for the rollback only where a rollback can come (an installation): the
// other packages' restores are never undone.
TEST_F(UnpackEngine, ReplacedFilesKeepTheirOldVersionOnlyForARollback)
{
    const struct {
        const wchar_t* name;
        DWORD attributes;
    } files[] = {{L"plain.txt", FILE_ATTRIBUTE_NORMAL},
                 {L"readonly.txt", FILE_ATTRIBUTE_READONLY},
                 {L"hidden.txt", FILE_ATTRIBUTE_HIDDEN}};
    for (bool installation : {false, true}) {
        SCOPED_TRACE(installation ? "installation" : "backup");
        ResetUnpacker();
        std::vector<TestMember> members;
        for (const auto& f : files) {
            ASSERT_TRUE(WriteBytes(project / f.name, "alt"));
            ASSERT_TRUE(SetFileAttributesW((project / f.name).c_str(), f.attributes));
            members.push_back({"Anlage1\\" + ToUtf8(f.name), "$PROJECT", "neu", kMemberDate});
        }
        Open(members, "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n", installation ? "Type=1\r\n" : "");
        ASSERT_EQ(Restore(), 0);
        int kept = 0;
        for (const JournalEntry& e : g_job.journal.Entries())
            kept += e.kind == JournalEntry::MovedFile && e.dropOnCommit;
        EXPECT_EQ(kept, installation ? 3 : 0);
        for (const auto& f : files) {
            EXPECT_EQ(ReadBytes(project / f.name), "neu") << ToUtf8(f.name);
            SetFileAttributesW((project / f.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        WIN32_FIND_DATAW found;
        FindHandle ours(FindFirstFileW((project / L"kv*.tmp").c_str(), &found));
        EXPECT_FALSE(ours.valid()) << ToUtf8(found.cFileName);
        TearDown();
    }
}

// An installation keeps the old version through a second name of the file. A file held open
// without delete sharing refuses the replace and also the removal of that name (it is the
// same file): the file keeps its bytes, and the next restore clears the name.
TEST_F(UnpackEngine, AHeldFileOfAnInstallationStaysAndItsSecondNameGoesWithTheNextRestore)
{
    ASSERT_TRUE(WriteBytes(project / L"offen.txt", "alt"));
    const std::string restore = "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n";
    {
        UniqueHandle held(CreateFileW((project / L"offen.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        Open({{"Anlage1\\offen.txt", "$PROJECT", "neu", kMemberDate}}, restore, "Type=1\r\n");
        Restore();
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(ReadBytes(project / L"offen.txt"), "alt");
        TearDown();
    }
    ResetUnpacker();
    Open({{"Anlage1\\offen.txt", "$PROJECT", "neu", kMemberDate}}, restore, "Type=1\r\n");
    ASSERT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"offen.txt"), "neu");
    WIN32_FIND_DATAW found;
    FindHandle ours(FindFirstFileW((project / L"kv*.tmp").c_str(), &found));
    EXPECT_FALSE(ours.valid()) << ToUtf8(found.cFileName);
}

TEST_F(UnpackEngine, OnlyStoredAndDeflatedMembersAreWritten)
{
    // bzip2 (12) and LZMA (14): minizip would hand out their bytes unchecked.
    const std::string same(64, 'b');
    Open({{"Anlage1\\bz.dat", "$PROJECT", same, kMemberDate, 0x20, 12},
          {"Anlage1\\lz.dat", "$PROJECT", same, kMemberDate, 0x20, 14},
          {"Anlage1\\ok.dat", "$PROJECT", same, kMemberDate, 0x20, 0}},
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n");
    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(errors, 2);
    EXPECT_FALSE(FileExists(project / L"bz.dat"));
    EXPECT_FALSE(FileExists(project / L"lz.dat"));
    EXPECT_EQ(ReadBytes(project / L"ok.dat"), same);
    EXPECT_TRUE(HasLine(L"Kopiert Datei \"bz.dat\"...\tFehler"));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].textId, (UINT)kMsgBadMethod);
    EXPECT_NE(ui.shown[0].text.find(L"bz.dat"), std::wstring::npos);
}

// Points the central record of member `to` at the local header of member `from`, so that
// both members read the same data (a package that expands one stream many times).
static bool ShareMemberData(const std::wstring& path, const std::string& from, const std::string& to)
{
    std::string bytes = ReadBytes(path);
    size_t fromAt = std::string::npos, toAt = std::string::npos;
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        const size_t nameLength = (unsigned char)bytes[at + 28] | (unsigned char)bytes[at + 29] << 8;
        const std::string name = bytes.substr(at + 46, nameLength);
        if (name == from) fromAt = at;
        if (name == to) toAt = at;
    }
    if (fromAt == std::string::npos || toAt == std::string::npos) return false;
    bytes.replace(toAt + 42, 4, bytes.substr(fromAt + 42, 4));
    return WriteBytes(path, bytes);
}

TEST_F(UnpackEngine, MembersThatShareTheirDataAreNotWritten)
{
    // Same content and name length, so each reads as a coherent member on its own.
    const std::string data(50000, 'z');
    std::vector<TestMember> members = {
        {"Anlage1\\a1.dat", "$PROJECT", data},
        {"Anlage1\\a2.dat", "$PROJECT", data},
        {"Anlage1\\ok.dat", "$PROJECT", "eigene Daten"},
        {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n")}};
    ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
    ASSERT_TRUE(ShareMemberData(work / L"p.zip", "Anlage1\\a1.dat", "Anlage1\\a2.dat"));
    ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
    wcscpy(g_job.projectDir, project.path().c_str());
    wcscpy(g_job.installDir, install.path().c_str());

    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errors, 2);
    EXPECT_FALSE(FileExists(project / L"a1.dat"));
    EXPECT_FALSE(FileExists(project / L"a2.dat"));
    EXPECT_EQ(ReadBytes(project / L"ok.dat"), "eigene Daten");
    EXPECT_TRUE(HasLine(L"Kopiert Datei \"a1.dat\"...\tFehler"));
    EXPECT_TRUE(HasLine(L"Kopiert Datei \"a2.dat\"...\tFehler"));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].textId, (UINT)kMsgSharedData);
    EXPECT_NE(ui.shown[1].text.find(L"a2.dat"), std::wstring::npos);
}

TEST_F(UnpackEngine, LeftoversOfAKilledRestoreAreRemoved)
{
    // A partial member and a kept old version beside the targets, one of them still held;
    // a whole package copy in an old private temporary folder.
    ASSERT_TRUE(WriteBytes(project / L"kvu1A.tmp", "halb"));
    ASSERT_TRUE(WriteBytes(project / L"kvk2B.tmp", "alt"));
    ASSERT_TRUE(WriteBytes(project / L"kvu3C.tmp", "gehalten"));
    // Ours in capitals too; a user's file that only begins like ours stays.
    ASSERT_TRUE(WriteBytes(project / L"KVK7F.TMP", "alt"));
    ASSERT_TRUE(WriteBytes(project / L"kvu_Messung.tmp", "Anwender"));
    wchar_t tempPath[MAX_PATH];
    GetTempPathW(MAX_PATH, tempPath);
    const std::wstring oldTemp = std::wstring(tempPath) + L"kvt9Z.tmp";
    CreateDirectoryW(oldTemp.c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(oldTemp + L"\\DATA.ZIP", "PK"));
    {
        UniqueHandle held(
            CreateFileW((project / L"kvu3C.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        Open({{"Anlage1\\a.txt", "$PROJECT", "a"}}, "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\n");
        EXPECT_EQ(Restore(), 0);
        EXPECT_FALSE(FileExists(project / L"kvu1A.tmp"));
        EXPECT_FALSE(FileExists(project / L"kvk2B.tmp"));
        EXPECT_TRUE(FileExists(project / L"kvu3C.tmp"));
        EXPECT_FALSE(FileExists(project / L"KVK7F.TMP"));
        EXPECT_EQ(ReadBytes(project / L"kvu_Messung.tmp"), "Anwender");
        UnpackerOptions run{};
        wcscpy(run.archivePath, (work / L"p.zip").c_str());   // given: only the private folder is made
        ASSERT_TRUE(AcquireArchive(run.archivePath, run.tempDir));
        EXPECT_FALSE(FileExists(oldTemp));
        EXPECT_TRUE(FileExists(run.tempDir));
        DiscardTempDir(run.tempDir);
    }
    DeleteFileW((project / L"kvu3C.tmp").c_str());
}

TEST(RestoreLeftovers, OnlyOurOwnNamesAreLeftovers)
{
    for (const wchar_t* name : {L"kvu1A.tmp", L"kvk2B.tmp", L"KVU12345.TMP", L"kvkFFFFFFFF.tmp", L"kvw3C.tmp"})
        EXPECT_TRUE(IsLeftoverName(name)) << ToUtf8(name);
    for (const wchar_t* name : {L"kvu.tmp", L"kvu_Messung.tmp", L"kvu1A.tmp.bak", L"kvuG1.tmp", L"kvt1A.tmp",
                                L"kvu123456789.tmp", L"xkvu1A.tmp", L"kvu1A.tm"})
        EXPECT_FALSE(IsLeftoverName(name)) << ToUtf8(name);
}

// A new file is written under its own name; a kill leaves it cut, newer than its member. The
// next restore must not keep it as the user's newer file under "only older" (its mark names
// it), but a file of the user's own that has since taken that name stays.
TEST_F(UnpackEngine, ANewFileCutShortByAKillIsWrittenAgain)
{
    Open({{"Anlage1\\neu.dat", "$PROJECT", "ganz neu", kMemberDate},
          {"Anlage1\\eigen.dat", "$PROJECT", "neu", kMemberDate}},
         "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=2\r\n");
    const std::wstring dir = project.path();
    for (const wchar_t* name : {L"neu.dat", L"eigen.dat"}) {
        // What the killed run left: the file begun under its own name, and its mark.
        UniqueHandle cut(CreateFileW((project / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(cut.valid());
        UnfinishedFileMark mark;
        ASSERT_TRUE(mark.Begin(dir.c_str(), name, cut.get()));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(cut.get(), "ganz", 4, &written, nullptr));
        mark.Abandon();
    }
    // The user has since put a file of his own under the second name (a new file over it).
    ASSERT_TRUE(WriteBytes(project / L"eigen.neu", "vom Anwender"));
    ASSERT_TRUE(
        MoveFileExW((project / L"eigen.neu").c_str(), (project / L"eigen.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
    // A mark still held by a running restore is left alone.
    UnfinishedFileMark live;
    UniqueHandle other(CreateFileW((project / L"anders.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(live.Begin(dir.c_str(), L"anders.dat", other.get()));

    EXPECT_EQ(Restore(), 0);
    EXPECT_EQ(ReadBytes(project / L"neu.dat"), "ganz neu");
    EXPECT_EQ(ReadBytes(project / L"eigen.dat"), "vom Anwender");
    EXPECT_TRUE(FileExists(project / L"anders.dat"));
    int marks = 0;
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW((project / L"kvw*.tmp").c_str(), &found));
    for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &found)) ++marks;
    EXPECT_EQ(marks, 1);   // only the live one
    other.reset();
    live.Close();
    DeleteFileW((project / L"anders.dat").c_str());
}

class UnpackCancel : public UnpackEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(UnpackCancel, InTheThirdCategoryOfAnInstallationRollsBack)
{
    const bool saveExist = GetParam();
    ASSERT_TRUE(WriteBytes(sys / L"q1.qdx", "alt q1"));
    ASSERT_TRUE(WriteBytes(project / L"p1.txt", "alt p1"));
    ASSERT_TRUE(WriteBytes(project / L"Unpack.log", "[#1: alter Eintrag]\r\n"));
    Open({{"Kalvor\\i1.txt", "$INSTALL", "i1", kMemberDate},
          {"Kalvor\\neu\\i2.txt", "$INSTALL", "i2", kMemberDate},
          {"Anlage1\\p1.txt", "$PROJECT", "p1", kMemberDate},
          {"Anlage1\\Unpack.log", "$PROJECT", "fremd", kMemberDate},
          {"sys1.qdx\\q1.qdx", "$SYSDIR", "q1", kMemberDate},
          {"sys1.qdx\\q2.qdx", "$SYSDIR", "q2", kMemberDate}},
         std::string("[Dirs]\r\nfProject=1\r\nfInstall=1\r\nfSysdir=1\r\n[Restore]\r\nfOverwrite=0\r\n") +
             (saveExist ? "fSaveExist=1\r\n" : ""),
         "Type=1\r\n");
    ASSERT_EQ(g_job.type, kTypeInstallation);
    // The questions of the project are answered; the one of q1 (third category) comes with a cancel.
    ui.answerOverwrite = [](RecordingUi& asked, const wchar_t* path) {
        if (StrHasSuffix(path, L"q1.qdx")) asked.cancelled = true;
        return (int)IDYES;
    };
    EXPECT_EQ(Restore(), -2);
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(files, 5);
    EXPECT_FALSE(FileExists(sys / L"q2.qdx"));   // after the member in hand: nothing more

    // Undone inside the restore, in both modes: what it created is gone (the folder it made
    // too), every replaced file has its old version back, and no backup folder is left.
    EXPECT_EQ(ReadBytes(project / L"p1.txt"), "alt p1");
    EXPECT_EQ(ReadBytes(sys / L"q1.qdx"), "alt q1");
    EXPECT_FALSE(FileExists(sys / L"Backup_.upk"));
    EXPECT_FALSE(FileExists(project / L"Backup_.upk"));
    EXPECT_FALSE(FileExists(install / L"i1.txt"));
    EXPECT_FALSE(FileExists(install / L"neu"));
    // A log that held entries before this restore is one of the user's files like any other.
    EXPECT_EQ(ReadBytes(project / L"Unpack.log"), "[#1: alter Eintrag]\r\n");
}

INSTANTIATE_TEST_SUITE_P(SaveExisting, UnpackCancel, ::testing::Bool());

// With exactly 65,535 members the archive's last step forward reports an error instead of
// the end of the list: the members are counted by the archive's entry count.
TEST_F(UnpackEngine, ListsEveryOneOf65535Members)
{
    std::vector<TestMember> members;
    members.reserve(65534);
    for (int i = 0; i < 65534; ++i) members.push_back({"Anlage1\\" + std::to_string(i), "$PROJECT", "", kMemberDate});
    Open(members, "[Dirs]\r\nfProject=1\r\n");   // and "Unpack.ini" as the 65,535th
    std::vector<ArchiveEntry> list;
    EXPECT_EQ(ListCategoryMembers(g_job, kClassProject, &list), 65534);
    ASSERT_EQ(list.size(), 65534u);
    EXPECT_STREQ(list.back().name, L"Anlage1\\65533");
    EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list.back(), project.path().c_str(), nullptr, ExtractDropRoot), 0);
    EXPECT_TRUE(FileExists(project / L"65533"));
}

// A target folder is not looked for again by every member: one removed between two members
// is made again, with the folders of the name, when folders may be made, and reported
// missing when not; nothing is written outside it.
TEST_F(UnpackEngine, TargetRemovedBetweenMembersIsMadeAgainOrReportedMissing)
{
    Open({{"Anlage1\\a.txt", "$PROJECT", "a"}, {"Anlage1\\neu\\tief\\b.txt", "$PROJECT", "b"}},
         "[Dirs]\r\nfProject=1\r\n");
    std::vector<ArchiveEntry> list;
    ASSERT_EQ(ListCategoryMembers(g_job, kClassProject, &list), 2);
    const std::wstring target = project / L"ziel";
    for (int flags : {(int)(ExtractDropRoot | ExtractCreateDirs), (int)ExtractDropRoot}) {
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[0], target.c_str(), nullptr, flags), 0);
        ASSERT_TRUE(DeleteFileW((target + L"\\a.txt").c_str()));
        ASSERT_TRUE(RemoveDirectoryW(target.c_str()));
        const int r = ExtractMember(g_job, *g_job.archive, list[1], target.c_str(), nullptr, flags);
        if (flags & ExtractCreateDirs) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(ReadBytes(target + L"\\neu\\tief\\b.txt"), "b");
            ASSERT_TRUE(DeleteFileW((target + L"\\neu\\tief\\b.txt").c_str()));
            for (const wchar_t* folder : {L"\\neu\\tief", L"\\neu", L""})
                ASSERT_TRUE(RemoveDirectoryW((target + folder).c_str()));
        } else {
            EXPECT_EQ(r, kExtractFailed);
            EXPECT_EQ(errno, ENOENT);
            EXPECT_FALSE(FileExists(target));
        }
    }
}

// Within a pass each target folder is listed once, and the listing is only a hint: a file
// made after it is still kept under "only older", one made newer after it is not replaced on
// the listing's older time, one that went after it is written anew, and a name that differs
// from the member's only in case is the same file.
TEST_F(UnpackEngine, AFolderListingIsOnlyAHint)
{
    const TimeValue member = TimeValueOfDosTime(kMemberDate, g_job.originZone);
    std::vector<TestMember> members;
    for (const char* name : {"erst.txt", "spaeter.txt", "neuer.txt", "weg.txt", "gross.txt", "weg2.txt"})
        members.push_back({std::string("Anlage1\\") + name, "$PROJECT", "neu", kMemberDate});
    Open(members, "[Dirs]\r\nfProject=1\r\n");
    std::vector<ArchiveEntry> list;
    ASSERT_EQ(ListCategoryMembers(g_job, kClassProject, &list), 6);
    for (const wchar_t* name : {L"neuer.txt", L"weg.txt", L"GROSS.TXT", L"weg2.txt"}) {
        ASSERT_TRUE(WriteBytes(project / name, "alt"));
        SetWriteTime(project / name, member - 60);
    }
    const wchar_t* dir = project.path().c_str();
    ListedFile listed{};
    EXPECT_EQ(g_job.extract.listing.Look(dir, L"neuer.txt", &listed), FolderListing::Known::Unknown);
    {
        FolderListingPass pass(g_job);
        OverwriteRule older{kOverwriteOlder, false, &ui};
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[0], dir, &older, ExtractDropRoot), 0);   // lists
        EXPECT_EQ(g_job.extract.listing.Look(dir, L"Neuer.TXT", &listed), FolderListing::Known::Present);
        EXPECT_EQ(g_job.extract.listing.Look(dir, L"spaeter.txt", &listed), FolderListing::Known::Absent);
        ASSERT_TRUE(WriteBytes(project / L"spaeter.txt", "alt"));
        SetWriteTime(project / L"spaeter.txt", member + 60);
        SetWriteTime(project / L"neuer.txt", member + 60);
        ASSERT_TRUE(DeleteFileW((project / L"weg.txt").c_str()));
        ASSERT_TRUE(DeleteFileW((project / L"weg2.txt").c_str()));
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[1], dir, &older, ExtractDropRoot), 1);
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[2], dir, &older, ExtractDropRoot), 1);
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[3], dir, &older, ExtractDropRoot), 0);
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[4], dir, &older, ExtractDropRoot), 0);
        OverwriteRule always{kOverwriteAlways, false, &ui};
        EXPECT_EQ(ExtractMember(g_job, *g_job.archive, list[5], dir, &always, ExtractDropRoot), 0);
        // A folder another folder came between is not listed again.
        EXPECT_EQ(g_job.extract.listing.Look((project / L"anders").c_str(), L"x", &listed),
                  FolderListing::Known::Absent);
        EXPECT_EQ(g_job.extract.listing.Look(dir, L"neuer.txt", &listed), FolderListing::Known::Unknown);
    }
    EXPECT_EQ(g_job.extract.listing.Look(dir, L"neuer.txt", &listed), FolderListing::Known::Unknown);
    EXPECT_EQ(ReadBytes(project / L"erst.txt"), "neu");
    EXPECT_EQ(ReadBytes(project / L"spaeter.txt"), "alt");
    EXPECT_EQ(ReadBytes(project / L"neuer.txt"), "alt");
    EXPECT_EQ(ReadBytes(project / L"weg.txt"), "neu");
    EXPECT_EQ(ReadBytes(project / L"gross.txt"), "neu");
    EXPECT_EQ(ReadBytes(project / L"weg2.txt"), "neu");
    EXPECT_TRUE(ui.questions.empty());
}

// Under "always" a file that the listing shows with its member's size is compared on a
// handle of its own; what is then kept or replaced, and the attributes it keeps, must be the
// file's as it is, with every attribute it has, not the listing's.
TEST_F(UnpackEngine, AlwaysDecidesOnTheFileAsItIsNotOnItsListing)
{
    const TimeValue member = TimeValueOfDosTime(kMemberDate, g_job.originZone);
    const struct {
        const wchar_t* name;
        const char* bytes;
        DWORD attributes;
        bool kept;
    } cases[] = {
        {L"gleich.txt", "neu", FILE_ATTRIBUTE_NORMAL, true},
        {L"anders.txt", "alt", FILE_ATTRIBUTE_NORMAL, false},
        {L"versteckt.txt", "neu", FILE_ATTRIBUTE_HIDDEN, true},
        {L"versteckt_anders.txt", "alt", FILE_ATTRIBUTE_HIDDEN, false},
        {L"schreibgeschuetzt.txt", "neu", FILE_ATTRIBUTE_READONLY, true},
        {L"laenger.txt", "neu!", FILE_ATTRIBUTE_NORMAL, false},
    };
    std::vector<TestMember> members;
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(project / c.name, c.bytes));
        SetWriteTime(project / c.name, member - 3600);
        ASSERT_TRUE(SetFileAttributesW((project / c.name).c_str(), c.attributes));
        members.push_back({"Anlage1\\" + ToUtf8(c.name), "$PROJECT", "neu", kMemberDate});
    }
    Open(members, "[Dirs]\r\nfProject=1\r\n[Restore]\r\nfOverwrite=3\r\nfSaveExist=1\r\n");
    ASSERT_EQ(Restore(), 0);
    EXPECT_EQ(errors, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const std::wstring path = project / c.name;
        EXPECT_EQ(ReadBytes(path), "neu");
        EXPECT_EQ(FileExists(project / (std::wstring(L"Backup_.upk\\") + c.name)), !c.kept);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(TimeValueOfFileTime(data.ftLastWriteTime), member);
        // The member's attributes (archive only) replace the user's.
        EXPECT_FALSE(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    }
}

// Dialog 115 itself: the path, both dates in the user's form, and "Ja, &immer" ends it
// with its id, which switches the rest of the restore to "always".
TEST_F(UnpackEngine, OverwriteDialogShowsPathAndDates)
{
    InteractiveUi screen(g_job, nullptr, false);
    OverwriteRule rule{kOverwriteAsk, false, &screen};
    struct Seen {
        std::wstring path, existing, member;
    } seen;
    HANDLE answerer = CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            Seen* s = static_cast<Seen*>(context);
            for (int i = 0; i < 200; ++i) {
                HWND dialog = FindWindowW(L"#32770", L"Bestehende Datei überschreiben");
                // The dialog can be found before its initialisation has filled the fields;
                // the member's date is filled last.
                if (dialog && !WindowText(GetDlgItem(dialog, kOverwriteMemberDate)).empty()) {
                    s->path = WindowText(GetDlgItem(dialog, kOverwritePath));
                    s->existing = WindowText(GetDlgItem(dialog, kOverwriteExistingDate));
                    s->member = WindowText(GetDlgItem(dialog, kOverwriteMemberDate));
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kOverwriteAlwaysButton, BN_CLICKED),
                                 (LPARAM)GetDlgItem(dialog, kOverwriteAlwaysButton));
                    return 0;
                }
                Sleep(50);
            }
            return 1;
        },
        &seen, 0, nullptr);
    ASSERT_NE(answerer, nullptr);
    int result = DecideOverwrite(rule, L"C:\\Ziel", L"x.dat", 1719828000u, kNoTime);
    WaitForSingleObject(answerer, 15000);
    CloseHandle(answerer);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rule.mode, (int)kOverwriteAlways);
    EXPECT_EQ(seen.path, L"C:\\Ziel\\x.dat");
    EXPECT_EQ(seen.existing, L"---");
    EXPECT_EQ(seen.member, L"01.07.2024 12:00:00");
}

}   // namespace
