// The unpacker wizard's page logic on fake controls, its small text rules, the readme
// reading and single-file extraction with the engine's member rules, all without a sheet.
#include "tests/unpacker/unpack_test_util.h"
#include "tests/support/test_support.h"
#include "tests/wizard/fake_controls.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/package_open.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

template <class Recorder>
std::vector<UINT> Ids(const Recorder& r)
{
    std::vector<UINT> ids;
    for (const auto& m : r.shown) ids.push_back(m.textId);
    return ids;
}

class WizardLogic : public ::testing::Test {
protected:
    void SetUp() override { ResetUnpacker(); }
    void TearDown() override { ClosePackage(g_job); }
};

TEST_F(WizardLogic, SmallTextRules)
{
    const struct {
        uint32_t value;
        const wchar_t* text;
    } sizes[] = {
        {0, L"0"},          {999, L"999"},           {1000, L"1.000"},
        {65536, L"65.536"}, {1234567, L"1.234.567"}, {4294967295u, L"4.294.967.295"},
    };
    for (const auto& s : sizes) {
        wchar_t text[32];
        FormatSize(s.value, text, 32);
        EXPECT_STREQ(text, s.text);
    }
    const struct {
        const wchar_t* path;
        bool root;
    } roots[] = {
        {L"C:\\", true},
        {L"D:", true},
        {L"c:\\", true},
        {L"\\\\server\\share\\", true},
        {L"\\\\Server\\Share", true},
        {L"C:\\Anlagen", false},
        {L"\\\\server\\share\\Daten", false},
        {L"Anlagen", false},
        {L"\\Anlagen", false},
        {L"", false},
        {L"C:Anlagen", false},
    };
    for (const auto& r : roots) EXPECT_EQ(IsDriveRoot(r.path), r.root) << ToUtf8(r.path);
    const struct {
        const wchar_t* name;
        const wchar_t* type;
    } types[] = {
        {L"P\\page1.blk", L"BLK"}, {L"P\\sub.d\\liesmich", L""}, {L"P\\.profile", L""},
        {L"P\\a.tar.gz", L"GZ"},   {L"P\\ä.süd", L"SÜD"},        {L"readme.txt", L"TXT"},
    };
    for (const auto& t : types) {
        wchar_t type[kPathCapacity];
        MemberExtension(t.name, type, kPathCapacity);
        EXPECT_STREQ(type, t.type) << ToUtf8(t.name);
    }
    EXPECT_EQ(PackageTypeTextId(0), 60u);
    EXPECT_EQ(PackageTypeTextId(3), 63u);
    EXPECT_EQ(PackageTypeTextId(7), 64u);
    EXPECT_EQ(PackageTypeTextId(-1), 64u);
}

TEST_F(WizardLogic, ReadableZone)
{
    const struct {
        const wchar_t* value;
        bool ok;
        const wchar_t* text;
    } cases[] = {
        {L"TZ:3600,DST:0,NAME:Mitteleuropäische Zeit", true, L"UTC+01:00 (Mitteleuropäische Zeit)"},
        {L"TZ:-12600,DST:-60,NAME:Neufundland-Normalzeit", true, L"UTC-03:30 (Neufundland-Normalzeit)"},
        {L"TZ:19800,DST:0,NAME:", true, L"UTC+05:30"},
        {L"TZ:0", true, L"UTC+00:00"},
        {L"TZ:-36000,DST:0", true, L"UTC-10:00"},
        {L"TZ:50400,DST:0,NAME:Line Islands Standard Time", true, L"UTC+14:00 (Line Islands Standard Time)"},
        {L"TZ:50460", false, L""},        // further from UTC than any zone
        {L"TZ:3601,DST:0", false, L""},   // not whole minutes
        {L"TZ:abc", false, L""},
        {L"TZ:36x00", false, L""},
        {L"Mitteleuropäische Zeit", false, L""},
        {L"", false, L""},
    };
    for (const auto& k : cases) {
        wchar_t text[256] = L"";
        EXPECT_EQ(ReadableZone(k.value, text, 256), k.ok) << ToUtf8(k.value);
        if (k.ok) EXPECT_STREQ(text, k.text) << ToUtf8(k.value);
    }
}

