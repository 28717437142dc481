// Benchmark of the files page (tools/bench-unpack-list.sh): a package of N members in one
// category, listed on the real page and sorted by each column. Each step is the page's
// message handler and then the list's repaint, so its time is how long the page does not
// answer. First the listing and sorting alone, without a window. Last, C of the rows (all
// by default) are chosen and written with "Wiederherstellen" into an empty folder, while the
// sheet is asked every 100 ms whether it still answers.
// Command line: <N> [C]. Prints one line per step.
#include "tests/support/test_support.h"
#include "tests/unpacker/bench_timing.h"
#include "tests/unpacker/unpack_test_util.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "unpacker/archive_reader.h"
#include "unpacker/engine.h"
#include "unpacker/package_open.h"
#include "unpacker/restore_bounds.h"
#include "unpacker/time_values.h"
#include "unpacker/unpack_job.h"
#include "unpacker/wizard/unpack_wizard.h"

#include <commctrl.h>
#include <prsht.h>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The page's closing message (1007) stands for the end of the extraction.
std::atomic<int> g_boxes{0};
wchar_t g_lastBox[512];
int AnswerBox(HWND, const wchar_t* text, const wchar_t*, UINT, UINT)
{
    wcsncpy(g_lastBox, text, 511);
    ++g_boxes;
    return IDOK;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    g_instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0x1BFF};
    InitCommonControlsEx(&icc);
    g_job.timeConventions = ReadTimeConventions();
    int count = argc > 1 ? _wtoi(argv[1]) : 20000;
    int chosen = argc > 2 ? _wtoi(argv[2]) : count;
    g_ui.messageBox = AnswerBox;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"kvunpack-bench";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::vector<TestMember> members;
    members.reserve((size_t)count + 1);
    const char* types[] = {"blk", "csv", "txt", "bin", "", "ini"};
    for (int i = 0; i < count; ++i) {
        char name[128];
        const char* type = types[(i * 7) % 6];
        snprintf(name, sizeof name, "Anlage\\%sTeil %05d%s%s", i % 3 ? "" : "Unter\\", (i * 7919) % count,
                 *type ? "." : "", type);
        members.push_back({name, "$PROJECT", std::string((size_t)(i * 37) % 300, 'x'),
                           DosDate(2020 + i % 6, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0), i % 5 ? 0x20u : 0x21u});
    }
    members.push_back({"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n")});
    std::wstring package = dir + L"\\bench.zip";
    double written = Timed([&] { WriteTestZip(package, members); });
    bool opened = false;
    double open = Timed([&] { opened = OpenPackage(g_job, package.c_str(), dir.c_str()); });
    if (!opened) return 91;
    printf("package of %d members written in %.2f s, opened and its directory listed in %.3f s\n", count, written,
           open);
    {
        ArchiveBounds bounds;
        double read = Timed([&] { ReadArchiveBounds(*g_job.archive, &bounds); });
        printf("bounds of its members read (each opened raw) in %.3f s\n", read);
    }
    g_job.restoreMode = ExtractFiles;
    {
        std::vector<ArchiveEntry> rows;
        double listedOnly = Timed([&] { ListCategoryMembers(g_job, 2, &rows); });
        printf("without a window: %d members listed, unsorted, in %.2f s\n", (int)rows.size(), listedOnly);
    }
    for (int column : {0, 1, 2, 3, 4}) {
        std::vector<ArchiveEntry> rows;
        double loaded = Timed([&] { LoadFilesRows(g_job, 2, column, &rows); });
        printf("without a window: %d members listed and sorted by column %d in %.2f s\n", (int)rows.size(), column,
               loaded);
    }

    DWORD uiThread = GetCurrentThreadId();
    std::thread bench([&] {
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
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Sleep(500);
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        HWND combo = GetDlgItem(page, kFilesCategory);
        HWND list = GetDlgItem(page, kFilesList);
        LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"Projekt");
        SendMessageW(combo, CB_SETCURSEL, (WPARAM)at, 0);
        double listed = Timed([&] {
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFilesCategory, CBN_SELCHANGE), (LPARAM)combo);
            UpdateWindow(list);
        });
        printf("listed %d rows in %.2f s\n", (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), listed);
        for (int column : {1, 2, 3, 4, 0}) {
            NMLISTVIEW click{};
            click.hdr.hwndFrom = list;
            click.hdr.idFrom = kFilesList;
            click.hdr.code = LVN_COLUMNCLICK;
            click.iItem = -1;
            click.iSubItem = column;
            double sorted = Timed([&] {
                SendMessageW(page, WM_NOTIFY, kFilesList, (LPARAM)&click);
                UpdateWindow(list);
            });
            printf("sorted by column %d in %.2f s\n", column, sorted);
        }
        double answered = Timed([&] { SendMessageW(sheet, WM_NULL, 0, 0); });
        printf("the sheet answers afterwards in %.3f s\n", answered);

        // The first C rows of the list (sorted by name) chosen and written, as the user
        // presses the button; the box 1007 ends it.
        LVITEMW pick{};
        pick.stateMask = LVIS_SELECTED;
        pick.state = LVIS_SELECTED;
        if (chosen >= (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) {
            SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&pick);
        } else {
            for (int row = 0; row < chosen; ++row) SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&pick);
        }
        // Written into an empty folder: nobody is there to answer an overwrite question.
        const std::wstring out = dir + L"\\alle";
        RemoveTree(out);
        SendMessageW(GetDlgItem(page, kFilesTarget), WM_SETTEXT, 0, (LPARAM)out.c_str());
        const int selected = (int)SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0);
        const int boxesBefore = g_boxes;
        double slowest = 0;
        double extracted = Timed([&] {
            PostMessageW(page, WM_COMMAND, MAKEWPARAM(kFilesExtract, BN_CLICKED),
                         (LPARAM)GetDlgItem(page, kFilesExtract));
            while (g_boxes == boxesBefore) {
                Sleep(100);
                DWORD_PTR ignored;
                double waited = Timed(
                    [&] { SendMessageTimeoutW(sheet, WM_NULL, 0, 0, SMTO_NORMAL, 3600000, &ignored); });
                if (waited > slowest) slowest = waited;
            }
        });
        printf("%d of %d members chosen and written in %.2f s (\"%ls\"); the sheet answered within %.3f s "
               "at the slowest meanwhile\n",
               selected, count, extracted, g_lastBox, slowest);
        fflush(stdout);
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    RunUnpackWizard(nullptr, &g_job, UnpackerOptions{});
    bench.join();
    ClosePackage(g_job);
    DeleteFileW(package.c_str());
    return 0;
}
