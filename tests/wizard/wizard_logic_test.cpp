// The logic of the six wizard pages on fake controls: what each page shows from the job and
// what it stores, its refusals (through the message seam) and the edge cases that matter.
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/categories_page.h"
#include "packager/wizard/destination_page.h"
#include "packager/wizard/exclusions_page.h"
#include "packager/wizard/project_page.h"
#include "packager/wizard/restore_page.h"
#include "packager/wizard/inclusions_page.h"
#include "resources/packager/packager_res.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/prjreg.h"
#include "base/guid_text.h"
#include "base/str.h"
#include "tests/support/test_support.h"
#include "tests/wizard/fake_controls.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const wchar_t kGuidA[] = L"{1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D}";
const wchar_t kGuidB[] = L"{2B3C4D5E-6F7A-4B2C-9D3E-4F5A6B7C8D9E}";
const wchar_t kGuidArchived[] = L"{3C4D5E6F-7A8B-4C3D-8E4F-5A6B7C8D9EAF}";

std::vector<UINT> g_asked;
int RecordBox(HWND, const wchar_t*, const wchar_t*, UINT, UINT id)
{
    g_asked.push_back(id);
    return IDOK;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        g_asked.clear();
        saved = g_ui;
        g_ui.messageBox = RecordBox;
        job.Reset();
        c[kProjectList].sorted = true;
        // Every test registers its own projects.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Kalvor-Lab");
    }
    void TearDown() override
    {
        g_ui = saved;
        g_options.Reset();
    }
    UiSeam saved;
    PackageJob job;
    FakeControls c;
};

void RegisterProject(const wchar_t* key, const wchar_t* guid, const std::wstring& dir)
{
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, key, std::wstring(L"Project") + guid, dir));
}

void WriteSettings(const std::wstring& dir, const wchar_t* guid, const std::wstring& name, const std::wstring& more)
{
    ASSERT_TRUE(WriteUtf16File(dir + L"\\Pack.ini", L"[Backup]\r\nName=" + name + L"\r\nSysUID=" + guid +
                                                        L"\r\nType=3\r\n[Dirs]\r\nProject=" + dir +
                                                        L"\r\nInstall=C:\\Kalvor\r\nDest=E:\\Ablage\r\n" + more));
}

// ---------------------------------------------------------------- page 103

TEST_F(PageTest, ProjectListPreselectsAndFixesTheCommandLineProject)
{
    TempDir a, b;
    RegisterProject(kProjectsKey, kGuidA, a.path());
    RegisterProject(kProjectsKey, kGuidB, b.path());
    RegisterProject(kArchivedProjectsKey, kGuidArchived, L"C:\\Archiv\\Alt");

    const struct {
        bool archive;
        std::wstring path;
        int expectSelected;
        bool expectEnabled;
        size_t count;
    } rows[] = {
        {false, L"", -1, true, 2},
        {false, b.path(), 1, false, 2},
        {false, L"C:\\Nirgends", -1, true, 2},   // not registered: nothing chosen, the box stays free
        {true, L"", -1, true, 1},
    };
    for (const auto& r : rows) {
        FakeControls view;
        view[kProjectList].sorted = true;
        g_options.archiveMode = r.archive;
        EXPECT_TRUE(StrCopy(g_options.projectPath, r.path.c_str()));
        FillProjectList(view);
        SCOPED_TRACE(r.path);
        ASSERT_EQ(view.Items(kProjectList).size(), r.count);
        EXPECT_EQ(view.IsEnabled(kProjectList), r.expectEnabled);
        if (r.expectSelected < 0) {
            EXPECT_EQ(view.Selection(kProjectList), -1);
        } else {
            wchar_t text[kPathCapacity];
            ASSERT_TRUE(view.ItemText(kProjectList, view.Selection(kProjectList), text, kPathCapacity));
            EXPECT_TRUE(StrEqual(text, r.path.c_str()));
        }
        if (r.archive) {
            EXPECT_EQ(view.Items(kProjectList)[0], L"C:\\Archiv\\Alt");
        }
    }
}