// The open and the save dialog take their filter as zero-separated parts ending in two zeros.
TEST_F(WizardLogic, ArchiveDialogTexts)
{
    ArchiveDialogTexts texts;
    LoadArchiveDialogTexts(&texts);
    const wchar_t expected[] = L"ZIP-Archive (*.zip)\0*.zip\0Alle (*.*)\0*.*\0";
    EXPECT_EQ(std::wstring(texts.filter, sizeof(expected) / sizeof(wchar_t)),
              std::wstring(expected, sizeof(expected) / sizeof(wchar_t)));
    EXPECT_STREQ(texts.title, L"Dateiauswahl");
}

// The save dialog opens where the user finds the copy again, never in the private temporary
// folder, and proposes the package's name.
TEST_F(WizardLogic, SaveDialogProposal)
{
    const wchar_t* temp = L"C:\\users\\u\\Temp\\kvt12.tmp";
    const wchar_t* docs = L"C:\\users\\u\\Documents";
    const struct {
        const wchar_t* archive;
        const wchar_t* name;
        bool ok;
        const wchar_t* path;
    } cases[] = {
        {L"D:\\Pakete\\anlage_v2.exe", L"Anlage Nord", true, L"D:\\Pakete\\Anlage Nord.zip"},
        {L"C:\\users\\u\\Temp\\kvt12.tmp\\DATA.ZIP", L"Anlage Nord", true, L"C:\\users\\u\\Documents\\Anlage Nord.zip"},
        {L"C:\\users\\u\\Temp\\kvt12.tmp2\\x.zip", L"A", true, L"C:\\users\\u\\Temp\\kvt12.tmp2\\A.zip"},
        {L"E:\\sicherung.zip", L"Halle 3: Linie A/B?", true, L"E:\\Halle 3_ Linie A_B_.zip"},
        {L"E:\\sicherung.zip", L"Backup.ZIP", true, L"E:\\Backup.ZIP"},
        {L"\\\\srv\\pakete\\p.zip", L"Stand 1.0. ", true, L"\\\\srv\\pakete\\Stand 1.0.zip"},
        {L"D:\\Pakete\\anlage.zip", L"", true, L"D:\\Pakete\\anlage.zip"},
        {L"C:\\users\\u\\Temp\\kvt12.tmp\\DATA.ZIP", L"", false, L""},
    };
    for (const auto& k : cases) {
        wchar_t path[kPathCapacity];
        EXPECT_EQ(ProposeSavePath(k.archive, temp, k.name, docs, path, kPathCapacity), k.ok) << ToUtf8(k.archive);
        EXPECT_STREQ(path, k.path) << ToUtf8(k.archive);
    }
    // A name that does not fit into the path is not cut: nothing is proposed.
    wchar_t path[kPathCapacity];
    EXPECT_FALSE(ProposeSavePath(L"D:\\p.zip", temp, std::wstring(258, L'n').c_str(), docs, path, kPathCapacity));
    EXPECT_STREQ(path, L"");
}

TEST_F(WizardLogic, ModePageChoicesByTypeAndShift)
{
    const struct {
        int type;
        bool shift;
        bool allShown;
        const wchar_t* label;
        const wchar_t* all;
    } cases[] = {
        {kTypeInstallation, false, false, L"Wählen Sie bitte die Installationsoption aus:", L"Alles installieren."},
        {kTypeInstallation, true, true, L"Wählen Sie bitte die Installationsoption aus:", L"Alles installieren."},
        {kTypeBackup, false, true, L"Wählen Sie bitte die Wiederherstellungsoption aus:", L"Alles wiederherstellen"},
    };
    for (const auto& k : cases) {
        FakeControls c;
        c[kModeIntro].text = L"Mit dem %s-Entpacker können Sie das Paket für";
        c[kModeChoiceLabel].text = L"Wählen Sie bitte die Installationsoption aus:";
        c[kModeAll].text = L"Alles installieren.";
        g_job.type = k.type;
        wcscpy(g_job.packageName, L"Linie 3");
        ModePageInit(c, g_job, k.shift);
        EXPECT_EQ(c[kModeIntro].text, L"Mit dem Kalvor-Entpacker können Sie das Paket für");
        EXPECT_EQ(c[kModeName].text, L"Linie 3");
        for (int id : {kModeFiles, kModeSave, kModeSavePath, kModeSaveBrowse, kModeInfo})
            EXPECT_EQ(c[id].shown, k.allShown) << id;
        EXPECT_TRUE(c[kModeAll].shown && c[kModeCategories].shown);
        EXPECT_EQ(c[kModeChoiceLabel].text, k.label);
        EXPECT_EQ(c[kModeAll].text, k.all);
        if (k.type == kTypeBackup) {
            EXPECT_EQ(c[kModeCategories].text, L"Einzelne Kategorien wiederherstellen");
        }
    }
}

