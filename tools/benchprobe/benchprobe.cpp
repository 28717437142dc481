// Helper of tools/bench-pack.sh (a benchmark, not a test), run under Wine:
//   benchprobe floor <folder>   walks the folder as the packager does (directory search),
//                               opens, reads in 16,000-byte blocks and closes every file:
//                               Wine's floor for the per-file cost, without archive or window
//   benchprobe verify <zip>     the check of a written package, alone: its cost
// Prints "files bytes milliseconds".
#include "packager/package_verify.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Walk(const std::wstring& folder, unsigned long long* files, unsigned long long* bytes)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    static char block[16000];
    do {
        std::wstring path = folder + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) Walk(path, files, bytes);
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

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    unsigned long long files = 0, bytes = 0;
    bool ok = true;
    if (wcscmp(argv[1], L"floor") == 0) {
        Walk(argv[2], &files, &bytes);
    } else if (wcscmp(argv[1], L"verify") == 0) {
        ok = VerifyArchiveFile(argv[2]);
    } else {
        return 2;
    }
    QueryPerformanceCounter(&end);
    printf("%llu %llu %.0f\n", files, bytes, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return ok ? 0 : 1;
}