TEST_F(PageTest, ProjectPageLeaveTakesNameProjectAndType)
{
    TempDir a;
    RegisterProject(kProjectsKey, kGuidA, a.path());
    FillProjectList(c);
    ProjectPageActivate(c, job);
    EXPECT_TRUE(c.IsChecked(kProjectTypeBackup));

    // No project chosen: message 1002, and the job forgets any project.
    EXPECT_TRUE(StrCopy(job.projectDir, L"C:\\Alt"));
    c[kProjectName].text = L"Wochensicherung";
    EXPECT_EQ(ProjectPageLeave(c, job), kPageStay);
    EXPECT_EQ(g_asked, std::vector<UINT>{kTextNoProject});
    EXPECT_STREQ(job.projectDir, L"");

    // Package names that are no valid file name are refused by the name check.
    c.Select(kProjectList, 0);
    for (const wchar_t* bad : {L"", L"a/b", L"Sicherung:1", L"CON", L"Paket.", L"x|y"}) {
        g_asked.clear();
        c[kProjectName].text = bad;
        EXPECT_EQ(ProjectPageLeave(c, job), kPageStay) << bad;
        EXPECT_EQ(g_asked, std::vector<UINT>{kSeamTextInvalidName}) << bad;
    }

    g_asked.clear();
    c[kProjectName].text = L"Wochensicherung";
    c.CheckRadio(kProjectTypeBackup, kProjectTypeTransfer, kProjectTypeUpdate);
    EXPECT_TRUE(StrCopy(job.destDir, L"D:\\Pakete"));
    job.sysId = 7;
    EXPECT_EQ(ProjectPageLeave(c, job), kPageGoOn);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_STREQ(job.packageName, L"Wochensicherung");
    EXPECT_TRUE(StrEqual(job.projectDir, a.path().c_str()));
    GUID expected;
    ASSERT_TRUE(GuidFromText(kGuidA, &expected));
    EXPECT_TRUE(IsEqualGUID(job.projectGuid, expected));
    EXPECT_STREQ(job.destDir, L"d:\\Pakete");   // only the first character
    EXPECT_EQ(job.type, 2);
    EXPECT_EQ(job.sysId, 0);
}

TEST_F(PageTest, ChoosingAProjectLoadsItsSettingsOrKeepsTheJob)
{
    TempDir withSettings, without;
    RegisterProject(kProjectsKey, kGuidA, withSettings.path());
    RegisterProject(kProjectsKey, kGuidB, without.path());
    WriteSettings(withSettings.path(), kGuidA, L"Transferpaket", L"fBitmap=1\r\nfDll=1\r\n");
    FillProjectList(c);
    auto select = [&](const std::wstring& dir) {
        for (int i = 0; i < c.ItemCount(kProjectList); ++i)
            if (c.Items(kProjectList)[i] == dir) c.Select(kProjectList, i);
    };

    select(withSettings.path());
    ProjectPageProjectChosen(c, job);
    EXPECT_STREQ(job.packageName, L"Transferpaket");
    EXPECT_EQ(job.type, 3);
    EXPECT_EQ(job.dirs & (fBitmap | fDll), fBitmap | fDll);
    EXPECT_EQ(c[kProjectName].text, L"Transferpaket");
    EXPECT_TRUE(c.IsChecked(kProjectTypeTransfer));

    // A project without settings: the first project's flags stay, Backup is shown, the
    // proposed name is the project's folder name.
    PackageJob before = job;
    select(without.path());
    ProjectPageProjectChosen(c, job);
    EXPECT_EQ(0, memcmp(&before, &job, sizeof(job)));
    EXPECT_TRUE(c.IsChecked(kProjectTypeBackup));
    EXPECT_EQ(c[kProjectName].text, LastPathElement(without.path().c_str()));

    // Leaving sets the type to Backup without applying its preset.
    EXPECT_EQ(ProjectPageLeave(c, job), kPageGoOn);
    EXPECT_EQ(job.type, 0);
    EXPECT_EQ(job.dirs, before.dirs);
    EXPECT_EQ(job.exclude, before.exclude);
    EXPECT_TRUE(StrEqual(job.projectDir, without.path().c_str()));
}

TEST_F(PageTest, TypeClickAppliesThePresetOnlyForANewType)
{
    job.dirs |= fExtDir1;
    job.exclude &= ~fMs;   // a single flag changed by hand
    ProjectPageTypeClicked(job, kProjectTypeBackup);
    EXPECT_EQ(job.exclude & fMs, 0u);
    ProjectPageTypeClicked(job, kProjectTypeInstallation);
    EXPECT_EQ(job.type, 1);
    EXPECT_EQ(job.dirs & (fInstall | fSysdir | fExtDir1), fInstall | fExtDir1);
    EXPECT_EQ(job.exclude & fMs, fMs);
}

// ---------------------------------------------------------------- page 104

