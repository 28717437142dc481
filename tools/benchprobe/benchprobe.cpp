// Helper of tools/bench-pack.sh (a benchmark, not a test), run under Wine:
//   benchprobe floor <folder>   walks the folder as the packager does (directory search),
//                               opens, reads in 16,000-byte blocks and closes every file:
//                               Wine's floor for the per-file cost, without archive or window
//   benchprobe walk <folder>    the directory search alone, without opening anything
//   benchprobe verify <zip>     the check of a written package, alone: its cost
//   benchprobe create <zip> <folder> [rename|times|replace]
//                               Wine's floor for a restore: inflates every member of the
//                               archive (the same reader and zlib as kvunpack) and creates,
//                               writes and closes it below the folder (first name element
//                               dropped, each folder made once). "rename": each file is
//                               written under a temporary name and renamed into place;
//                               "times": the member's time is set on the open handle;
//                               "replace": the floor of replacing files that are there, each
//                               written under a new name beside its file and renamed over it
//                               on its own handle (FileRenameInfo, replacing)
//   benchprobe requests <count>  that many of the cheapest requests to Wine's server (an
//                               event set, one round trip each): what one round trip costs
//   benchprobe pack <threads> <level> <folder> <zip>
//                               the file collection alone (no window, no lines shown) into a
//                               new archive, with that many threads preparing members ahead
//                               (-1: none, everything on one thread; 0: one per processor)
// Prints "files bytes milliseconds" (for pack: files stored, archive bytes).
#include "packager/archive.h"
#include "packager/package_job.h"
#include "packager/package_verify.h"
#include "base/str.h"
#include "shared/zip_file_io.h"

#include <windows.h>

#include "unzip.h"

#include <cstdio>
#include <cstring>
#include <set>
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

// Creates dir and its missing parents, each folder once in the whole run: the members of one
// folder need not be next to each other in the archive, and asking again for every folder of
// the path per member would cost more than the restore itself spends on folders.
void MakeFolders(const std::wstring& dir, std::set<std::wstring>* made)
{
    if (!made->insert(dir).second) return;
    if (CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
    size_t slash = dir.rfind(L'\\');
    if (slash == std::wstring::npos || slash < 3) return;
    MakeFolders(dir.substr(0, slash), made);
    CreateDirectoryW(dir.c_str(), nullptr);
}

bool Create(const wchar_t* zipPath, const std::wstring& folder, const wchar_t* how, unsigned long long* files,
            unsigned long long* bytes)
{
    const bool rename = how && wcscmp(how, L"rename") == 0, times = how && wcscmp(how, L"times") == 0;
    const bool replace = how && wcscmp(how, L"replace") == 0;
    char utf8[1024];
    if (!WideCharToMultiByte(CP_UTF8, 0, zipPath, -1, utf8, sizeof utf8, nullptr, nullptr)) return false;
    zlib_filefunc64_def functions;
    ArchiveFileState state{};
    FillArchiveFileFunctions(&functions, &state);
    unzFile zip = unzOpen2_64(utf8, &functions);
    if (!zip) return false;
    static char block[65536];
    std::set<std::wstring> made;
    bool ok = true;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK && ok; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        wchar_t wide[1024];
        if (!MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 1024)) return false;
        const wchar_t* rest = wcschr(wide, L'\\');
        if (!rest || !rest[1] || rest[wcslen(rest) - 1] == L'\\') continue;
        std::wstring path = folder + rest;
        std::wstring dir = path.substr(0, path.rfind(L'\\'));
        if (!replace) MakeFolders(dir, &made);
        std::wstring written = rename || replace ? path + L".kvf" : path;
        // A new file, as a restore into an empty folder makes it; "replace": a new name beside
        // the file that is there.
        HANDLE f = CreateFileW(written.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE || unzOpenCurrentFile(zip) != UNZ_OK) return false;
        for (;;) {
            int n = unzReadCurrentFile(zip, block, sizeof block);
            DWORD done;
            if (n < 0) ok = false;
            if (n <= 0) break;
            if (!WriteFile(f, block, (DWORD)n, &done, nullptr)) ok = false;
            *bytes += (unsigned)n;
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
        if (times) {
            FILETIME local, ft;
            FILE_BASIC_INFO basic{};
            if (DosDateTimeToFileTime(HIWORD(info.dosDate), LOWORD(info.dosDate), &local) &&
                LocalFileTimeToFileTime(&local, &ft)) {
                basic.LastWriteTime.LowPart = ft.dwLowDateTime;
                basic.LastWriteTime.HighPart = (LONG)ft.dwHighDateTime;
                basic.CreationTime = basic.LastAccessTime = basic.LastWriteTime;
                SetFileInformationByHandle(f, FileBasicInfo, &basic, sizeof basic);
            }
        }
        if (replace) {
            // Renamed over the file there on its own handle, as the least a replace can cost.
            union {
                FILE_RENAME_INFO info;
                unsigned char bytes[sizeof(FILE_RENAME_INFO) + 1024 * sizeof(wchar_t)];
            } to{};
            to.info.ReplaceIfExists = TRUE;
            to.info.FileNameLength = (DWORD)(path.size() * sizeof(wchar_t));
            if (path.size() >= 1024 || (wmemcpy(to.info.FileName, path.c_str(), path.size() + 1),
                                        !SetFileInformationByHandle(f, FileRenameInfo, &to, sizeof to)))
                ok = false;
        }
        CloseHandle(f);
        if (rename && !MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false;
        ++*files;
    }
    unzClose(zip);
    return ok;
}

}   // namespace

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
    if ((argc == 4 || argc == 5) && wcscmp(argv[1], L"create") == 0) {
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        unsigned long long files = 0, bytes = 0;
        bool ok = Create(argv[2], argv[3], argc == 5 ? argv[4] : nullptr, &files, &bytes);
        QueryPerformanceCounter(&end);
        printf("%llu %llu %.0f\n", files, bytes, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
        return ok ? 0 : 1;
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
    } else if (wcscmp(argv[1], L"requests") == 0) {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const long count = wcstol(argv[2], nullptr, 10);
        for (long i = 0; event && i < count; ++i) SetEvent(event);
        if (event) CloseHandle(event);
        files = (unsigned long long)count;
    } else if (wcscmp(argv[1], L"verify") == 0) {
        ok = VerifyArchiveFile(argv[2]);
    } else {
        return 2;
    }
    QueryPerformanceCounter(&end);
    printf("%llu %llu %.0f\n", files, bytes, (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
    return ok ? 0 : 1;
}
