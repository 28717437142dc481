// packager.exe /run as a user starts it, cancelled with "Abbrechen" while it collects files.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include "base/raii.h"
#include <string>

namespace {

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW d;
    FindHandle h(FindFirstFileW((folder + L"\\*").c_str(), &d));
    if (!h.valid()) return names;
    do {
        if (wcscmp(d.cFileName, L".") && wcscmp(d.cFileName, L"..")) names.push_back(d.cFileName);
    } while (FindNextFileW(h.get(), &d));
    return names;
}

// The "Pack.log" text (UTF-16 with byte order mark).
std::wstring PackLogText(const std::wstring& path)
{
    std::string bytes = ReadBytes(path);
    if (bytes.size() < 2) return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

size_t Count(const std::wstring& text, const std::wstring& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(PackageRun, CancelDuringTheCollectionLeavesNoPackage)
{
    TempDir project, dest;
    const int fileCount = 3000;
    for (int i = 0; i < fileCount; ++i) {
        std::string content(200 + i % 700, (char)('a' + i % 26));
        ASSERT_TRUE(WriteBytes(project / (L"Messung_" + std::to_wstring(i) + L".txt"), content));
    }
    ASSERT_TRUE(WriteUtf16File(project / L"Pack.ini",
                               L"[Backup]\r\nSysUID={3E4F5A6B-7C8D-4E9F-A0B1-C2D3E4F5A6B7}\r\nName=Abbruch\r\n"
                               L"fZipFile=1\r\nfExeFile=0\r\nfRegSave=0\r\n[Dirs]\r\nProject=" +
                                   project.path() + L"\r\nInstall=C:\\Kalvor\r\nDest=" + dest.path() +
                                   L"\r\nfProject=1\r\nfSysdir=0\r\n"));

    RunningProgram packager(ProgramPath(L"packager.exe"), L"/project:" + project.path() + L" /run");
    ASSERT_TRUE(packager.started());
    HWND window = packager.WaitForDialog(30000);
    ASSERT_NE(window, nullptr);
    HWND button = GetDlgItem(window, 1033);
    ASSERT_NE(button, nullptr);
    // The button is enabled once the archive exists: from then on the collection runs.
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(button) && GetTickCount() - start < 60000) Sleep(5);
    ASSERT_TRUE(IsWindowEnabled(button));
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(1033, BN_CLICKED), (LPARAM)button);

    // The closing message names the cancel (text 208 inside message 1008).
    HWND box = nullptr;
    start = GetTickCount();
    while (!box && GetTickCount() - start < 120000) {
        for (HWND w : DialogsOfProcess(packager.pid()))
            if (w != window) box = w;
        if (!box) Sleep(50);
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxBody(box),
              L"Fehler #8 beim Erstellen des Paketes:\n\n*** Vorgang durch Benutzer abgebrochen. ***");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(packager.Wait(30000), 0);

    EXPECT_TRUE(FilesIn(dest.path()).empty());
    std::wstring log = PackLogText(project / L"Pack.log");
    EXPECT_EQ(log.substr(0, 4), L"[#1:");
    EXPECT_NE(log.find(L"Erstellt Paket...\tOk"), std::wstring::npos);
    EXPECT_NE(log.find(L"res:error"), std::wstring::npos);
    EXPECT_EQ(log.find(L"Speichert Paket"), std::wstring::npos);
    // Stopped within the collection: not every file was tried.
    EXPECT_LT(Count(log, L"    Paketiert Datei \"Messung_"), (size_t)fileCount);
}

}   // namespace