TEST_F(WizardLogic, ModePageLeavingSetsTheMode)
{
    FakeControls c;
    g_job.restoreMode = ExtractFiles;
    EXPECT_EQ(ModePageActivate(c, g_job), (DWORD)PSWIZB_NEXT);
    EXPECT_TRUE(c[kModeFiles].checked);
    EXPECT_FALSE(c[kModeSavePath].enabled);
    // Choosing the archive copy turns Next into Finish and enables the path.
    EXPECT_EQ(ModePageChoice(c, kModeSave), (DWORD)PSWIZB_FINISH);
    EXPECT_TRUE(c[kModeSavePath].enabled && c[kModeSaveBrowse].enabled);
    EXPECT_EQ(ModePageChoice(c, kModeAll), (DWORD)PSWIZB_NEXT);
    EXPECT_FALSE(c[kModeSavePath].enabled);

    c[kModeFiles].checked = false;
    EXPECT_EQ(ModePageLeave(c, g_job), kPageStay);   // nothing chosen
    c[kModeSave].checked = true;
    EXPECT_EQ(ModePageLeave(c, g_job), kPageStay);   // no file name: a beep
    EXPECT_EQ(c.beeps, 1);
    c[kModeSavePath].text = L"C:\\Kopie.zip";
    EXPECT_EQ(ModePageLeave(c, g_job), kPageGoOn);
    EXPECT_EQ(g_job.restoreMode, SaveArchive);
    EXPECT_STREQ(g_job.destDir, L"C:\\Kopie.zip");
    c[kModeSave].checked = false;
    c[kModeCategories].checked = true;
    EXPECT_EQ(ModePageLeave(c, g_job), kPageGoOn);
    EXPECT_EQ(g_job.restoreMode, RestoreCategories);
}

class DirectoriesLogic : public WizardLogic {
protected:
    void SetUp() override
    {
        WizardLogic::SetUp();
        g_job.dirs = fInstall | fProject | fSysdir | fExtDir1;
        g_job.selection = g_job.dirs;
        wcscpy(g_job.installDir, L"C:\\Kalvor");
        wcscpy(g_job.defaultProjectDir, L"$INSTALL\\Projekte\\Anlage1");
        wcscpy(g_job.projectDir, L"C:\\Kalvor\\Projekte\\Anlage1");
        wcscpy(g_job.defaultSysDir, L"C:\\QDX\\sys1.qdx");
        wcscpy(g_job.sysDir, L"C:\\QDX\\sys1.qdx");
        wcscpy(g_job.defaultExtDir1, L"C:\\Extra");
        wcscpy(g_job.extDir1, L"C:\\Extra");
        g_job.restoreMode = RestoreCategories;
    }
};

TEST_F(DirectoriesLogic, RefusedDirectoriesKeepThePage)
{
    const struct {
        int edit;
        const wchar_t* text;
        UINT message;
    } cases[] = {
        {kDirInstallEdit, L"C:\\", kMsgDriveRoot},
        {kDirInstallEdit, L"D:", kMsgDriveRoot},
        {kDirInstallEdit, L"\\\\server\\share\\", kMsgDriveRoot},
        {kDirInstallEdit, L"", kMsgDriveRoot},
        {kDirProjectEdit, L"c:\\anlagen", kMsgSameDirs},     // the installation again, case ignored
        {kDirProjectEdit, L"C:\\Anlagen\\", kMsgSameDirs},   // and with a final backslash
        {kDirProjectEdit, L"E:\\", kMsgDriveRoot},
        {kDirSysEdit, L"C:\\Anlagen", kMsgSameDirs},
        {kDirSysEdit, L"", kMsgDriveRoot},
        {kDirExt1Edit, L"\\\\server\\share", kMsgDriveRoot},
    };
    for (const auto& k : cases) {
        SetUp();
        FakeControls c;
        ASSERT_TRUE(DirectoriesPageActivate(c, g_job));
        c[kDirInstallEdit].text = L"C:\\Anlagen";
        c[k.edit].text = k.text;
        MessageRecorder messages;
        EXPECT_EQ(DirectoriesPageLeave(c, g_job), kPageStay) << ToUtf8(k.text);
        EXPECT_EQ(Ids(messages), std::vector<UINT>{k.message}) << ToUtf8(k.text);
    }
    // Accepted: the targets follow the installation and the texts.
    SetUp();
    FakeControls c;
    ASSERT_TRUE(DirectoriesPageActivate(c, g_job));
    c[kDirInstallEdit].text = L"C:\\Anlagen";
    c[kDirSysEdit].text = L"C:\\Server\\sys2.qdx";
    MessageRecorder messages;
    EXPECT_EQ(DirectoriesPageLeave(c, g_job), kPageGoOn);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_STREQ(g_job.installDir, L"C:\\Anlagen");
    EXPECT_STREQ(g_job.projectDir, L"C:\\Kalvor\\Projekte\\Anlage1");   // the edit's text
    EXPECT_STREQ(g_job.sysDir, L"C:\\Server\\sys2.qdx");
}

