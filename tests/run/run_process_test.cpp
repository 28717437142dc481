// packager.exe /run as a user starts it, with every real step of the run: the stand-in main
// application, the closing message, the "Schließen" wait, the package and the pack log.
#include "tests/run/run_helpers.h"

#include <gtest/gtest.h>
#include "base/raii.h"
#include <algorithm>

#include "unzip.h"

namespace {

const wchar_t kGuid[] = L"{5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}";

std::wstring Packager()
{
    return ProgramPath(L"packager.exe");
}

// Member names of an archive, read with minizip's unzip side.
std::vector<std::string> MemberNames(const std::wstring& zip)
{
    std::vector<std::string> names;
    unzFile z = unzOpen(ToUtf8(zip).c_str());
    if (!z) return names;
    unz_global_info info;
    if (unzGetGlobalInfo(z, &info) == UNZ_OK && info.number_entry > 0 && unzGoToFirstFile(z) == UNZ_OK) {
        for (uLong i = 0; i < info.number_entry; ++i) {
            char name[300];
            unz_file_info file;
            if (unzGetCurrentFileInfo(z, &file, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) break;
            names.push_back(name);
            if (i + 1 < info.number_entry && unzGoToNextFile(z) != UNZ_OK) break;
        }
    }
    unzClose(z);
    return names;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* mask)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    FindHandle h(FindFirstFileW((folder + L"\\" + mask).c_str(), &d));
    if (!h.valid()) return names;
    do {
        if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
    } while (FindNextFileW(h.get(), &d));
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring TempPath()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path(temp);
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

class PackagerRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteBytes(project / L"daten.txt", "Messdaten\r\n"));
        WriteSettings(L"");
    }
    void WriteSettings(const std::wstring& extraDirs)
    {
        ASSERT_TRUE(WriteUtf16File(project / L"Pack.ini",
                                   L"[Backup]\r\nSysUID=" + std::wstring(kGuid) +
                                       L"\r\nName=Probe\r\nfZipFile=1\r\nfExeFile=0\r\n[Dirs]\r\nProject=" +
                                       project.path() + L"\r\nInstall=C:\\Kalvor\r\nDest=" + dest.path() +
                                       L"\r\nfProject=1\r\n" + extraDirs));
    }
    std::vector<std::wstring> PackLog() const { return SplitLines(FileText(project / L"Pack.log")); }
    std::wstring Args(const wchar_t* options) const { return L"/project:" + project.path() + L" " + options; }

    TempDir project, dest;
};

TEST_F(PackagerRunTest, QuietRunAlignsWithTheMainApplicationAndLogs)
{
    MainApplication main(kGuid, dest / L"main.txt");
    ASSERT_TRUE(main.ready());
    std::vector<std::wstring> tempBefore = FilesIn(TempPath(), L"*");

    ProcessResult r = RunProgram(Packager(), Args(L"/run /quiet"), 120000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.boxes.empty());   // quiet: no message and no visible window

    std::vector<std::wstring> record = main.Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), L"align 19 65536");

    std::vector<std::wstring> packages = FilesIn(dest.path(), L"*.zip");
    ASSERT_EQ(packages.size(), 1u);
    std::vector<std::string> members = MemberNames(dest / packages[0]);
    ASSERT_GE(members.size(), 2u);
    EXPECT_EQ(members.back(), "Unpack.ini");   // the package description is the last member
    // The project's file, under the project directory's own name.
    std::string projectName = ToUtf8(project.path().substr(project.path().rfind(L'\\') + 1));
    EXPECT_NE(std::find(members.begin(), members.end(), projectName + "\\daten.txt"), members.end())
        << ::testing::PrintToString(members);

    std::vector<std::wstring> log = PackLog();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0].substr(0, 5), L"[#1: ");
    EXPECT_EQ(log[1], L"Initialisierung...\tOk");
    EXPECT_NE(std::find(log.begin(), log.end(), L"Prozessdatenabgleich ausführen."), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), L"Erstellt Paket...\tOk"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), L"Entfernt temporäre Dateien...\tOk"), log.end());
    EXPECT_EQ(log[log.size() - 2], L"res:ok");
    // The run's temporary directory is gone again.
    EXPECT_EQ(FilesIn(TempPath(), L"*"), tempBefore);
}

TEST_F(PackagerRunTest, WarningsKeepTheWindowOpenUntilSchliessen)
{
    // No main application: one warning, so the run ends in the wait.
    RunningProgram packager(Packager(), Args(L"/run"));
    ASSERT_TRUE(packager.started());
    HWND window = packager.WaitForDialog(30000);
    ASSERT_NE(window, nullptr);
    HWND button = GetDlgItem(window, 1033);
    ASSERT_NE(button, nullptr);
    DWORD start = GetTickCount();
    while (WindowText(button) != L"Schließen" && GetTickCount() - start < 60000) Sleep(100);
    ASSERT_EQ(WindowText(button), L"Schließen");
    EXPECT_TRUE(IsWindowEnabled(button));
    // It waits for the user, not for a closing message (messages are suppressed in a /run).
    EXPECT_EQ(DialogsOfProcess(packager.pid()).size(), 1u);
    EXPECT_EQ(WaitForSingleObject(packager.process(), 1000), (DWORD)WAIT_TIMEOUT);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), (LPARAM)button);
    EXPECT_EQ(packager.Wait(10000), 1);

    std::vector<std::wstring> log = PackLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        L"    *** Der Prozessdatenabgleich konnte nicht ausgeführt werden, da das Projekt zurzeit "
                        L"nicht geöffnet ist. ***"),
              log.end());
    EXPECT_EQ(log[log.size() - 2], L"res:ok");
}

TEST_F(PackagerRunTest, UnregisteredServerDirectoryEndsWithError4)
{
    WriteSettings(L"fSysdir=1\r\n");
    std::vector<std::wstring> tempBefore = FilesIn(TempPath(), L"*");
    ProcessResult r = RunProgram(Packager(), Args(L"/run"), 60000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    // The progress window and then message 1008 with text 204.
    std::vector<std::wstring> texts;
    for (const ShownBox& b : r.boxes)
        if (!b.text.empty()) texts.push_back(b.text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"Fehler #4 beim Erstellen des Paketes:\n\n*** Das Sys<x>.qdx-Verzeichnis "
                        L"(QDXServ-Projektverzeichnis) kann nicht ermittelt werden. ***");
    EXPECT_TRUE(FilesIn(dest.path(), L"*.zip").empty());
    EXPECT_EQ(FilesIn(TempPath(), L"*"), tempBefore);
    std::vector<std::wstring> log = PackLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[1], L"Initialisierung...\tFehler");
    EXPECT_EQ(log[4], L"res:error");
}

}   // namespace
