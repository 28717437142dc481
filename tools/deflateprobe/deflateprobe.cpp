// Helper of tools/bench-pack.sh (a benchmark, not a test), run under Wine:
//   deflateprobe <level> <folder>   reads every file of the folder into memory first, then
//                                   deflates each as the packager does (one deflater reset per
//                                   file, 16,000-byte input pieces, 64 KiB output space) and
//                                   times only the deflating: zlib's own speed under Wine.
// Built twice, against Debian's zlib and against zlib compiled here from the same source,
// to see which of the two is faster. Prints "files bytes compressed milliseconds".
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "zlib.h"

namespace {

void Walk(const std::wstring& folder, std::vector<std::vector<unsigned char>>* files)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring path = folder + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) Walk(path, files);
            continue;
        }
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        std::vector<unsigned char> data(fd.nFileSizeLow);
        DWORD got = 0;
        if (data.empty() || (ReadFile(f, data.data(), (DWORD)data.size(), &got, nullptr) && got == data.size()))
            files->push_back(std::move(data));
        CloseHandle(f);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    int level = _wtoi(argv[1]);
    std::vector<std::vector<unsigned char>> files;
    Walk(argv[2], &files);

    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    std::vector<unsigned char> out(64 * 1024);
    unsigned long long bytes = 0, compressed = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (const auto& data : files) {
        deflateReset(&s);
        s.next_out = out.data();
        s.avail_out = (uInt)out.size();
        size_t at = 0;
        for (;;) {
            size_t piece = data.size() - at < 16000 ? data.size() - at : 16000;
            s.next_in = const_cast<unsigned char*>(data.data()) + at;
            s.avail_in = (uInt)piece;
            at += piece;
            int flush = at == data.size() ? Z_FINISH : Z_NO_FLUSH;
            int err;
            do {
                if (s.avail_out == 0) {
                    compressed += out.size();
                    s.next_out = out.data();
                    s.avail_out = (uInt)out.size();
                }
                err = deflate(&s, flush);
            } while (flush == Z_FINISH ? err == Z_OK : s.avail_in > 0);
            if (flush == Z_FINISH) break;
        }
        compressed += out.size() - s.avail_out;
        bytes += data.size();
    }
    QueryPerformanceCounter(&end);
    deflateEnd(&s);
    printf("%llu %llu %llu %.0f\n", (unsigned long long)files.size(), bytes, compressed,
           (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return 0;
}