TEST_F(DirectoriesLogic, RowsFollowModeDefaultsAndChecks)
{
    wcscpy(g_job.defaultExtDir1, L"");   // no default: the row is hidden
    g_job.selection &= ~fSysdir;
    MessageRecorder messages;
    FakeControls c;
    ASSERT_TRUE(DirectoriesPageActivate(c, g_job));
    EXPECT_FALSE(c[kDirExt2Check].shown);   // not packaged
    EXPECT_FALSE(c[kDirExt1Label].shown || c[kDirExt1Edit].shown);
    EXPECT_TRUE(c[kDirProjectCheck].enabled && c[kDirProjectEdit].enabled);
    EXPECT_FALSE(c[kDirSysCheck].checked);
    EXPECT_FALSE(c[kDirSysEdit].enabled);   // unchecked
    EXPECT_TRUE(c[kDirInstallEdit].enabled);

    // The project edit lost the focus: the targets follow it.
    c[kDirProjectEdit].text = L"D:\\Daten\\Anlage7";
    DirectoriesPageEditLeft(c, g_job, kDirProjectEdit);
    EXPECT_STREQ(g_job.projectDir, L"D:\\Daten\\Anlage7");
    EXPECT_STREQ(g_job.defaultProjectDir, L"D:\\Daten\\Anlage7");

    // Leaving with RestoreCategories takes the rows' choices into the selection.
    c[kDirProjectCheck].checked = false;
    c[kDirExt1Check].checked = false;
    EXPECT_EQ(DirectoriesPageLeave(c, g_job), kPageGoOn);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(g_job.selection & (fInstall | fProject | fSysdir), (unsigned)fInstall);

    // RestoreAll: the check boxes are disabled and the selection stays.
    g_job.restoreMode = RestoreAll;
    unsigned before = g_job.selection;
    wcscpy(g_job.defaultExtDir1, L"C:\\Extra");
    wcscpy(g_job.extDir1, L"C:\\Extra");
    FakeControls all;
    ASSERT_TRUE(DirectoriesPageActivate(all, g_job));
    EXPECT_FALSE(all[kDirInstallCheck].enabled || all[kDirProjectCheck].enabled || all[kDirSysCheck].enabled);
    EXPECT_EQ(DirectoriesPageLeave(all, g_job), kPageGoOn);
    EXPECT_EQ(g_job.selection, before);

    g_job.restoreMode = ExtractFiles;
    EXPECT_FALSE(DirectoriesPageActivate(all, g_job));
}

