// The progress window of a package run and its list of lines (the run's log).
#include "packager/progress.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/start_options.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/strutil.h"

#include <commctrl.h>
#include <cstdarg>
#include <cwchar>
#include <string>

namespace {

// The job of the one progress window while it exists.
PackageJob* g_progressJob = nullptr;

// The list takes the window's growth; bar and button keep their distance to the bottom edge,
// the bar growing in width and the button staying in the middle.
const LayoutAnchor kAnchors[] = {
    {kProgressBar, 0x1001},
    {kProgressButton, 0x1200},
    {kProgressList, 0x0011},
    {0, 0},
};

// A list box that repaints on every added line costs several milliseconds per line under
// load, and so does scrolling it (its scroll bar is redrawn each time); with a line per
// packed file that would dominate the run. So painting is switched off while lines arrive,
// and at most every kRepaintInterval (by the next line, by the window's timer when the run
// pauses, and by ShowPendingLines) the newest line is scrolled into view and the list is
// painted again. Pending messages are dispatched at most every kPumpInterval: often enough
// for a responsive button, rarely enough to cost nothing next to the packing itself.
constexpr DWORD kRepaintInterval = 250;
constexpr DWORD kPumpInterval = 25;
constexpr UINT_PTR kRepaintTimer = 1;

struct ListPainting {
    HWND list = nullptr;
    bool held = false;     // painting is switched off and lines are waiting
    DWORD lastShown = 0;   // tick count of the last repaint
};
ListPainting g_painting;
DWORD g_lastPump = 0;

void HoldPainting(HWND list)
{
    if (g_painting.list != list) {
        g_painting = ListPainting{};
        g_painting.list = list;
        g_painting.lastShown = GetTickCount() - kRepaintInterval;   // the first line shows at once
    }
    if (!g_painting.held) {
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        g_painting.held = true;
    }
}

void ReleasePainting(HWND list, bool now)
{
    if (g_painting.list != list || !g_painting.held) return;
    if (!now && GetTickCount() - g_painting.lastShown < kRepaintInterval) return;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (count > 0) SendMessageW(list, LB_SETTOPINDEX, (WPARAM)(count - 1), 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    g_painting.held = false;
    g_painting.lastShown = GetTickCount();
}

void PumpWhenDue()
{
    if (GetTickCount() - g_lastPump < kPumpInterval) return;
    PumpMessages();
    g_lastPump = GetTickCount();
}

HWND LiveList(const PackageJob* job)
{
    return job && job->progressList && IsWindow(job->progressList) ? job->progressList : nullptr;
}

// Appends a line at the end (never sorted in); it is scrolled into view with the next repaint.
LRESULT AppendListLine(HWND list, const wchar_t* line)
{
    return SendMessageW(list, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)line);
}

void InitProgressWindow(HWND window, PackageJob* job)
{
    DialogLayout(window, WM_INITDIALOG, 0, 0, kAnchors);
    if (g_options.topmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    g_progressJob = job;
    job->cancelRequested = 0;
    job->progressWindow = window;
    job->progressList = GetDlgItem(window, kProgressList);

    // "%s-Paketerstellung für '%s'": the product, then the package. The result may be longer
    // than the template, so that the longest package name still fits.
    wchar_t format[80];
    GetWindowTextW(window, format, 80);
    wchar_t caption[80 + kNameCapacity + 16];
    StrFormat(caption, sizeof(caption) / sizeof(caption[0]), format, kProductName, job->packageName);
    SetWindowTextW(window, caption);

    int tabStop = 244;   // dialog units
    SendDlgItemMessageW(window, kProgressList, LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
    SendDlgItemMessageW(window, kProgressList, LB_SETHORIZONTALEXTENT, 800, 0);
    SendDlgItemMessageW(window, kProgressBar, PBM_SETRANGE32, 0, 1000);

    g_painting = ListPainting{};
    g_lastPump = GetTickCount() - kPumpInterval;
    SetTimer(window, kRepaintTimer, kRepaintInterval, nullptr);
}

void OnCancelPressed(HWND window, PackageJob* job)
{
    if (job) job->cancelRequested = 1;
    EnableControl(window, kProgressButton, false);
}

void OnProgressDestroyed(HWND window, PackageJob* job)
{
    KillTimer(window, kRepaintTimer);
    DialogLayout(window, WM_DESTROY, 0, 0, kAnchors);
    g_painting = ListPainting{};
    if (job) {
        job->progressList = nullptr;
        job->progressWindow = nullptr;
    }
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitProgressWindow(window, reinterpret_cast<PackageJob*>(lParam));
        return TRUE;
    case WM_SIZE:
    case WM_GETMINMAXINFO:
    case WM_SYSCOMMAND:
        return DialogLayout(window, message, wParam, lParam, kAnchors) ? TRUE : FALSE;
    case WM_CLOSE:
        return TRUE;   // the title bar cannot close the window; the run or the entry does
    case WM_COMMAND:
        if (LOWORD(wParam) == kProgressButton && HIWORD(wParam) == BN_CLICKED) {
            OnCancelPressed(window, g_progressJob);
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        if (wParam == kRepaintTimer) {
            ReleasePainting(GetDlgItem(window, kProgressList), true);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        OnProgressDestroyed(window, g_progressJob);
        g_progressJob = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

HWND CreateProgressWindow(PackageJob* job, HWND parent, bool hidden)
{
    job->progressWindow = nullptr;
    job->progressList = nullptr;
    HWND window = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(kProgressDialog), parent, ProgressProc,
                                     reinterpret_cast<LPARAM>(job));
    if (!window) return nullptr;
    job->progressWindow = window;
    job->progressList = GetDlgItem(window, kProgressList);
    ShowWindow(window, hidden ? SW_HIDE : SW_SHOW);
    return window;
}

void AddLine(PackageJob* job, int textId, ...)
{
    HWND list = LiveList(job);
    if (!list) return;
    wchar_t format[260];
    UINT id = (UINT)(textId < 0 ? -textId : textId);
    if (LoadStringW(g_instance, id, format, 260) <= 0) return;

    wchar_t line[kProgressLineCapacity];
    va_list args;
    va_start(args, textId);
    StrFormatV(line, kProgressLineCapacity, format, args);   // longer lines are cut at 511 characters
    va_end(args);

    HoldPainting(list);
    LRESULT index = AppendListLine(list, line);
    if (index >= 0 && textId < 0) SendMessageW(list, LB_SETSEL, TRUE, index);
    ReleasePainting(list, false);
    PumpWhenDue();
}

void MarkLastLine(PackageJob* job, bool ok)
{
    HWND list = LiveList(job);
    if (!list) return;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)(count - 1), 0);
    if (length < 0) return;
    std::wstring text((size_t)length + 1, L'\0');
    if (SendMessageW(list, LB_GETTEXT, (WPARAM)(count - 1), (LPARAM)&text[0]) < 0) return;
    text.resize(wcslen(text.c_str()));
    text += LoadText(ok ? 3 : 2);
    if (text.size() > kProgressLineCapacity - 1) text.resize(kProgressLineCapacity - 1);

    HoldPainting(list);
    SendMessageW(list, LB_DELETESTRING, (WPARAM)(count - 1), 0);
    AppendListLine(list, text.c_str());
    ReleasePainting(list, false);
    PumpWhenDue();
}

void SetProgress(PackageJob* job, int filesPacked)
{
    if (!job || !job->progressWindow || !IsWindow(job->progressWindow)) return;
    long long position = job->totalFiles > 0 ? (long long)filesPacked * 1000 / job->totalFiles : 0;
    if (position < 0) position = 0;
    if (position > 1000) position = 1000;
    SendDlgItemMessageW(job->progressWindow, kProgressBar, PBM_SETPOS, (WPARAM)position, 0);
}

void ShowPendingLines(PackageJob* job)
{
    HWND list = LiveList(job);
    if (!list) return;
    ReleasePainting(list, true);
    PumpMessages();
}
