// The real packager.exe started as a user would: exit codes, single instance, unattended road.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kGuid[] = L"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
const wchar_t k1013[] = L"Das Paketeinstellungen sind entweder nicht vorhanden oder fehlerhaft.";

std::wstring Packager() { return ProgramPath(L"packager.exe"); }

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
    ASSERT_TRUE(WriteUtf16File(project / L"Pack.ini",
                               L"[Backup]\r\nSysUID=" + std::wstring(kGuid) + L"\r\n[Dirs]\r\nProject=" +
                                   project.path() + L"\r\nInstall=C:\\K\r\nDest=" + project.path() +
                                   L"\r\nfExtDir1=1\r\nExtdir1=C:\\X\r\nExtmask1=\r\n"));
    r = RunProgram(Packager(), L"/project:" + project.path() + L" /run");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].text, k1013);
    EXPECT_EQ(ReadBytes(project / L"Pack.ini").find("Unpack"), std::string::npos);

    r = RunProgram(Packager(), L"/project:" + project.path() + L" /run /quiet");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.boxes.empty());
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

} // namespace