TEST_F(WizardLogic, SubcategoriesAndOptions)
{
    g_job.dirs = fInstall | fBitmap | fMacro;
    g_job.selection = fInstall | fBitmap;
    g_job.restoreMode = RestoreAll;
    FakeControls sub;
    EXPECT_FALSE(SubcategoriesPageActivate(sub, g_job));
    g_job.restoreMode = RestoreCategories;
    ASSERT_TRUE(SubcategoriesPageActivate(sub, g_job));
    EXPECT_TRUE(sub[kSubBitmap].checked && sub[kSubBitmap].enabled);
    EXPECT_FALSE(sub[kSubMacro].checked);
    EXPECT_FALSE(sub[kSubDll].enabled);
    sub[kSubBitmap].checked = false;
    sub[kSubMacro].checked = true;
    sub[kSubDll].checked = true;   // disabled: not taken
    SubcategoriesPageLeave(sub, g_job);
    EXPECT_EQ(g_job.selection, (unsigned)(fInstall | fMacro));

    // A package with the fixed mode "only older" keeps it when everything is restored.
    const struct {
        RestoreMode mode;
        bool radiosEnabled;
        bool registryEnabled;
        bool restartEnabled;
    } cases[] = {
        {RestoreAll, false, false, false},
        {RestoreCategories, true, true, true},
    };
    for (const auto& k : cases) {
        g_job.restore = kOverwriteOlder | fRegRestore;
        g_job.backup = fRegSave;
        g_job.restoreMode = k.mode;
        FakeControls c;
        ASSERT_TRUE(OptionsPageActivate(c, g_job));
        EXPECT_TRUE(c[kOptOlder].checked);
        EXPECT_FALSE(c[kOptAsk].checked);
        for (int id = kOptAsk; id <= kOptAlways; ++id) EXPECT_EQ(c[id].enabled, k.radiosEnabled) << id;
        EXPECT_TRUE(c[kOptRegistry].checked);
        EXPECT_EQ(c[kOptRegistry].enabled, k.registryEnabled);
        EXPECT_EQ(c[kOptRestart].enabled, k.restartEnabled);
        EXPECT_TRUE(c[kOptSaveExist].enabled);
        c[kOptOlder].checked = false;
        c[kOptAlways].checked = true;
        c[kOptRegistry].checked = false;
        c[kOptRestart].checked = true;
        c[kOptSaveExist].checked = true;
        OptionsPageLeave(c, g_job);
        unsigned expected = k.mode == RestoreAll ? (kOverwriteOlder | fRegRestore | fSaveExist)
                                                 : (kOverwriteAlways | kRestoreRestartProcess | fSaveExist);
        EXPECT_EQ(g_job.restore, expected) << k.mode;
    }
    // Without registry data, or for the archived projects, the boxes stay off.
    g_job.backup = 0;
    g_job.restore = kRestoreArchived;
    FakeControls c;
    ASSERT_TRUE(OptionsPageActivate(c, g_job));
    EXPECT_FALSE(c[kOptRegistry].enabled || c[kOptRegistry].checked || c[kOptRestart].enabled);
    EXPECT_TRUE(c[kOptAsk].checked && c[kOptAsk].enabled);
    g_job.restoreMode = ExtractFiles;
    EXPECT_FALSE(OptionsPageActivate(c, g_job));
}

ArchiveEntry Entry(int ordinal, const wchar_t* name, TimeValue time, uint32_t size, const wchar_t* letters)
{
    ArchiveEntry e{};
    e.ordinal = ordinal;
    e.time = time;
    e.size = size;
    wcscpy(e.attributeLetters, letters);
    wcscpy(e.name, name);
    return e;
}

TEST_F(WizardLogic, FilesPageSortsByEachColumn)
{
    const std::vector<ArchiveEntry> entries = {
        Entry(0, L"P\\sub\\b.txt", 2000, 5, L"A"),
        Entry(1, L"P\\Zeta.blk", 1000, 1234567, L"AR"),
        Entry(2, L"P\\alpha.TXT", kNoTime, 999, L"A"),
        Entry(3, L"P\\liesmich", 3000, 0x90000000u, L"AH"),   // past 2 GiB: compared signed
        Entry(4, L"P\\_x.1", 1000, 7, L""),
    };
    const struct {
        int column;
        std::vector<int> order;
    } cases[] = {
        {0, {4, 2, 3, 1, 0}},                         // the folder's own members first, then names without case
        {1, {4, 1, 2, 0, 3}},                         // "1" < "blk" < "txt" (alpha before sub\b by name) < no type
        {2, {2, 4, 1, 0, 3}},                         // the missing time (-1) first; equal times by name
        {3, {3, 0, 4, 2, 1}}, {4, {4, 2, 0, 3, 1}},   // "" < "A" < "AH" < "AR"
    };
    for (const auto& k : cases) {
        std::vector<ArchiveEntry> list = entries;
        SortEntries(&list, k.column);
        std::vector<int> order;
        for (const auto& e : list) order.push_back(e.ordinal);
        EXPECT_EQ(order, k.order) << "column " << k.column;
    }
}