TEST_F(PageTest, DestinationPageShowsTheFormAndTakesItWithNext)
{
    const struct {
        int type;
        unsigned backup;
        int checked;
        bool enabled;
    } rows[] = {
        {0, fZipFile, kDestZip, true},
        {0, fExeFile, kDestExe, true},
        {1, fZipFile, kDestExe, false},   // an installation package is always an EXE
        {3, fExeFile, kDestExe, true},
    };
    for (const auto& r : rows) {
        FakeControls view;
        job.type = r.type;
        job.backup = r.backup | fPrjVerAdd;
        EXPECT_EQ(DestinationPageActivate(view, job), (DWORD)(PSWIZB_BACK | PSWIZB_NEXT));
        EXPECT_EQ(view.CheckedRadio(kDestZip, kDestExe), r.checked);
        EXPECT_EQ(view.IsEnabled(kDestZip), r.enabled);
        EXPECT_EQ(view.IsEnabled(kDestExe), r.enabled);
        // Without a project version the box is disabled but keeps its state.
        EXPECT_FALSE(view.IsEnabled(kDestPrjVerAdd));
        EXPECT_TRUE(view.IsChecked(kDestPrjVerAdd));
    }
    g_options.projectVersion = 12;
    DestinationPageActivate(c, job);
    EXPECT_TRUE(c.IsEnabled(kDestPrjVerAdd));

    for (const wchar_t* bad : {L"", L"Pakete", L"C:\\Pa*kete", L"\\Pakete"}) {
        g_asked.clear();
        c[kDestFolder].text = bad;
        EXPECT_EQ(DestinationPageNext(c, job), kPageStay) << bad;
        EXPECT_EQ(g_asked, std::vector<UINT>{kSeamTextInvalidFolder}) << bad;
    }
    c[kDestFolder].text = L"\\\\Server\\Pakete";
    c.CheckRadio(kDestZip, kDestExe, kDestZip);
    c.SetChecked(kDestDateAdd, true);
    c.SetChecked(kDestPrjVerAdd, false);
    job.backup = fExeFile | fRegSave | fTimeAdd | fPrjVerAdd;
    EXPECT_EQ(DestinationPageNext(c, job), kPageGoOn);
    EXPECT_STREQ(job.destDir, L"\\\\Server\\Pakete");
    EXPECT_EQ(job.backup, (unsigned)(fZipFile | fRegSave | fDateAdd));
}

// ---------------------------------------------------------------- page 105

TEST_F(PageTest, CategoriesInArchiveModeShowAndStoreNoServerDirectoryOrDrivers)
{
    g_options.archiveMode = true;
    job.dirs = fProject | fSysdir | fDriver | fDll;
    CategoriesPageActivate(c, job);
    for (int id : {kCatSysdir, kCatDriver}) {
        EXPECT_FALSE(c.IsEnabled(id));
        EXPECT_FALSE(c.IsChecked(id));
    }
    EXPECT_TRUE(c.IsChecked(kCatDll));
    c.SetChecked(kCatSysdir, true);   // whatever the box says
    EXPECT_EQ(CategoriesPageNext(c, job), kPageGoOn);
    EXPECT_EQ(job.dirs, (unsigned)(fProject | fDll));

    g_options.archiveMode = false;
    job.dirs = fProject | fSysdir | fDriver;
    FakeControls normal;
    CategoriesPageActivate(normal, job);
    EXPECT_TRUE(normal.IsEnabled(kCatSysdir));
    EXPECT_TRUE(normal.IsChecked(kCatSysdir));
    EXPECT_TRUE(normal.IsChecked(kCatDriver));
}

TEST_F(PageTest, ExtraDirectoriesNeedAFolderAndAMask)
{
    job.dirs = fProject;
    EXPECT_TRUE(StrCopy(job.extDir1, L"C:\\Rezepte"));
    CategoriesPageActivate(c, job);
    EXPECT_FALSE(c.IsEnabled(kCatExtDir1Path));
    EXPECT_EQ(c[kCatExtDir1Path].text, L"C:\\Rezepte");
    EXPECT_EQ(c[kCatExtMask1].text, L"*.*");
    c.SetChecked(kCatExtDir1, true);
    CategoriesPageExtraToggled(c, kCatExtDir1);
    for (int id : {kCatExtDir1Path, kCatExtDir1Browse, kCatExtMask1}) EXPECT_TRUE(c.IsEnabled(id));
    EXPECT_FALSE(c.IsEnabled(kCatExtDir2Path));

    // Both on with empty masks: message 1003 for each, the page stays.
    c.SetChecked(kCatExtDir2, true);
    c[kCatExtDir2Path].text = L"D:\\Extra";
    c[kCatExtMask1].text = L"";
    c[kCatExtMask2].text = L"";
    EXPECT_EQ(CategoriesPageNext(c, job), kPageStay);
    EXPECT_EQ(g_asked, (std::vector<UINT>{kTextEmptyMask, kTextEmptyMask}));

    // A refused folder keeps the page with the check's own message; the other is still checked.
    g_asked.clear();
    c[kCatExtDir1Path].text = L"Rezepte";
    c[kCatExtMask1].text = L"*.csv";
    EXPECT_EQ(CategoriesPageNext(c, job), kPageStay);
    EXPECT_EQ(g_asked, (std::vector<UINT>{kSeamTextInvalidFolder, kTextEmptyMask}));

    g_asked.clear();
    c[kCatExtDir1Path].text = L"C:\\Rezepte";
    c[kCatExtMask2].text = L"*.txt; *.csv";
    EXPECT_EQ(CategoriesPageNext(c, job), kPageGoOn);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(job.dirs, (unsigned)(fProject | fExtDir1 | fExtDir2));
    EXPECT_STREQ(job.extMask1, L"*.csv");
    EXPECT_STREQ(job.extDir2, L"D:\\Extra");
    EXPECT_STREQ(job.extMask2, L"*.txt; *.csv");
}

