// The progress window (dialog 108) driven for real: lines, marks, selection, the button,
// the close box, the caption and the resizable layout.
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "supportlibs/strutil.h"
#include "tests/run/run_helpers.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_instance = GetModuleHandleW(nullptr);
        g_options.Reset();
        job.Reset();
        EXPECT_TRUE(StrCopy(job.packageName, L"Wochensicherung"));
        job.cancelRequested = 1;   // the window clears it
        ASSERT_NE(CreateProgressWindow(&job, nullptr, false), nullptr);
        list = job.progressList;
    }
    void TearDown() override { job.CloseProgressWindow(); }

    RECT ControlRect(int id)
    {
        RECT r;
        GetWindowRect(GetDlgItem(job.progressWindow, id), &r);
        MapWindowPoints(nullptr, job.progressWindow, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    PackageJob job;
    HWND list = nullptr;
};

TEST_F(ProgressWindowTest, WindowAsCreated)
{
    EXPECT_EQ(job.cancelRequested, 0u);
    EXPECT_EQ(list, GetDlgItem(job.progressWindow, 1034));
    EXPECT_EQ(WindowText(job.progressWindow), L"Kalvor-Paketerstellung für 'Wochensicherung'");
    EXPECT_TRUE(IsWindowVisible(job.progressWindow));
    LONG style = GetWindowLongW(list, GWL_STYLE);
    EXPECT_TRUE(style & LBS_EXTENDEDSEL);
    EXPECT_TRUE(style & LBS_USETABSTOPS);
    EXPECT_FALSE(style & LBS_SORT);
    EXPECT_EQ(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 800);
    EXPECT_EQ(SendDlgItemMessageW(job.progressWindow, 1035, PBM_GETRANGE, FALSE, 0), 1000);
    EXPECT_EQ(WindowText(GetDlgItem(job.progressWindow, 1033)), L"Abbrechen");
}

TEST_F(ProgressWindowTest, LinesMarksAndErrorSelection)
{
    AddLine(&job, 100);
    MarkLastLine(&job, true);
    AddLine(&job, -112);
    AddLine(&job, 105, L"Messung.dat");
    AddLine(&job, 102);
    MarkLastLine(&job, false);
    AddLine(&job, 5);   // no such text: no line
    AddLine(&job, -118, 2, 1);

    std::vector<ListLine> lines = ListLines(list);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, L"Initialisierung...\tOk");
    EXPECT_EQ(lines[1].text,
              L"    *** Der Prozessdatenabgleich konnte nicht ausgeführt werden, da das Projekt zurzeit nicht "
              L"geöffnet ist. ***");
    EXPECT_TRUE(lines[1].selected);   // stays selected when further lines come
    EXPECT_EQ(lines[2].text, L"    Paketiert Datei \"Messung.dat\"...\t");
    EXPECT_FALSE(lines[2].selected);
    EXPECT_EQ(lines[3].text, L"Erstellt Paket...\tFehler");
    EXPECT_FALSE(lines[3].selected);
    EXPECT_EQ(lines[4].text, L"2 Fehler, 1 Warnung(en).");
    EXPECT_TRUE(lines[4].selected);

    // Marking a selected line gives an unselected line in the same place.
    MarkLastLine(&job, true);
    lines = ListLines(list);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].text, L"2 Fehler, 1 Warnung(en).Ok");
    EXPECT_FALSE(lines[4].selected);
    EXPECT_TRUE(lines[1].selected);
}

TEST_F(ProgressWindowTest, LongLinesAreCutAt511)
{
    std::wstring name(700, L'x');
    AddLine(&job, 105, name.c_str());
    std::vector<ListLine> lines = ListLines(list);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 511u);
    EXPECT_EQ(lines[0].text.substr(0, 24), L"    Paketiert Datei \"xxx");
    MarkLastLine(&job, true);   // no room left for the mark
    lines = ListLines(list);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 511u);
}

TEST_F(ProgressWindowTest, ManyLinesAreAllKeptAndTheNewestIsInView)
{
    for (int i = 0; i < 3000; ++i) AddLine(&job, 105, std::to_wstring(i).c_str());
    ShowPendingLines(&job);
    std::vector<ListLine> lines = ListLines(list);
    ASSERT_EQ(lines.size(), 3000u);
    for (int i : {0, 1, 1500, 2999})
        EXPECT_EQ(lines[i].text, L"    Paketiert Datei \"" + std::to_wstring(i) + L"\"...\t");
    RECT client;
    GetClientRect(list, &client);
    LRESULT itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(itemHeight, 0);
    LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    EXPECT_LE(top, 2999);
    EXPECT_GE(top + client.bottom / itemHeight, 2999);
}

