// Benchmark of the progress list: the time of N lines, each added and marked as the file
// collection does it, in a visible progress window. Command line: [N] (default 50,000).
// Run by tools/bench-progress.sh.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    g_instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);
    int lines = argc > 1 ? atoi(argv[1]) : 50000;
    PackageJob job;
    job.Reset();
    if (!CreateProgressWindow(&job, nullptr, false)) return 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < lines; ++i) {
        AddLine(&job, 105, L"Messwerte.dat");
        MarkLastLine(&job, true);
    }
    ShowPendingLines(&job);
    QueryPerformanceCounter(&end);
    double ms = (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
    long count = (long)SendMessageW(job.progressList, LB_GETCOUNT, 0, 0);
    printf("%d lines added and marked: %.0f ms (%.3f ms per line), %ld lines in the list\n", lines, ms,
           lines ? ms / lines : 0.0, count);
    job.CloseProgressWindow();
    return count == lines ? 0 : 1;
}