// ---------------------------------------------------------------- page 106

TEST_F(PageTest, FileTypeEntries)
{
    const struct {
        std::vector<std::wstring> before;
        const wchar_t* typed;
        std::vector<std::wstring> after;
        int beeps;
    } rows[] = {
        {{}, L".TXT", {L"txt"}, 0},
        {{}, L"*", {L"*"}, 0},
        {{L"pdf"}, L"gid", {L"pdf", L"gid"}, 0},   // at the end, not sorted
        {{L"pdf"}, L"PDF", {L"pdf"}, 0},           // there already
        {{}, L"a.b", {}, 1},
        {{}, L"a\\b", {}, 1},
        {{}, L".", {}, 1},
        {{}, L"", {}, 1},
        {{}, L"..txt", {}, 1},   // only one leading dot is dropped
        {{}, L"a~1", {}, 1},
        {{}, L"x|y", {}, 1},
    };
    for (const auto& r : rows) {
        FakeControls view;
        view[kExclTypeList].sorted = true;
        for (const auto& e : r.before) view.AppendItem(kExclTypeList, e.c_str());
        view[kExclTypeEdit].text = r.typed;
        ExclusionsPageAdd(view);
        EXPECT_EQ(view.Items(kExclTypeList), r.after) << r.typed;
        EXPECT_EQ(view.beeps, r.beeps) << r.typed;
        EXPECT_EQ(view[kExclTypeEdit].text, r.typed);   // the edit keeps its text
    }

    c.AppendItem(kExclTypeList, L"pdf");
    ExclusionsPageRemove(c);
    EXPECT_EQ(c.beeps, 1);
    c.Select(kExclTypeList, 0);
    ExclusionsPageRemove(c);
    EXPECT_TRUE(c.Items(kExclTypeList).empty());
}

TEST_F(PageTest, ExclusionsPageShowsAndStores)
{
    job.exclude = fMs | fAlarm | fLog | fWorkstat | fStat | fContainerStat;
    EXPECT_TRUE(StrCopy(job.fileTypes, L"gid||pdf|"));
    ExclusionsPageActivate(c, job);
    EXPECT_EQ(c.Items(kExclTypeList), (std::vector<std::wstring>{L"gid", L"pdf"}));
    EXPECT_TRUE(c.IsChecked(kExclMs));
    EXPECT_TRUE(c.IsChecked(kExclStat));
    for (int id : {kExclAlarm, kExclLog, kExclWorkstat}) {
        EXPECT_FALSE(c.IsEnabled(id));
        EXPECT_FALSE(c.IsChecked(id));
    }
    c.SetChecked(kExclProt, true);
    ExclusionsPageLeave(c, job);
    // Alarms, log books and workstations are cleared by passing the page; container statistics stay.
    EXPECT_EQ(job.exclude, (unsigned)(fMs | fProt | fStat | fContainerStat));
    EXPECT_STREQ(job.fileTypes, L"gid|pdf|");
}

TEST_F(PageTest, FileTypesAreRebuiltWhileShorterThan254Characters)
{
    // 37 entries of six characters and their bars make 259 characters: after 36 (252) one more
    // still goes in, after that the text has reached 254.
    FakeControls view;
    for (int i = 0; i < 40; ++i) {
        wchar_t entry[8];
        EXPECT_TRUE(StrFormat(entry, 8, L"e%05d", i));
        view.AppendItem(kExclTypeList, entry);
    }
    ExclusionsPageLeave(view, job);
    EXPECT_EQ(wcslen(job.fileTypes), 259u);
    EXPECT_EQ(std::wstring(job.fileTypes).substr(252), L"e00036|");

    // A long piece from a settings file that would not fit whole is left out, never cut.
    FakeControls longer;
    longer.AppendItem(kExclTypeList, std::wstring(200, L'a').c_str());
    longer.AppendItem(kExclTypeList, std::wstring(50, L'b').c_str());
    longer.AppendItem(kExclTypeList, std::wstring(20, L'c').c_str());
    ExclusionsPageLeave(longer, job);
    EXPECT_EQ(std::wstring(job.fileTypes), std::wstring(200, L'a') + L"|" + std::wstring(50, L'b') + L"|");
}

