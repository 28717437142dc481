// The real packager.exe started as a user would: exit codes, single instance, unattended road.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
const wchar_t k1013[] = L"Das Paketeinstellungen sind entweder nicht vorhanden oder fehlerhaft.";

std::wstring Packager()
{
    return ProgramPath(L"packager.exe");
}

TEST(PackagerProcess, RefusedOptionExitsMinusOneWithMessage)
{
    ProcessResult r = RunProgram(Packager(), L"/run /bogus");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, -1);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, L"Kalvor Paketerstellung");
    EXPECT_EQ(r.boxes[0].text.find(L"Ungültiger Befehlszeilenparameter 'bogus'."), 0u);
}

TEST(PackagerProcess, RunWithoutSettingsShows1013AndExitsZero)
{
    TempDir project;
    ProcessResult r = RunProgram(Packager(), L"/project:" + project.path() + L"\\ /run");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, k1013);

    // Incomplete: an extra directory chosen without a mask.
    ASSERT_TRUE(WriteUtf16File(project / L"Pack.ini", L"[Backup]\r\nSysUID=" + std::wstring(kGuid) +
                                                          L"\r\n[Dirs]\r\nProject=" + project.path() +
                                                          L"\r\nInstall=C:\\K\r\nDest=" + project.path() +
                                                          L"\r\nfExtDir1=1\r\nExtdir1=C:\\X\r\nExtmask1=\r\n"));
    const std::string before = ReadBytes(project / L"Pack.ini");
    r = RunProgram(Packager(), L"/project:" + project.path() + L" /run");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, k1013);
    // Refused before the run: no log, and the settings file is not touched.
    EXPECT_FALSE(FileExists(project / L"Pack.log"));
    EXPECT_EQ(ReadBytes(project / L"Pack.ini"), before);

    r = RunProgram(Packager(), L"/project:" + project.path() + L" /run /quiet");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.boxes.empty());
}

// Every file below a folder with its size, as one text, to see that nothing was written.
std::wstring TreeListing(const std::wstring& folder)
{
    std::wstring out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        out += folder + L"\\" + name + L" " + std::to_wstring(fd.nFileSizeLow) + L"\n";
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) out += TreeListing(folder + L"\\" + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

// Settings with a value too long for its field, a name that is no plain file name or a
// destination that is no absolute folder: /run refuses them with message 1013, writes
// nothing anywhere and leaves "Pack.ini" as it was.
TEST(PackagerProcess, WrongSettingsAreRefusedOnTheRun)
{
    TempDir root;
    const std::wstring project = root / L"Projekte\\Anlage1", dest = root / L"Pakete";
    ASSERT_TRUE(CreateDirectoryW((root / L"Projekte").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(project.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dest.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root / L"Programm").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(root / L"Programm\\kvunpack.exe", "MZ alt"));
    const std::wstring longDest = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    const struct {
        const wchar_t* name;
        std::wstring packageName, destLine, extra;
    } cases[] = {
        {L"Name of 70", std::wstring(70, L'N'), dest, L""},
        {L"Extmask1 of 65", L"Anlage", dest,
         L"fExtDir1=1\r\nExtdir1=" + project + L"\r\nExtmask1=*.xls;" + std::wstring(59, L'y') + L"\r\n"},
        {L"Dest of 303", L"Anlage", longDest, L""},
        {L"Name up into the program", L"..\\Programm\\kvunpack", dest, L""},
        {L"Name into the project", L"..\\Projekte\\Anlage1\\Fremd", dest, L""},
        {L"empty Name", L"", dest, L""},
        {L"Name with a colon", L"Anlage:1", dest, L""},
        {L"relative Dest", L"Anlage", L"Pakete", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        ASSERT_TRUE(WriteUtf16File(project + L"\\Pack.ini",
                                   L"[Backup]\r\nName=" + c.packageName + L"\r\nSysUID=" + kGuid +
                                       L"\r\nfZipFile=1\r\nfExeFile=0\r\n[Dirs]\r\nProject=" + project +
                                       L"\r\nInstall=C:\\K\r\nDest=" + c.destLine + L"\r\nfProject=1\r\n" + c.extra));
        const std::string before = ReadBytes(project + L"\\Pack.ini");
        const std::wstring tree = TreeListing(root.path());
        ProcessResult r = RunProgram(Packager(), L"/project:" + project + L" /run");
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, k1013);
        EXPECT_EQ(ReadBytes(project + L"\\Pack.ini"), before);
        EXPECT_EQ(TreeListing(root.path()), tree);
    }
}

TEST(PackagerProcess, SecondInstanceExitsMinusTwoSilently)
{
    TempDir project;
    // The first packager waits in its message 1013 until we answer it.
    RunningProgram first(Packager(), L"/project:" + project.path() + L" /run /prior:7");
    ASSERT_TRUE(first.started());
    HWND box = first.WaitForDialog(30000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxBody(box), k1013);
    // The priority option was applied to the running process.
    EXPECT_EQ(GetPriorityClass(first.process()), (DWORD)IDLE_PRIORITY_CLASS);

    ProcessResult second = RunProgram(Packager(), L"/project:" + project.path() + L" /run", 30000);
    EXPECT_EQ(second.exitCode, -2);
    EXPECT_TRUE(second.boxes.empty());

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(first.Wait(30000), 0);

    // Once the first has ended, the mutex is gone again.
    ProcessResult third = RunProgram(Packager(), L"/project:" + project.path() + L" /run /quiet", 30000);
    EXPECT_EQ(third.exitCode, 0);
}

TEST(PackagerProcess, DefaultPriorityIsBelowNormal)
{
    TempDir project;
    RunningProgram p(Packager(), L"/project:" + project.path() + L" /run");
    HWND box = p.WaitForDialog(30000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetPriorityClass(p.process()), (DWORD)BELOW_NORMAL_PRIORITY_CLASS);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(p.Wait(30000), 0);
}

}   // namespace