TEST_F(WizardLogic, NameKeysOrderAsLstrcmpi)
{
    // The sort compares keys made once; they must give lstrcmpiW's order, word sort included
    // (hyphen and apostrophe), case ignored, umlauts by the locale.
    const wchar_t* names[] = {L"P\\coop.blk", L"P\\co-op.blk", L"P\\Co-Op.blk", L"P\\CO'OP.blk", L"P\\Zeta",
                              L"P\\zeta",     L"P\\Äpfel",     L"P\\apfel",     L"P\\Bäume",     L"P\\baum",
                              L"P\\a10",      L"P\\a9",        L"P\\_x.1",      L"P\\x y",       L"P\\",
                              L"P\\ß",        L"P\\ss",        L"P\\é",         L"P\\e",         L"P\\1.txt"};
    for (const wchar_t* a : names) {
        std::string keyA;
        ASSERT_TRUE(NameSortKey(a, &keyA)) << ToUtf8(a);
        for (const wchar_t* b : names) {
            std::string keyB;
            ASSERT_TRUE(NameSortKey(b, &keyB));
            int byKeys = keyA.compare(keyB), byCall = lstrcmpiW(a, b);
            EXPECT_EQ((byKeys > 0) - (byKeys < 0), (byCall > 0) - (byCall < 0)) << ToUtf8(a) << " / " << ToUtf8(b);
        }
    }
}

