// Helper of tools/bench-pack.sh (a benchmark, not a test), run under Wine:
//   benchprobe floor <folder>   walks the folder as the packager does (directory search),
//                               opens, reads in 16,000-byte blocks and closes every file:
//                               Wine's floor for the per-file cost, without archive or window
//   benchprobe walk <folder>    the directory search alone, without opening anything
//   benchprobe verify <zip>     the check of a written package, alone: its cost
//   benchprobe pack <threads> <level> <folder> <zip>
//                               the file collection alone (no window, no lines shown) into a
//                               new archive, with that many threads preparing members ahead
//                               (-1: none, everything on one thread; 0: one per processor)
// Prints "files bytes milliseconds" (for pack: files stored, archive bytes).
#include "packager/archive.h"
#include "packager/package_job.h"
#include "packager/package_verify.h"
#include "base/str.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Walk(const std::wstring& folder, unsigned long long* files, unsigned long long* bytes, bool open = true)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    static char block[16000];
    do {
        std::wstring path = folder + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) Walk(path, files, bytes, open);
            continue;
        }
        if (!open) {
            ++*files;
            *bytes += ((unsigned long long)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
            continue;
        }
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        DWORD got;
        while (ReadFile(f, block, sizeof block, &got, nullptr) && got > 0) *bytes += got;
        CloseHandle(f);
        ++*files;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

} // namespace

int Pack(wchar_t** argv, unsigned long long* files, unsigned long long* bytes)
{
    PackageJob job;
    memset(&job, 0, sizeof job);
    job.type = kTypeBackup;
    job.dirs = fProject;
    job.prepareThreads = _wtoi(argv[2]);
    g_compressionLevel = _wtoi(argv[3]);
    if (!StrCopy(job.projectDir, argv[4])) return 2;
    void* zip = OpenArchive(argv[5]);
    if (!zip) return 1;
    int stored = 0, errors = 0, warnings = 0;
    int result = job.PackCategories(zip, &stored, &errors, &warnings);
    if (CloseArchive(zip) != 0 || result != 0 || errors != 0) return 1;
    *files = (unsigned long long)stored;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (GetFileAttributesExW(argv[5], GetFileExInfoStandard, &info))
        *bytes = ((unsigned long long)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 6 && wcscmp(argv[1], L"pack") == 0) {
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        unsigned long long files = 0, bytes = 0;
        int code = Pack(argv, &files, &bytes);
        QueryPerformanceCounter(&end);
        printf("%llu %llu %.0f\n", files, bytes, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
        return code;
    }
    if (argc != 3) return 2;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    unsigned long long files = 0, bytes = 0;
    bool ok = true;
    if (wcscmp(argv[1], L"floor") == 0) {
        Walk(argv[2], &files, &bytes);
    } else if (wcscmp(argv[1], L"walk") == 0) {
        Walk(argv[2], &files, &bytes, false);
    } else if (wcscmp(argv[1], L"verify") == 0) {
        ok = VerifyArchiveFile(argv[2]);
    } else {
        return 2;
    }
    QueryPerformanceCounter(&end);
    printf("%llu %llu %.0f\n", files, bytes, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return ok ? 0 : 1;
}