TEST_F(ProgressWindowTest, CloseBoxDoesNothingAndTheButtonCancelsOnce)
{
    SendMessageW(job.progressWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageW(job.progressWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(IsWindow(job.progressWindow));
    EXPECT_EQ(job.cancelRequested, 0u);

    HWND button = GetDlgItem(job.progressWindow, 1033);
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(job.cancelRequested, 1u);
    EXPECT_FALSE(IsWindowEnabled(button));
}

TEST_F(ProgressWindowTest, DestroyClearsTheHandlesAndLinesStop)
{
    HWND window = job.progressWindow;
    DestroyWindow(window);
    EXPECT_EQ(job.progressWindow, nullptr);
    EXPECT_EQ(job.progressList, nullptr);
    // Lines after the window went still reach the run's log; nothing tries the old window.
    size_t before = job.log->Count();
    AddLine(&job, 100);
    MarkLastLine(&job, true);
    SetProgress(&job, 1);
    ASSERT_EQ(job.log->Count(), before + 1);
    EXPECT_EQ(job.log->At(before).text, L"Initialisierung...\tOk");
}

TEST_F(ProgressWindowTest, ProgressBarFollowsThePackedFiles)
{
    HWND bar = GetDlgItem(job.progressWindow, 1035);
    job.totalFiles = 8;
    SetProgress(&job, 3);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 375);
    SetProgress(&job, 8);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 1000);
    job.totalFiles = 0;   // nothing counted: no division
    SetProgress(&job, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
}

TEST_F(ProgressWindowTest, ListTakesTheGrowthBarAndButtonKeepToTheBottom)
{
    RECT window0;
    GetWindowRect(job.progressWindow, &window0);
    RECT list0 = ControlRect(1034), bar0 = ControlRect(1035), button0 = ControlRect(1033);
    const int dx = 120, dy = 90;
    SetWindowPos(job.progressWindow, nullptr, 0, 0, window0.right - window0.left + dx,
                 window0.bottom - window0.top + dy, SWP_NOMOVE | SWP_NOZORDER);
    RECT list1 = ControlRect(1034), bar1 = ControlRect(1035), button1 = ControlRect(1033);

    EXPECT_EQ(list1.left, list0.left);
    EXPECT_EQ(list1.top, list0.top);
    EXPECT_EQ(list1.right, list0.right + dx);
    EXPECT_EQ(list1.bottom, list0.bottom + dy);

    EXPECT_EQ(bar1.left, bar0.left);
    EXPECT_EQ(bar1.right, bar0.right + dx);
    EXPECT_EQ(bar1.top, bar0.top + dy);
    EXPECT_EQ(bar1.bottom, bar0.bottom + dy);

    EXPECT_EQ(button1.left, button0.left + dx / 2);
    EXPECT_EQ(button1.right - button1.left, button0.right - button0.left);
    EXPECT_EQ(button1.top, button0.top + dy);
    EXPECT_EQ(button1.bottom, button0.bottom + dy);

    // The window cannot be made smaller than it was created.
    SetWindowPos(job.progressWindow, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT window2;
    GetWindowRect(job.progressWindow, &window2);
    EXPECT_EQ(window2.right - window2.left, window0.right - window0.left);
    EXPECT_EQ(window2.bottom - window2.top, window0.bottom - window0.top);
    RECT list2 = ControlRect(1034);
    EXPECT_EQ(list2.right, list0.right);
    EXPECT_EQ(list2.bottom, list0.bottom);
}

TEST(ProgressWindowOptions, HiddenTopmostAndTheLongestPackageName)
{
    g_instance = GetModuleHandleW(nullptr);
    g_options.Reset();
    g_options.topmost = true;
    PackageJob job;
    job.Reset();
    std::wstring longest(kNameCapacity - 1, L'P');
    EXPECT_TRUE(StrCopy(job.packageName, longest.c_str()));
    ASSERT_NE(CreateProgressWindow(&job, nullptr, true), nullptr);
    EXPECT_FALSE(IsWindowVisible(job.progressWindow));
    EXPECT_TRUE(GetWindowLongW(job.progressWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(WindowText(job.progressWindow), L"Kalvor-Paketerstellung für '" + longest + L"'");
    // Lines are collected while nobody sees them.
    AddLine(&job, 100);
    EXPECT_EQ(ListLines(job.progressList).size(), 1u);
    job.CloseProgressWindow();
    g_options.Reset();
}

}   // namespace