TEST_F(WizardLogic, FilesPageRowsGiveTextsAndOrdinalsInTheShownOrder)
{
    std::vector<ArchiveEntry> rows = {
        Entry(7, L"P\\sub\\b.txt", 1705316405u, 1234567, L"AR"),
        Entry(8, L"P\\liesmich", kNoTime, 999, L""),
        Entry(9, L"P\\.profile", 1705316405u, 0, L"AH"),
    };
    SortEntries(&rows, 3);   // by size: .profile, liesmich, sub\b.txt
    const struct {
        int row;
        std::vector<std::wstring> cells;
    } cases[] = {
        {0, {L".profile", L"", L"15.01.2024 12:00:05", L"0", L"AH"}},
        {1, {L"liesmich", L"", L"---", L"999", L""}},
        {2, {L"sub\\b.txt", L"TXT", L"15.01.2024 12:00:05", L"1.234.567", L"AR"}},
    };
    for (const auto& k : cases) {
        for (int column = 0; column < kFilesColumns; ++column) {
            wchar_t text[kPathCapacity];
            FilesCellText(rows[(size_t)k.row], column, TimeConventions{}, text, kPathCapacity);
            EXPECT_EQ(std::wstring(text), k.cells[(size_t)column]) << "row " << k.row << " column " << column;
        }
    }
    // The columns are sized to the widest rows alone: the first row with the widest text.
    int widest[kFilesColumns];
    WidestRows(
        rows, TimeConventions{}, [](const wchar_t* text) { return (int)wcslen(text); }, widest);
    EXPECT_EQ(std::vector<int>(widest, widest + kFilesColumns), (std::vector<int>{2, 2, 0, 2, 0}));
    WidestRows(
        {}, TimeConventions{}, [](const wchar_t* text) { return (int)wcslen(text); }, widest);
    EXPECT_EQ(std::vector<int>(widest, widest + kFilesColumns), (std::vector<int>(kFilesColumns, -1)));
    // The selection is read by row; the extraction takes the members of those rows.
    const auto ordinals = [](const std::vector<ArchiveEntry>& entries) {
        std::vector<int> list;
        for (const ArchiveEntry& e : entries) list.push_back(e.ordinal);
        return list;
    };
    EXPECT_EQ(ordinals(EntriesOfRows(rows, {0, 2})), (std::vector<int>{9, 7}));
    EXPECT_EQ(ordinals(EntriesOfRows(rows, {2, 3, -1, 1})), (std::vector<int>{7, 8}));   // rows past the list skipped
    // Without a category the rows are emptied, whatever was shown before.
    LoadFilesRows(g_job, -1, 0, &rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(WizardLogic, DefaultTargetOfEachCategory)
{
    wcscpy(g_job.installDir, L"C:\\Kalvor");
    wcscpy(g_job.projectDir, L"D:\\Anlage");
    wcscpy(g_job.sysDir, L"D:\\sys1.qdx");
    wcscpy(g_job.extDir1, L"E:\\X1");
    wcscpy(g_job.extDir2, L"E:\\X2");
    const wchar_t* expected[] = {L"",
                                 L"C:\\Kalvor",
                                 L"D:\\Anlage",
                                 L"D:\\sys1.qdx",
                                 L"E:\\X1",
                                 L"E:\\X2",
                                 L"C:\\Kalvor\\Bitmap",
                                 L"C:\\Kalvor\\Plugin",
                                 L"C:\\Kalvor\\Dll",
                                 L"C:\\Kalvor\\Driver",
                                 L"C:\\Kalvor\\Webfiles",
                                 L"C:\\Kalvor\\Template",
                                 L"C:\\Kalvor\\Macro"};
    for (int category = 0; category <= 12; ++category) {
        wchar_t target[kPathCapacity];
        EXPECT_TRUE(CategoryTarget(g_job, category, target));
        EXPECT_STREQ(target, expected[category]) << category;
    }
    wchar_t target[kPathCapacity];
    EXPECT_TRUE(CategoryTarget(g_job, -1, target));
    EXPECT_STREQ(target, L"");
    // A subfolder that does not fit is no target at all.
    std::wstring longDir = L"C:\\" + std::wstring(255, L'x');
    wcscpy(g_job.installDir, longDir.c_str());
    EXPECT_FALSE(CategoryTarget(g_job, 12, target));
    EXPECT_STREQ(target, L"");
}

TEST_F(WizardLogic, ReadmeText)
{
    const std::string le = std::string("\xFF\xFE", 2);
    const struct {
        std::string bytes;
        bool ok;
        std::wstring text;
    } cases[] = {
        {"Zeile 1\r\n\r\nZeile 3\r\n", true, L"Zeile 1\r\n\r\nZeile 3\r\n"},   // the empty line is kept
        {"erste\n\nnach leerer Zeile\n", true, L"erste\r\n\r\nnach leerer Zeile\r\n"},
        {"alt\rMac\r\rEnde", true, L"alt\r\nMac\r\n\r\nEnde\r\n"},
        {"ohne Ende", true, L"ohne Ende\r\n"},
        {"", false, L""},
        {"\xEF\xBB\xBF", false, L""},                                                  // a mark alone is no text
        {"\xC4nderung\n", true, L"\u00C4nderung\r\n"},                                 // 8-bit text, byte = code
        {"\xC3\xA4\xC3\xB6\xC3\xBC\n", true, L"\u00E4\u00F6\u00FC\r\n"},               // UTF-8 without a mark
        {"\xEF\xBB\xBF\xC3\xA4 \xE2\x82\xAC\r\n", true, L"\u00E4 \u20AC\r\n"},         // UTF-8 with its mark
        {"Gr\xFC\xDF\x65 \xC3\xA4\n", true, L"Gr\u00FC\u00DF\x65 \u00C3\u00A4\r\n"},   // not UTF-8 throughout
        {le + std::string("H\0i\0\r\0\n\0\n\0\xA9\0", 12), true, L"Hi\r\n\r\n\u00A9\r\n"},
        {std::string("\xFE\xFF", 2) + std::string("\0O\0k", 4), true, L"Ok\r\n"},
    };
    for (const auto& k : cases) {
        std::wstring text;
        EXPECT_EQ(ReadmeTextFromBytes(k.bytes.data(), k.bytes.size(), &text), k.ok) << k.bytes;
        EXPECT_EQ(text, k.text) << k.bytes;
    }

    // A long line stays one line.
    const std::string longLine(20000, 'x');
    std::wstring text;
    ASSERT_TRUE(ReadmeTextFromBytes(longLine.data(), longLine.size(), &text));
    EXPECT_EQ(text, std::wstring(20000, L'x') + L"\r\n");

    // Exactly 64 KB are shown whole; one byte more and the text ends after its last whole
    // line, followed by the note. A UTF-8 character split by the cut does not turn the text
    // into 8-bit text.
    const std::wstring note = L"[\u2026 gek\u00FCrzt: die Readme-Datei ist gr\u00F6\u00DFer als 64 KB]\r\n";
    std::string line = "\xC3\xA4" + std::string(97, 'a') + "\n";   // 100 bytes, 99 characters
    std::string full;
    while (full.size() < 65536) full += line;
    full.resize(65536);
    full[65535] = '\n';
    ASSERT_TRUE(ReadmeTextFromBytes(full.data(), full.size(), &text));
    EXPECT_EQ(text.find(L"gek\u00FCrzt"), std::wstring::npos);
    EXPECT_EQ(text.substr(0, 4), L"\u00E4aaa");
    std::string big = full.substr(0, 65500) + std::string(35, 'b') + "\xC3\xA4\n" + line;
    ASSERT_EQ(big[65535], '\xC3');
    ASSERT_TRUE(ReadmeTextFromBytes(big.data(), big.size(), &text));
    std::wstring shownLine = L"\u00E4" + std::wstring(97, L'a') + L"\r\n";
    std::wstring expected;
    for (int i = 0; i < 655; ++i) expected += shownLine;
    EXPECT_EQ(text, expected + note);

    // From a file: a missing file is no readme; a large one is read only as far as shown.
    TempDir dir;
    const std::wstring file = dir / L"readme.txt";
    EXPECT_FALSE(ReadReadmeText((dir / L"none.txt").c_str(), &text));
    std::string huge = le;
    for (int i = 0; i < 200000; ++i) huge += std::string("Z\0\n\0", 4);
    ASSERT_TRUE(WriteBytes(file, huge));
    ASSERT_TRUE(ReadReadmeText(file.c_str(), &text));
    expected.clear();
    for (int i = 0; i < (65536 - 2) / 4; ++i) expected += L"Z\r\n";
    EXPECT_EQ(text, expected + note);
}

// Replaces every copy of the member's CRC in the archive, so that its data no longer match.
bool BreakChecksum(const std::wstring& zip, const std::string& data)
{
    uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(data.data()), (uInt)data.size());
    std::string bytes = ReadBytes(zip);
    std::string pattern(reinterpret_cast<const char*>(&crc), 4);
    size_t found = 0, at = 0;
    while ((at = bytes.find(pattern, at)) != std::string::npos) {
        bytes[at] ^= 0x5A;
        at += 4;
        ++found;
    }
    return found == 2 && WriteBytes(zip, bytes);
}

TEST_F(WizardLogic, SingleFilesUseTheMemberRules)
{
    TempDir work, target;
    std::vector<TestMember> members = {
        {"Anlage1\\gut.txt", "$PROJECT", "gute Daten"},
        {"Anlage1\\..\\..\\boese.txt", "$PROJECT", "boese"},
        {"Anlage1\\kaputt.txt", "$PROJECT", "kaputte Daten"},
        {"Anlage1\\sub\\tief.txt", "$PROJECT", "tief"},
        {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n")},
    };
    ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
    ASSERT_TRUE(BreakChecksum(work / L"p.zip", "kaputte Daten"));
    ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
    ASSERT_TRUE(WriteBytes(target / L"kaputt.txt", "alte Daten"));

    std::vector<ArchiveEntry> listed;
    ASSERT_EQ(ListCategoryMembers(g_job, 2, &listed), 4);
    RecordingUi messages;
    EXPECT_EQ(ExtractSelectedFiles(g_job, messages, 4, listed.data(), (target / L"neu").c_str()), 2);
    EXPECT_EQ(Ids(messages), (std::vector<UINT>{kMsgBadName, kMsgChecksum}));
    EXPECT_EQ(ReadBytes(target / L"neu\\gut.txt"), "gute Daten");
    EXPECT_EQ(ReadBytes(target / L"neu\\sub\\tief.txt"), "tief");
    EXPECT_FALSE(FileExists(target / L"boese.txt"));
    EXPECT_FALSE(FileExists(work / L"boese.txt"));
    EXPECT_FALSE(FileExists(target / L"neu\\kaputt.txt"));

    // Onto an existing file, "Ja" to the overwrite question: the checksum failure keeps the
    // old file and leaves no temporary one.
    messages.overwriteAnswer = IDYES;
    messages.shown.clear();
    EXPECT_EQ(ExtractSelectedFiles(g_job, messages, 1, &listed[2], target.path().c_str()), 0);
    EXPECT_EQ(Ids(messages), std::vector<UINT>{kMsgChecksum});
    EXPECT_EQ(ReadBytes(target / L"kaputt.txt"), "alte Daten");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((target / L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    // "Abbrechen" in a member's box stops the rest.
    messages.shown.clear();
    messages.answer = IDCANCEL;
    const ArchiveEntry cancelled[] = {listed[1], listed[0]};
    EXPECT_EQ(ExtractSelectedFiles(g_job, messages, 2, cancelled, (target / L"zwei").c_str()), 0);
    EXPECT_FALSE(FileExists(target / L"zwei\\gut.txt"));
}

}   // namespace
