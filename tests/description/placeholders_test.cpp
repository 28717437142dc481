// Placeholder forms under Wine's real shell folders, and the shortcut and readme steps
// with real shortcut files and a real archive.
#include "packager/archive.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "base/raii.h"
#include "tests/description/desc_helpers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kMissing[] = L"<fehlt>";

std::wstring ShortcutTarget(const std::wstring& file)
{
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.outVoid())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ)))
        return L"";
    wchar_t target[MAX_PATH] = L"";
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    return target;
}

class PlaceholderTest : public ::testing::Test {
protected:
    ComScope com;
    PackageJob job;
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        job.Reset();
        wcscpy(job.installDir, L"C:\\Kalvor");
    }
    std::wstring Form(const std::wstring& path, bool skip = false)
    {
        wchar_t out[kPathCapacity];
        wcscpy(out, L"<unverändert>");
        job.MakePlaceholderPath(out, path.c_str(), skip);
        return out;
    }
};

TEST_F(PlaceholderTest, WordsForTheShellFolders)
{
    const std::wstring documents = ShellFolder(CSIDL_PERSONAL);
    const std::wstring commonStartup = ShellFolder(CSIDL_COMMON_STARTUP);
    const std::wstring userPrograms = ShellFolder(CSIDL_PROGRAMS);
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    ASSERT_FALSE(documents.empty());
    // The longest folder must win among folders that all contain the path.
    ASSERT_EQ(commonStartup.compare(0, ShellFolder(CSIDL_COMMON_PROGRAMS).size(), ShellFolder(CSIDL_COMMON_PROGRAMS)),
              0);
    ASSERT_EQ(commonStartup.compare(0, ShellFolder(CSIDL_COMMON_STARTMENU).size(), ShellFolder(CSIDL_COMMON_STARTMENU)),
              0);
    ASSERT_EQ(commonStartup.compare(0, ShellFolder(CSIDL_COMMON_APPDATA).size(), ShellFolder(CSIDL_COMMON_APPDATA)), 0);
    ASSERT_EQ(userPrograms.compare(0, ShellFolder(CSIDL_STARTMENU).size(), ShellFolder(CSIDL_STARTMENU)), 0);

    wcscpy(job.projectDir, (documents + L"\\Anlage1").c_str());
    const struct {
        std::wstring path, form;
    } cases[] = {
        {L"C:\\Kalvor\\Projekte\\A", L"$INSTALL\\Projekte\\A"},
        {L"c:\\KALVOR\\x.lnk", L"$INSTALL\\x.lnk"},                       // the prefix test ignores case
        {L"C:\\Kalvor-Projekte\\Anlage", L"$INSTALL-Projekte\\Anlage"},   // a sibling folder
        {documents + L"\\Anlage1", L"$PERSONAL\\Anlage1"},                // never through $PROJECT itself
        {documents + L"\\Anlage1\\Bilder", L"$PROJECT\\Bilder"},
        {documents + L"\\Andere", L"$PERSONAL\\Andere"},
        {ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Anlage.lnk", L"$DESKTOP\\Anlage.lnk"},
        {ShellFolder(CSIDL_STARTUP) + L"\\a.lnk", L"$STARTUP\\a.lnk"},
        {userPrograms + L"\\Kalvor\\b.lnk", L"$PROGRAMS\\Kalvor\\b.lnk"},
        {ShellFolder(CSIDL_STARTMENU) + L"\\c.lnk", L"$STARTMENU\\c.lnk"},
        {commonStartup + L"\\Server.lnk", L"$COMMON_STARTUP\\Server.lnk"},
        {ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\Kalvor\\d.lnk", L"$COMMON_PROGRAMS\\Kalvor\\d.lnk"},
        {ShellFolder(CSIDL_COMMON_STARTMENU) + L"\\e.lnk", L"$COMMON_STARTMENU\\e.lnk"},
        {ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\f.lnk", L"$COMMON_DESKTOP\\f.lnk"},
        {ShellFolder(CSIDL_COMMON_APPDATA) + L"\\Kalvor", L"$COMMON_APPDATA\\Kalvor"},
        {ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Kalvor", L"$PROGRAMFILES\\Kalvor"},
        // Crossed words: the system folder is $WINDOWS, the Windows folder $SYSTEM32.
        {std::wstring(system) + L"\\drivers\\etc", L"$WINDOWS\\drivers\\etc"},
        {std::wstring(windows) + L"\\win.ini", L"$SYSTEM32\\win.ini"},
        {L"D:\\Daten\\Anlage", L"D:\\Daten\\Anlage"},
    };
    for (const auto& c : cases) EXPECT_EQ(Form(c.path), c.form) << ToUtf8(c.path);

    EXPECT_EQ(Form(L"C:\\Kalvor\\x", true), L"");
    EXPECT_EQ(Form(L""), L"");
}

TEST_F(PlaceholderTest, EdgeCasesOfThePrefixes)
{
    // The installation directory goes first, even inside a shell folder.
    const std::wstring programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    wcscpy(job.installDir, (programFiles + L"\\Kalvor").c_str());
    EXPECT_EQ(Form(programFiles + L"\\Kalvor\\Projekte"), L"$INSTALL\\Projekte");
    EXPECT_EQ(Form(programFiles + L"\\Andere"), L"$PROGRAMFILES\\Andere");

    // Empty folders are no prefix of everything.
    job.installDir[0] = 0;
    job.projectDir[0] = 0;
    EXPECT_EQ(Form(L"D:\\Daten"), L"D:\\Daten");

    // A form that would not fit its buffer is never cut: the plain path is kept.
    wcscpy(job.installDir, L"C:\\K");
    std::wstring longPath = L"C:\\K\\" + std::wstring(250, L'a');
    ASSERT_EQ(longPath.size(), 255u);
    EXPECT_EQ(Form(longPath), L"$INSTALL\\" + std::wstring(250, L'a'));
    longPath += L"bbbb";
    EXPECT_EQ(Form(longPath), longPath);
}

// The shortcut and readme steps store into a real archive and report on a real (hidden)
// progress window.
class StoreTest : public PlaceholderTest {
protected:
    TempDir temp;
    TempDir elsewhere;
    std::wstring desktopLink;
    std::wstring target;
    void SetUp() override
    {
        PlaceholderTest::SetUp();
        wcscpy(job.tempDir, temp.path().c_str());
        wcscpy(job.unpackIniPath, (temp / L"Unpack.ini").c_str());
        ASSERT_TRUE(WriteUtf16File(job.unpackIniPath, L"[Links]\r\nLink1=\r\n"));
        job.zipHandle = OpenArchive((temp / L"DATA.ZIP").c_str());
        ASSERT_NE(job.zipHandle, nullptr);
        ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
        wchar_t windows[MAX_PATH];
        GetWindowsDirectoryW(windows, MAX_PATH);
        target = std::wstring(windows) + L"\\notepad.exe";
        desktopLink = ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Anlage Süd.lnk";
        ASSERT_TRUE(CreateShortcutFile(desktopLink, target, L"Anlage öffnen"));
    }
    void TearDown() override
    {
        if (job.zipHandle) CloseArchive(job.zipHandle);
        if (job.progressWindow) DestroyWindow(job.progressWindow);
        DeleteFileW(desktopLink.c_str());
    }
    std::vector<ZipMember> Close()
    {
        EXPECT_EQ(CloseArchive(job.zipHandle), 0);
        job.zipHandle = nullptr;
        return ReadZip(temp / L"DATA.ZIP");
    }
    std::wstring Links(const wchar_t* key) { return IniValue(job.unpackIniPath, L"Links", key); }
};

TEST_F(StoreTest, ShortcutOnTheDesktopAndOneWithoutPlaceholder)
{
    const std::wstring plainLink = elsewhere / L"Fremd.lnk";
    ASSERT_TRUE(CreateShortcutFile(plainLink, target, L"Anlage öffnen"));
    wcscpy(job.link2, desktopLink.c_str());
    wcscpy(job.link3, plainLink.c_str());
    int files = 0, errors = 0;
    EXPECT_EQ(job.StoreShortcuts(&files, &errors), 0);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(errors, 0);

    // Link1 is empty: its keys stay as the copied settings had them.
    EXPECT_EQ(Links(L"Link1"), L"");
    EXPECT_EQ(Links(L"Link1Origin"), kMissing);
    EXPECT_EQ(Links(L"Link2"), L"$DESKTOP\\Anlage Süd.lnk");
    EXPECT_EQ(Links(L"Link2Origin"), desktopLink);
    EXPECT_EQ(Links(L"Link3"), plainLink);
    EXPECT_EQ(Links(L"Link3Origin"), plainLink);

    EXPECT_EQ(ListLines(job.progressList),
              (std::vector<std::wstring>{L"Paketiert Verknüpfung \"Anlage Süd.lnk\"...\t    Ok",
                                         L"Paketiert Verknüpfung \"Fremd.lnk\"...\t    Ok"}));

    std::vector<ZipMember> members = Close();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, L"$DESKTOP\\Anlage Süd.lnk");   // the whole placeholder form
    EXPECT_EQ(members[0].comment, "");                         // no root: in no category
    EXPECT_EQ(members[0].data, ReadBytes(desktopLink));
    EXPECT_EQ(members[1].name, plainLink);   // no placeholder: the full path, no root
    EXPECT_EQ(members[1].comment, "");

    // The stored member is still a working shortcut.
    ASSERT_TRUE(WriteBytes(temp / L"zurück.lnk", members[0].data));
    EXPECT_EQ(ShortcutTarget(temp / L"zurück.lnk"), target);
}

// A shortcut in a sibling folder of the installation directory: the member is named by the
// whole form, which the unpacker resolves to the folder the form names.
TEST_F(StoreTest, ShortcutInASiblingFolderOfTheInstallation)
{
    wcscpy(job.installDir, (elsewhere / L"Kalvor").c_str());
    const std::wstring sibling = elsewhere / L"Kalvor2";
    ASSERT_TRUE(CreateDirectoryW(sibling.c_str(), nullptr));
    ASSERT_TRUE(CreateShortcutFile(sibling + L"\\Start.lnk", target, L"Anlage öffnen"));
    wcscpy(job.link1, (sibling + L"\\Start.lnk").c_str());
    int files = 0, errors = 0;
    EXPECT_EQ(job.StoreShortcuts(&files, &errors), 0);
    EXPECT_EQ(Links(L"Link1"), L"$INSTALL2\\Start.lnk");
    std::vector<ZipMember> members = Close();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, L"$INSTALL2\\Start.lnk");
    EXPECT_EQ(members[0].comment, "");
}

TEST_F(StoreTest, MissingShortcutStopsTheStep)
{
    wcscpy(job.link1, (elsewhere / L"fehlt.lnk").c_str());
    wcscpy(job.link2, desktopLink.c_str());
    int files = 0, errors = 0;
    EXPECT_EQ(job.StoreShortcuts(&files, &errors), kRunFilesFailed);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Links(L"Link1Origin"), elsewhere / L"fehlt.lnk");
    EXPECT_EQ(Links(L"Link2"), kMissing);   // later shortcuts are not handled
    EXPECT_EQ(ListLines(job.progressList),
              (std::vector<std::wstring>{L"Paketiert Verknüpfung \"fehlt.lnk\"...\t    Fehler"}));
    EXPECT_TRUE(Close().empty());
}

TEST_F(StoreTest, ReadmeOnlyInExePackages)
{
    const std::wstring notes = elsewhere / L"notes.txt";
    ASSERT_TRUE(WriteBytes(notes, "Bitte zuerst lesen.\r\n"));
    wcscpy(job.readmeFile, notes.c_str());

    // ZIP package: nothing at all.
    job.backup = fZipFile;
    int files = 0, errors = 0;
    EXPECT_EQ(job.StoreReadme(&files, &errors), 0);
    EXPECT_TRUE(ListLines(job.progressList).empty());
    EXPECT_FALSE(FileExists(temp / L"readme.txt"));

    // EXE package: stored as readme.txt under $ROOT.
    job.backup = fExeFile;
    EXPECT_EQ(job.StoreReadme(&files, &errors), 0);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ListLines(job.progressList),
              (std::vector<std::wstring>{L"Paketiert Readme-Datei \"" + notes + L"\"...\t    Ok"}));

    // A readme that cannot be copied: -7 without a line and without counting.
    wcscpy(job.readmeFile, (elsewhere / L"fehlt.txt").c_str());
    EXPECT_EQ(job.StoreReadme(&files, &errors), kRunFilesFailed);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ListLines(job.progressList).size(), 1u);

    job.readmeFile[0] = 0;
    EXPECT_EQ(job.StoreReadme(&files, &errors), 0);

    std::vector<ZipMember> members = Close();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, L"readme.txt");
    EXPECT_EQ(members[0].comment, "$ROOT");
    EXPECT_EQ(members[0].data, "Bitte zuerst lesen.\r\n");
}

}   // namespace
