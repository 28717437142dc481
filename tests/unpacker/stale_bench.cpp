// Benchmark of the stale-file list (tools/bench-unpack-stale.sh): a package whose
// [DeleteProjectFiles] has 40 keys, against a project target holding F files of its own and
// a few stale page files. For each list: how long counting the stale files takes (the
// confirmation page does it) and how long moving them aside takes (the restore does it).
// Command line: [F]. Prints one line per list.
#include "tests/unpacker/bench_timing.h"
#include "tests/unpacker/unpack_test_util.h"

#include "base/str.h"
#include "shared/messages.h"
#include "shared/package_contract.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/stale_files.h"
#include "unpacker/unpack_job.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Touch(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    WriteFile(h, "x", 1, &n, nullptr);
    CloseHandle(h);
    return true;
}

// 40 keys over the packager's own patterns in turn, each with the range 1 to `last`
// (0: the highest number that pattern's kind allows).
std::string StaleList(long last)
{
    std::vector<std::pair<std::string, int>> patterns;
    for (const StaleFileFamily& family : kStaleFileFamilies)
        for (int i = 0; i < family.patternCount; ++i) {
            char narrow[64];
            snprintf(narrow, sizeof narrow, "%ls", family.patterns[i]);
            patterns.push_back({narrow, family.highest});
        }
    std::string text = "[DeleteProjectFiles]\r\n";
    for (int key = 1; key <= 40; ++key) {
        const auto& p = patterns[(size_t)(key - 1) % patterns.size()];
        text += std::to_string(key) + "=" + p.first + ";1;" + std::to_string(last ? last : p.second) + "\r\n";
    }
    return text;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    g_instance = GetModuleHandleW(nullptr);
    g_ui.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT, UINT) { return IDOK; };
    const int own = argc > 1 ? _wtoi(argv[1]) : 2000;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"kvunpack-stale-bench";
    const std::wstring project = dir + L"\\Anlage";
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW(project.c_str(), nullptr);
    for (int i = 0; i < own; ++i) Touch(project + L"\\messwert" + std::to_wstring(i) + L".csv");

    const struct {
        const char* name;
        long last;
    } lists[] = {{"40 keys x 99,999", 99999}, {"40 keys x the highest number of each kind", 0}};
    for (const auto& list : lists) {
        // Ten stale files each time: page1.blk to page10.blk.
        for (int i = 1; i <= 10; ++i) Touch(project + L"\\page" + std::to_wstring(i) + L".blk");
        std::vector<TestMember> members = {
            {"Unpack.ini", "$ROOT", DescriptionText("[Dirs]\r\nfProject=1\r\n" + StaleList(list.last))}};
        const std::wstring package = dir + L"\\stale.zip";
        if (!WriteTestZip(package, members) || !OpenPackage(g_job, package.c_str(), dir.c_str())) return 91;
        wcscpy(g_job.projectDir, project.c_str());
        int counted = 0, moved = 0, errors = 0, warnings = 0;
        RecordingUi ui;
        const double counting = Timed([&] { counted = CountStaleProjectFiles(g_job, project.c_str()); });
        const double moving = Timed([&] { moved = MoveStaleProjectFiles(g_job, ui, &errors, &warnings); });
        printf("%s, %d files of the project's own: counted %d in %.3f s, moved %d in %.3f s (%d warnings)\n", list.name,
               own, counted, counting, moved, moving, warnings);
        ClosePackage(g_job);
        g_job.progressLog.Clear();
    }
    return 0;
}
