// Opens the progress window as it looks in the middle of a package run, for the screenshot
// in docs/ (tools/screenshot-progress.sh). Command line: <status file>. Writes
// "rect <x> <y> <width> <height>" of the window to the status file, then "ready", and
// keeps the window open for 60 seconds.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "supportlibs/strutil.h"

#include <commctrl.h>
#include <cstdio>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    g_instance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);

    PackageJob job;
    job.Reset();
    // A fixed text that fits its field.
    (void)StrCopy(job.packageName, L"Wochensicherung");
    HWND window = CreateProgressWindow(&job, nullptr, false);
    if (!window) return 1;
    EnableControl(window, kProgressButton, true);

    AddLine(&job, 100);
    MarkLastLine(&job, true);
    AddLine(&job, 119);
    MarkLastLine(&job, true);
    AddLine(&job, 111);
    AddLine(&job, -112);
    AddLine(&job, 102);
    MarkLastLine(&job, true);
    AddLine(&job, 104, L"C:\\Kalvor\\Projekte\\Linie 3");
    const wchar_t* files[] = {L"Linie 3.kvp", L"Anlage.gid", L"Rezepte.csv", L"Messstellen.fts", L"Schichtplan.pdf"};
    for (const wchar_t* f : files) {
        AddLine(&job, 105, f);
        MarkLastLine(&job, true);
    }
    AddLine(&job, 105, L"Protokoll.lck");
    MarkLastLine(&job, false);
    AddLine(&job, -106);
    AddLine(&job, 105, L"Bediener.ini");
    MarkLastLine(&job, true);
    job.totalFiles = 12;
    SetProgress(&job, 7);
    ShowPendingLines(&job);
    PauseWithMessages(500);

    RECT r;
    GetWindowRect(window, &r);
    FILE* status = _wfopen(commandLine, L"w");
    if (status) {
        fprintf(status, "rect %ld %ld %ld %ld\nready\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        fclose(status);
    }
    PauseWithMessages(60000);
    job.CloseProgressWindow();
    return 0;
}
