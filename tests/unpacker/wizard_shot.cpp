// Opens one window of the unpacker's wizard on a small demo package for the screenshots in
// docs/ (tools/screenshot-unpacker.sh). Command line: <status file> <what>, where what is
// a page template id (103, 109 to 113) or a dialog id (116, 117, 119). Writes
// "rect <x> <y> <width> <height>" of the window to the status file, then "ready", and keeps
// the window open until the script ends the program.
#include "tests/unpacker/unpack_test_util.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "unpacker/package_open.h"
#include "unpacker/targets.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include <commctrl.h>
#include <prsht.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

HWND FindShown(DWORD thread, bool sheet)
{
    struct Search {
        bool sheet;
        HWND found;
    } search{sheet, nullptr};
    for (int i = 0; i < 200 && !search.found; ++i) {
        Sleep(50);
        EnumThreadWindows(
            thread,
            [](HWND w, LPARAM p) {
                auto* s = reinterpret_cast<Search*>(p);
                if (!IsWindowVisible(w)) return TRUE;
                bool isSheet = SendMessageW(w, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
                if (isSheet == s->sheet) s->found = w;
                return TRUE;
            },
            (LPARAM)&search);
    }
    return search.found;
}

void WriteStatus(const std::wstring& status, HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    if (FILE* out = _wfopen(status.c_str(), L"w")) {
        fprintf(out, "rect %ld %ld %ld %ld\nready\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        fclose(out);
    }
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    g_instance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);
    std::wstring line(commandLine);
    size_t blank = line.rfind(L' ');
    if (blank == std::wstring::npos) return 90;
    std::wstring status = line.substr(0, blank);
    int what = _wtoi(line.c_str() + blank + 1);
    g_job.timeConventions = ReadTimeConventions();

    // A backup of "Linie 3" with installation, project, server directory and two subfolders.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"kvunpack-shot";
    CreateDirectoryW(dir.c_str(), nullptr);
    const int type = what == 117 ? kTypeInstallation : kTypeBackup;
    std::vector<TestMember> members = {
        {"Kalvor\\Kalvor.exe", "$INSTALL", std::string(1843200, 'k'), DosDate(2025, 3, 14, 9, 30, 0), 0x20},
        {"Linie 3\\Linie 3.prj", "$PROJECT", std::string(18234, 'p'), DosDate(2025, 4, 11, 16, 2, 10), 0x20},
        {"Linie 3\\Anlage.blk", "$PROJECT", std::string(532, 'a'), DosDate(2025, 4, 10, 8, 15, 0), 0x21},
        {"Linie 3\\Rezepte\\Sorte A.csv", "$PROJECT", std::string(2210, 'r'), DosDate(2025, 2, 1, 12, 0, 0), 0x20},
        {"Linie 3\\Rezepte\\Sorte B.csv", "$PROJECT", std::string(1987, 'r'), DosDate(2025, 2, 3, 12, 0, 0), 0x20},
        {"Linie 3\\Bilder\\Übersicht.bmp", "$PROJECT", std::string(1234567, 'b'), DosDate(2024, 11, 5, 7, 45, 0), 0x20},
        {"Linie 3\\liesmich", "$PROJECT", "x", DosDate(2025, 1, 2, 10, 0, 0), 0x22},
        {"sys3.qdx\\qdxconf.ini", "$SYSDIR", "q", DosDate(2025, 4, 11, 16, 0, 0), 0x20},
        {"Bitmap\\Logo.bmp", "$BITMAP", std::string(40000, 'l'), DosDate(2024, 6, 1, 8, 0, 0), 0x20},
        {"Macro\\Start.mac", "$MACRO", "m", DosDate(2024, 6, 1, 8, 0, 0), 0x20},
        {"readme.txt", "$ROOT",
         "Wochensicherung der Linie 3.\r\n\r\nVor der Wiederherstellung bitte Kalvor und QDXServ beenden.\r\n"
         "Die Rezepte liegen im Unterverzeichnis Rezepte.\r\n"},
        {"Unpack.ini", "$ROOT",
         DescriptionText("[Dirs]\r\nfInstall=1\r\nfProject=1\r\nfSysdir=1\r\nfBitmap=1\r\nfMacro=1\r\n"
                         "[Restore]\r\nfOverwrite=0\r\nfSaveExist=1\r\nInstallDir=C:\\Kalvor\r\n"
                         "ProjectDir=$INSTALL\\Projekte\\Linie 3\r\nSysdir=C:\\QDXServ\\sys3.qdx\r\n",
                         "Type=" + std::to_string(type) + "\r\nfRegSave=1\r\n",
                         "InstallDir=C:\\Kalvor\r\nTime=11.04.2025 16:05:12\r\nProjectVersion=3.2\r\n"
                         "LastModification=11.04.2025 16:02:10\r\nWindows=Windows 10 (19045)\r\n"
                         "Timezone=W. Europe Standard Time TZ:-60\r\nKvVer=7.4.2\r\nKvEdition=Professional\r\n"
                         "Product=KV-7400-PRO\r\n")},
    };
    std::wstring package = dir + L"\\Linie 3.zip";
    if (!WriteTestZip(package, members) || !OpenPackage(g_job, package.c_str(), dir.c_str())) return 91;
    // A fixed text that fits its field.
    (void)StrCopy(g_job.packageName, L"Linie 3 Wochensicherung");
    ComputeTargets(g_job, nullptr, nullptr);

    DWORD uiThread = GetCurrentThreadId();
    if (what == 116 || what == 117 || what == 119) {
        std::thread shot([&] {
            HWND dialog = FindShown(uiThread, false);
            if (!dialog) return;
            Sleep(500);
            WriteStatus(status, dialog);
        });
        ConfirmRestoreData confirm{&g_job, false};
        if (what == 119) DialogBoxParamW(instance, MAKEINTRESOURCEW(what), nullptr, PackageInfoDialog, (LPARAM)&g_job);
        else DialogBoxParamW(instance, MAKEINTRESOURCEW(what), nullptr, ConfirmRestoreDialog, (LPARAM)&confirm);
        shot.join();
        return 0;
    }

    const int pages[] = {103, 109, 110, 111, 112, 113};
    int index = 0;
    while (index < 6 && pages[index] != what) ++index;
    if (index == 6) return 92;
    g_job.restoreMode = what == 113 ? ExtractFiles : what == 103 ? RestoreAll : RestoreCategories;
    std::thread shot([&] {
        HWND sheet = FindShown(uiThread, true);
        if (!sheet) return;
        if (index > 0) SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0);
        Sleep(300);
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        if (what == 113) {
            // The project's members, two of them chosen, as a user would leave the page.
            HWND combo = GetDlgItem(page, kFilesCategory);
            LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"Projekt");
            SendMessageW(combo, CB_SETCURSEL, (WPARAM)at, 0);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFilesCategory, CBN_SELCHANGE), (LPARAM)combo);
            HWND list = GetDlgItem(page, kFilesList);
            for (int row : {1, 2}) {
                LVITEMW item{};
                item.stateMask = LVIS_SELECTED;
                item.state = LVIS_SELECTED;
                SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
            }
        }
        Sleep(500);
        WriteStatus(status, sheet);
    });
    RunUnpackWizard(nullptr, &g_job, UnpackerOptions{});
    shot.join();
    return 0;
}