// ---------------------------------------------------------------- page 107

TEST_F(PageTest, SpecialPageEndsAZipPackage)
{
    job.allowEdit = 1;
    job.backup = fZipFile | fRegSave;
    EXPECT_EQ(SpecialPageActivate(c, job), (DWORD)(PSWIZB_BACK | PSWIZB_FINISH));
    EXPECT_TRUE(c.IsShown(kSpecAllowEdit));
    EXPECT_TRUE(c.IsChecked(kSpecAllowEdit));
    EXPECT_TRUE(c.IsChecked(kSpecRegSave));

    job.backup = fExeFile;
    FakeControls exe;
    EXPECT_EQ(SpecialPageActivate(exe, job), (DWORD)(PSWIZB_BACK | PSWIZB_NEXT));
    EXPECT_FALSE(exe.IsShown(kSpecAllowEdit));
    // An EXE package keeps allowEdit whatever the hidden box says.
    exe.SetChecked(kSpecAllowEdit, false);
    exe.SetChecked(kSpecRegSave, true);
    EXPECT_EQ(SpecialPageNext(exe, job), kPageGoOn);
    EXPECT_EQ(job.allowEdit, 1u);
    EXPECT_EQ(job.backup, (unsigned)(fExeFile | fRegSave));
}

TEST_F(PageTest, MissingShortcutsAreRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"Kalvor.lnk", "L"));
    const std::wstring have = dir / L"Kalvor.lnk", missing = dir / L"Fehlt.lnk";
    const struct {
        std::wstring l1, l2, l3;
        PageAnswer answer;
    } rows[] = {
        {L"", L"", L"", kPageGoOn},     {have, L"", have, kPageGoOn},      {have, missing, L"", kPageStay},
        {L"", L"", missing, kPageStay}, {dir.path(), L"", L"", kPageStay},   // a folder is no shortcut
    };
    for (const auto& r : rows) {
        g_asked.clear();
        c[kSpecLink1].text = r.l1;
        c[kSpecLink2].text = r.l2;
        c[kSpecLink3].text = r.l3;
        EXPECT_EQ(SpecialPageNext(c, job), r.answer);
        EXPECT_EQ(g_asked.size(), r.answer == kPageStay ? 1u : 0u);
        if (!g_asked.empty()) {
            EXPECT_EQ(g_asked[0], (UINT)kTextMissingShortcut);
        }
        EXPECT_EQ(job.link2, r.l2);
    }
}

// ---------------------------------------------------------------- page 109

TEST_F(PageTest, RestorePageRegistryAndOverwriteMode)
{
    job.backup = fExeFile;   // registry data not packaged
    job.restore = fRegRestore | fSaveExist | kOverwriteAlways;
    EXPECT_EQ(RestorePageActivate(c, job), (DWORD)(PSWIZB_BACK | PSWIZB_FINISH));
    EXPECT_FALSE(c.IsChecked(kRestRegistry));
    EXPECT_TRUE(c.IsChecked(kRestAlways));

    // Switching the registry restore on packages the registry data too.
    c.SetChecked(kRestRegistry, true);
    c.CheckRadio(kRestAsk, kRestAlways, kRestNever);
    c[kRestReadme].text = L"C:\\Liesmich.txt";
    EXPECT_EQ(RestorePageLeave(c, job), kPageGoOn);
    EXPECT_EQ(job.backup, (unsigned)(fExeFile | fRegSave));
    EXPECT_EQ(job.restore, (unsigned)(fRegRestore | fSaveExist | kOverwriteNever));
    EXPECT_STREQ(job.readmeFile, L"C:\\Liesmich.txt");

    // A mode above 3 from a settings file checks no button and is stored as "ask".
    job.restore = 9 | fAutoRestore;
    FakeControls odd;
    RestorePageActivate(odd, job);
    EXPECT_EQ(odd.CheckedRadio(kRestAsk, kRestAlways), 0);
    RestorePageLeave(odd, job);
    EXPECT_EQ(job.restore, (unsigned)(fAutoRestore | kOverwriteAsk));
}

}   // namespace
