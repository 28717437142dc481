// Opens the packaging wizard on one of its pages for the screenshots in docs/
// (tools/screenshot-wizard.sh). Command line: <status file> <page index 0-5>. Writes
// "rect <x> <y> <width> <height>" of the sheet to the status file, then "ready", and keeps
// the sheet open until the script ends the program.
#include "base/str.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "packager/wizard/wizard.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/prjreg.h"

#include <commctrl.h>
#include <prsht.h>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>
#include <thread>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    g_instance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);
    std::wstring line(commandLine);
    size_t blank = line.rfind(L' ');
    if (blank == std::wstring::npos) return 90;
    std::wstring status = line.substr(0, blank);
    int index = _wtoi(line.c_str() + blank + 1);

    // A registered demo project with an extra directory and a shortcut, as a user would have it.
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kProjectsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const wchar_t dir[] = L"C:\\Kalvor\\Projekte\\Linie 3";
        RegSetValueExW(key, L"Project{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", 0, REG_SZ, (const BYTE*)dir, sizeof dir);
        RegCloseKey(key);
    }
    // Fixed texts that fit their fields.
    (void)StrCopy(g_options.projectPath, L"C:\\Kalvor\\Projekte\\Linie 3");
    g_job.Reset();
    (void)StrCopy(g_job.packageName, L"Linie 3 Wochensicherung");
    (void)StrCopy(g_job.destDir, L"D:\\Pakete");
    (void)StrCopy(g_job.extDir1, L"C:\\Kalvor\\Rezepte");
    (void)StrCopy(g_job.extMask1, L"*.csv; *.txt");
    g_job.dirs |= fExtDir1;
    (void)StrCopy(g_job.link1, L"C:\\users\\Public\\Desktop\\Kalvor Linie 3.lnk");
    (void)StrCopy(g_job.readmeFile, L"C:\\Kalvor\\Projekte\\Linie 3\\Liesmich.txt");

    DWORD uiThread = GetCurrentThreadId();
    std::thread shot([&] {
        HWND sheet = nullptr;
        for (int i = 0; i < 200 && !sheet; ++i) {
            Sleep(50);
            EnumThreadWindows(
                uiThread,
                [](HWND w, LPARAM found) {
                    if (IsWindowVisible(w) && SendMessageW(w, PSM_GETCURRENTPAGEHWND, 0, 0)) *(HWND*)found = w;
                    return TRUE;
                },
                (LPARAM)&sheet);
        }
        if (!sheet) return;
        SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)index, 0);
        Sleep(700);
        RECT r;
        GetWindowRect(sheet, &r);
        FILE* out = _wfopen(status.c_str(), L"w");
        if (out) {
            fprintf(out, "rect %ld %ld %ld %ld\nready\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            fclose(out);
        }
    });
    RunWizard(nullptr, &g_job);
    shot.join();
    return 0;
}
